/*
 * Checks ImageLimit::megabytesFor against a table of free-memory figures, and that SystemMemory
 * reports a positive available size on this system.
 */
#include "platform/image_limit.h"
#include "platform/system_memory.h"

#include <gtest/gtest.h>

using namespace zembra;

TEST(ImageLimit, AQuarterOfTheFreeMemoryBetweenQtsOwnLimitAndAGigabyte)
{
    constexpr qint64 mb = qint64(1) << 20;
    struct Case {
        const char* what;
        std::optional<qint64> available;
        int megabytes;
    };
    // Worked: 3000 MB free gives a quarter, 750; 300 MB gives 75, raised to 128; 64000 MB gives
    // 16000, capped at 1024; no figure at all gives 128.
    const Case cases[] = {
        {"the system does not say", std::nullopt, 128},
        {"little free: never below Qt's own", 300 * mb, 128},
        {"a laptop", 3000 * mb, 750},
        {"a full-page capture's pixels and their frosted copy fit", 1600 * mb, 400},
        {"a large machine: one picture never takes more", 64000 * mb, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImageLimit::megabytesFor(c.available), c.megabytes);
    }
}

TEST(SystemMemory, ReadsWhatTheSystemSaysIsAvailable)
{
    const std::optional<qint64> available = SystemMemory::availableBytes();
    ASSERT_TRUE(available.has_value()) << "/proc/meminfo says MemAvailable";
    EXPECT_GT(*available, 0);
}
