#include "kit/net/UrlSession.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>

#include "kit/foundation/RunLoop.h"

namespace kit {

namespace {

constexpr int kMaxRedirects = 16;
constexpr size_t kDefaultUploadBuffer = 64 * 1024;
constexpr size_t kLargeUploadBuffer = 512 * 1024;
constexpr int kMaxUploadLaps = 16;

// Set on the network thread when a transfer's body was read for sending during a pass of libcurl.
thread_local bool t_bodyBytesRead = false;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// Header text must not smuggle in further lines.
std::string singleLine(std::string_view s) {
    std::string out(s);
    out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }), out.end());
    return out;
}

void ensureCurlInitialised() {
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)initialised;
}

UrlError makeError(UrlErrorCode code, std::string description, int curlCode = 0) {
    return UrlError{code, std::move(description), curlCode};
}

UrlError errorFromCurl(CURLcode result, const char* detail) {
    UrlErrorCode code = UrlErrorCode::Other;
    std::string text;
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT:
            code = UrlErrorCode::TimedOut;
            text = "The request timed out.";
            break;
        case CURLE_COULDNT_CONNECT:
            code = UrlErrorCode::CannotConnect;
            text = "Could not connect to the server.";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            code = UrlErrorCode::HostNotFound;
            text = "A server with the specified hostname could not be found.";
            break;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            code = UrlErrorCode::ConnectionLost;
            text = "The network connection was lost.";
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            code = UrlErrorCode::Tls;
            text = "A TLS error occurred and a secure connection to the server cannot be made.";
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            code = UrlErrorCode::TooManyRedirects;
            text = "Too many HTTP redirects.";
            break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            code = UrlErrorCode::BadUrl;
            text = "Unsupported URL.";
            break;
        default:
            text = "The request failed.";
            break;
    }
    UrlError error = makeError(code, std::move(text), static_cast<int>(result));
    error.detail = detail && *detail ? std::string(detail) : std::string(curl_easy_strerror(result));
    return error;
}

bool isRedirectStatus(int32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

// Scheme, host and port of an absolute URL, lower-cased, with the scheme's default port filled in.
std::optional<Origin> originOf(const std::string& url) {
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        auto part = [&](CURLUPart which, unsigned int flags) -> std::optional<std::string> {
            char* text = nullptr;
            if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
            std::string value(text);
            curl_free(text);
            std::transform(value.begin(), value.end(), value.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return value;
        };
        auto scheme = part(CURLUPART_SCHEME, 0);
        auto host = part(CURLUPART_HOST, 0);
        auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (scheme && host && port) origin = Origin{*scheme, *host, *port};
    }
    curl_url_cleanup(handle);
    return origin;
}

}  // namespace

// 303, and 301/302 after a POST, turn into a GET without a body, as browsers do; 307 and 308
// repeat the request as it was, but only to the same origin: what was meant for one server
// (its Authorization, its cookies, a body that may hold a password) never goes to another.
std::expected<UrlRequest, UrlError> redirectedRequest(const UrlRequest& current, int32_t status, std::string url) {
    auto from = originOf(current.url);
    auto to = originOf(url);
    if (!to) return std::unexpected(makeError(UrlErrorCode::BadUrl, "The redirect names an unusable URL: " + url));
    if (from && from->scheme == "https" && to->scheme != "https") {
        return std::unexpected(makeError(UrlErrorCode::InsecureRedirect,
                                         "Refused a redirect from a secure address to an insecure one: " + url));
    }
    bool sameOrigin = from && from->scheme == to->scheme && from->host == to->host && from->port == to->port;

    UrlRequest next = current;
    next.url = std::move(url);
    bool toGet = (status == 303 && current.method != HttpMethod::Get) ||
                 ((status == 301 || status == 302) && current.method == HttpMethod::Post);
    if (toGet) next.method = HttpMethod::Get;
    if (toGet || !sameOrigin) {
        next.body.clear();
        next.bodyPieces.clear();
        next.headers.remove("Content-Type");
        next.headers.remove("Content-Length");
    }
    if (!sameOrigin) {
        next.headers.remove("Authorization");
        next.headers.remove("Proxy-Authorization");
        next.headers.remove("Cookie");
    }
    return next;
}

namespace net_detail {

// One curl transfer: the easy handle, what it was given and what it has read so far. The
// subclasses decide where the reply goes.
class Transfer {
public:
    explicit Transfer(UrlRequest request) : m_request(std::move(request)) { m_errorText[0] = '\0'; }
    virtual ~Transfer() {
        if (m_easy) curl_easy_cleanup(m_easy);
        if (m_headerList) curl_slist_free_all(m_headerList);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Builds the easy handle; false with a BadUrl error when curl refuses the request.
    bool prepare(bool followRedirects) {
        ensureCurlInitialised();
        m_easy = curl_easy_init();
        if (!m_easy) return false;
        CURL* e = m_easy;
        curl_easy_setopt(e, CURLOPT_URL, m_request.url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(e, CURLOPT_PROXY, "");  // never a proxy from the environment
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorText);
        curl_easy_setopt(e, CURLOPT_PRIVATE, this);

        switch (m_request.method) {
            case HttpMethod::Get:
                curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
                break;
            case HttpMethod::Post:
                curl_easy_setopt(e, CURLOPT_POST, 1L);
                break;
            case HttpMethod::Put:
            case HttpMethod::Delete:
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(httpMethodName(m_request.method)).c_str());
                break;
        }
        if (!m_request.bodyPieces.empty()) {
            // Read as it goes out; the custom verb of a PUT or DELETE still names the method.
            m_bodyViews.push_back(m_request.body);
            for (const auto& piece : m_request.bodyPieces) m_bodyViews.push_back(piece.view());
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.bodyLength()));
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::readThunk);
            curl_easy_setopt(e, CURLOPT_READDATA, this);
            // A request sent again on a fresh connection (the kept one had closed) starts over.
            curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transfer::seekThunk);
            curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
            // A large body goes out in fewer, larger writes, with fewer turns of the network loop
            // between them; the library's 64 KB default stays for small ones.
            const size_t buffer = std::clamp<size_t>(m_request.bodyLength(), kDefaultUploadBuffer, kLargeUploadBuffer);
            curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(buffer));
        } else if (m_request.method == HttpMethod::Post || !m_request.body.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_request.body.data());
        }

        bool hasExpect = false;
        for (const auto& [name, value] : m_request.headers) {
            if (equalsIgnoringCase(name, "Expect")) hasExpect = true;
            std::string line = singleLine(name) + (value.empty() ? ";" : ": " + singleLine(value));
            m_headerList = curl_slist_append(m_headerList, line.c_str());
        }
        // A large body would otherwise wait for "100 Continue" first.
        if (!hasExpect) m_headerList = curl_slist_append(m_headerList, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerList);

        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::headerThunk);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::writeThunk);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::progressThunk);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        touch();
        return true;
    }

    CURL* easy() const { return m_easy; }
    const UrlRequest& request() const { return m_request; }
    const UrlResponse& response() const { return m_response; }
    bool headersComplete() const { return m_headersComplete; }
    // The absolute address a 3xx reply's "Location" names.
    std::string locationUrl() const {
        char* location = nullptr;
        curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location);
        return location ? location : m_response.headers.value("Location").value_or("");
    }
    const char* errorText() const { return m_errorText; }

    // Seconds since the last sign of life on the connection.
    double idleSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_lastActivity).count();
    }

protected:
    virtual void onResponse() {}
    virtual void onData(std::string chunk) = 0;
    virtual void onUploadProgress(int64_t, int64_t, int64_t) {}
    // Non-zero aborts the transfer.
    virtual bool shouldAbort() const { return false; }

    void touch() { m_lastActivity = std::chrono::steady_clock::now(); }

    UrlRequest m_request;
    UrlResponse m_response;

private:
    static size_t headerThunk(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (t->shouldAbort()) return 0;
        t->headerLine(std::string_view(data, size * count));
        return size * count;
    }
    static size_t writeThunk(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (t->shouldAbort()) return 0;
        t->touch();
        if (size * count > 0) t->onData(std::string(data, size * count));
        return size * count;
    }
    // The body's bytes from where the last read stopped, across pieces, as many as fit.
    static size_t readThunk(char* out, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (t->shouldAbort()) return CURL_READFUNC_ABORT;
        const size_t room = size * count;
        size_t written = 0;
        t_bodyBytesRead = true;
        while (written < room && t->m_readPiece < t->m_bodyViews.size()) {
            const std::string_view piece = t->m_bodyViews[t->m_readPiece];
            const size_t n = std::min(room - written, piece.size() - t->m_readOffset);
            std::memcpy(out + written, piece.data() + t->m_readOffset, n);
            written += n;
            t->m_readOffset += n;
            if (t->m_readOffset == piece.size()) {
                ++t->m_readPiece;
                t->m_readOffset = 0;
            }
        }
        return written;
    }
    static int seekThunk(void* self, curl_off_t offset, int origin) {
        auto* t = static_cast<Transfer*>(self);
        if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
        auto left = static_cast<size_t>(offset);
        t->m_readPiece = 0;
        t->m_readOffset = 0;
        while (t->m_readPiece < t->m_bodyViews.size() && left >= t->m_bodyViews[t->m_readPiece].size()) {
            left -= t->m_bodyViews[t->m_readPiece].size();
            ++t->m_readPiece;
        }
        if (t->m_readPiece == t->m_bodyViews.size() && left > 0) return CURL_SEEKFUNC_FAIL;
        t->m_readOffset = left;
        return CURL_SEEKFUNC_OK;
    }
    static int progressThunk(void* self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(self);
        if (t->shouldAbort()) return 1;
        if (ulnow > t->m_uploaded) {
            t->touch();
            int64_t step = ulnow - t->m_uploaded;
            t->m_uploaded = ulnow;
            int64_t expected = ultotal > 0 ? ultotal : static_cast<int64_t>(t->m_request.bodyLength());
            t->onUploadProgress(step, ulnow, expected);
        }
        return 0;
    }

    void headerLine(std::string_view raw) {
        touch();
        std::string_view line = raw;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new reply head: an interim 1xx, a redirect hop curl follows, or the real one.
            m_response = UrlResponse{};
            m_headersComplete = false;
            size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                std::string_view code = line.substr(space + 1, 3);
                int value = 0;
                std::from_chars(code.data(), code.data() + code.size(), value);
                m_response.statusCode = value;
            }
            return;
        }
        if (line.empty()) {
            if (m_response.statusCode >= 200 || m_response.statusCode == 0) finishHead();
            return;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !m_response.headers.empty()) {
            // An obsolete folded continuation of the previous field.
            auto fields = m_response.headers.fields();
            fields.back().second += " " + std::string(trimmed(line));
            HttpHeaders rebuilt;
            for (auto& [n, v] : fields) rebuilt.add(n, v);
            m_response.headers = std::move(rebuilt);
            return;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        m_response.headers.add(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    }

    void finishHead() {
        char* effective = nullptr;
        curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &effective);
        m_response.url = effective ? effective : m_request.url;
        if (auto length = m_response.headers.value("Content-Length")) {
            int64_t n = -1;
            auto [p, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
            m_response.expectedContentLength = ec == std::errc() && p == length->data() + length->size() ? n : -1;
        }
        m_headersComplete = true;
        onResponse();
    }

    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    char m_errorText[CURL_ERROR_SIZE];
    bool m_headersComplete = false;
    int64_t m_uploaded = 0;
    // A body of pieces: views of the request's own bytes, and where reading has got to.
    std::vector<std::string_view> m_bodyViews;
    size_t m_readPiece = 0;
    size_t m_readOffset = 0;
    std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
};

}  // namespace net_detail

using net_detail::Transfer;

// A hop of an asynchronous session: reports go to the session on the main run loop.
struct UrlSession::Hop final : Transfer {
    Hop(std::shared_ptr<UrlSession> owner, UrlRequest request, bool reportsProgress)
        : Transfer(std::move(request)), session(std::move(owner)), reportsProgress(reportsProgress) {}

    void onResponse() override {
        bool follow = m_request.redirectPolicy == RedirectPolicy::Follow;
        redirecting = follow && isRedirectStatus(m_response.statusCode) && m_response.headers.contains("Location");
        if (redirecting) return;
        // A head whose body is on its way goes out with the body's first bytes (or the end): a
        // server that writes the two apart would otherwise wake the main thread twice for one
        // small reply. A reply of unknown length (a stream) is reported at once.
        headWaiting = true;
        if (m_response.expectedContentLength <= 0) reportHead();
    }
    void onData(std::string chunk) override {
        if (redirecting) {
            heldBody += chunk;
            return;
        }
        reportHead();
        post([chunk = std::move(chunk)](UrlSession& s) { s.deliverData(chunk); });
    }
    void reportHead() {
        if (!headWaiting) return;
        headWaiting = false;
        post([response = m_response](UrlSession& s) { s.deliverResponse(response); });
    }
    void onUploadProgress(int64_t step, int64_t sent, int64_t expected) override {
        // Reports wake the main thread: none when nobody listens.
        if (reportsProgress) post([=](UrlSession& s) { s.deliverProgress(step, sent, expected); });
    }
    bool shouldAbort() const override { return session->state() == State::Cancelled; }

    // The transfer ended (on the network thread).
    void finished(CURLcode result) {
        if (shouldAbort()) return;
        std::optional<std::expected<UrlRequest, UrlError>> next;
        if (result == CURLE_OK && redirecting) {
            next = redirectedRequest(m_request, m_response.statusCode, locationUrl());
        }
        if (!next || !next->has_value()) session->m_transferFinished = true;
        reportHead();
        if (result != CURLE_OK) {
            post([error = errorFromCurl(result, errorText())](UrlSession& s) { s.deliverCompletion(error); });
            return;
        }
        if (next && !next->has_value()) {
            post([error = next->error()](UrlSession& s) { s.deliverCompletion(error); });
            return;
        }
        if (next) {
            post([response = m_response, body = std::move(heldBody), next = std::move(**next)](UrlSession& s) mutable {
                s.deliverRedirect(std::move(response), std::move(body), std::move(next));
            });
            return;
        }
        post([](UrlSession& s) { s.deliverCompletion(std::nullopt); });
    }

    void timedOut() {
        session->m_transferFinished = true;
        reportHead();
        post([](UrlSession& s) {
            s.deliverCompletion(makeError(UrlErrorCode::TimedOut, "The request timed out.",
                                          static_cast<int>(CURLE_OPERATION_TIMEDOUT)));
        });
    }

    // Reports leave with the network loop's turn (see NetworkThread::report), in the order made.
    template <class F>
    void post(F&& fn);

    std::shared_ptr<UrlSession> session;
    const bool reportsProgress;  // callbacks are only ever dropped, so this holds for the hop's life
    bool redirecting = false;
    bool headWaiting = false;  // the reply's head is read but not yet reported
    std::string heldBody;
};

// The one network thread: a curl multi handle with every running hop. Lives for the process.
class NetworkThread {
public:
    static NetworkThread& shared() {
        static NetworkThread* thread = new NetworkThread();  // never destroyed: workers may run at exit
        return *thread;
    }

    void add(std::unique_ptr<UrlSession::Hop> hop) {
        submit([this, hop = std::shared_ptr<UrlSession::Hop>(std::move(hop))]() mutable {
            CURL* easy = hop->easy();
            if (hop->shouldAbort()) return;
            if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
                hop->finished(CURLE_FAILED_INIT);
                return;
            }
            m_hops[easy] = std::move(hop);
        });
    }

    // A report for the main run loop (network thread only). Those of one turn of the loop go
    // together as one piece of posted work: a reply's head, its bytes and its end, which
    // usually arrive in the same turn, then wake the main thread once instead of three times.
    void report(std::function<void()> fn) { m_reports.push_back(std::move(fn)); }

    void cancel(const UrlSession* session) {
        submit([this, session] {
            for (auto it = m_hops.begin(); it != m_hops.end();) {
                if (it->second->session.get() == session) {
                    curl_multi_remove_handle(m_multi, it->first);
                    it = m_hops.erase(it);
                } else {
                    ++it;
                }
            }
        });
    }

private:
    NetworkThread() {
        ensureCurlInitialised();
        m_multi = curl_multi_init();
        // New work wakes the thread through a counter it polls beside the transfers' sockets:
        // cheaper for the thread that submits than libcurl's own wake-up, a socket pair it writes
        // to and the woken thread then reads until empty.
        m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_thread = std::thread([this] {
            // Named, so profilers, debuggers and the benchmarks can tell the transfers' thread apart.
            pthread_setname_np(pthread_self(), "kit-network");
            run();
        });
        m_thread.detach();
    }

    void submit(std::function<void()> command) {
        {
            std::lock_guard lock(m_lock);
            m_commands.push_back(std::move(command));
        }
        if (m_wake >= 0) {
            const uint64_t one = 1;
            if (::write(m_wake, &one, sizeof one) == sizeof one) return;
        }
        curl_multi_wakeup(m_multi);
    }

    void run() {
        for (;;) {
            std::vector<std::function<void()>> commands;
            {
                std::lock_guard lock(m_lock);
                commands.swap(m_commands);
            }
            for (auto& c : commands) c();

            // While a body goes out and the socket keeps taking it, it is fed again at once: libcurl
            // writes one buffer per turn and checks the socket itself first, so a pass through poll
            // between the buffers of a large upload only adds system calls. A socket that is full
            // ends the laps (no bytes were read for it), and so does a bound, so new commands and
            // the other transfers wait at most a few buffers.
            int running = 0;
            for (int lap = 0; lap < kMaxUploadLaps; ++lap) {
                t_bodyBytesRead = false;
                curl_multi_perform(m_multi, &running);
                if (!t_bodyBytesRead) break;
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                CURLcode result = msg->data.result;
                auto it = m_hops.find(easy);
                if (it == m_hops.end()) continue;
                auto hop = std::move(it->second);
                m_hops.erase(it);
                curl_multi_remove_handle(m_multi, easy);
                hop->finished(result);
            }
            expireIdleHops();
            sendReports();

            curl_waitfd wake{m_wake, CURL_WAIT_POLLIN, 0};
            curl_multi_poll(m_multi, &wake, m_wake >= 0 ? 1 : 0, pollMillis(), nullptr);
            if (wake.revents & CURL_WAIT_POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const auto n = ::read(m_wake, &count, sizeof count);
            }
        }
    }

    void sendReports() {
        if (m_reports.empty()) return;
        if (m_reports.size() == 1) {
            RunLoop::main().post(std::move(m_reports.front()));
        } else {
            RunLoop::main().post([reports = std::move(m_reports)] {
                for (const auto& report : reports) report();
            });
        }
        m_reports = {};
    }

    // Until the nearest idle time-out of a transfer, so it fires close to its limit, and at most a
    // second. A long-lived transfer (the user stream) must not wake the thread many times a second
    // while nothing arrives; libcurl shortens the wait for its own timers, and new work wakes it.
    int pollMillis() const {
        double wait = 1.0;
        for (const auto& [easy, hop] : m_hops) {
            const double limit = hop->request().timeoutSeconds;
            if (limit > 0) wait = std::min(wait, limit - hop->idleSeconds());
        }
        return std::clamp(static_cast<int>(std::ceil(wait * 1000)), 10, 1000);
    }

    void expireIdleHops() {
        for (auto it = m_hops.begin(); it != m_hops.end();) {
            auto& hop = it->second;
            double limit = hop->request().timeoutSeconds;
            if (limit > 0 && hop->idleSeconds() > limit) {
                curl_multi_remove_handle(m_multi, it->first);
                auto expired = std::move(hop);
                it = m_hops.erase(it);
                if (!expired->shouldAbort()) expired->timedOut();
            } else {
                ++it;
            }
        }
    }

    CURLM* m_multi = nullptr;
    int m_wake = -1;  // an eventfd; -1 when none could be made, and libcurl's wake-up serves
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::function<void()>> m_commands;
    std::map<CURL*, std::shared_ptr<UrlSession::Hop>> m_hops;
    std::vector<std::function<void()>> m_reports;  // this turn's, for the main run loop
};

template <class F>
void UrlSession::Hop::post(F&& fn) {
    NetworkThread::shared().report([s = session, fn = std::forward<F>(fn)]() mutable { fn(*s); });
}

// BodyPiece

BodyPiece BodyPiece::whole(std::string text) {
    const size_t length = text.size();
    return BodyPiece{std::make_shared<const std::string>(std::move(text)), 0, length};
}

BodyPiece BodyPiece::slice(std::shared_ptr<const std::string> bytes, size_t offset, size_t length) {
    const size_t size = bytes ? bytes->size() : 0;
    offset = std::min(offset, size);
    length = std::min(length, size - offset);
    return BodyPiece{std::move(bytes), offset, length};
}

std::string_view BodyPiece::view() const {
    if (!bytes) return {};
    return std::string_view(*bytes).substr(std::min(offset, bytes->size()), length);
}

size_t UrlRequest::bodyLength() const {
    size_t length = body.size();
    for (const auto& piece : bodyPieces) length += piece.view().size();
    return length;
}

// HttpHeaders

void HttpHeaders::add(std::string name, std::string value) { m_fields.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::set(std::string name, std::string value) {
    remove(name);
    add(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(m_fields, [&](const Field& f) { return equalsIgnoringCase(f.first, name); });
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    for (const auto& [n, v] : m_fields) {
        if (equalsIgnoringCase(n, name)) return v;
    }
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : m_fields) {
        if (equalsIgnoringCase(n, name)) out.push_back(v);
    }
    return out;
}

std::optional<std::string> HttpHeaders::exactValue(std::string_view name) const {
    for (const auto& [n, v] : m_fields) {
        if (n == name) return v;
    }
    return std::nullopt;
}

std::string_view httpMethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get:
            return "GET";
        case HttpMethod::Post:
            return "POST";
        case HttpMethod::Put:
            return "PUT";
        case HttpMethod::Delete:
            return "DELETE";
    }
    return "GET";
}

// UrlSession

UrlSession::UrlSession(UrlRequest request, UrlSessionCallbacks callbacks)
    : m_original(std::move(request)), m_current(m_original), m_callbacks(std::move(callbacks)) {}

UrlSession::~UrlSession() = default;

std::shared_ptr<UrlSession> UrlSession::create(UrlRequest request, UrlSessionCallbacks callbacks) {
    return std::shared_ptr<UrlSession>(new UrlSession(std::move(request), std::move(callbacks)));
}

namespace {

// Sessions started while starts are held, oldest first; the token ends the hold at its time limit.
struct HeldStarts {
    bool holding = false;
    std::vector<std::shared_ptr<UrlSession>> waiting;
    Token limit;
};
HeldStarts& heldStarts() {
    // Never destroyed: sessions still waiting when the process ends are not torn down after the
    // run loop and the network they would need.
    static auto* held = new HeldStarts;
    return *held;
}

// True when `session` was waiting for the held starts' release (and now no longer is).
bool dropHeldStart(const UrlSession* session) {
    if (!RunLoop::main().isLoopThread()) return false;
    auto& waiting = heldStarts().waiting;
    const auto it = std::find_if(waiting.begin(), waiting.end(), [&](const auto& s) { return s.get() == session; });
    if (it == waiting.end()) return false;
    waiting.erase(it);
    return true;
}

}  // namespace

void UrlSession::holdStarts(double atMostSeconds) {
    auto& held = heldStarts();
    held.holding = true;
    held.limit = RunLoop::main().after(atMostSeconds, [] { releaseHeldStarts(); });
}

void UrlSession::releaseHeldStarts() {
    auto& held = heldStarts();
    held.holding = false;
    held.limit = {};
    auto waiting = std::move(held.waiting);
    held.waiting.clear();
    for (auto& session : waiting) {
        if (session->m_state.load() == State::Running) session->startHop(session->m_original);
    }
}

bool UrlSession::start() {
    State expected = State::Suspended;
    if (!m_state.compare_exchange_strong(expected, State::Running)) return false;
    if (auto& held = heldStarts(); held.holding && RunLoop::main().isLoopThread()) {
        held.waiting.push_back(shared_from_this());
        return true;
    }
    startHop(m_original);
    return true;
}

void UrlSession::startHop(UrlRequest request) {
    m_current = request;
    auto hop = std::make_unique<Hop>(shared_from_this(), std::move(request), bool(m_callbacks.didSendBodyData));
    if (!hop->prepare(false)) {
        RunLoop::main().post([self = shared_from_this()] {
            self->deliverCompletion(makeError(UrlErrorCode::Other, "The request could not be prepared."));
        });
        return;
    }
    NetworkThread::shared().add(std::move(hop));
}

void UrlSession::cancel() {
    State s = m_state.load();
    while (s == State::Suspended || s == State::Running) {
        if (m_state.compare_exchange_weak(s, State::Cancelled)) {
            if (s == State::Running && !dropHeldStart(this)) NetworkThread::shared().cancel(this);
            if (RunLoop::main().isLoopThread()) {
                releaseCallbacks();
            } else {
                RunLoop::main().post([self = shared_from_this()] { self->releaseCallbacks(); });
            }
            return;
        }
    }
}

bool UrlSession::isLive() const { return m_state.load() == State::Running; }

void UrlSession::releaseCallbacks() {
    if (m_callbackDepth > 0) {
        m_releasePending = true;
        return;
    }
    m_releasePending = false;
    UrlSessionCallbacks dropped = std::move(m_callbacks);
    m_callbacks = {};
}

namespace {
// Counts callback nesting so callbacks are never destroyed while one of them runs.
class CallbackScope {
public:
    CallbackScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~CallbackScope() { --m_depth; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    int& m_depth;
};
}  // namespace

void UrlSession::deliverResponse(const UrlResponse& response) {
    if (!isLive()) return;
    if (m_callbacks.didReceiveResponse) {
        CallbackScope scope(m_callbackDepth);
        m_callbacks.didReceiveResponse(response);
    }
    if (m_releasePending && m_callbackDepth == 0) releaseCallbacks();
}

void UrlSession::deliverData(const std::string& chunk) {
    if (!isLive()) return;
    if (m_callbacks.didReceiveData) {
        CallbackScope scope(m_callbackDepth);
        m_callbacks.didReceiveData(chunk);
    }
    if (m_releasePending && m_callbackDepth == 0) releaseCallbacks();
}

void UrlSession::deliverProgress(int64_t sent, int64_t total, int64_t expected) {
    if (!isLive()) return;
    if (m_callbacks.didSendBodyData) {
        CallbackScope scope(m_callbackDepth);
        m_callbacks.didSendBodyData(sent, total, expected);
    }
    if (m_releasePending && m_callbackDepth == 0) releaseCallbacks();
}

void UrlSession::deliverRedirect(UrlResponse response, std::string body, UrlRequest next) {
    if (!isLive()) return;
    if (++m_redirects > kMaxRedirects) {
        deliverCompletion(makeError(UrlErrorCode::TooManyRedirects, "Too many HTTP redirects."));
        return;
    }
    RedirectAction action = RedirectAction::Follow;
    if (m_callbacks.willRedirect) {
        CallbackScope scope(m_callbackDepth);
        action = m_callbacks.willRedirect(response, next);
    }
    if (m_releasePending && m_callbackDepth == 0) releaseCallbacks();
    if (!isLive()) return;
    switch (action) {
        case RedirectAction::Follow:
            startHop(std::move(next));
            break;
        case RedirectAction::Stop:
            deliverResponse(response);
            if (!body.empty()) deliverData(body);
            deliverCompletion(std::nullopt);
            break;
        case RedirectAction::Cancel:
            deliverCompletion(makeError(UrlErrorCode::Cancelled, "The request was cancelled at a redirect."));
            break;
    }
}

void UrlSession::deliverCompletion(std::optional<UrlError> error) {
    State expected = State::Running;
    if (!m_state.compare_exchange_strong(expected, State::Completed)) return;
    if (m_callbacks.didComplete) {
        CallbackScope scope(m_callbackDepth);
        m_callbacks.didComplete(error);
    }
    releaseCallbacks();
}

// fetchSync

namespace {
class SyncTransfer final : public Transfer {
public:
    using Transfer::Transfer;
    std::string body;

protected:
    void onData(std::string chunk) override { body += chunk; }
};
}  // namespace

std::expected<UrlReply, UrlError> UrlSession::fetchSync(const UrlRequest& request, double timeoutSeconds) {
    // Hops are followed here rather than by curl, so every hop passes the same origin checks as
    // the asynchronous path.
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0));
    bool follow = request.redirectPolicy == RedirectPolicy::Follow;
    UrlRequest hop = request;
    for (int redirects = 0;; ++redirects) {
        SyncTransfer transfer(hop);
        if (!transfer.prepare(false)) {
            return std::unexpected(makeError(UrlErrorCode::Other, "The request could not be prepared."));
        }
        if (timeoutSeconds > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                return std::unexpected(makeError(UrlErrorCode::TimedOut, "The request timed out.",
                                                 static_cast<int>(CURLE_OPERATION_TIMEDOUT)));
            }
            curl_easy_setopt(transfer.easy(), CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        }
        CURLcode result = curl_easy_perform(transfer.easy());
        if (result != CURLE_OK) return std::unexpected(errorFromCurl(result, transfer.errorText()));
        const UrlResponse& response = transfer.response();
        if (!follow || !isRedirectStatus(response.statusCode) || !response.headers.contains("Location")) {
            return UrlReply{response, std::move(transfer.body)};
        }
        if (redirects >= kMaxRedirects) {
            return std::unexpected(makeError(UrlErrorCode::TooManyRedirects, "Too many HTTP redirects."));
        }
        auto next = redirectedRequest(hop, response.statusCode, transfer.locationUrl());
        if (!next) return std::unexpected(next.error());
        hop = std::move(*next);
    }
}

}  // namespace kit
