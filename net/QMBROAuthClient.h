#pragma once
// The base of every client that talks to Twitter, or to an outside service that trusts Twitter's
// identity: the inherited builders send requests signed with OAuth 1.0a HMAC-SHA1 (the
// application's consumer and the signed-in account's token), the Echo builders hand a service a
// signed verify-credentials authorisation, and the unsigned builders send plain requests.
//
// Credentials never leave for the wrong place: a signed request goes only to the Twitter hosts
// (or the user's proxies) and an Echo only to an https service (plain http only on loopback);
// anything else is refused and reported through requestFailed without being sent.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "kit/components/OAuthSigner.h"
#include "net/QMBRHttpClient.h"

class QMBROAuthClient : public QMBRHttpClient {
public:
    // Where tokens come from: the current account's, and another signed-in account's by its
    // accounts-table row id. Tests may replace them; empty functions restore the account model.
    struct TokenSource {
        std::function<std::optional<kit::OAuthToken>()> currentToken;
        std::function<kit::OAuthToken(const std::string& accountRowId)> tokenForAccount;
    };
    static void setTokenSource(TokenSource source);

    std::string className() const override { return "QMBROAuthClient"; }

    // The account (accounts-table row id) whose token signs the next request; empty means the
    // current account. Cleared when the request ends, or is cancelled.
    const std::string& userId() const { return m_userId; }
    void setUserId(const std::string& userId) { m_userId = userId; }

    // The token the next request is signed with.
    kit::OAuthToken tokenForRequest() const;
    const kit::OAuthConsumer& consumer();

    // ---- Request construction ----
    // A request to be signed: the URL unchanged, 20 s, no User-Agent.
    kit::UrlRequest makeRequest(const std::string& url) override;
    using QMBRHttpClient::makeRequest;
    // Signs the request made last by makeRequest / makeRequestEcho ("Authorization").
    void prepareWithRequest(kit::UrlRequest& request) override;
    // As makeRequest, with the realm set to the Twitter API root.
    kit::UrlRequest makeRequestEcho(const std::string& url);
    // Sets the two Echo headers, signed for the request made last by makeRequestEcho.
    void prepareWithRequestEcho(kit::UrlRequest& request) override;
    // A plain request: the URL with the characters that may not stand in one escaped, caches
    // ignored, 20 s, the User-Agent.
    kit::UrlRequest makeRequestNoOAuth(const std::string& url);
    kit::UrlRequest makeRequestUnsigned(const std::string& url) { return makeRequestNoOAuth(url); }

    // ---- Echo header text ----
    // "OAuth realm=..., oauth_consumer_key=..., oauth_signature_method=..., [oauth_token=...,
    // [oauth_verifier=...,]] oauth_timestamp=..., oauth_nonce=..., oauth_version="1.0",
    // oauth_signature=..." for a GET of the URL, with the realm as given (or percent-encoded).
    static std::string echoHeaderText(const kit::OAuthSigner& signer, const kit::UrlRequest& request, bool encodeRealm);
    std::string getEcho(const kit::UrlRequest& request);
    std::string getEchoSignature();
    std::string getEchoSignatureXML();
    std::string getCustomRequestSignature(const std::string& url);

    // ---- Builders ----
    void requestGETNoSign(const std::string& url);
    void requestPOSTClear(const std::string& url, const std::optional<std::string>& body);
    // Multipart, unsigned (boundary kMultipartBoundary, "Content-Length").
    void requestPOSTNoSign(const std::string& url, const std::optional<std::string>& data);
    void requestPOSTEcho(const std::string& url, const std::optional<std::string>& body);
    void requestPOSTEchoData(const std::string& url, const std::optional<std::string>& data);
    void requestPOSTEchoNoContentType(const std::string& url, const std::optional<std::string>& data);
    void requestPOSTEchoUnderscore(const std::string& url, const std::optional<std::string>& data);
    void requestPOSTEchoXML(const std::string& url, const std::optional<std::string>& data);
    void requestPOSTEcho(const std::string& url, const std::map<std::string, std::string>& headers,
                         const std::optional<std::string>& body);
    void requestGETEcho(const std::string& url, const std::map<std::string, std::string>& headers);
    void requestGETEcho(const std::string& url);

    void cancel() override;
    // Also forgets the account the client acted for.
    void prepareForReuse() override;

protected:
    void URLSessionDidCompleteWithError(const std::optional<kit::UrlError>& error) override;
    void connectionDidFinishLoading() override;
    void connectionDidFailWithError(const kit::UrlError& error) override;

private:
    kit::OAuthSigner newSigner(const std::string& realm);
    void addEchoHeaders(kit::UrlRequest& request, const std::string& echo, const std::string& provider,
                        bool underscoreNames);
    void addMultipartHeaders(kit::UrlRequest& request, bool withContentType);
    void sendEcho(const std::string& url, const std::optional<std::string>& body, bool multipart, bool contentType,
                  bool underscore, bool xml);
    void sendPreparedEcho(const std::string& url, kit::HttpMethod method,
                          const std::map<std::string, std::string>& headers, const std::optional<std::string>& body);

    std::optional<kit::OAuthConsumer> m_consumer;
    std::string m_userId;
    std::optional<kit::OAuthSigner> m_signer;  // of the request being built
};
