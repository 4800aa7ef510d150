#pragma once
// The base of every service client: builds one HTTP request at a time, sends it, collects the
// reply body, status and a few reply headers, then calls requestSucceeded (a reply arrived,
// whatever its status) or requestFailed (the transfer failed or was cancelled). A client object
// is reused for many requests but runs one at a time; all callbacks arrive on the main thread.
//
// Two transports: the session path (every builder below; one kit::UrlSession per request, a 3xx
// reply is delivered as it is) and the connection path (startConnection; redirects are followed
// hop by hop, and exchanges are recorded in the debug log while "debugMode" is on).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Date.h"
#include "kit/foundation/Token.h"
#include "kit/foundation/Value.h"
#include "kit/net/UrlSession.h"

class QMBRDebugObject;

// The pool's number for a client class (QMBRHttpClientPool).
using QMBRHttpClientType = int32_t;

class QMBRHttpClient : public std::enable_shared_from_this<QMBRHttpClient> {
public:
    static constexpr double kTimeoutSeconds = 20;
    // Every multipart body of the service clients uses this boundary.
    static constexpr const char* kMultipartBoundary = "0194784892923";

    QMBRHttpClient();
    virtual ~QMBRHttpClient();
    QMBRHttpClient(const QMBRHttpClient&) = delete;
    QMBRHttpClient& operator=(const QMBRHttpClient&) = delete;

    // The class name the pool and logs know this client by.
    virtual std::string className() const { return "QMBRHttpClient"; }

    // "Corvana/<bundle version> (iPad)".
    static std::string userAgent();

    // ---- Hooks for subclasses ----
    // An unsigned request: the URL unchanged, caches ignored, 20 s, no cookies, the User-Agent.
    virtual kit::UrlRequest makeRequest(const std::string& url);
    // After the method and body are set, just before sending (the OAuth layer signs here).
    virtual void prepareWithRequest(kit::UrlRequest& request);
    virtual void prepareWithRequestEcho(kit::UrlRequest& request);
    virtual void requestSucceeded() {}
    // error is empty after cancel.
    virtual void requestFailed(const std::optional<kit::UrlError>& error);
    // Clears every per-request field; runs before every request and after every reply.
    virtual void reset();
    // Called by the pool when the client comes back: forgets whom it worked for (the delegate,
    // the account it acted for) and what kind of request it ran, so an idle client keeps no
    // screen alive and the next borrower starts clean. Overrides call their base last.
    virtual void prepareForReuse();
    // The log file the "Response Log" screen shows: a capture reads it before adding its record
    // and writes it back, so every client's records meet there (newest first, at most 50).
    virtual void loadDebugCache();
    virtual void saveDebugCache();

    // ---- Request builders (session path) ----
    void requestGET(const std::string& url);
    void requestGET(const std::string& url, bool withRunLoop);  // the flag makes no difference
    void requestPOST(const std::string& url);
    void requestPOST(const std::string& url, const std::optional<std::string>& body);
    // The value written as compact JSON (nothing is sent when it has no JSON form).
    void requestPOSTJson(const std::string& url, const std::optional<kit::Value>& json);
    void requestPOSTData(const std::string& url, const std::optional<std::string>& data);
    void requestDELETE(const std::string& url);
    void requestDELETE(const std::string& url, const std::optional<std::string>& body);

    // Basic authentication; these are not passed through prepareWithRequest.
    kit::UrlRequest makeRequest(const std::string& url, const std::string& username, const std::string& password);
    void requestGET(const std::string& url, const std::string& username, const std::string& password);
    void requestDELETE(const std::string& url, const std::string& username, const std::string& password);
    void requestDELETE(const std::string& url, const std::optional<std::string>& body, const std::string& username,
                       const std::string& password);
    void requestPOST(const std::string& url, const std::optional<std::string>& body, const std::string& username,
                     const std::string& password);
    // "Basic " and the Base64 of "username:password".
    static std::string stringOfAuthorizationHeaderWithUsername(const std::string& username,
                                                               const std::string& password);
    static std::string stringEncodedWithBase64(const std::string& text);

    // Stops the request in flight so nothing more of it arrives, resets, then requestFailed
    // with no error.
    virtual void cancel();
    // Whether a request of this client is in flight.
    bool isRunning() const;

    // ---- Reply fields: valid inside requestSucceeded / requestFailed only ----
    const std::string& recievedData() const { return m_recievedData; }
    int32_t statusCode() const { return m_statusCode; }
    bool contentTypeIsXml() const { return m_contentTypeIsXml; }
    bool contentTypeIsHtml() const { return m_contentTypeIsHtml; }
    bool contentTypeIsJson() const { return m_contentTypeIsJson; }
    bool contentTypeIsJS() const { return m_contentTypeIsJS; }
    bool contentTypeIsText() const { return m_contentTypeIsText; }
    int32_t rate_limit() const { return m_rate_limit; }
    int32_t rate_limit_remaining() const { return m_rate_limit_remaining; }
    const std::optional<std::string>& access_level() const { return m_access_level; }
    const std::optional<kit::Date>& rate_limit_reset() const { return m_rate_limit_reset; }

    // Exchanges logged on the connection path while debug mode is on, newest first.
    const std::vector<std::shared_ptr<QMBRDebugObject>>& debugObjs() const { return m_debugObjs; }
    const std::shared_ptr<QMBRDebugObject>& debugObj() const { return m_debugObj; }

    // Gives this client back to the shared pool (clients call it from their hooks).
    void returnToPool();

protected:
    // Sends a built request on a new session (the end of every builder).
    void startSession(kit::UrlRequest request);
    // The connection path: sends the request, following redirects, with the debug capture.
    void startConnection(kit::UrlRequest request);
    const std::shared_ptr<kit::UrlSession>& connection() const { return m_connection; }
    // Called while a request is being built: it is not sent, and requestFailed reports the
    // reason on the next turn of the main run loop (a request that would leak credentials).
    void refuseRequest(std::string reason);

    // Session-path delegate calls. Overrides call the base first.
    virtual void URLSessionDidReceiveResponse(const kit::UrlResponse& response);
    virtual void URLSessionDidReceiveData(const std::string& chunk);
    virtual void URLSessionDidCompleteWithError(const std::optional<kit::UrlError>& error);
    // Connection-path delegate calls.
    virtual void connectionDidReceiveResponse(const kit::UrlResponse& response);
    virtual void connectionDidReceiveData(const std::string& chunk);
    virtual void connectionDidFinishLoading();
    virtual void connectionDidFailWithError(const kit::UrlError& error);
    virtual void connectionWillSendRequest(const kit::UrlRequest& request);

    // The request's address without its query, for log lines.
    std::string logLabel() const;
    // A log line for a reply of `bytes` bytes that arrived but could not be read.
    void logUnreadableReply(std::string_view why, size_t bytes) const;

    // Fields subclasses read directly.
    std::string m_recievedData;
    int32_t m_statusCode = 0;
    bool m_contentTypeIsXml = false;
    bool m_contentTypeIsHtml = false;
    bool m_contentTypeIsJson = false;
    bool m_contentTypeIsJS = false;
    bool m_contentTypeIsText = false;
    int32_t m_rate_limit = 0;
    int32_t m_rate_limit_remaining = 0;
    std::optional<std::string> m_access_level;
    std::optional<kit::Date> m_rate_limit_reset;
    std::vector<std::shared_ptr<QMBRDebugObject>> m_debugObjs;
    std::shared_ptr<QMBRDebugObject> m_debugObj;

private:
    void readReplyHead(const kit::UrlResponse& response);
    // A 5xx reply is the server's failure: it goes into the log whatever the caller makes of it.
    void logServerFailure() const;
    std::string m_requestUrl;
    void captureDebugRecord();
    // What the session callbacks hold: the client itself when it lives in a shared_ptr (an
    // exchange keeps its client alive, as the platform's sessions keep their delegates), else
    // nothing, in which case the destructor cancels the exchange.
    std::shared_ptr<QMBRHttpClient> selfOrNull();

    std::shared_ptr<kit::UrlSession> m_connection;  // connection path
    std::shared_ptr<kit::UrlSession> m_task;        // session path
    std::optional<std::string> m_refusal;
    kit::Token m_refusalReport;
    bool refused();
};
