#pragma once
// The pooled client (type 12) that adds the tweet being composed to the user's Buffer queue, for
// the Buffer profile of the current Twitter account: it fetches the profile list, picks the
// Twitter profile whose user name is the account's screen name (letter case aside), then posts
// the update to that profile. Each Twitter account of the application has its own Buffer
// sign-in, whose OAuth 2.0 access token lives in the keychain.
//
// Deployment settings: buffer.apiBase ("https://api.bufferapp.com"), buffer.clientId and
// buffer.clientSecret (the application's Buffer credentials).
#include <memory>
#include <optional>
#include <string>

#include "net/QMBRHttpClient.h"

class BufferClient;

class BufferClientDelegate {
public:
    virtual ~BufferClientDelegate() = default;
    virtual void bufferClientSucceeded(BufferClient& client) = 0;
    virtual void bufferClientFailed(BufferClient& client) = 0;
};

// The OAuth 2.0 authentication of the Buffer sign-in: the service's token endpoint, the
// application's client credentials, and the keychain item of the current Twitter account, in
// which the sign-in keeps the access token. The Buffer settings screen signs in with it and
// stores the token; the compose screen, the tweet cell and the detail screen ask canAuthorize().
struct BufferOAuth2Authentication {
    static constexpr const char* kServiceProvider = "BufferApp";
    static constexpr const char* kRedirectURI = "urn:ietf:wg:oauth:2.0:oob";

    std::string serviceProvider;
    std::string tokenURL;  // Buffer API host + "/1/oauth2/token.json"
    std::string redirectURI;
    std::string clientID;
    std::string clientSecret;
    std::string keychainItemName;  // "oAuth2Key-<accountId>"

    std::optional<std::string> accessToken() const;
    bool canAuthorize() const { return accessToken().has_value(); }
    // What the sign-in does once Buffer handed out a token, and what signing out does.
    bool saveAccessToken(const std::string& token) const;
    void removeAccessToken() const;
};

class BufferClient : public QMBRHttpClient {
public:
    static constexpr int32_t kPoolType = 12;

    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "BufferClient"; }

    // A new authentication object for the current account (QMBRCurrentAccount).
    static BufferOAuth2Authentication myCustomAuth();
    // The Buffer API root (deployment "buffer.apiBase"), no trailing "/".
    static std::string apiBase();

    // Adds the text to Buffer: the whole exchange, ending in one delegate callback.
    void listProfiles(const std::string& text);
    // Sends the update for that profile (the client calls it itself once it found the profile).
    void post(const std::string& profileId);
    // The OAuth 2.0 component's answer to an authorisation it was asked for: with an error the
    // request fails, without one the authorised request is sent.
    void authenticationRequestFinishedWithError(const BufferOAuth2Authentication& auth, kit::UrlRequest request,
                                                const std::optional<kit::UrlError>& error);

    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

    const std::shared_ptr<BufferClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<BufferClientDelegate> delegate) { m_delegate = std::move(delegate); }
    bool posting() const { return m_posting; }
    void setPosting(bool posting) { m_posting = posting; }
    bool list() const { return m_list; }
    void setList(bool list) { m_list = list; }
    const std::string& text() const { return m_text; }
    void setText(const std::string& text) { m_text = text; }

protected:
    void connectionDidFinishLoading() override;
    // The profile request carries the access token in its query: the debug log keeps the
    // address without it.
    void connectionWillSendRequest(const kit::UrlRequest& request) override;

private:
    void fail();

    std::shared_ptr<BufferClientDelegate> m_delegate;
    bool m_posting = false;
    bool m_list = false;
    std::string m_text;
    // The profile found in the list reply; the update is sent once that reply is finished with.
    std::optional<std::string> m_pendingProfile;
};
