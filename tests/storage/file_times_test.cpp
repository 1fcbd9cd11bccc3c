/*
 * Checks that FileTimes keeps a modification time to the nanosecond through setting, reading and
 * conversion to and from floating Unix seconds, and that a missing file reads as no time and
 * refuses a new one.
 */
#include "platform/file_error.h"
#include "storage/file_times.h"
#include "support/temp_library.h"

#include <gtest/gtest.h>

using namespace zembra;

TEST(FileTimes, NanosecondsSurviveSetReadAndConversion)
{
    test::TempLibrary lib;
    lib.writeFile("a.png", "x");
    const QString path = lib.path("a.png");
    const FileTimes::Stamp stamp{1700000000, 987654321};

    FileTimes::setModificationTime(path, stamp);

    EXPECT_EQ(FileTimes::modificationTime(path), stamp);
    EXPECT_EQ(FileTimes::modificationSeconds(path), 1700000000.0 + 987654321 / 1e9);
    EXPECT_EQ(FileTimes::Stamp::fromUnixSeconds(stamp.unixSeconds()).seconds, stamp.seconds);
    // A double near 1.7e9 seconds resolves only about a quarter microsecond, so the round trip
    // compares nanoseconds within 1000.
    EXPECT_NEAR(FileTimes::Stamp::fromUnixSeconds(stamp.unixSeconds()).nanoseconds, stamp.nanoseconds, 1000);
    // A negative fraction rounds the seconds down and keeps nanoseconds positive: -0.5 s becomes
    // -1 s plus 500000000 ns.
    EXPECT_EQ(FileTimes::Stamp::fromUnixSeconds(-0.5), (FileTimes::Stamp{-1, 500000000}));
}

TEST(FileTimes, MissingFileHasNoTime)
{
    test::TempLibrary lib;
    EXPECT_FALSE(FileTimes::modificationTime(lib.path("none")));
    EXPECT_EQ(FileTimes::modificationSeconds(lib.path("none")), 0);
    EXPECT_THROW(FileTimes::setModificationTime(lib.path("none"), {}), FileError);
}
