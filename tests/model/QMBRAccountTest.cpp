/*
 * Checks how the signed-in account is stored and read back. The screen name, user id and token key
 * live in the defaults, while the token secret lives in the keychain, and the shared account
 * object caches what it read when it was created. Tests therefore write storage first and then
 * reset that object, or reset the defaults as well to stand for a new process. The second fixture
 * covers the names the token is stored under, which depend on the web host, and the move from
 * older names that included a port.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRDatabase.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/BlockedWrites.h"
#include "tests/support/TestData.h"

namespace {

using corvana::testing::ModelTest;

class QMBRAccountTest : public ModelTest {};

TEST_F(QMBRAccountTest, FreshInstallIsNotValid) {
    auto& a = QMBRAccount::sharedInstance();
    EXPECT_FALSE(a.valid());
    // An absent screen name reads as an empty string, whereas an absent token or footer reads as
    // no value.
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
    // A missing half means no token is read. An empty half still counts as read but not as valid,
    // as the last row shows: has_value() is true and valid() is false.
    const Case cases[] = {
        {"anna", "k", "s", true, true},
        {"anna", "k", std::nullopt, false, false},  // secret missing: no token at all
        {"anna", std::nullopt, "s", false, false},
        {"", "k", "s", true, false},
        {"anna", "k", "", true, false},
    };
    for (const auto& c : cases) {
        // A new home for each row, so that a key or secret from the row before can't complete this
        // one's pair.
        corvana::testing::TempHome home;
        if (c.key) defaults().setObject(kit::Value(*c.key), QMBRAccount::tokenKeyName());
        if (c.secret) kit::Keychain::shared().setString("Corvana", QMBRAccount::tokenSecretName(), *c.secret);
        // Comes after the token is stored, because it drops the shared account and the next
        // sharedInstance() reads both halves.
        signInAs(c.screenName);
        auto& a = QMBRAccount::sharedInstance();
        EXPECT_EQ(a.userToken().has_value(), c.tokenRead) << c.screenName << c.key.value_or("-") << c.secret.value_or("-");
        EXPECT_EQ(a.valid(), c.valid) << c.screenName << c.key.value_or("-") << c.secret.value_or("-");
        QMBRAccount::resetSharedInstance();
    }
}

TEST_F(QMBRAccountTest, SettersWriteTheDefaultsAndTheTokenStore) {
    // Written before the account is first fetched, so that it is there to be read.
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
    // Validity follows the token in memory, even though the stored pair is still complete.
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(QMBRAccount::storedToken(), (kit::OAuthToken{"key1", "secret1"}));

    // A new launch reads back what was written.
    QMBRAccount::resetSharedInstance();
    // Drops the defaults held in memory too, so the values below must come from disk.
    kit::UserDefaults::resetAll();
    auto& again = QMBRAccount::sharedInstance();
    EXPECT_EQ(again.screenName(), "anna");
    EXPECT_EQ(again.userId(), "999");
    EXPECT_EQ(again.userToken(), (kit::OAuthToken{"key1", "secret1"}));
    EXPECT_TRUE(again.valid());

    again.setWaitForOAuthCallback(true);
    EXPECT_TRUE(again.waitForOAuthCallback());
    // Set after the account object was created, so footer() has to reflect a later change to the
    // defaults.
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
        // Blocked only after the old pair was stored, so there is something to preserve.
        corvana::testing::blockWrites(keychainFails ? kit::Keychain::shared().filePath() : defaults().filePath());

        EXPECT_FALSE(QMBRAccount::storeToken({"new-key", "new-secret"}));
        // The setter must also leave the token in memory alone when the write fails, or the
        // session would use a pair that the next launch can't read.
        EXPECT_FALSE(a.setUserToken(kit::OAuthToken{"new-key", "new-secret"}));
        EXPECT_EQ(a.userToken(), (kit::OAuthToken{"old-key", "old-secret"}));
        EXPECT_EQ(QMBRAccount::storedTokenKey(), "old-key");
        // In this round the keychain write came first and succeeded, so finding the old secret
        // shows that it was put back. Without that, the old key would be paired with the new
        // secret.
        if (!keychainFails) {
            EXPECT_EQ(QMBRAccount::storedTokenSecret(), "old-secret");
        }
        QMBRAccount::resetSharedInstance();
    }
}

TEST_F(QMBRAccountTest, TokenSecretNeverReachesTheDefaultsFilesInTheClear) {
    // A distinctive value, so that the byte search below can't match unrelated file contents.
    const std::string secret = "s3cr3t-VALUE-9f8e7d";
    signInAs("anna");
    EXPECT_TRUE(QMBRAccount::sharedInstance().setUserToken(kit::OAuthToken{"visible-key", secret}));
    defaults().setBool(true, "enablePush");
    // Copies the account and push settings to the shared suite under other names, such as
    // enablePush to pushEnabled. The secret goes to the keychain instead, with the suite name as
    // its service.
    QMBRConfiguration::syncSettingsToSharedDefaults();
    // The test reads the raw file below, so pending changes must be written out first.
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

// The token is stored for the service's host: a local server that listens on a new port at every
// start (as the sandbox does) keeps the sign-in, and another host never reads it.
class QMBRAccountHostTest : public QMBRAccountTest {
protected:
    // In the destructor so that the override is cleared even when a test stops at an ASSERT;
    // otherwise later tests would look for tokens under this host.
    ~QMBRAccountHostTest() override { kit::deployment::clearOverrides(); }
    // The account must be dropped along with the host change, since a cached one would keep the
    // token read for the previous host.
    static void serveAt(const std::string& webHost) {
        kit::deployment::setOverride("twitter.webHost", webHost);
        QMBRAccount::resetSharedInstance();
    }
    // A token as an earlier run stored it, under a name carrying the web host with its port.
    static void storeUnderOldName(const std::string& hostAndPort, const kit::OAuthToken& token) {
        // Writes both stores directly, because storing through QMBRAccount would use the name
        // without the port.
        defaults().setObject(kit::Value(token.key), "OAUTH_Corvana_" + hostAndPort + "_KEY");
        ASSERT_TRUE(kit::Keychain::shared().setString("Corvana", "OAUTH_Corvana_" + hostAndPort + "_SECRET", token.secret));
        defaults().synchronize();
    }
};

TEST_F(QMBRAccountHostTest, TokenNamesCarryTheHostNameWithoutItsPort) {
    // Only a colon followed by digits counts as a port, and only when the rest is a plain host or
    // a bracketed address. In "::1" the ending looks like a port but belongs to the address, so
    // the name stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"twitter.com", "twitter.com"},
        {"127.0.0.1:41237", "127.0.0.1"},
        {"localhost:8080", "localhost"},
        {"[::1]:8080", "[::1]"},
        {"[::1]", "[::1]"},
        {"::1", "::1"},  // colons of an address, not a port
        {"example.org:", "example.org:"},
        {"example.org:http", "example.org:http"},
    };
    for (const auto& [webHost, name] : cases) {
        kit::deployment::setOverride("twitter.webHost", webHost);
        EXPECT_EQ(QMBRAccount::tokenKeyName(), std::string("OAUTH_Corvana_") + name + "_KEY") << webHost;
        EXPECT_EQ(QMBRAccount::tokenSecretName(), std::string("OAUTH_Corvana_") + name + "_SECRET") << webHost;
    }
}

TEST_F(QMBRAccountHostTest, ASignInOutlivesANewPortButNotANewHost) {
    serveAt("127.0.0.1:40001");
    signInAs("alice");
    ASSERT_TRUE(QMBRAccount::sharedInstance().setUserToken(kit::OAuthToken{"k1", "s1"}));

    // The next run, as a new process reads the disk, with the server on another port.
    kit::UserDefaults::resetAll();
    serveAt("127.0.0.1:40002");
    // Needs the screen name to have survived as well, not just the token.
    EXPECT_TRUE(QMBRAccount::sharedInstance().valid());
    EXPECT_EQ(QMBRAccount::sharedInstance().userToken(), (kit::OAuthToken{"k1", "s1"}));

    kit::UserDefaults::resetAll();
    serveAt("twitter.com");
    EXPECT_FALSE(QMBRAccount::sharedInstance().userToken());
    EXPECT_FALSE(QMBRAccount::sharedInstance().valid());
}

TEST_F(QMBRAccountHostTest, ATokenStoredUnderAPortNameMovesToTheHostName) {
    storeUnderOldName("127.0.0.1:40001", {"old-key", "old-secret"});
    storeUnderOldName("10.0.0.9:40001", {"other-host-key", "other-host-secret"});
    signInAs("alice");
    // A port that neither stored token carries, so the old entry has to be found by its host
    // alone.
    serveAt("127.0.0.1:40777");

    // Reading the account is what triggers the move; the checks that follow look at its results in
    // both stores.
    EXPECT_EQ(QMBRAccount::sharedInstance().userToken(), (kit::OAuthToken{"old-key", "old-secret"}));
    EXPECT_TRUE(QMBRAccount::sharedInstance().valid());
    EXPECT_EQ(defaults().stringForKey("OAUTH_Corvana_127.0.0.1_KEY"), "old-key");
    EXPECT_EQ(kit::Keychain::shared().stringForKey("Corvana", "OAUTH_Corvana_127.0.0.1_SECRET"), "old-secret");
    // The port-named copy is gone, on disk too; another host's token stays where it was, unread.
    kit::UserDefaults::resetAll();
    EXPECT_FALSE(defaults().stringForKey("OAUTH_Corvana_127.0.0.1:40001_KEY"));
    EXPECT_FALSE(kit::Keychain::shared().stringForKey("Corvana", "OAUTH_Corvana_127.0.0.1:40001_SECRET"));
    EXPECT_EQ(defaults().stringForKey("OAUTH_Corvana_10.0.0.9:40001_KEY"), "other-host-key");
    EXPECT_EQ(kit::Keychain::shared().stringForKey("Corvana", "OAUTH_Corvana_10.0.0.9:40001_SECRET"), "other-host-secret");
}

TEST_F(QMBRAccountHostTest, OfSeveralPortNamedTokensTheCurrentAccountsRowDecides) {
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    // The row holds the same pair as the token on port 40002, and accountId names that row. This
    // match picks the right token.
    const auto row = QMBRAccountsTable::storeSignedIn("bob", "2", kit::OAuthToken{"bob-key", "bob-secret"});
    ASSERT_TRUE(row);
    defaults().setObject(kit::Value(std::to_string(*row)), "accountId");
    storeUnderOldName("127.0.0.1:40001", {"alice-key", "alice-secret"});
    // The right pair sits between two others, so taking the first or the last port would fail.
    storeUnderOldName("127.0.0.1:40002", {"bob-key", "bob-secret"});
    storeUnderOldName("127.0.0.1:40003", {"carol-key", "carol-secret"});
    signInAs("bob");
    serveAt("127.0.0.1:40004");
    EXPECT_EQ(QMBRAccount::sharedInstance().userToken(), (kit::OAuthToken{"bob-key", "bob-secret"}));
    // The copies that were not chosen are removed too, not just the one that moved.
    for (const char* port : {"40001", "40002", "40003"})
        EXPECT_FALSE(defaults().stringForKey(std::string("OAUTH_Corvana_127.0.0.1:") + port + "_KEY")) << port;

    // Without a row to tell them apart, none is guessed at.
    corvana::testing::TempHome fresh;
    // This home has no accounts row and two candidates. The single candidate in the previous test
    // was taken without a row, so it is the ambiguity that stops the move here.
    storeUnderOldName("127.0.0.1:40001", {"alice-key", "alice-secret"});
    storeUnderOldName("127.0.0.1:40002", {"bob-key", "bob-secret"});
    signInAs("bob");
    serveAt("127.0.0.1:40004");
    EXPECT_FALSE(QMBRAccount::sharedInstance().userToken());
}

}  // namespace
