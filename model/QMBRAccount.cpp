#include "model/QMBRAccount.h"

#include "kit/foundation/Singletons.h"

#include <cstdlib>
#include <mutex>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "model/StoredCredentials.h"

// The other signed-in accounts (userTokenForAccount, userNumberAccount, getAccounts) live in
// QMBRAccountLookup.cpp.

namespace {

constexpr const char* kScreenNameKey = "userId";  // holds the screen name, not the id
constexpr const char* kUserIdKey = "userIdInt";
constexpr const char* kWaitForCallbackKey = "oAuthWaitForCallback";
constexpr const char* kFooterKey = "footer";

std::mutex g_sharedLock;
std::unique_ptr<QMBRAccount> g_shared;

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

}  // namespace

std::string QMBRAccount::twitterWebHost() {
    std::string host = kit::deployment::value("twitter.webHost", "twitter.com");
    return host.empty() ? "twitter.com" : host;
}

std::string QMBRAccount::tokenKeyName() {
    return std::string("OAUTH_") + kTokenStorePrefix + "_" + twitterWebHost() + "_KEY";
}

std::string QMBRAccount::tokenSecretName() {
    return std::string("OAUTH_") + kTokenStorePrefix + "_" + twitterWebHost() + "_SECRET";
}

std::optional<std::string> QMBRAccount::storedTokenKey() { return defaults().stringForKey(tokenKeyName()); }

std::optional<std::string> QMBRAccount::storedTokenSecret() {
    return kit::Keychain::shared().stringForKey(kTokenStorePrefix, tokenSecretName());
}

std::optional<kit::OAuthToken> QMBRAccount::storedToken() {
    auto key = storedTokenKey();
    auto secret = storedTokenSecret();
    if (!key || !secret) return std::nullopt;
    return kit::OAuthToken{*key, *secret};
}

bool QMBRAccount::storeToken(const kit::OAuthToken& token) {
    return StoredCredentials::store({.defaultsKey = tokenKeyName(),
                                     .value = token.key,
                                     .service = kTokenStorePrefix,
                                     .secretKey = tokenSecretName(),
                                     .secret = token.secret,
                                     .staleDefaultsKey = {}});
}

QMBRAccount& QMBRAccount::sharedInstance() {
    static const bool registered =
        (kit::singletons::registerReset("QMBRAccount", &QMBRAccount::resetSharedInstance), true);
    (void)registered;
    std::lock_guard lock(g_sharedLock);
    if (!g_shared) g_shared.reset(new QMBRAccount());
    return *g_shared;
}

void QMBRAccount::resetSharedInstance() {
    std::lock_guard lock(g_sharedLock);
    g_shared.reset();
}

QMBRAccount::QMBRAccount() {
    m_userToken = storedToken();
    update();
}

void QMBRAccount::update() {
    m_screenName = defaults().stringForKey(kScreenNameKey).value_or("");
    m_userId = defaults().stringForKey(kUserIdKey).value_or("");
    m_password.clear();
}

void QMBRAccount::setScreenName(const std::string& screenName) {
    m_screenName = screenName;
    defaults().setObject(kit::Value(screenName), kScreenNameKey);
    defaults().synchronize();
}

void QMBRAccount::setUserId(const std::string& userId) {
    m_userId = userId;
    defaults().setObject(kit::Value(userId), kUserIdKey);
    defaults().synchronize();
}

bool QMBRAccount::setUserToken(const std::optional<kit::OAuthToken>& token) {
    // No token replaces the one in memory only; the stored halves stay.
    if (token && !storeToken(*token)) return false;
    m_userToken = token;
    return true;
}

bool QMBRAccount::valid() const {
    return !m_screenName.empty() && m_userToken && !m_userToken->key.empty() && !m_userToken->secret.empty();
}

std::optional<std::string> QMBRAccount::footer() const { return defaults().stringForKey(kFooterKey); }

bool QMBRAccount::waitForOAuthCallback() const { return defaults().boolForKey(kWaitForCallbackKey); }

void QMBRAccount::setWaitForOAuthCallback(bool waiting) {
    defaults().setBool(waiting, kWaitForCallbackKey);
    defaults().synchronize();
}

void QMBRAccount::setPassword(const std::string& password) {
    m_password = password;
    defaults().synchronize();
}
