#include "models/uuid_text.h"
#include "storage/keychain_store.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Items of a fresh service, so runs never see each other's secrets.
class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    const KeychainStore other("test.zembra.other." + newUuidText());
    EXPECT_FALSE(other.data("pat").has_value());
    EXPECT_EQ(store.data("pat"), QByteArray("secret"));
}
