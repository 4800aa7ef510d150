/*
 * Sends HTTP requests and hands the outcome to the requestSucceeded and requestFailed hooks. The
 * request builders clear the old state, put together a request with a common timeout and user
 * agent, and pass it to startSession; startConnection is a second route that takes a ready
 * request, follows redirects and, in debug mode, logs the exchange. Both routes read status,
 * content type and rate limits from the reply head and gather the body in the same members. Their
 * completion handlers call the hook while those members are filled and then reset(), so a hook
 * must copy whatever it wants to keep.
 */
#include "net/QMBRHttpClient.h"

#include <climits>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Crypto.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/NetworkActivity.h"
#include "net/QMBRDebugObject.h"
#include "net/QMBRHttpClientPool.h"

namespace {

// The leading integer of a header value, as the platform's intValue reads it: optional white
// space and sign, then digits; anything else reads 0; clamped to the int32 range.
int64_t leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // One sign at most is taken: " -12abc" reads -12, while "--5" stops at the second sign and
    // reads 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next multiplication far inside int64, however long
        // the run of digits is.
        if (value > INT32_MAX) {
            value = INT32_MAX;
            if (!negative) break;
        }
    }
    return negative ? -value : value;
}

int32_t int32Of(const std::string& text) {
    int64_t v = leadingInteger(text);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// The qualified name runs this class's own reset(): the subclass part of the object does not exist
// yet during construction.
QMBRHttpClient::QMBRHttpClient() { QMBRHttpClient::reset(); }

QMBRHttpClient::~QMBRHttpClient() {
    // Only reached with an exchange in flight when the client was not held by a shared_ptr;
    // nothing may call into it afterwards.
    if (m_task) m_task->cancel();
    if (m_connection) m_connection->cancel();
}

std::string QMBRHttpClient::userAgent() { return "Corvana/" + kit::Bundle::mainBundle().version() + " (iPad)"; }

kit::UrlRequest QMBRHttpClient::makeRequest(const std::string& url) {
    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = kTimeoutSeconds;
    request.headers.set("User-Agent", userAgent());
    // kit::UrlSession neither caches nor keeps cookies, which is what these requests want.
    return request;
}

void QMBRHttpClient::prepareWithRequest(kit::UrlRequest&) {}
void QMBRHttpClient::prepareWithRequestEcho(kit::UrlRequest&) {}
// Gets the error of a failed or refused request, or nullopt when cancel() ended it.
void QMBRHttpClient::requestFailed(const std::optional<kit::UrlError>&) {}

// Runs before a builder starts a request and again after the completion hook. It leaves m_task and
// m_requestUrl alone, so a task started from inside a hook survives the reset() that follows that
// hook.
void QMBRHttpClient::reset() {
    // A refusal left from earlier must not stop the next request, so refuseRequest() has effect
    // only when called between reset() and the start, for instance from prepareWithRequest().
    m_refusal.reset();
    m_recievedData = std::string();
    m_connection.reset();
    m_rate_limit_reset.reset();
    m_access_level.reset();
    m_statusCode = 0;
    m_contentTypeIsXml = m_contentTypeIsHtml = m_contentTypeIsJson = m_contentTypeIsJS = m_contentTypeIsText = false;
    m_rate_limit = 0;
    m_rate_limit_remaining = 0;
}

void QMBRHttpClient::prepareForReuse() {}

// ---- Builders ----

void QMBRHttpClient::requestGET(const std::string& url) {
    reset();
    kit::UrlRequest request = makeRequest(url);
    request.method = kit::HttpMethod::Get;
    // The hook comes after the method and any body are set, so it sees the request as it will go
    // out, and before startSession(), which looks for a refusal the hook may have recorded.
    prepareWithRequest(request);
    startSession(std::move(request));
}

void QMBRHttpClient::requestGET(const std::string& url, bool) { requestGET(url); }

void QMBRHttpClient::requestPOST(const std::string& url) { requestPOST(url, std::nullopt); }

void QMBRHttpClient::requestPOST(const std::string& url, const std::optional<std::string>& body) {
    reset();
    kit::UrlRequest request = makeRequest(url);
    request.method = kit::HttpMethod::Post;
    if (body) request.body = *body;
    prepareWithRequest(request);
    startSession(std::move(request));
}

// With no value, or one that cannot be written as JSON, the POST goes out without a body.
void QMBRHttpClient::requestPOSTJson(const std::string& url, const std::optional<kit::Value>& json) {
    std::optional<std::string> body;
    if (json) {
        auto written = kit::Json::write(*json);
        if (written) body = std::move(*written);
    }
    requestPOSTData(url, body);
}

void QMBRHttpClient::requestPOSTData(const std::string& url, const std::optional<std::string>& data) {
    requestPOST(url, data);
}

void QMBRHttpClient::requestDELETE(const std::string& url) { requestDELETE(url, std::nullopt); }

void QMBRHttpClient::requestDELETE(const std::string& url, const std::optional<std::string>& body) {
    reset();
    kit::UrlRequest request = makeRequest(url);
    request.method = kit::HttpMethod::Delete;
    if (body) request.body = *body;
    prepareWithRequest(request);
    startSession(std::move(request));
}

kit::UrlRequest QMBRHttpClient::makeRequest(const std::string& url, const std::string& username,
                                            const std::string& password) {
    kit::UrlRequest request = makeRequest(url);
    request.headers.set("Authorization", stringOfAuthorizationHeaderWithUsername(username, password));
    return request;
}

// The forms that take a username and password do not call prepareWithRequest(); their
// Authorization header is already set by makeRequest().
void QMBRHttpClient::requestGET(const std::string& url, const std::string& username, const std::string& password) {
    reset();
    kit::UrlRequest request = makeRequest(url, username, password);
    request.method = kit::HttpMethod::Get;
    startSession(std::move(request));
}

void QMBRHttpClient::requestDELETE(const std::string& url, const std::string& username, const std::string& password) {
    requestDELETE(url, std::nullopt, username, password);
}

void QMBRHttpClient::requestDELETE(const std::string& url, const std::optional<std::string>& body,
                                   const std::string& username, const std::string& password) {
    reset();
    kit::UrlRequest request = makeRequest(url, username, password);
    request.method = kit::HttpMethod::Delete;
    if (body) request.body = *body;
    startSession(std::move(request));
}

void QMBRHttpClient::requestPOST(const std::string& url, const std::optional<std::string>& body,
                                 const std::string& username, const std::string& password) {
    reset();
    kit::UrlRequest request = makeRequest(url, username, password);
    request.method = kit::HttpMethod::Post;
    if (body) request.body = *body;
    startSession(std::move(request));
}

std::string QMBRHttpClient::stringOfAuthorizationHeaderWithUsername(const std::string& username,
                                                                    const std::string& password) {
    // HTTP Basic form: "user" and "pw" are joined as "user:pw" and sent as "Basic dXNlcjpwdw==".
    // The receiver splits at the first colon, so a username must not contain one.
    return "Basic " + stringEncodedWithBase64(username + ":" + password);
}

std::string QMBRHttpClient::stringEncodedWithBase64(const std::string& text) { return kit::crypto::base64Encode(text); }

// ---- Transport ----

std::shared_ptr<QMBRHttpClient> QMBRHttpClient::selfOrNull() { return weak_from_this().lock(); }

// Nothing is reported here; the reason waits until startSession() or startConnection() asks
// refused().
void QMBRHttpClient::refuseRequest(std::string reason) { m_refusal = std::move(reason); }

// Returns true when the request must not be sent. The failure then goes through
// URLSessionDidCompleteWithError() on both routes, so a refused connection adds no debug record.
bool QMBRHttpClient::refused() {
    if (!m_refusal) return false;
    // The exchange empties m_refusal while taking the reason, so one refusal stops one request.
    kit::UrlError error{kit::UrlErrorCode::BadUrl, *std::exchange(m_refusal, std::nullopt), 0};
    auto self = selfOrNull();
    // Reporting from the run loop lets the caller's request call return before requestFailed()
    // runs, as with a network failure. The handle is kept so that cancel() can withdraw the
    // report.
    m_refusalReport = kit::RunLoop::main().after(0, [this, self, error] {
        auto keep = self;
        URLSessionDidCompleteWithError(error);
    });
    return true;
}

void QMBRHttpClient::startSession(kit::UrlRequest request) {
    // Set before the refusal check so that the log line for a refused request names its own
    // address.
    m_requestUrl = request.url;
    if (refused()) return;
    request.redirectPolicy = kit::RedirectPolicy::Deliver;
    // Held by the callbacks, this keeps a shared client alive while the session has them. For a
    // client without a shared owner it is null, and the callbacks rely on the destructor
    // cancelling the session.
    auto self = selfOrNull();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [this, self](const kit::UrlResponse& r) { URLSessionDidReceiveResponse(r); };
    callbacks.didReceiveData = [this, self](const std::string& chunk) { URLSessionDidReceiveData(chunk); };
    callbacks.didComplete = [this, self](const std::optional<kit::UrlError>& e) {
        // Keep the client alive through the hooks even if they drop the last other reference.
        auto keep = self;
        // Emptied before the hook runs, so a hook can start another request on this client without
        // its new task being dropped here.
        m_task.reset();
        URLSessionDidCompleteWithError(e);
    };
    // An older task is stopped before its slot is reused; two running together would mix their
    // chunks in m_recievedData.
    if (m_task) m_task->cancel();
    m_task = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_task->start();
}

void QMBRHttpClient::startConnection(kit::UrlRequest request) {
    m_requestUrl = request.url;
    if (refused()) return;
    request.redirectPolicy = kit::RedirectPolicy::Follow;
    // Called by hand for the first request; willRedirect repeats it for later hops. In debug mode
    // each call makes a new record, so the one finally logged carries the address of the last hop.
    connectionWillSendRequest(request);
    auto self = selfOrNull();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [this, self](const kit::UrlResponse& r) { connectionDidReceiveResponse(r); };
    callbacks.didReceiveData = [this, self](const std::string& chunk) { connectionDidReceiveData(chunk); };
    callbacks.willRedirect = [this, self](const kit::UrlResponse&, kit::UrlRequest& next) {
        connectionWillSendRequest(next);
        return kit::RedirectAction::Follow;
    };
    callbacks.didComplete = [this, self](const std::optional<kit::UrlError>& e) {
        // Both handlers end in reset(), which lets go of m_connection and possibly of the
        // callbacks holding self; this copy keeps the client valid until they return.
        auto keep = self;
        if (e) {
            connectionDidFailWithError(*e);
        } else {
            connectionDidFinishLoading();
        }
    };
    if (m_connection) m_connection->cancel();
    m_connection = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_connection->start();
}

// A refusal still waiting to be reported does not count as running.
bool QMBRHttpClient::isRunning() const {
    auto live = [](const std::shared_ptr<kit::UrlSession>& s) {
        return s && s->state() == kit::UrlSession::State::Running;
    };
    return live(m_task) || live(m_connection);
}

void QMBRHttpClient::cancel() {
    auto keep = selfOrNull();
    // Withdrawn first, or a refused request would be reported a second time after the
    // requestFailed() below.
    m_refusalReport.cancel();
    if (m_connection) m_connection->cancel();
    if (m_task) m_task->cancel();
    m_task.reset();
    // Here reset() comes before the hook, unlike in the completion handlers, so
    // requestFailed(nullopt) finds no status or body. It also clears m_connection, while m_task
    // has to be cleared separately above.
    reset();
    requestFailed(std::nullopt);
}

void QMBRHttpClient::returnToPool() {
    // A client without a shared owner cannot be handed to the pool, so the call does nothing for
    // it.
    if (auto self = selfOrNull()) QMBRHttpClientPool::sharedInstance().releaseClient(self);
}

// ---- Reply handling ----

void QMBRHttpClient::readReplyHead(const kit::UrlResponse& response) {
    const kit::HttpHeaders& headers = response.headers;
    // A reply without a positive status leaves the earlier value, which is 0 after reset().
    if (response.statusCode > 0) m_statusCode = response.statusCode;

    m_contentTypeIsXml = m_contentTypeIsHtml = m_contentTypeIsJson = m_contentTypeIsJS = m_contentTypeIsText = false;
    if (auto type = headers.value("Content-Type")) {
        // The flags are independent substring tests, so several can be set at once:
        // "application/xhtml+xml" sets both the XML and the HTML flag.
        m_contentTypeIsXml = type->find("xml") != std::string::npos;
        m_contentTypeIsHtml = type->find("html") != std::string::npos;
        m_contentTypeIsJson = type->find("json") != std::string::npos;
        m_contentTypeIsText = type->find("text/plain") != std::string::npos;
        m_contentTypeIsJS = type->find("javascript") != std::string::npos;
    }

    // Header names are matched without regard to case (HTTP/2 sends them lower-cased), so the
    // two paths read the same fields; the older "X-RateLimit-*" spelling wins when both are sent.
    m_access_level = headers.value("X-Access-Level");

    auto limit = headers.value("X-RateLimit-Limit");
    auto remaining = headers.value("X-RateLimit-Remaining");
    auto resetAt = headers.value("X-RateLimit-Reset");
    // The limit header alone decides the spelling, and all three values then come from that
    // family, so figures from the two are never mixed.
    if (!limit) {
        limit = headers.value("X-Rate-Limit-Limit");
        remaining = headers.value("X-Rate-Limit-Remaining");
        resetAt = headers.value("X-Rate-Limit-Reset");
    }
    // Without both figures the fields keep their earlier values; after reset() that is zero counts
    // and an empty m_rate_limit_reset, which tells "not sent" from a real remaining count of 0.
    if (limit && remaining) {
        m_rate_limit = int32Of(*limit);
        m_rate_limit_remaining = int32Of(*remaining);
        m_rate_limit_reset = kit::Date(static_cast<double>(resetAt ? leadingInteger(*resetAt) : 0));
    }
}

void QMBRHttpClient::URLSessionDidReceiveResponse(const kit::UrlResponse& response) {
    readReplyHead(response);
}

void QMBRHttpClient::URLSessionDidReceiveData(const std::string& chunk) { m_recievedData += chunk; }

// An error here means the exchange itself failed. A reply with an HTTP error status such as 404 or
// 500 still goes to requestSucceeded(), which has to look at m_statusCode.
void QMBRHttpClient::URLSessionDidCompleteWithError(const std::optional<kit::UrlError>& error) {
    if (error) {
        kit::log::warning("http", logLabel() + " failed: " + error->forLog());
        requestFailed(error);
        reset();
        return;
    }
    logServerFailure();
    // Must stay ahead of reset(), which wipes the body, status and rate limits the hook reads.
    requestSucceeded();
    reset();
    kit::networkActivity::setVisible(false);
}

std::string QMBRHttpClient::logLabel() const {
    // The address without its query: parameters may carry what the user typed.
    const auto query = m_requestUrl.find_first_of("?#");
    // "host/search?q=tea" is logged as "host/search". With neither mark present, find_first_of
    // gives npos and substr keeps the whole address.
    return m_requestUrl.empty() ? std::string("request") : m_requestUrl.substr(0, query);
}

void QMBRHttpClient::logServerFailure() const {
    if (m_statusCode >= 500) kit::log::warning("http", logLabel() + " answered HTTP " + std::to_string(m_statusCode));
}

// Logs the reason and the size but not the reply text itself.
void QMBRHttpClient::logUnreadableReply(std::string_view why, size_t bytes) const {
    kit::log::warning("http", logLabel() + " answered " + std::to_string(m_statusCode) + " with a reply that could not be read (" +
                                  std::string(why) + ", " + std::to_string(bytes) + " bytes)");
}

void QMBRHttpClient::connectionDidReceiveResponse(const kit::UrlResponse& response) { readReplyHead(response); }

void QMBRHttpClient::connectionDidReceiveData(const std::string& chunk) { m_recievedData += chunk; }

void QMBRHttpClient::connectionWillSendRequest(const kit::UrlRequest& request) {
    if (!kit::UserDefaults::standardUserDefaults().boolForKey("debugMode")) return;
    m_debugObj = std::make_shared<QMBRDebugObject>();
    m_debugObj->setUrl(request.url);
    m_debugObj->setRequestDate(kit::Date::now());
}

void QMBRHttpClient::loadDebugCache() {
    auto records = QMBRDebugLog::load();
    // An empty result leaves this client's own list in place; otherwise the stored records replace
    // it.
    if (!records.empty()) m_debugObjs = std::move(records);
}

void QMBRHttpClient::saveDebugCache() {
    if (!QMBRDebugLog::save(m_debugObjs)) kit::log::warning("http", "the response log could not be written");
}

// Has to run before reset(), since it copies the body and status. The new record goes to the front
// of the list, and without a record from connectionWillSendRequest() nothing is added.
void QMBRHttpClient::captureDebugRecord() {
    if (!m_debugObj) return;
    m_debugObj->setResponse(m_recievedData);
    m_debugObj->setStatusCode(m_statusCode);
    m_debugObjs.insert(m_debugObjs.begin(), m_debugObj);
}

void QMBRHttpClient::connectionDidFinishLoading() {
    if (kit::UserDefaults::standardUserDefaults().boolForKey("debugMode")) {
        // The order matters: loading replaces m_debugObjs, so a record captured earlier would be
        // lost, and saving writes the whole list back.
        loadDebugCache();
        captureDebugRecord();
        saveDebugCache();
    }
    logServerFailure();
    requestSucceeded();
    reset();
    kit::networkActivity::setVisible(false);
}

void QMBRHttpClient::connectionDidFailWithError(const kit::UrlError& error) {
    kit::log::warning("http", logLabel() + " failed: " + error.forLog());
    if (kit::UserDefaults::standardUserDefaults().boolForKey("debugMode")) {
        // Read first here too: written from this client's own list alone, the file would lose the
        // records other clients added.
        loadDebugCache();
        captureDebugRecord();
        saveDebugCache();
    }
    // As on success, the hook comes before reset(), so it can still read any status and partial
    // body that arrived before the failure.
    requestFailed(error);
    reset();
}
