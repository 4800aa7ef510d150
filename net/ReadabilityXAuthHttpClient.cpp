/*
 * Trades a user name and password for a Readability token with one signed POST. The request is
 * built and signed first, and a refusal at that point takes the same exit as a finished transfer.
 * Both end in finish, which reads the token out of the form-encoded reply and calls one of the
 * delegate's two methods.
 */
#include "net/ReadabilityXAuthHttpClient.h"

#include "kit/components/OAuthSigner.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRServiceHosts.h"
#include "net/ReadabilityOAuthHttpClient.h"

void ReadabilityXAuthHttpClient::requestTokenWithScreenNamePassword(const std::string& screenName,
                                                                    const std::string& password) {
    kit::UrlRequest request;
    request.url = ReadabilityOAuthHttpClient::base() + "/api/rest/v1/oauth/access_token/";
    request.timeoutSeconds = kTimeoutSeconds;
    request.method = kit::HttpMethod::Post;
    // Set before signing, since the signature covers these form fields.
    request.body = kit::url::buildQuery(
        {{"x_auth_mode", "client_auth"}, {"x_auth_username", screenName}, {"x_auth_password", password}});
    // The signature is made for this one address and the body holds the password, so the request
    // is not set to follow a redirect.
    request.redirectPolicy = kit::RedirectPolicy::Deliver;

    auto self = shared_from_this();
    // The transport test comes first and short-circuits, so an insecure address is not even
    // signed. The signer's token is empty because obtaining one is the purpose of this request.
    if (!QMBRServiceHosts::isSecureTransport(request.url) ||
        !kit::OAuthSigner(ReadabilityOAuthHttpClient::consumer(), {}).prepare(request)) {
        // Never send a password in the clear: report a refusal as a failed transfer.
        kit::UrlError error{kit::UrlErrorCode::BadUrl, "Refused to send a password to " + request.url, 0};
        // Posted instead of called directly, so the delegate hears nothing until this method has
        // returned. The captured self keeps the client alive until then.
        kit::RunLoop::main().post([self, error] { self->finish(error, 0, {}); });
        return;
    }

    struct Reply {
        int32_t status = 0;
        std::string body;
    };
    // Each request gets its own buffer, owned by its callbacks, so the data of two requests on one
    // client cannot mix.
    auto reply = std::make_shared<Reply>();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [reply](const kit::UrlResponse& r) { reply->status = r.statusCode; };
    callbacks.didReceiveData = [reply](const std::string& chunk) { reply->body += chunk; };
    callbacks.didComplete = [self, reply](const std::optional<kit::UrlError>& error) {
        // The session's callback owns the client and the client owns the session; this breaks that
        // cycle. It comes before finish so that a new request started by the delegate is not
        // dropped afterwards.
        self->m_fetcher.reset();
        self->finish(error, reply->status, reply->body);
    };
    if (m_fetcher) m_fetcher->cancel();
    m_fetcher = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_fetcher->start();
}

void ReadabilityXAuthHttpClient::finish(const std::optional<kit::UrlError>& error, int32_t status,
                                        const std::string& body) {
    auto delegate = m_delegate.lock();
    if (!delegate) return;
    if (error) {
        delegate->ReadabilityXAuthHttpClientDidFailWithError(*this, error);
        return;
    }
    kit::OAuthToken token;
    // The status stays 0 when no response was seen, and from 400 up the body is not searched for a
    // token.
    if (status > 0 && status < 400) {
        for (const auto& [name, value] : kit::url::parseQuery(body)) {
            // The first non-empty value wins: "oauth_token=a&oauth_token=b" gives "a".
            if (name == "oauth_token" && token.key.empty()) token.key = value;
            if (name == "oauth_token_secret" && token.secret.empty()) token.secret = value;
        }
    }
    // A reply without a whole token is a failed sign-in, not an empty login to store.
    if (token.isComplete()) {
        delegate->ReadabilityXAuthHttpClientDidSuccessWithToken(*this, token);
    } else {
        delegate->ReadabilityXAuthHttpClientDidFailWithError(*this, std::nullopt);
    }
}

std::optional<std::string> ReadabilityXAuthHttpClient::screenNameFromHTTPResponseBody(const std::string& body) {
    return QMBROAuthConsumer::screenNameFromHTTPResponseBody(body);
}
