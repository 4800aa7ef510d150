#include "model/QMBRAccount.h"

#include "kit/foundation/Singletons.h"

#include <algorithm>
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

// "host:port" without its port ("[::1]:8080" keeps its brackets); a name with no port as it is.
std::string hostWithoutPort(const std::string& host) {
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || colon + 1 == host.size()) return host;
    // An IPv6 address without brackets has colons of its own and no port.
    if (host.front() != '[' && host.find(':') != colon) return host;
    if (host.front() == '[' && host[colon - 1] != ']') return host;
    for (size_t i = colon + 1; i < host.size(); ++i)
        if (host[i] < '0' || host[i] > '9') return host;
    return host.substr(0, colon);
}

}  // namespace

std::string QMBRAccount::twitterWebHost() {
    std::string host = kit::deployment::value("twitter.webHost", "twitter.com");
    return host.empty() ? "twitter.com" : host;
}

std::string QMBRAccount::tokenHostName() { return hostWithoutPort(twitterWebHost()); }

std::string QMBRAccount::tokenKeyName() {
    return std::string("OAUTH_") + kTokenStorePrefix + "_" + tokenHostName() + "_KEY";
}

std::string QMBRAccount::tokenSecretName() {
    return std::string("OAUTH_") + kTokenStorePrefix + "_" + tokenHostName() + "_SECRET";
}

std::optional<std::string> QMBRAccount::storedTokenKey() { return defaults().stringForKey(tokenKeyName()); }

std::optional<std::string> QMBRAccount::storedTokenSecret() {
    return kit::Keychain::shared().stringForKey(kTokenStorePrefix, tokenSecretName());
}

std::optional<kit::OAuthToken> QMBRAccount::storedToken() {
    auto key = storedTokenKey();
    auto secret = storedTokenSecret();
    if (!key && !secret) return adoptPortNamedToken();
    if (!key || !secret) return std::nullopt;
    return kit::OAuthToken{*key, *secret};
}

std::optional<kit::OAuthToken> QMBRAccount::adoptPortNamedToken() {
    // Earlier runs named the token after the web host with its port. A local server that takes a new
    // port at every start left each run's sign-in under a name no later run asked for.
    const std::string host = tokenHostName();
    const std::string prefix = std::string("OAUTH_") + kTokenStorePrefix + "_" + host + ":";
    const std::string suffix = "_KEY";
    struct Found {
        std::string keyName, secretName;
        kit::OAuthToken token;
    };
    std::vector<Found> found;
    for (const auto& [name, value] : defaults().dictionaryRepresentation()) {
        if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) continue;
        const std::string port = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        const std::string secretName = name.substr(0, name.size() - suffix.size()) + "_SECRET";
        auto key = value.getString();
        auto secret = kit::Keychain::shared().stringForKey(kTokenStorePrefix, secretName);
        found.push_back({name, secretName, {key.value_or(""), secret.value_or("")}});
    }
    if (found.empty()) return std::nullopt;

    // Several ports may have left a token: the one the current account's row holds is the sign-in
    // to keep; a single complete one needs no such check.
    std::optional<kit::OAuthToken> chosen;
    const auto rowId = defaults().stringForKey("accountId");
    const kit::OAuthToken rowToken = rowId ? userTokenForAccount(*rowId) : kit::OAuthToken{};
    for (const auto& f : found)
        if (!f.token.key.empty() && !f.token.secret.empty() && f.token == rowToken) chosen = f.token;
    if (!chosen && found.size() == 1 && !found[0].token.key.empty() && !found[0].token.secret.empty())
        chosen = found[0].token;
    if (!chosen || !storeToken(*chosen)) return std::nullopt;

    // The port-named copies are left over from servers that are gone: no secret stays behind twice.
    for (const auto& f : found) {
        defaults().removeObjectForKey(f.keyName);
        (void)kit::Keychain::shared().removeItem(kTokenStorePrefix, f.secretName);
    }
    defaults().synchronize();
    return chosen;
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
