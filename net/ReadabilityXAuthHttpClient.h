#pragma once
// Gets the user's Readability token by xAuth (user name and password) for the Readability
// settings screen. Not pooled: the object lives while its request runs, and reports to a
// delegate it does not own. The password goes only into the signed form body of that one
// request, over https (plain http only to a loopback host); it is never kept or logged.
#include <memory>
#include <optional>
#include <string>

#include "kit/components/OAuthToken.h"
#include "kit/net/UrlSession.h"

class ReadabilityXAuthHttpClient;

class ReadabilityXAuthHttpClientDelegate {
public:
    virtual ~ReadabilityXAuthHttpClientDelegate() = default;
    virtual void ReadabilityXAuthHttpClientDidSuccessWithToken(ReadabilityXAuthHttpClient& client,
                                                               const kit::OAuthToken& token) = 0;
    // error is nullopt when Readability turned the request down (or answered without a token).
    virtual void ReadabilityXAuthHttpClientDidFailWithError(ReadabilityXAuthHttpClient& client,
                                                            const std::optional<kit::UrlError>& error) = 0;
};

class ReadabilityXAuthHttpClient : public std::enable_shared_from_this<ReadabilityXAuthHttpClient> {
public:
    static constexpr double kTimeoutSeconds = 20;

    static std::shared_ptr<ReadabilityXAuthHttpClient> create() { return std::make_shared<ReadabilityXAuthHttpClient>(); }

    // POST "/api/rest/v1/oauth/access_token/" with x_auth_mode, x_auth_username and
    // x_auth_password as the signed form body. Answers on the main run loop.
    void requestTokenWithScreenNamePassword(const std::string& screenName, const std::string& password);
    // The first "screen_name" value of a form-encoded body.
    static std::optional<std::string> screenNameFromHTTPResponseBody(const std::string& body);

    const std::weak_ptr<ReadabilityXAuthHttpClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<ReadabilityXAuthHttpClientDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    void finish(const std::optional<kit::UrlError>& error, int32_t status, const std::string& body);

    std::weak_ptr<ReadabilityXAuthHttpClientDelegate> m_delegate;
    std::shared_ptr<kit::UrlSession> m_fetcher;
};
