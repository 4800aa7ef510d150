#include <gtest/gtest.h>

#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "model/QMBRConfiguration.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/BlockedWrites.h"
#include "tests/support/TestData.h"

namespace {

using corvana::testing::ModelTest;

class QMBRAccountTest : public ModelTest {};

TEST_F(QMBRAccountTest, FreshInstallIsNotValid) {
    auto& a = QMBRAccount::sharedInstance();
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(a.screenName(), "");
    EXPECT_FALSE(a.userToken());
    EXPECT_FALSE(a.footer());
    EXPECT_FALSE(a.waitForOAuthCallback());
}

TEST_F(QMBRAccountTest, ValidNeedsScreenNameAndBothTokenHalves) {
    struct Case {
        const char* screenName;
        std::optional<std::string> key, secret;
        bool tokenRead, valid;
    };
    const Case cases[] = {
        {"anna", "k", "s", true, true},
        {"anna", "k", std::nullopt, false, false},  // secret missing: no token at all
        {"anna", std::nullopt, "s", false, false},
        {"", "k", "s", true, false},
        {"anna", "k", "", true, false},
    };
    for (const auto& c : cases) {
        corvana::testing::TempHome home;
        if (c.key) defaults().setObject(kit::Value(*c.key), QMBRAccount::tokenKeyName());
        if (c.secret) kit::Keychain::shared().setString("Corvana", QMBRAccount::tokenSecretName(), *c.secret);
        signInAs(c.screenName);
        auto& a = QMBRAccount::sharedInstance();
        EXPECT_EQ(a.userToken().has_value(), c.tokenRead) << c.screenName << c.key.value_or("-") << c.secret.value_or("-");
        EXPECT_EQ(a.valid(), c.valid) << c.screenName << c.key.value_or("-") << c.secret.value_or("-");
        QMBRAccount::resetSharedInstance();
    }
}

TEST_F(QMBRAccountTest, SettersWriteTheDefaultsAndTheTokenStore) {
    defaults().setObject(kit::Value("12345"), "userIdInt");
    auto& a = QMBRAccount::sharedInstance();
    EXPECT_EQ(a.userId(), "12345");
    a.setScreenName("anna");
    EXPECT_EQ(defaults().stringForKey("userId"), "anna");  // "userId" holds the screen name
    EXPECT_EQ(defaults().stringForKey("userIdInt"), "12345");
    a.setUserId("999");
    EXPECT_EQ(defaults().stringForKey("userIdInt"), "999");

    EXPECT_TRUE(a.setUserToken(kit::OAuthToken{"key1", "secret1"}));
    EXPECT_TRUE(a.valid());
    EXPECT_EQ(QMBRAccount::storedToken(), (kit::OAuthToken{"key1", "secret1"}));
    // No token replaces the one in memory only.
    EXPECT_TRUE(a.setUserToken(std::nullopt));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(QMBRAccount::storedToken(), (kit::OAuthToken{"key1", "secret1"}));

    // A new launch reads back what was written.
    QMBRAccount::resetSharedInstance();
    kit::UserDefaults::resetAll();
    auto& again = QMBRAccount::sharedInstance();
    EXPECT_EQ(again.screenName(), "anna");
    EXPECT_EQ(again.userId(), "999");
    EXPECT_EQ(again.userToken(), (kit::OAuthToken{"key1", "secret1"}));
    EXPECT_TRUE(again.valid());

    again.setWaitForOAuthCallback(true);
    EXPECT_TRUE(again.waitForOAuthCallback());
    defaults().setObject(kit::Value(" via app"), "footer");
    EXPECT_EQ(again.footer(), " via app");
}

// Either half failing to reach the disk fails the whole write, and what was stored before stays
// a matching pair: the keychain is written first, and put back when the defaults then fail.
TEST_F(QMBRAccountTest, StoringATokenReportsAFailedWriteAndKeepsTheOldPair) {
    for (bool keychainFails : {true, false}) {
        SCOPED_TRACE(keychainFails ? "keychain cannot be written" : "defaults cannot be written");
        corvana::testing::TempHome home;
        auto& a = QMBRAccount::sharedInstance();
        ASSERT_TRUE(a.setUserToken(kit::OAuthToken{"old-key", "old-secret"}));
        corvana::testing::blockWrites(keychainFails ? kit::Keychain::shared().filePath() : defaults().filePath());

        EXPECT_FALSE(QMBRAccount::storeToken({"new-key", "new-secret"}));
        EXPECT_FALSE(a.setUserToken(kit::OAuthToken{"new-key", "new-secret"}));
        EXPECT_EQ(a.userToken(), (kit::OAuthToken{"old-key", "old-secret"}));
        EXPECT_EQ(QMBRAccount::storedTokenKey(), "old-key");
        if (!keychainFails) {
            EXPECT_EQ(QMBRAccount::storedTokenSecret(), "old-secret");
        }
        QMBRAccount::resetSharedInstance();
    }
}

TEST_F(QMBRAccountTest, TokenSecretNeverReachesTheDefaultsFilesInTheClear) {
    const std::string secret = "s3cr3t-VALUE-9f8e7d";
    signInAs("anna");
    EXPECT_TRUE(QMBRAccount::sharedInstance().setUserToken(kit::OAuthToken{"visible-key", secret}));
    defaults().setBool(true, "enablePush");
    QMBRConfiguration::syncSettingsToSharedDefaults();
    defaults().synchronize();

    auto shared = kit::UserDefaults::initWithSuiteName(QMBRConfiguration::kSharedSuiteName);
    EXPECT_EQ(shared->stringForKey("oAuthKey"), "visible-key");
    EXPECT_EQ(shared->stringForKey("screenName"), "anna");
    EXPECT_TRUE(shared->boolForKey("pushEnabled"));
    EXPECT_TRUE(shared->objectForKey("oAuthSecret").isNull());
    EXPECT_EQ(kit::Keychain::shared().stringForKey(QMBRConfiguration::kSharedSuiteName,
                                                   QMBRConfiguration::kSharedSecretKey),
              secret);

    for (const std::string& path : {defaults().filePath(), shared->filePath()}) {
        auto bytes = corvana::testing::readFile(path);
        ASSERT_TRUE(bytes) << path;
        EXPECT_NE(bytes->find("visible-key"), std::string::npos) << path;  // the right file was read
        EXPECT_EQ(bytes->find(secret), std::string::npos) << path;
    }

    // Signed out: the copy drops the account's values.
    corvana::testing::TempHome fresh;
    QMBRConfiguration::syncSettingsToSharedDefaults();
    auto emptied = kit::UserDefaults::initWithSuiteName(QMBRConfiguration::kSharedSuiteName);
    EXPECT_TRUE(emptied->objectForKey("oAuthKey").isNull());
    EXPECT_TRUE(emptied->objectForKey("screenName").isNull());
    EXPECT_FALSE(kit::Keychain::shared().stringForKey(QMBRConfiguration::kSharedSuiteName,
                                                      QMBRConfiguration::kSharedSecretKey));
}

}  // namespace
