#pragma once
// The pooled client (type 13) that saves a link to the user's Readability reading list, signed
// with OAuth 1.0a with the application's Readability consumer and the user's Readability token.
//
// Deployment settings: readability.base ("https://www.readability.com"), readability.consumerKey
// and readability.consumerSecret. The user's token: its key in the user default
// "READABILITY_KEY", its secret in the keychain (never in the defaults), both written through
// storeToken after the xAuth sign-in (ReadabilityXAuthHttpClient).
#include <memory>
#include <optional>
#include <string>

#include "kit/components/OAuthSigner.h"
#include "net/QMBRHttpClient.h"

class ReadabilityOAuthHttpClient;

class ReadabilityOAuthHttpClientDelegate {
public:
    virtual ~ReadabilityOAuthHttpClientDelegate() = default;
    virtual void readabilityOAuthHttpClientSucceeded(ReadabilityOAuthHttpClient& client) = 0;
    virtual void readabilityOAuthHttpClientFailed(ReadabilityOAuthHttpClient& client) = 0;
};

class ReadabilityOAuthHttpClient : public QMBRHttpClient {
public:
    static constexpr int32_t kPoolType = 13;
    static constexpr const char* kTokenKeyName = "READABILITY_KEY";
    static constexpr const char* kTokenSecretName = "READABILITY_SECRET";

    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "ReadabilityOAuthHttpClient"; }

    // A new consumer with the application's Readability key and secret.
    static kit::OAuthConsumer consumer();
    // The Readability root (deployment "readability.base"), no trailing "/".
    static std::string base();

    // The user's token; nullopt unless both halves are stored.
    static std::optional<kit::OAuthToken> storedToken();
    // Both halves, or false (and the stored token unchanged) when either could not be written.
    [[nodiscard]] static bool storeToken(const kit::OAuthToken& token);
    static void clearToken();

    // Saves the link ("url=" form body, signed POST to "/api/rest/v1/bookmarks").
    void save(const std::string& url);

    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

    const std::shared_ptr<ReadabilityOAuthHttpClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ReadabilityOAuthHttpClientDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    std::shared_ptr<ReadabilityOAuthHttpClientDelegate> m_delegate;
};
