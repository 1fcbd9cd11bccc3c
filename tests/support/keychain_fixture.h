#pragma once

#include "models/uuid_text.h"
#include "storage/keychain_store.h"

#include <gtest/gtest.h>

namespace zembra::test {

// Tests that need the Secret Service get a store of their own fresh service, so parallel runs
// never see each other's items. Without a Secret Service they skip, unless test.sh demands one.
class KeychainFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!keychain.set("probe", "probe")) {
            if (qEnvironmentVariableIsSet("ZEMBRA_REQUIRE_SECRET_SERVICE"))
                FAIL() << "no Secret Service answered on the session bus";
            GTEST_SKIP() << "no Secret Service on this session bus";
        }
        keychain.remove("probe");
    }
    void TearDown() override { keychain.remove("pat"); }

    KeychainStore keychain{"test.zembra." + newUuidText()};
};

}  // namespace zembra::test
