/*
 * Tests KeychainStore against a live Secret Service on the session bus. A fixture gives each test
 * a store under a fresh random service name and probes it in SetUp. If nothing answers, the test
 * is skipped, or fails when ZEMBRA_REQUIRE_SECRET_SERVICE is set; TearDown removes the pat item.
 * The last test runs a child process whose bus address leads nowhere and whose HOME and XDG
 * directories point into an empty temporary folder. It requires set and data to fail there and no
 * file to be left behind.
 */
#include "models/uuid_text.h"
#include "storage/keychain_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Items of a fresh service, so runs never see each other's secrets.
class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed probe write is taken to mean no service answered; the probe item is removed
        // right after.
        if (!store.set("probe", "probe")) {
            if (qEnvironmentVariableIsSet("ZEMBRA_REQUIRE_SECRET_SERVICE"))
                FAIL() << "no Secret Service answered on the session bus";
            GTEST_SKIP() << "no Secret Service on this session bus";
        }
        store.remove("probe");
    }
    void TearDown() override { store.remove("pat"); }

    KeychainStore store{"test.zembra." + newUuidText()};
};

}  // namespace

TEST_F(KeychainStoreTest, SetGetReplaceRemove)
{
    EXPECT_FALSE(store.data("pat").has_value());
    ASSERT_TRUE(store.set("first", "pat"));
    // The explicit length keeps the embedded zero byte, so binary data must round-trip.
    ASSERT_TRUE(store.set(QByteArray("second\0binary", 13), "pat"));
    EXPECT_EQ(store.data("pat"), QByteArray("second\0binary", 13));
    store.remove("pat");
    EXPECT_FALSE(store.data("pat").has_value());
    store.remove("pat");  // removing again is no error
    EXPECT_FALSE(store.data("pat").has_value());
}

TEST_F(KeychainStoreTest, ServicesDoNotSeeEachOther)
{
    ASSERT_TRUE(store.set("secret", "pat"));
    // A store under another random service name must not read the first store's item.
    const KeychainStore other("test.zembra.other." + newUuidText());
    EXPECT_FALSE(other.data("pat").has_value());
    EXPECT_EQ(store.data("pat"), QByteArray("secret"));
}

namespace {

// Runs in a child process whose session bus leads nowhere: nothing may be kept anywhere else.
[[noreturn]] void storeWithoutSecretService(const QString& home)
{
    const KeychainStore store("test.zembra.nobus");
    const bool stored = store.set("token", "pat");
    const bool found = store.data("pat").has_value();
    // Any entry in the fake home, hidden ones included, means something was kept outside the
    // service.
    const bool wroteFiles = !QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    std::exit(!stored && !found && !wroteFiles ? 0 : 1);
}

}  // namespace

TEST(KeychainStoreWithoutService, FailsInsteadOfFallingBack)
{
    // The threadsafe style runs the child as a fresh run of the test binary instead of a plain
    // fork, so it connects using the changed environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no bus connection carried over
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray saved[] = {qgetenv("DBUS_SESSION_BUS_ADDRESS"), qgetenv("XDG_DATA_HOME"),
                                qgetenv("XDG_CONFIG_HOME"), qgetenv("HOME")};
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus").toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    // Exit code 0 only when storing failed, nothing was found and no file was written.
    EXPECT_EXIT(storeWithoutSecretService(home.path()), ::testing::ExitedWithCode(0), "");
    const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"};
    // Restores each variable, unsetting the ones that were unset before, so later tests see the
    // real environment.
    for (int i = 0; i < 4; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}
