#pragma once
// HTTP requests over libcurl. Each UrlSession runs one request; one shared network thread drives
// every transfer, and every callback arrives on the main run loop, in order. A 3xx reply is
// either delivered as it is or followed hop by hop with a callback per hop.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// Header fields in the order and spelling they were given or received. Lookup ignores case.
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields) : m_fields(fields) {}

    // Appends a field (a name may occur more than once).
    void add(std::string name, std::string value);
    // Replaces every field of that name (any case) by one field, or appends it.
    void set(std::string name, std::string value);
    void remove(std::string_view name);
    // The first value of the name, compared without regard to case.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of the name, in order.
    std::vector<std::string> values(std::string_view name) const;
    // The first value of a field spelt exactly so.
    std::optional<std::string> exactValue(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    const std::vector<Field>& fields() const { return m_fields; }
    size_t size() const { return m_fields.size(); }
    bool empty() const { return m_fields.empty(); }
    auto begin() const { return m_fields.begin(); }
    auto end() const { return m_fields.end(); }

private:
    std::vector<Field> m_fields;
};

enum class HttpMethod { Get, Post, Put, Delete };
std::string_view httpMethodName(HttpMethod method);

enum class RedirectPolicy {
    Deliver,  // a 3xx reply ends the request like any other reply
    Follow,   // each hop is offered to willRedirect, then requested anew
};

// A stretch of bytes in storage that others share. A body made of pieces sends a large buffer, or a
// part of one, where it lies: the connection reads the bytes as it sends them, and the piece keeps
// them alive until the request is over.
struct BodyPiece {
    std::shared_ptr<const std::string> bytes;
    size_t offset = 0;
    size_t length = 0;

    // A string of its own (a part's head, a closing line).
    static BodyPiece whole(std::string text);
    // `length` bytes of `bytes` from `offset`, cut short at its end.
    static BodyPiece slice(std::shared_ptr<const std::string> bytes, size_t offset, size_t length);
    std::string_view view() const;
};

struct UrlRequest {
    std::string url;
    HttpMethod method = HttpMethod::Get;
    HttpHeaders headers;
    std::string body;  // sent as given; a POST without a "Content-Type" goes out form-encoded
    // Sent after `body`, in order, without being copied into one buffer. Never read for a
    // signature: a form to be signed goes in `body`.
    std::vector<BodyPiece> bodyPieces;
    // The bytes the body sends in all: `body` and the pieces.
    size_t bodyLength() const;
    // Longest wait for the connection or for the next bytes in either direction; 0 or less
    // means no limit. An idle limit, so a long-lived streamed reply that keeps talking lives on.
    double timeoutSeconds = 60;
    RedirectPolicy redirectPolicy = RedirectPolicy::Deliver;
};

struct UrlResponse {
    int32_t statusCode = 0;
    std::string url;  // the URL this reply answers (the last hop's)
    HttpHeaders headers;
    // From "Content-Length"; -1 when the reply did not say.
    int64_t expectedContentLength = -1;
};

enum class UrlErrorCode {
    TimedOut,
    CannotConnect,  // refused or unreachable
    HostNotFound,
    ConnectionLost,  // the connection closed or failed mid-reply
    Cancelled,       // a redirect callback answered Cancel
    Tls,
    TooManyRedirects,
    InsecureRedirect,  // a secure request was redirected to an insecure address
    BadUrl,
    Other,
};

struct UrlError {
    UrlErrorCode code = UrlErrorCode::Other;
    std::string description;  // readable, for alerts: a sentence of ours, never the library's words
    int curlCode = 0;         // the underlying libcurl result, 0 when none
    std::string detail{};     // the library's own account of the failure, for logs; may be empty
    // The description with the detail, for a log line.
    std::string forLog() const { return detail.empty() ? description : description + " (" + detail + ")"; }
};

enum class RedirectAction {
    Follow,  // request the next hop
    Stop,    // end with the 3xx reply delivered as the final one
    Cancel,  // end with a Cancelled error
};

// The request for the next hop when `current` was answered with a redirect `status` to the
// absolute `url`. 303, and 301/302 after a POST, continue as a GET without a body. A hop to
// another scheme, host or port carries no Authorization, Proxy-Authorization or Cookie header and
// no body; a hop from https to anything else is refused (InsecureRedirect).
std::expected<UrlRequest, UrlError> redirectedRequest(const UrlRequest& current, int32_t status, std::string url);

// Every member may be empty. All run on the main run loop.
struct UrlSessionCallbacks {
    std::function<void(const UrlResponse&)> didReceiveResponse;
    // Each chunk as it arrives.
    std::function<void(const std::string& chunk)> didReceiveData;
    // Follow policy only: the 3xx reply of this hop and the request for the next one, which
    // the callback may change. When empty, every hop is followed.
    std::function<RedirectAction(const UrlResponse& redirect, UrlRequest& next)> willRedirect;
    // Upload progress: bytes sent since the last call, in all, and the body's length.
    std::function<void(int64_t bytesSent, int64_t totalBytesSent, int64_t totalBytesExpected)> didSendBodyData;
    // Called once at the end: no error when a reply arrived, whatever its status.
    std::function<void(const std::optional<UrlError>&)> didComplete;
};

// The whole reply of a synchronous fetch.
struct UrlReply {
    UrlResponse response;
    std::string body;
};

class UrlSession : public std::enable_shared_from_this<UrlSession> {
public:
    enum class State { Suspended, Running, Completed, Cancelled };

    // A session for one request; start() sends it.
    static std::shared_ptr<UrlSession> create(UrlRequest request, UrlSessionCallbacks callbacks);
    ~UrlSession();
    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

    // Sends the request. A session runs once: false when it was started or cancelled before.
    // A running session keeps itself alive until it completes or is cancelled, so the caller
    // may drop its handle.
    bool start();
    // Stops the request. No callback is delivered afterwards, not even one already queued on
    // the main run loop when cancel is called there. Callbacks are released.
    void cancel();

    State state() const { return m_state.load(); }
    const UrlRequest& originalRequest() const { return m_original; }

    // Sends the request on the calling thread and waits for the whole reply, at most
    // `timeoutSeconds` in all. Needs no run loop, so it may be called on the main thread.
    // The follow policy follows redirects without asking.
    static std::expected<UrlReply, UrlError> fetchSync(const UrlRequest& request, double timeoutSeconds);

    // Sessions started from now on wait, in the order they were started, until the release, or
    // until `atMostSeconds` have passed on the main run loop: the app's launch keeps the network
    // and its libraries out of the way of its first frame. A waiting session counts as running
    // (cancel() drops it). Main thread.
    static void holdStarts(double atMostSeconds);
    // Sends every waiting session. Main thread; harmless when nothing is held.
    static void releaseHeldStarts();

    // Hops followed so far (for tests and logs).
    int redirectCount() const { return m_redirects; }
    // The network side is over: the reply was read or failed. Its callbacks may still be
    // waiting on the main run loop.
    bool isTransferFinished() const { return m_transferFinished.load(); }

private:
    friend class NetworkThread;
    struct Hop;
    UrlSession(UrlRequest request, UrlSessionCallbacks callbacks);

    void startHop(UrlRequest request);
    // Main-loop side of the network thread's reports.
    void deliverResponse(const UrlResponse& response);
    void deliverData(const std::string& chunk);
    void deliverProgress(int64_t sent, int64_t total, int64_t expected);
    void deliverRedirect(UrlResponse response, std::string body, UrlRequest next);
    void deliverCompletion(std::optional<UrlError> error);
    void releaseCallbacks();
    bool isLive() const;

    UrlRequest m_original;
    UrlRequest m_current;
    UrlSessionCallbacks m_callbacks;
    std::atomic<State> m_state{State::Suspended};
    std::atomic<bool> m_transferFinished{false};
    int m_redirects = 0;
    int m_callbackDepth = 0;
    bool m_releasePending = false;
};

}  // namespace kit
