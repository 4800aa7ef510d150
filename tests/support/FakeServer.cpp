/*
 * Runs a real HTTP server on a local port that gives tests prepared replies and records what it
 * was sent. dispatch records a request, finds its route by method and path, checks the OAuth
 * signature if the route asks for it, then has the handler build a Reply, which respond turns into
 * an httplib response. Streamed replies can draw on a ChunkFeed that the test fills from its own
 * thread. Requests, routes, credentials, feeds and the stopping flag share one lock; the
 * destructor sets that flag to free waiting threads before it joins the server thread.
 */
#include "tests/support/FakeServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>

namespace corvana::testing {

namespace {

constexpr const char* kHiddenContentType = "X-FakeServer-Hidden-Content-Type";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal gets no end for b and would read past a
    // shorter one. Characters go through unsigned char since tolower is undefined for negative
    // values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: "%XX" escapes, and '+' as a space when `plusIsSpace`.
std::string percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Both digits must lie inside the text, so a cut-off "%4" at the end is copied as it
        // stands, as is "%zz". A decoded "%2B" stays a plus even where a bare plus means a space.
        if (c == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

// RFC 3986 encoding as OAuth wants it: everything but ALPHA, DIGIT, '-', '.', '_', '~' escaped
// with upper-case hex.
std::string oauthEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for those above 127. A
    // space, 0x20, becomes "%20" and not a plus.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Splits pairs at each ampersand, keeping their order and repeated names. Empty pairs are skipped
// and a name without an equals sign gets an empty value: "a=1&&b" gives a with 1 and b with
// nothing.
std::vector<std::pair<std::string, std::string>> parseForm(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view pair = text.substr(start, amp - start);
        if (!pair.empty()) {
            // Only the first equals sign splits, so "a=b=c" has the value "b=c". Decoding comes
            // after splitting, so an escaped ampersand or equals sign stays part of its text.
            size_t eq = pair.find('=');
            std::string_view name = pair.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
            out.emplace_back(percentDecode(name, true), percentDecode(value, true));
        }
        start = amp + 1;
    }
    return out;
}

// The fields of an "OAuth k="v", ..." header, decoded. Empty when the scheme is not OAuth.
std::vector<std::pair<std::string, std::string>> parseAuthorization(std::string_view header) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string text = trimmed(header);
    if (text.size() < 6 || !equalsIgnoringCase(std::string_view(text).substr(0, 5), "OAuth") ||
        !std::isspace(static_cast<unsigned char>(text[5]))) {
        return out;
    }
    std::string_view rest = std::string_view(text).substr(6);
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ',' || std::isspace(static_cast<unsigned char>(rest[i])))) ++i;
        size_t eq = rest.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string name = trimmed(rest.substr(i, eq - i));
        size_t j = eq + 1;
        std::string value;
        if (j < rest.size() && rest[j] == '"') {
            // A quoted value runs to the next quote, so commas inside it do not split it. Without
            // a closing quote it takes the rest, and i lands past the end, which stops the loop.
            size_t close = rest.find('"', j + 1);
            if (close == std::string_view::npos) close = rest.size();
            value = std::string(rest.substr(j + 1, close - j - 1));
            i = close + 1;
        } else {
            size_t comma = rest.find(',', j);
            if (comma == std::string_view::npos) comma = rest.size();
            value = trimmed(rest.substr(j, comma - j));
            i = comma;
        }
        // A plus stays a plus here, unlike in forms. This matters for a Base64 signature, which
        // may contain one.
        out.emplace_back(percentDecode(name, false), percentDecode(value, false));
    }
    return out;
}

std::string hmacSha1Base64(const std::string& key, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    // Base64 turns each started group of 3 bytes into 4 characters. A SHA-1 digest has 20 bytes,
    // so 4 * (22 / 3) = 28, plus one for the zero that EVP_EncodeBlock adds and the resize below
    // cuts off.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(length));
    out.resize(static_cast<size_t>(written));
    return out;
}

bool isFormContentType(const std::optional<std::string>& contentType) {
    if (!contentType) return false;
    // Parameters after a semicolon are cut off, so "application/x-www-form-urlencoded;
    // charset=utf-8" counts as a form too.
    std::string type = lowered(trimmed(contentType->substr(0, contentType->find(';'))));
    return type == "application/x-www-form-urlencoded";
}

// Builds the address part of the signature base string. The path comes from the raw target without
// its query, not from the decoded path, because the signature covers the path as it was sent.
std::string baseUrl(const RecordedRequest& request) {
    std::string scheme = lowered(request.scheme);
    std::string host = lowered(request.header("Host").value_or(""));
    if ((scheme == "http" && host.ends_with(":80")) || (scheme == "https" && host.ends_with(":443"))) {
        host.erase(host.rfind(':'));
    }
    std::string path = request.target.substr(0, request.target.find('?'));
    if (path.empty()) path = "/";
    return scheme + "://" + host + path;
}

}  // namespace

// RecordedRequest

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (equalsIgnoringCase(n, name)) return v;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::queryParams() const { return parseForm(query); }

std::vector<std::pair<std::string, std::string>> RecordedRequest::formParams() const {
    if (!isFormContentType(header("Content-Type"))) return {};
    return parseForm(body);
}

// ChunkFeed

void ChunkFeed::send(std::string chunk) {
    if (chunk.empty()) return;  // an empty chunk would end a chunked reply
    {
        std::lock_guard lock(m_lock);
        m_chunks.push_back(std::move(chunk));
    }
    m_cv.notify_all();
}

void ChunkFeed::finish() {
    {
        std::lock_guard lock(m_lock);
        m_finished = true;
    }
    m_cv.notify_all();
}

// Breaks the reply off. next checks this flag first, so chunks still queued are not sent, whereas
// finish lets them go out before the end.
void ChunkFeed::drop() {
    {
        std::lock_guard lock(m_lock);
        m_dropped = true;
    }
    m_cv.notify_all();
}

void ChunkFeed::markClosed() {
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
    }
    m_cv.notify_all();
}

bool ChunkFeed::waitUntilClosed(double timeoutSeconds) {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return m_closed; });
}

void ChunkFeed::wake() {
    // Nothing in the feed changes here; what changed is the server's stopping flag, which has its
    // own lock. Taking m_lock makes sure next is not between testing its condition and falling
    // asleep, where the notification would be lost.
    std::lock_guard lock(m_lock);
    m_cv.notify_all();
}

// Blocks until there is something to report, then picks in a fixed order: drop, queued chunk,
// finish, stopped. stopping is called with m_lock held and takes the server's lock, so no thread
// may take a feed's lock while it holds the server's.
ChunkFeed::Next ChunkFeed::next(std::string& chunk, const std::function<bool()>& stopping) {
    std::unique_lock lock(m_lock);
    m_cv.wait(lock, [&] { return !m_chunks.empty() || m_finished || m_dropped || stopping(); });
    if (m_dropped) return Next::Drop;
    if (!m_chunks.empty()) {
        chunk = std::move(m_chunks.front());
        m_chunks.erase(m_chunks.begin());
        return Next::Chunk;
    }
    if (m_finished) return Next::Finish;
    return Next::Stopped;
}

// Reply

Reply Reply::text(int status, std::string body, std::string contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

Reply Reply::json(std::string body, int status) { return text(status, std::move(body), "application/json"); }

Reply Reply::redirect(std::string location, int status) {
    Reply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    r.headers.emplace_back("Content-Type", "text/html");
    r.body = "<a href=\"moved\">moved</a>";
    return r;
}

// The listed chunks go out at once and the feed supplies the rest; with a null feed the reply ends
// after the list. Copies of a Reply share the feed, so two requests to one route would divide its
// chunks between them.
Reply Reply::streamed(std::vector<std::string> chunks, std::shared_ptr<ChunkFeed> feed, std::string contentType) {
    Reply r;
    r.chunks = std::move(chunks);
    r.feed = std::move(feed);
    r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

// FakeServer

FakeServer::FakeServer() : m_server(std::make_unique<httplib::Server>()) {
    httplib::Server::Handler handler = [this](const httplib::Request& req, httplib::Response& res) {
        dispatch(&req, &res);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Options(".*", handler);
    // httplib parses multipart bodies into parts and leaves the body empty, but tests want the
    // bytes as sent (uploads). Hiding the content type until routing makes it read them raw;
    // dispatch puts the header back. The request object is httplib's own mutable local.
    m_server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto it = req.headers.find("Content-Type");
        if (it != req.headers.end() && lowered(it->second).starts_with("multipart/")) {
            auto& headers = const_cast<httplib::Request&>(req).headers;
            // Both strings are copied before the erase, which invalidates the iterator. dispatch
            // splits them again at the first colon, which cannot be part of a header name.
            std::string spelling = it->first, value = it->second;
            headers.erase(it);
            headers.emplace(kHiddenContentType, spelling + ":" + value);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // One request per connection: an idle kept-alive connection would hold the destructor for
    // httplib's whole keep-alive time-out.
    m_server->set_keep_alive_max_count(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs, so wait for it before handing out
    // the server (a destructor right after construction would otherwise never return).
    while (!m_server->is_running()) std::this_thread::yield();
}

FakeServer::~FakeServer() {
    // Feeds are collected under the lock and woken after its release. wake takes a feed's lock,
    // and next asks for the server's lock while holding the feed's, so waking them inside the
    // block could deadlock.
    std::vector<std::shared_ptr<ChunkFeed>> feeds;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        for (auto& weak : m_feeds) {
            if (auto feed = weak.lock()) feeds.push_back(std::move(feed));
        }
    }
    // This ends the delays in waitUnlessStopping, and the loop below ends blocked streams. Both
    // come before stop and join, because the server thread can end only after its handlers have
    // returned.
    m_cv.notify_all();
    for (auto& feed : feeds) feed->wake();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string FakeServer::url(std::string_view path) const {
    std::string out = "http://127.0.0.1:" + std::to_string(m_port);
    if (path.empty() || path.front() != '/') out += '/';
    out += path;
    return out;
}

void FakeServer::route(std::string method, std::string path, Reply reply, bool requireOAuth) {
    route(std::move(method), std::move(path), Handler([reply](const RecordedRequest&) { return reply; }),
          requireOAuth);
}

void FakeServer::route(std::string method, std::string path, Handler handler, bool requireOAuth) {
    auto r = std::make_shared<Route>();
    r->handler = std::move(handler);
    r->requireOAuth = requireOAuth;
    std::lock_guard lock(m_lock);
    // The key is the exact method and path, without a query. A second call with the same pair
    // replaces the first.
    m_routes[{std::move(method), std::move(path)}] = std::move(r);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

size_t FakeServer::requestCount() const {
    std::lock_guard lock(m_lock);
    return m_requests.size();
}

// Counts from the start of the server, not from the call: after 2 earlier requests, n must be 3 to
// wait for the next one. Returns false when the time runs out.
bool FakeServer::waitForRequests(size_t n, double timeoutSeconds) const {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return m_requests.size() >= n; });
}

void FakeServer::setOAuthCredentials(OAuthCredentials credentials) {
    std::lock_guard lock(m_lock);
    m_credentials = std::move(credentials);
}

bool FakeServer::verifyOAuth(const RecordedRequest& request) const {
    std::optional<OAuthCredentials> credentials;
    {
        std::lock_guard lock(m_lock);
        credentials = m_credentials;
    }
    return credentials && verifyOAuth(request, *credentials);
}

// Rebuilds the text the client signed. Query, form body and Authorization fields all count as
// parameters, except realm and the signature itself, which cannot be part of what it signs.
std::string FakeServer::oauthSignatureBaseString(const RecordedRequest& request) {
    std::vector<std::pair<std::string, std::string>> params = request.queryParams();
    for (auto& p : request.formParams()) params.push_back(std::move(p));
    for (auto& [name, value] : parseAuthorization(request.header("Authorization").value_or(""))) {
        if (name == "realm" || name == "oauth_signature") continue;
        params.emplace_back(std::move(name), std::move(value));
    }
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(params.size());
    for (const auto& [name, value] : params) encoded.emplace_back(oauthEncode(name), oauthEncode(value));
    // Sorting comes after encoding because OAuth orders parameters by their encoded bytes, by name
    // and then by value.
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& [name, value] : encoded) {
        if (!joined.empty()) joined += '&';
        joined += name + "=" + value;
    }
    std::string method = request.method;
    for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The joined parameters are encoded a second time here: a space in a value becomes "%20" and
    // then "%2520", and the separators become "%3D" and "%26".
    return method + "&" + oauthEncode(baseUrl(request)) + "&" + oauthEncode(joined);
}

// Computes the signature afresh and compares it with the one sent. An empty consumerKey or token
// in credentials turns that one check off. A missing field is nullopt, which differs from any
// string and so fails like a wrong one.
bool FakeServer::verifyOAuth(const RecordedRequest& request, const OAuthCredentials& credentials) {
    auto fields = parseAuthorization(request.header("Authorization").value_or(""));
    auto field = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& [n, v] : fields) {
            if (n == name) return v;
        }
        return std::nullopt;
    };
    auto signature = field("oauth_signature");
    if (!signature || field("oauth_signature_method") != "HMAC-SHA1") return false;
    if (!credentials.consumerKey.empty() && field("oauth_consumer_key") != credentials.consumerKey) return false;
    if (!credentials.token.empty() && field("oauth_token") != credentials.token) return false;
    std::string key = oauthEncode(credentials.consumerSecret) + "&" + oauthEncode(credentials.tokenSecret);
    return hmacSha1Base64(key, oauthSignatureBaseString(request)) == *signature;
}

bool FakeServer::isStopping() const {
    std::lock_guard lock(m_lock);
    return m_stopping;
}

bool FakeServer::waitUnlessStopping(double seconds) {
    std::unique_lock lock(m_lock);
    return !m_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_stopping; });
}

void FakeServer::dispatch(const void* requestPtr, void* responsePtr) {
    const auto& req = *static_cast<const httplib::Request*>(requestPtr);
    auto& res = *static_cast<httplib::Response*>(responsePtr);

    RecordedRequest record;
    record.method = req.method;
    record.path = req.path;
    record.target = req.target;
    if (size_t q = req.target.find('?'); q != std::string::npos) record.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        // httplib adds these for its own bookkeeping; they were not sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
            continue;
        }
        if (name == kHiddenContentType) {
            size_t colon = value.find(':');
            record.headers.emplace_back(value.substr(0, colon), value.substr(colon + 1));
            continue;
        }
        record.headers.emplace_back(name, value);
    }
    record.body = req.body;

    std::shared_ptr<Route> route;
    {
        std::lock_guard lock(m_lock);
        // Recording comes before the route lookup, so requests answered with 404 or 401 count too,
        // and a client that has its answer will find its request in requests().
        m_requests.push_back(record);
        auto it = m_routes.find({record.method, record.path});
        if (it != m_routes.end()) route = it->second;
    }
    m_cv.notify_all();

    if (!route) {
        respond(Reply::text(404, "Not Found"), &res);
        return;
    }
    if (route->requireOAuth && !verifyOAuth(record)) {
        respond(Reply::text(401, "{\"errors\":[{\"code\":32,\"message\":\"Could not authenticate you.\"}]}",
                            "application/json"),
                &res);
        return;
    }
    // No lock is held here, so a handler may call back into the server, for example to add a route
    // or read requests().
    Reply reply = route->handler(record);
    if (reply.delaySeconds > 0) waitUnlessStopping(reply.delaySeconds);
    respond(reply, &res);
}

void FakeServer::respond(const Reply& reply, void* responsePtr) {
    auto& res = *static_cast<httplib::Response*>(responsePtr);
    res.status = reply.status;
    // httplib takes the content type as an argument, so it is kept out of the copied headers. The
    // last one given wins, and plain text is used when there is none.
    std::string contentType = "text/plain";
    for (const auto& [name, value] : reply.headers) {
        if (equalsIgnoringCase(name, "Content-Type")) {
            contentType = value;
        } else {
            res.headers.emplace(name, value);
        }
    }

    if (reply.isStreamed()) {
        if (reply.feed) {
            std::lock_guard lock(m_lock);
            m_feeds.push_back(reply.feed);
        }
        // The provider runs after respond has returned, so it holds its own copies. The list is
        // behind a shared pointer so that later calls see it was cleared by the first.
        auto listed = std::make_shared<std::vector<std::string>>(reply.chunks);
        auto feed = reply.feed;
        // httplib calls this repeatedly until sink.done() is called or it returns false, which
        // cuts the connection. With chunks "a" and "b" and a feed, the first call writes both and
        // each later call waits for one event from the feed.
        res.set_chunked_content_provider(contentType, [this, listed, feed](size_t, httplib::DataSink& sink) {
            auto closed = [&] {
                if (feed) feed->markClosed();
                return false;
            };
            if (!listed->empty()) {
                for (const auto& chunk : *listed) {
                    if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return closed();
                }
                listed->clear();
                if (!feed) sink.done();
                return true;
            }
            if (!feed) {
                sink.done();
                return true;
            }
            std::string chunk;
            switch (feed->next(chunk, [this] { return isStopping(); })) {
                case ChunkFeed::Next::Chunk:
                    return sink.write(chunk.data(), chunk.size()) || closed();
                case ChunkFeed::Next::Finish:
                    // done() sends the closing chunk, so the client sees a complete reply. In the
                    // cases below it is missing, and the client sees the connection break off.
                    sink.done();
                    feed->markClosed();
                    return true;
                case ChunkFeed::Next::Drop:
                case ChunkFeed::Next::Stopped:
                    return closed();
            }
            return closed();
        });
        return;
    }

    if (reply.dropAfterBytes) {
        auto body = std::make_shared<std::string>(reply.body);
        size_t limit = std::min(*reply.dropAfterBytes, body->size());
        // The full body size is announced as the length, but only limit bytes are sent. With 10
        // bytes and a limit of 4, the first call writes 4 and the next starts at offset 4 and
        // returns false, so the connection closes early.
        res.set_content_provider(body->size(), contentType,
                                 [body, limit](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset >= limit) return false;
                                     size_t n = std::min(limit - offset, length);
                                     return sink.write(body->data() + offset, n);
                                 });
        return;
    }

    res.set_content(reply.body, contentType);
}

}  // namespace corvana::testing
