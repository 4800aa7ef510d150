#pragma once
// Who is signed in: the current account's screen name, numeric id and access token, kept in
// the user defaults (the token secret in the keychain), plus lookups of the other signed-in
// accounts in the accounts table.
//
// Main thread only. Work on other threads gets the screen name it needs as a value taken beforehand
// (see QMBRReadingContext).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/components/OAuthToken.h"

class QMBRUser;

class QMBRAccount {
public:
    static QMBRAccount& sharedInstance();
    // Drops the shared object so the next sharedInstance() reads the defaults again (tests).
    static void resetSharedInstance();

    void update();

    const std::string& screenName() const { return m_screenName; }
    void setScreenName(const std::string& screenName);
    const std::string& userId() const { return m_userId; }
    void setUserId(const std::string& userId);
    const std::optional<kit::OAuthToken>& userToken() const { return m_userToken; }
    // Stores a token and makes it current; false (and nothing changed) when it could not be stored.
    // No token clears the one in memory only.
    [[nodiscard]] bool setUserToken(const std::optional<kit::OAuthToken>& token);

    bool valid() const;
    std::optional<std::string> footer() const;
    bool waitForOAuthCallback() const;
    void setWaitForOAuthCallback(bool waiting);

    // Legacy in-memory passwords; nothing in the system relies on them.
    const std::string& password() const { return m_password; }
    void setPassword(const std::string& password);
    const std::string& tppassword() const { return m_tppassword; }
    void setTwitPicPassword(const std::string& password) { m_tppassword = password; }
    void updatetp() { m_tppassword.clear(); }

    // The OAuth signer's token store for the current account. The key sits in the standard defaults under
    // tokenKeyName(); the secret sits in the keychain (service kTokenStorePrefix) under tokenSecretName(),
    // never in the defaults. Everything that reads the token by name goes through these.
    static constexpr const char* kTokenStorePrefix = "Corvana";
    static std::string twitterWebHost();   // deployment setting twitter.webHost, default twitter.com
    // The web host's name without a port: the token belongs to the service's host, whichever port
    // a local server of it listens on this time, and never to another host.
    static std::string tokenHostName();
    static std::string tokenKeyName();     // "OAUTH_Corvana_<host name>_KEY"
    static std::string tokenSecretName();  // "OAUTH_Corvana_<host name>_SECRET"
    static std::optional<std::string> storedTokenKey();
    static std::optional<std::string> storedTokenSecret();
    // A token only when both halves hold a value. With neither half stored, a token stored under a
    // name that also carried this host's port is moved to the port-free names and returned.
    static std::optional<kit::OAuthToken> storedToken();
    // Writes both halves and flushes the defaults. False when either write failed; then neither
    // half has changed.
    [[nodiscard]] static bool storeToken(const kit::OAuthToken& token);

    // The other signed-in accounts, named by their accounts-table row id as a decimal string.
    // A token with empty key and secret when there is no such row.
    static kit::OAuthToken userTokenForAccount(const std::string& accountRowId);
    static std::optional<std::string> userNumberAccount(const std::string& accountRowId);
    // One user record per row in ascending row id; user_id holds the ROW id.
    static std::vector<std::shared_ptr<QMBRUser>> getAccounts();

private:
    QMBRAccount();
    // Of the tokens stored under "<host name>:<port>" names, the one the current account's row holds,
    // or the only complete one; it is stored under the port-free names and the port-named copies go.
    static std::optional<kit::OAuthToken> adoptPortNamedToken();
    std::optional<kit::OAuthToken> m_userToken;
    std::string m_screenName;
    std::string m_password;
    std::string m_tppassword;
    std::string m_userId;
};
