/*
 * Builds HTTP requests of three kinds, OAuth-signed, plain, and plain with a signed Echo text in
 * two headers; the request builders then pass theirs to the inherited startSession. makeRequest
 * and makeRequestEcho create the signer that the matching prepare call or getEcho uses afterwards,
 * so construction comes first. The token inside that signer is chosen by tokenForRequest from
 * m_userId, which therefore has to be set before construction and is cleared when a request ends.
 * Where tokens come from is process-wide state behind a mutex, while the consumer, signer and user
 * id belong to one client.
 */
#include "net/QMBROAuthClient.h"

#include <mutex>

#include "kit/foundation/Url.h"
#include "model/QMBRAccount.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRServiceHosts.h"

namespace {

std::mutex g_sourceLock;
QMBROAuthClient::TokenSource g_source;

// Hands out a copy so that the lock is released before a token function runs. Called under the
// lock, a function that itself used setTokenSource would block on this non-recursive mutex.
QMBROAuthClient::TokenSource tokenSource() {
    std::lock_guard lock(g_sourceLock);
    return g_source;
}

}  // namespace

void QMBROAuthClient::setTokenSource(TokenSource source) {
    std::lock_guard lock(g_sourceLock);
    g_source = std::move(source);
}

// Each source function is optional on its own: with just currentToken replaced, a set m_userId is
// still looked up in the account model. A named account does not fall back to the current one
// here. With no current token the result is a default token, and echoHeaderText leaves oauth_token
// out when the key is empty.
kit::OAuthToken QMBROAuthClient::tokenForRequest() const {
    TokenSource source = tokenSource();
    if (!m_userId.empty()) {
        if (source.tokenForAccount) return source.tokenForAccount(m_userId);
        return QMBRAccount::userTokenForAccount(m_userId);
    }
    auto token = source.currentToken ? source.currentToken() : QMBRAccount::sharedInstance().userToken();
    return token.value_or(kit::OAuthToken{});
}

// Fetched once and kept for the life of this client, so deployment settings changed later are not
// picked up by it. The reference points into m_consumer and must not outlive the client.
const kit::OAuthConsumer& QMBROAuthClient::consumer() {
    if (!m_consumer) m_consumer = QMBROAuthConsumer::sharedInstance().consumer();
    return *m_consumer;
}

// The token is read at this moment, so a setUserId made after the signer exists has no effect on
// the request being built.
kit::OAuthSigner QMBROAuthClient::newSigner(const std::string& realm) {
    return kit::OAuthSigner(consumer(), tokenForRequest(), {}, realm);
}

// ---- Requests ----

kit::UrlRequest QMBROAuthClient::makeRequest(const std::string& url) {
    m_signer.emplace(newSigner(""));
    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = kTimeoutSeconds;
    return request;
}

// An OAuth 1.0a signature covers the method and URL, so both must be final before this call. The
// host is checked first, and a refused request returns before anything is signed. If no signer
// exists yet, one with an empty realm is made; otherwise the existing one is used, with the token
// it was built with.
void QMBROAuthClient::prepareWithRequest(kit::UrlRequest& request) {
    if (!m_signer) m_signer.emplace(newSigner(""));
    if (!QMBRServiceHosts::mayCarryTwitterCredentials(request.url)) {
        refuseRequest("Refused to send Twitter credentials to " + request.url);
        return;
    }
    if (!m_signer->prepare(request)) refuseRequest("Cannot sign a request for " + request.url);
}

kit::UrlRequest QMBROAuthClient::makeRequestEcho(const std::string& url) {
    m_signer.emplace(newSigner(QMBRServiceHosts::apiRoot()));
    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = kTimeoutSeconds;
    return request;
}

// The text is signed for request.url as it stands now, while the provider header names the
// verify-credentials address. The two agree only if the request still points there, which is why
// sendPreparedEcho changes the URL afterwards. The realm is percent-encoded here, unlike in
// getEcho.
void QMBROAuthClient::prepareWithRequestEcho(kit::UrlRequest& request) {
    if (!m_signer) m_signer.emplace(newSigner(QMBRServiceHosts::apiRoot()));
    addEchoHeaders(request, echoHeaderText(*m_signer, request, true), QMBRServiceHosts::verifyCredentialsURL(), false);
}

kit::UrlRequest QMBROAuthClient::makeRequestNoOAuth(const std::string& url) {
    // The qualified call bypasses this class's makeRequest override, so no signer is made or
    // replaced for a plain request.
    return QMBRHttpClient::makeRequest(kit::url::percentEncode(url, kit::url::CharacterSet::UrlLegal));
}

// Joins the fields in a fixed order. The signature method leaves a trailing ", " behind so that
// the optional token and verifier can each add their own, and the timestamp follows correctly with
// or without them. The verifier is written only together with a token. With encodeRealm a ":" in
// the realm becomes "%3A"; without it the realm is copied as it is.
std::string QMBROAuthClient::echoHeaderText(const kit::OAuthSigner& signer, const kit::UrlRequest& request,
                                            bool encodeRealm) {
    using kit::OAuthSigner;
    auto field = [](const char* name, const std::string& value) { return std::string(name) + "=\"" + value + "\""; };
    std::string text = "OAuth " + field("realm", encodeRealm ? OAuthSigner::encode(signer.realm()) : signer.realm());
    text += ", " + field("oauth_consumer_key", OAuthSigner::encode(signer.consumer().key));
    text += ", " + field("oauth_signature_method", OAuthSigner::encode(OAuthSigner::kSignatureMethod)) + ", ";
    if (!signer.token().key.empty()) {
        text += field("oauth_token", OAuthSigner::encode(signer.token().key)) + ", ";
        if (!signer.verifier().empty()) text += field("oauth_verifier", OAuthSigner::encode(signer.verifier())) + ", ";
    }
    text += field("oauth_timestamp", signer.timestamp());
    text += ", " + field("oauth_nonce", signer.nonce());
    text += ", " + field("oauth_version", "1.0");
    text += ", " + field("oauth_signature", OAuthSigner::encode(signer.signature(request).value_or("")));
    return text;
}

std::string QMBROAuthClient::getEcho(const kit::UrlRequest& request) {
    if (!m_signer) m_signer.emplace(newSigner(QMBRServiceHosts::apiRoot()));
    return echoHeaderText(*m_signer, request, false);
}

// The request made here is only the input for the signature and is never sent. sendEcho calls this
// halfway through its own work, which is possible because it keeps the outgoing request in a local
// variable.
std::string QMBROAuthClient::getEchoSignature() {
    reset();
    kit::UrlRequest request = makeRequestEcho(QMBRServiceHosts::verifyCredentialsURL());
    return getEcho(request);
}

std::string QMBROAuthClient::getEchoSignatureXML() {
    reset();
    kit::UrlRequest request = makeRequestEcho(QMBRServiceHosts::verifyCredentialsURL(true));
    return getEcho(request);
}

// The URL is part of what is signed, so the text holds for this address only, not for the
// verify-credentials one.
std::string QMBROAuthClient::getCustomRequestSignature(const std::string& url) {
    reset();
    kit::UrlRequest request = makeRequestEcho(url);
    return getEcho(request);
}

// The provider has to be the address that was signed: in OAuth Echo the receiving service calls it
// with the authorisation text, and Twitter would reject a signature made for another URL.
void QMBROAuthClient::addEchoHeaders(kit::UrlRequest& request, const std::string& echo, const std::string& provider,
                                     bool underscoreNames) {
    request.headers.set(underscoreNames ? "x_verify_credentials_authorization" : "X-Verify-Credentials-Authorization",
                        echo);
    request.headers.set(underscoreNames ? "x_auth_service_provider" : "X-Auth-Service-Provider", provider);
}

// Call this after the body is set, since the length is the byte count at this moment: a 1200-byte
// body gives "1200". The data is not wrapped here, so callers pass a body already delimited with
// kMultipartBoundary.
void QMBROAuthClient::addMultipartHeaders(kit::UrlRequest& request, bool withContentType) {
    if (withContentType) {
        request.headers.set("Content-Type", std::string("multipart/form-data; boundary=") + kMultipartBoundary);
    }
    request.headers.set("Content-Length", std::to_string(request.body.size()));
}

// ---- Builders ----

void QMBROAuthClient::requestGETNoSign(const std::string& url) {
    reset();
    kit::UrlRequest request = makeRequestUnsigned(url);
    request.method = kit::HttpMethod::Get;
    startSession(std::move(request));
}

void QMBROAuthClient::requestPOSTClear(const std::string& url, const std::optional<std::string>& body) {
    reset();
    kit::UrlRequest request = makeRequestNoOAuth(url);
    request.method = kit::HttpMethod::Post;
    if (body) request.body = *body;
    startSession(std::move(request));
}

void QMBROAuthClient::requestPOSTNoSign(const std::string& url, const std::optional<std::string>& data) {
    reset();
    kit::UrlRequest request = makeRequest(url);  // never prepared: no "Authorization"
    request.method = kit::HttpMethod::Post;
    if (data) request.body = *data;
    addMultipartHeaders(request, true);
    startSession(std::move(request));
}

// The outgoing request itself is unsigned; the proof of identity travels in the Echo headers.
// contentType has an effect only when multipart is set.
void QMBROAuthClient::sendEcho(const std::string& url, const std::optional<std::string>& body, bool multipart,
                               bool contentType, bool underscore, bool xml) {
    reset();
    kit::UrlRequest request = makeRequestNoOAuth(url);
    request.method = kit::HttpMethod::Post;
    if (body) request.body = *body;
    // xml must choose the signed address and the provider address alike, or the signature would
    // not match the address named beside it.
    std::string echo = xml ? getEchoSignatureXML() : getEchoSignature();
    addEchoHeaders(request, echo, QMBRServiceHosts::verifyCredentialsURL(xml), underscore);
    if (multipart) addMultipartHeaders(request, contentType);
    if (!QMBRServiceHosts::isSecureTransport(request.url)) {
        refuseRequest("Refused to send an OAuth Echo over plain http to " + request.url);
    }
    startSession(std::move(request));
}

// The flags of this and the next four builders are, in order: multipart, contentType, underscore,
// xml.
void QMBROAuthClient::requestPOSTEcho(const std::string& url, const std::optional<std::string>& body) {
    sendEcho(url, body, false, false, false, false);
}
void QMBROAuthClient::requestPOSTEchoData(const std::string& url, const std::optional<std::string>& data) {
    sendEcho(url, data, true, true, false, false);
}
void QMBROAuthClient::requestPOSTEchoNoContentType(const std::string& url, const std::optional<std::string>& data) {
    sendEcho(url, data, true, false, false, false);
}
void QMBROAuthClient::requestPOSTEchoUnderscore(const std::string& url, const std::optional<std::string>& data) {
    sendEcho(url, data, true, true, true, false);
}
void QMBROAuthClient::requestPOSTEchoXML(const std::string& url, const std::optional<std::string>& data) {
    sendEcho(url, data, true, true, false, true);
}

// Signs a request addressed to verify-credentials, then turns the same request into the one for
// the service. Content headers such as the multipart type are left to the caller's map.
void QMBROAuthClient::sendPreparedEcho(const std::string& url, kit::HttpMethod method,
                                       const std::map<std::string, std::string>& headers,
                                       const std::optional<std::string>& body) {
    reset();
    kit::UrlRequest request = makeRequestEcho(QMBRServiceHosts::verifyCredentialsURL());
    prepareWithRequestEcho(request);
    // The URL and method change only after signing; set earlier, they would be what the signature
    // covers.
    request.url = url;
    request.method = method;
    for (const auto& [name, value] : headers) request.headers.set(name, value);
    if (body) request.body = *body;
    if (!QMBRServiceHosts::isSecureTransport(request.url)) {
        refuseRequest("Refused to send an OAuth Echo over plain http to " + request.url);
    }
    startSession(std::move(request));
}

void QMBROAuthClient::requestPOSTEcho(const std::string& url, const std::map<std::string, std::string>& headers,
                                      const std::optional<std::string>& body) {
    sendPreparedEcho(url, kit::HttpMethod::Post, headers, body);
}
void QMBROAuthClient::requestGETEcho(const std::string& url, const std::map<std::string, std::string>& headers) {
    sendPreparedEcho(url, kit::HttpMethod::Get, headers, std::nullopt);
}
void QMBROAuthClient::requestGETEcho(const std::string& url) { requestGETEcho(url, {}); }

// ---- Ends of a request ----

void QMBROAuthClient::cancel() {
    // A cancelled request ends too: the next one on this pooled object is the current account's.
    m_userId.clear();
    QMBRHttpClient::cancel();
}

// The account is cleared before the base class handles the end. Cleared afterwards, a user id set
// for a follow-up request during that handling would be lost. The two connection callbacks below
// keep the same order.
void QMBROAuthClient::URLSessionDidCompleteWithError(const std::optional<kit::UrlError>& error) {
    m_userId.clear();
    QMBRHttpClient::URLSessionDidCompleteWithError(error);
}

void QMBROAuthClient::connectionDidFinishLoading() {
    m_userId.clear();
    QMBRHttpClient::connectionDidFinishLoading();
}

void QMBROAuthClient::connectionDidFailWithError(const kit::UrlError& error) {
    m_userId.clear();
    QMBRHttpClient::connectionDidFailWithError(error);
}

void QMBROAuthClient::prepareForReuse() {
    m_userId.clear();
    QMBRHttpClient::prepareForReuse();
}
