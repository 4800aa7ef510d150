#include "tools/sandbox/Server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/sandbox/Faults.h"
#include "tools/sandbox/Json.h"
#include "tools/sandbox/Media.h"
#include "tools/sandbox/Render.h"
#include "tools/sandbox/Seed.h"
#include "tools/sandbox/Store.h"
#include "tools/sandbox/Stream.h"

namespace sandbox {

namespace {

// Carries the real content type from the pre-routing handler to the request handler, which
// restores the usual name before a route sees it.
constexpr const char* kHiddenContentType = "X-Sandbox-Hidden-Content-Type";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first, so std::equal cannot run past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which bytes above 0x7F become
               // where char is signed.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// httplib's workers wait out the keep-alive time-out on a client's idle connection before the pool
// they belong to can be joined: two seconds at every stop. Shutting the accepted sockets down (those
// whose local end is the sandbox's port and which do not listen) ends those waits at once.
void shutDownAcceptedConnections(int port) {
    std::error_code ec;
    // With an error code given, a folder that cannot be opened yields an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{}) continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        // Fails for descriptors that are not sockets, such as files and pipes, and those are
        // passed over.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        int localPort = -1;
        if (address.ss_family == AF_INET) {
            localPort = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        } else if (address.ss_family == AF_INET6) {
            localPort = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        }
        if (localPort != port) continue;
        // Starts as listening, and a failed query also skips the descriptor: only a socket known
        // not to listen is shut down.
        int listening = 1;
        socklen_t size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening) continue;
        // shutdown() wakes the worker waiting on the socket but leaves the descriptor open.
        // Closing it here would let the number be reused while httplib still means to close it.
        shutdown(fd, SHUT_RDWR);
    }
}

// Keeps empty pieces: "/a/b" gives "", "a", "b", and "/a/" gives "", "a", "". Patterns and request
// paths are both split here, so a trailing slash counts when they are matched.
std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    // "<=" gives one more turn when the path ends in a slash, which adds the last empty piece; an
    // empty path gives one empty piece.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Finds name=value in a header, with the value quoted or bare, and returns an empty string when
// the name is absent.
std::string attribute(std::string_view header, std::string_view name) {
    std::string key = std::string(name) + "=";
    size_t at = header.find(key);
    // A letter or digit before the match means the tail of a longer name: looking for "name" in
    // filename="a.jpg"; name="media" must pass over the first hit.
    while (at != std::string_view::npos && at > 0 && std::isalnum(static_cast<unsigned char>(header[at - 1]))) {
        at = header.find(key, at + 1);
    }
    if (at == std::string_view::npos) return {};
    at += key.size();
    if (at < header.size() && header[at] == '"') {
        size_t close = header.find('"', at + 1);
        // Without a closing quote the value runs to the end of the header.
        return std::string(header.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1));
    }
    size_t end = header.find_first_of("; ", at);
    return std::string(header.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// Lines may end in CRLF, as the standard has it, or in a bare LF, as some older clients send them
// (the photo hosts took both).
std::vector<Part> parseMultipart(const std::string& body, const std::string& contentType) {
    std::vector<Part> parts;
    const std::string boundary = attribute(contentType, "boundary");
    // Without a boundary the delimiter would be a bare "--", which could match anywhere in the
    // data.
    if (boundary.empty()) return parts;
    const std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        at += delimiter.size();
        // The delimiter followed by "--" closes the whole body.
        if (body.compare(at, 2, "--") == 0) break;
        // The line ending is judged afresh after each delimiter and then used for the whole part:
        // its headers, the blank line and the break before the next delimiter.
        const bool crlf = body.compare(at, 2, "\r\n") == 0;
        const std::string eol = crlf ? "\r\n" : "\n";
        if (body.compare(at, eol.size(), eol) == 0) at += eol.size();
        size_t headerEnd = body.find(eol + eol, at);
        if (headerEnd == std::string::npos) break;
        const size_t dataStart = headerEnd + 2 * eol.size();
        size_t next = body.find(eol + delimiter, dataStart);
        // A part with no delimiter after it is incomplete and is dropped; the parts before it are
        // still returned.
        if (next == std::string::npos) break;
        Part part;
        std::istringstream headers(body.substr(at, headerEnd - at));
        std::string line;
        while (std::getline(headers, line)) {
            // getline splits at LF only, so a CRLF line still has its CR.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon), value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            if (equalsIgnoringCase(name, "Content-Disposition")) {
                part.name = attribute(value, "name");
                part.filename = attribute(value, "filename");
            } else if (equalsIgnoringCase(name, "Content-Type")) {
                part.contentType = value;
            }
        }
        // The line break before the next delimiter belongs to the delimiter, so it is left out of
        // the data, while breaks inside the data stay.
        part.data = body.substr(dataStart, next - dataStart);
        parts.push_back(std::move(part));
        // Steps over the line break only, so the next turn starts on the delimiter itself, as the
        // first one did.
        at = next + eol.size();
    }
    return parts;
}

// Seconds since the Unix epoch, with fractions; the clock used when the options bring none.
double wallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Lets stream handlers write to an httplib connection through StreamSink. It refers to httplib's
// sink without owning it, so it must not outlive the provider call it is made in.
class HttpSink final : public StreamSink {
public:
    explicit HttpSink(httplib::DataSink& sink) : m_sink(sink) {}
    bool write(std::string_view data) override {
        // A false return tells the stream's writer that the client has gone.
        if (!m_sink.is_writable()) return false;
        return m_sink.write(data.data(), data.size());
    }
    void finish() override {
        // Kept because the provider returns it to httplib: true ends the reply properly, false
        // drops the connection.
        m_finished = true;
        m_sink.done();
    }
    bool finished() const { return m_finished; }

private:
    httplib::DataSink& m_sink;
    bool m_finished = false;
};

}  // namespace

// ---- Request and Response ----

std::optional<std::string> Request::header(std::string_view name) const {
    // The first header of that name wins, whatever its case.
    for (const auto& [n, v] : headers) {
        if (equalsIgnoringCase(n, name)) return v;
    }
    return std::nullopt;
}

// Looks in the query, then the form, then the multipart fields, and the first match wins even if
// its value is empty. A missing parameter also gives an empty string; has() tells the two apart.
std::string Request::param(std::string_view name) const {
    for (const auto* list : {&query, &form}) {
        for (const auto& [n, v] : *list) {
            if (n == name) return v;
        }
    }
    for (const auto& p : parts) {
        // Parts with a file name are uploads, so their bytes are not returned as a parameter;
        // part() gives access to them.
        if (p.name == name && p.filename.empty()) return p.data;
    }
    return {};
}

bool Request::has(std::string_view name) const {
    for (const auto* list : {&query, &form}) {
        for (const auto& [n, v] : *list) {
            if (n == name) return true;
        }
    }
    for (const auto& p : parts) {
        // Uploaded files count here, so has() can be true for a name for which param() returns
        // nothing.
        if (p.name == name) return true;
    }
    return false;
}

// The whole text must be a number: "12" gives 12, while "12x" and an empty value give the
// fallback. strtoll holds a number too large for 64 bits at the nearest limit.
int64_t Request::integer(std::string_view name, int64_t fallback) const {
    std::string text = param(name);
    if (text.empty()) return fallback;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' ? value : fallback;
}

std::string Request::capture(const std::string& name) const {
    auto it = captures.find(name);
    return it == captures.end() ? std::string() : it->second;
}

// The pointer leads into this request's parts, so it lasts only as long as they are left
// unchanged. Null means no such part.
const Part* Request::part(std::string_view name) const {
    for (const auto& p : parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

Response Response::json(std::string body, int status) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// The status goes in the HTTP reply and the code in the JSON body, where clients of the API look
// for it.
Response Response::error(int status, int code, std::string_view message) {
    return json(json::error(code, message), status);
}

Response Response::text(int status, std::string body, std::string contentType) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

Response Response::redirect(std::string location, int status) {
    Response r = text(status, "");
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// ---- The HTTP layer ----

struct Sandbox::Http {
    httplib::Server server;
};

Sandbox::Sandbox(Options options) : m_options(std::move(options)) {
    // Must come before the stream hub is made, since the hub is given this clock.
    if (!m_options.now) m_options.now = wallNow;
    m_store = std::make_unique<Store>();
    m_streams = std::make_unique<StreamHub>(m_options.now, m_options.keepAliveSeconds);
    m_faults = std::make_unique<Faults>();
    m_render = std::make_unique<Renderer>(*this);
    m_media = std::make_unique<Media>();
    // match() takes the first route that fits, so the order of these calls is part of the routing:
    // an open pattern hides what is added after it.
    addOAuthRoutes(*this);
    addTimelineRoutes(*this);
    addStatusRoutes(*this);
    addUserRoutes(*this);
    addListRoutes(*this);
    addMessageRoutes(*this);
    addAccountRoutes(*this);
    addSearchRoutes(*this);
    addMapsRoutes(*this);
    addMediaRoutes(*this);
    addAttachRoutes(*this);
    addRecentRoutes(*this);  // before the services' catch-all
    addSyncRoutes(*this);  // before the services' catch-all
    addThemeRoutes(*this);  // before the services' catch-all
    addReadLaterRoutes(*this);  // before the services' catch-all
    addServiceRoutes(*this);
    addControlRoutes(*this);
    addSoakRoutes(*this);
    addStreamRoutes(*this);
}

// The listener and its workers are stopped before the folder goes, because handlers may still be
// using the database in it. A data folder chosen in the options is kept, as m_tempDir is then
// empty.
Sandbox::~Sandbox() {
    stop();
    if (!m_tempDir.empty()) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_tempDir, ec);
    }
}

double Sandbox::now() const { return m_options.now(); }

// Meaningful once start() has bound the port, which the system picks when the options give none.
std::string Sandbox::base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string Sandbox::shortLinkBase() const { return base() + "/short"; }

// Builds the "key = value" lines that point the app at this sandbox. The addresses hold the bound
// port, so call it after start() has succeeded.
std::string Sandbox::deploymentConfig() const {
    const std::string b = base();
    std::string out;
    auto line = [&](const std::string& key, const std::string& value) { out += key + " = " + value + "\n"; };
    line("twitter.apiBase", b);
    line("twitter.uploadBase", b);
    line("twitter.streamBase", b);
    line("twitter.webHost", "127.0.0.1:" + std::to_string(m_port));
    line("twitter.webBase", b);
    line("twitter.shortLinkBase", shortLinkBase());
    line("twitter.consumerKey", m_options.consumerKey);
    line("twitter.consumerSecret", m_options.consumerSecret);
    line("moments.pageURL", b + "/i/moments");
    line("maps.tileURL", b + "/maps/tiles/{style}/{z}/{x}/{y}.png");
    line("geocoding.base", b);
    line("reverseGeocoding.base", b + "/geocoding");
    line("maps.base", b + "/maps");
    line("corvana.webBase", b + "/corvana");
    line("corvana.profileBase", b + "/corvana");
    line("corvana.readerBase", b);
    // The app knows the service's pictures by ".<twitter.imageHost>/" in their address
    // (pbs.twimg.com/media/...); the sandbox's pictures are under 127.0.0.1:PORT/media/.
    line("twitter.imageHost", "0.0.1:" + std::to_string(m_port) + "/media");
    line("corvana.schedulerBase", b + "/corvana");
    // The mount's name becomes the path under /services/, so each service's own key leads to its
    // own prefix.
    for (const auto& mount : serviceMounts()) line(mount.deploymentKey, b + "/services/" + mount.name);
    // The photo hosts whose replies the sandbox gives in their documented form take uploads with
    // the application's key; the others are left without one, so the app says it cannot use them.
    line("yfrog.apiKey", kPhotoHostKey);
    line("twitpic.apiKey", kPhotoHostKey);
    out += attachDeployment(b);
    out += readLaterDeployment(b);
    return out;
}

bool Sandbox::start() {
    std::string dir = m_options.dataDir;
    if (dir.empty()) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/corvana-sandbox-XXXXXX";
        if (!mkdtemp(pattern)) {
            m_error = "cannot make a temporary folder";
            return false;
        }
        // Setting m_tempDir marks the folder as ours, for the destructor to remove.
        dir = m_tempDir = pattern;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/sandbox.sqlite";
    if (!m_store->open(path)) {
        m_error = "cannot open " + path;
        return false;
    }
    // A data folder last filled with the same seed is used as it stands, with the changes made by
    // earlier runs.
    if (m_store->meta("seed") != std::to_string(m_options.seed)) {
        // A different seed: start from nothing.
        for (const char* table : {"users", "tweets", "mentions", "follows", "likes", "blocks", "mutes", "dms", "lists",
                                  "list_members", "list_subscribers", "saved_searches", "trends", "places",
                                  "collections", "collection_entries", "tokens", "uploads", "recorded",
                                  "service_state"}) {
            m_store->exec(std::string("DELETE FROM ") + table);
        }
        seed(*m_store, m_options.seed, now());
        // Written last, so a seeding that was cut off is not taken for this seed's complete data
        // on the next start.
        m_store->setMeta("seed", std::to_string(m_options.seed));
    }
    if (!m_options.faultsFile.empty()) {
        std::ifstream in(m_options.faultsFile);
        std::stringstream text;
        text << in.rdbuf();
        // A file that could not be read is caught before load() is called; the general message
        // below is used only if load() left none of its own.
        if (!in || !m_faults->load(text.str(), &m_error)) {
            if (m_error.empty()) m_error = "cannot read " + m_options.faultsFile;
            return false;
        }
    }

    m_http = std::make_unique<Http>();
    auto& server = m_http->server;
    const size_t threads = m_options.threads;
    // httplib calls this when it starts listening and owns the pool it gets. A connection holds a
    // worker for as long as it is open, so open streams count against the number of threads.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Media chunks may be up to 15 MB; other routes refuse more than their own limit.
    server.set_payload_max_length(15 * 1024 * 1024 + 64 * 1024);
    // httplib would parse a multipart body into files and leave the body empty, and it refuses form
    // bodies over 8 KB; hiding the type until routing keeps the bytes as sent (the signature rules
    // and the upload routes need them) and leaves the size limits to the routes.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto it = req.headers.find("Content-Type");
        if (it != req.headers.end()) {
            auto& headers = const_cast<httplib::Request&>(req).headers;
            // Copied before the erase, which destroys the header that the iterator points to.
            std::string value = it->second;
            headers.erase(it);
            headers.emplace(kHiddenContentType, value);
        }
        // Tells httplib to go on to its usual routing.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Translates between httplib's types and the sandbox's own, so that handle() and the routes
    // deal only with Request and Response.
    httplib::Server::Handler handler = [this](const httplib::Request& req, httplib::Response& res) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        // Kept undecoded, because the signature is checked against the query as it was sent.
        if (size_t q = req.target.find('?'); q != std::string::npos) r.rawQuery = req.target.substr(q + 1);
        r.remoteAddr = req.remote_addr;
        for (const auto& [name, value] : req.headers) {
            // httplib adds these four entries itself; they are not headers from the client.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
                continue;
            }
            if (name == kHiddenContentType) {
                r.headers.emplace_back("Content-Type", value);
                continue;
            }
            r.headers.emplace_back(name, value);
        }
        // The bytes are only read here: taken, not copied (a media chunk is megabytes).
        r.body = std::move(const_cast<httplib::Request&>(req).body);
        r.contentType = r.header("Content-Type").value_or("");
        r.query = oauth::parseForm(r.rawQuery);
        // Searched for, not compared, since the type may be followed by parameters such as a
        // charset. The body stays in place after parsing, because signature checking reads it
        // again.
        if (r.contentType.find("application/x-www-form-urlencoded") != std::string::npos) {
            r.form = oauth::parseForm(r.body);
        } else if (r.contentType.find("multipart/") != std::string::npos) {
            r.parts = parseMultipart(r.body, r.contentType);
        }
        Response out = handle(r);
        res.status = out.status;
        // A part of a whole reply is partial content, as every media server answers: a player that
        // is told 200 to its range request takes the file for one it cannot seek in, and a looping
        // video stops at its first end.
        if (out.status == 200 && !req.ranges.empty() && !out.stream && out.cutAfterBytes < 0) res.status = 206;
        for (const auto& [name, value] : out.headers) res.headers.emplace(name, value);
        if (out.stream) {
            // The provider runs after this handler has returned, so the stream function is shared
            // with it to stay alive.
            auto stream = std::make_shared<std::function<void(StreamSink&)>>(std::move(out.stream));
            res.set_chunked_content_provider(out.contentType, [stream](size_t, httplib::DataSink& sink) {
                HttpSink writer(sink);
                (*stream)(writer);
                // Returning false closes the connection without ending the reply: a stream that was
                // not finished on purpose ends only when its client or the sandbox goes away.
                return writer.finished();
            });
        } else if (out.cutAfterBytes >= 0) {
            // Announces the full length but sends only the first bytes and then drops the
            // connection: a body of 1000 bytes cut after 100 reaches the client as 100 bytes under
            // a Content-Length of 1000.
            auto body = std::make_shared<std::string>(std::move(out.body));
            const size_t cut = std::min<size_t>(body->size(), static_cast<size_t>(out.cutAfterBytes));
            res.set_content_provider(body->size(), out.contentType, [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset < cut) sink.write(body->data() + offset, cut - offset);
                return false;
            });
        } else {
            // set_content would copy a page of half a megabyte; the body is handed over instead.
            res.body = std::move(out.body);
            // set_header adds to what is there, so a type set among the route's own headers would
            // otherwise be sent twice.
            res.headers.erase("Content-Type");
            res.set_header("Content-Type", out.contentType);
        }
    };
    // Every path goes to the one handler, as the real choice of route is made by match().
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    // A reply goes out as headers and then a body: with Nagle's algorithm the body of a small
    // reply waits for the client's delayed acknowledgement of the headers, 40 ms a request.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100);
    // An idle connection keeps a worker busy for at most these two seconds.
    server.set_keep_alive_timeout(2);
    // Binding happens here and not on the listener's thread, so that a port in use is reported by
    // start() and the port is known when it returns. Both ways of binding give -1 on failure.
    m_port = m_options.port > 0 ? (server.bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1)
                                : server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        m_error = "cannot listen on 127.0.0.1:" + std::to_string(m_options.port);
        return false;
    }
    // Accepts connections until stop(). The wait below matters because httplib ignores a stop()
    // that comes before the server is running.
    m_thread = std::thread([this] { m_http->server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    return true;
}

// Ends the work in progress before joining the thread: a stream's handler returns only when its
// stream ends, and the join waits for the workers. It may be called again, or after a failed
// start(), since the server and the thread are checked first.
void Sandbox::stop() {
    m_streams->closeAll();
    // Answers still held back by a fault's delay go now, so no handler keeps the stop waiting.
    m_faults->clear();
    if (m_http) m_http->server.stop();
    if (m_thread.joinable()) {
        // Done after the server has been told to stop, so that the listener is no longer meant to
        // take new connections in place of the ones shut down.
        if (m_port > 0) shutDownAcceptedConnections(m_port);
        m_thread.join();
    }
}

// ---- Routing ----

void Sandbox::route(const std::string& method, const std::string& pattern, Handler handler, RouteOptions options) {
    // The family names the rate-limit window. Routes given the same family spend from one
    // allowance; otherwise a pattern has its own, shared by its methods.
    if (options.family.empty()) options.family = pattern;
    m_routes.push_back({method, split(pattern), std::move(handler), std::move(options)});
}

// Returns the first route that fits the method and path, or null. The captures are stored in the
// request only on success, so a pattern that fails halfway leaves nothing behind. The pointer
// holds until another route is added.
const Sandbox::Route* Sandbox::match(Request& request) const {
    const auto segments = split(request.path);
    for (const auto& route : m_routes) {
        if (route.method != request.method) continue;
        // A pattern ending in "*" takes whatever follows as the capture "rest".
        const bool open = !route.segments.empty() && route.segments.back() == "*";
        // The number of segments compared one by one, without the closing "*".
        const size_t fixed = open ? route.segments.size() - 1 : route.segments.size();
        if (open ? segments.size() <= fixed : segments.size() != fixed) continue;
        std::map<std::string, std::string> captures;
        bool ok = true;
        if (open) {
            std::string rest;
            // Puts the slashes back between the pieces: "/media/a/b.png" gives "a/b.png".
            for (size_t i = fixed; i < segments.size(); ++i) rest += (i > fixed ? "/" : "") + segments[i];
            captures["rest"] = rest;
        }
        for (size_t i = 0; i < fixed && ok; ++i) {
            const std::string& want = route.segments[i];
            if (!want.empty() && want[0] == ':') {
                // ":id.json" captures what stands before the same suffix.
                size_t dot = want.find('.');
                // For ":id.json" the name is "id" and the suffix ".json", so the segment "42.json"
                // captures "42".
                std::string name = want.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
                std::string suffix = dot == std::string::npos ? "" : want.substr(dot);
                // A capture may not be empty: ".json" alone does not fit ":id.json", nor does an
                // empty segment fit ":id".
                if (!segments[i].ends_with(suffix) || segments[i].size() == suffix.size()) {
                    ok = false;
                } else {
                    captures[name] = segments[i].substr(0, segments[i].size() - suffix.size());
                }
            } else {
                ok = want == segments[i];
            }
        }
        if (ok) {
            request.captures = std::move(captures);
            return &route;
        }
    }
    return nullptr;
}

// Returns nothing when the request may go on, or the refusal to send. On success with a signature
// it also fills in the token, verifier and callback, and the user where the route calls for one.
std::optional<Response> Sandbox::authenticate(const Route& route, Request& request) {
    if (route.options.auth == Auth::None) return std::nullopt;
    if (route.options.auth == Auth::Loopback) {
        // An empty address, as in a Request not filled in from a connection, counts as local.
        if (request.remoteAddr == "127.0.0.1" || request.remoteAddr == "::1" || request.remoteAddr.empty()) {
            return std::nullopt;
        }
        return Response::error(403, 220, "Your credentials do not allow access to this resource.");
    }
    // Only the one application in the options is known; with any other key there is no secret to
    // check against.
    auto consumerSecret = [this](const std::string& key) -> std::optional<std::string> {
        if (key == m_options.consumerKey) return m_options.consumerSecret;
        return std::nullopt;
    };
    const Auth auth = route.options.auth;
    int64_t tokenUser = 0;  // the token's user, read with its secret
    auto tokenSecret = [this, auth, &tokenUser](const std::string& key) -> std::optional<std::string> {
        auto t = m_store->token(key);
        if (!t) return std::nullopt;
        const bool wantRequest = auth == Auth::RequestToken;
        // Request tokens work only on the routes that ask for them, and other tokens only
        // elsewhere. One of the wrong kind is treated like one that does not exist.
        if ((t->kind == "request") != wantRequest) return std::nullopt;
        tokenUser = t->userId;
        return t->secret;
    };
    oauth::SignedRequest signedRequest;
    // OAuth Echo: the caller passes on a signature that the user made for the verify-credentials
    // address. What gets checked is that GET, rebuilt from the provider header, and not the
    // request that carries it.
    if (auth == Auth::Echo) {
        auto credentials = request.header("X-Verify-Credentials-Authorization");
        // Both headers are also accepted in their spelling with underscores.
        if (!credentials) credentials = request.header("x_verify_credentials_authorization");
        auto provider = request.header("X-Auth-Service-Provider");
        if (!provider) provider = request.header("x_auth_service_provider");
        if (!credentials || !provider) return Response::error(401, 32, "Could not authenticate you.");
        // The provider must be this service's verify-credentials address.
        const std::string prefix = base() + "/1.1/account/verify_credentials.";
        if (!provider->starts_with(prefix)) return Response::error(401, 32, "Could not authenticate you.");
        signedRequest.method = "GET";
        size_t q = provider->find('?');
        signedRequest.baseUrl = provider->substr(0, q);
        if (q != std::string::npos) signedRequest.rawQuery = provider->substr(q + 1);
        signedRequest.authorization = *credentials;
    } else {
        signedRequest.method = request.method;
        // The signature covers the address as the client wrote it, so the host is taken from its
        // Host header, and the path from the undecoded target.
        signedRequest.baseUrl = "http://" + request.header("Host").value_or("127.0.0.1:" + std::to_string(m_port));
        signedRequest.baseUrl += request.target.substr(0, request.target.find('?'));
        signedRequest.rawQuery = request.rawQuery;
        // OAuth 1.0a signs the parameters of a form body but not multipart or other bodies, so
        // only a form is handed over.
        if (request.contentType.find("application/x-www-form-urlencoded") != std::string::npos) {
            signedRequest.formBody = request.body;
        }
        signedRequest.authorization = request.header("Authorization").value_or("");
    }
    // The remaining kind of signed route can be called with the application's key alone, without a
    // token.
    const bool requireToken = auth == Auth::User || auth == Auth::Echo || auth == Auth::RequestToken;
    auto verdict = oauth::verify(signedRequest, consumerSecret, tokenSecret, now(), requireToken);
    if (!verdict.ok) return Response::error(verdict.status, verdict.code, verdict.message);
    request.token = verdict.token;
    request.oauthVerifier = verdict.verifier;
    request.oauthCallback = verdict.callback;
    // A request token does not sign anyone in, so userId is left alone there and the rate limit is
    // counted by token.
    if (auth == Auth::User || auth == Auth::Echo) request.userId = tokenUser;
    return std::nullopt;
}

// Counts the request against a fixed window of 900 seconds for this caller and family. The headers
// are filled in for a refusal too, so the client learns when to try again.
std::optional<Response> Sandbox::spendRateLimit(const Route& route, const Request& request,
                                                std::vector<std::pair<std::string, std::string>>& headers) {
    if (route.options.auth == Auth::None || route.options.auth == Auth::Loopback) return std::nullopt;
    // Counting by user id makes all of a user's tokens share one allowance.
    const std::string who = request.userId ? std::to_string(request.userId) : request.token;
    // At least one request is left however small the scale: 15 at a scale of 0.1 is 1.5, cut to 1.
    const int32_t limit = static_cast<int32_t>(std::max(1.0, route.options.limit * m_options.rateLimitScale));
    const double t = now();
    int32_t remaining;
    double resetAt;
    {
        // Held only while the window is read and changed; the values are copied out for use after
        // it.
        std::lock_guard lock(m_rateLock);
        Window& w = m_windows[{who, route.options.family}];
        if (w.resetAt <= t) {
            w.resetAt = t + 900;
            w.remaining = limit;
        }
        // Zero left is still an allowed request, so -1 marks a refusal. With a limit of 15, the
        // first request leaves 14, the fifteenth leaves 0, and the sixteenth gives -1 and a 429.
        if (w.remaining > 0) --w.remaining;
        else w.remaining = -1;
        remaining = w.remaining;
        resetAt = w.resetAt;
    }
    headers.emplace_back("x-rate-limit-limit", std::to_string(limit));
    headers.emplace_back("x-rate-limit-remaining", std::to_string(std::max(0, remaining)));
    headers.emplace_back("x-rate-limit-reset", std::to_string(static_cast<int64_t>(resetAt)));
    if (remaining < 0) return Response::error(429, 88, "Rate limit exceeded");
    return std::nullopt;
}

// For handlers that check Echo credentials themselves. When they are optional and neither header
// is present, the request passes without a user; credentials that are present must be valid.
std::optional<Response> Sandbox::checkEcho(Request& request, bool required) {
    if (!required && !request.header("X-Verify-Credentials-Authorization") &&
        !request.header("x_verify_credentials_authorization")) {
        return std::nullopt;
    }
    // A stand-alone route is enough here, because authenticate() reads nothing of it but the kind
    // of authentication.
    Route echo;
    echo.options.auth = Auth::Echo;
    return authenticate(echo, request);
}

// The steps run in a fixed order, and the first refusal ends the request before its handler can
// change anything.
Response Sandbox::handle(Request& request) {
    const auto started = std::chrono::steady_clock::now();
    // The ways out of handle() all pass through here, so refusals are logged too, and the time
    // includes a fault's delay.
    auto finish = [&](Response r) {
        if (m_options.log) {
            logLine(request, r.status,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
        return r;
    };
    const Route* route = match(request);
    if (!route) return finish(Response::error(404, 34, "Sorry, that page does not exist."));
    if (request.body.size() > route->options.bodyLimit) {
        return finish(Response::error(413, 324, "The request body is too large."));
    }
    if (auto refused = authenticate(*route, request)) return finish(std::move(*refused));

    std::vector<std::pair<std::string, std::string>> rateHeaders;
    // Spent before a fault is applied, so requests answered by a fault use up the allowance as
    // well.
    std::optional<Response> limited = spendRateLimit(*route, request, rateHeaders);
    auto fault = m_faults->take(request.method, request.path);
    if (fault && fault->delaySeconds > 0) {
        m_faults->delay(*fault);
    }
    Response out;
    // A limit really reached comes before a fault's pretended one, then a fault's error status.
    // Only when none applies does the handler run.
    if (limited) {
        out = std::move(*limited);
    } else if (fault && fault->rateLimitReset >= 0) {
        out = Response::error(429, 88, "Rate limit exceeded");
        // The true counts are dropped, or the reply would carry two sets of rate headers that
        // disagree.
        rateHeaders.clear();
        rateHeaders.emplace_back("x-rate-limit-limit", std::to_string(route->options.limit));
        rateHeaders.emplace_back("x-rate-limit-remaining", "0");
        rateHeaders.emplace_back("x-rate-limit-reset", std::to_string(static_cast<int64_t>(now() + fault->rateLimitReset)));
    } else if (fault && fault->status > 0) {
        out = Response::error(fault->status, fault->code ? fault->code : 131,
                              fault->message.empty() ? "Internal error" : fault->message);
    } else {
        // Faults that break a stream do not replace the handler: they are passed along in the
        // request for the stream to act on.
        if (fault) {
            request.dropStreamAfter = fault->dropStreamAfter;
            request.endStreamAfter = fault->endStreamAfter;
            request.disconnectCode = fault->disconnect;
        }
        out = route->handler(request);
    }
    for (auto& h : rateHeaders) out.headers.push_back(std::move(h));
    // Leaves half of the body and adds text that cannot be parsed as JSON, while status and
    // headers stay as they were. A stream has no body to spoil.
    if (fault && fault->malformed && !out.stream) {
        out.body = out.body.substr(0, out.body.size() / 2) + "\x01<<not json";
    }
    // Only noted here; the cut is made when the reply is sent, and a stream takes no notice of it.
    if (fault && fault->cutAfterBytes >= 0) out.cutAfterBytes = fault->cutAfterBytes;
    return finish(std::move(out));
}

void Sandbox::logLine(const Request& request, int status, double millis) const {
    // The path only: queries, headers and bodies can carry tokens, secrets and signatures.
    char line[64];
    std::snprintf(line, sizeof line, " %d %.1f ms", status, millis);
    const std::string text = "sandbox: " + request.method + " " + request.path + line;
    if (m_options.logSink) {
        m_options.logSink(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

// ---- Live events ----

void Sandbox::announceTweet(int64_t tweetId) {
    auto t = m_store->tweet(tweetId);
    if (!t) return;
    // The tweet goes to the author, the author's followers and the users it mentions.
    auto audience = m_store->followers(t->userId);
    audience.push_back(t->userId);
    for (const auto& r : m_store->rows("SELECT user_id FROM mentions WHERE tweet_id = ?", {tweetId})) {
        audience.push_back(std::stoll(r[0]));
    }
    // Each viewer gets a rendering of their own, so users without an open stream are left out
    // before that work is done.
    const auto connected = m_streams->connectedUsers();
    std::set<int64_t> sent;
    for (int64_t user : audience) {
        // The set keeps a follower who is also mentioned from getting the tweet twice.
        if (!connected.count(user) || !sent.insert(user).second) continue;
        m_streams->publish(user, m_render->streamedTweet(*t, user));
    }
}

void Sandbox::announceDelete(int64_t tweetId, int64_t userId) {
    // The author is passed in, so the tweet need not be in the store any more. The message is the
    // same for everyone and is built once.
    std::string message = "{\"delete\":{\"status\":" +
                          json::Object().id("id", tweetId).id("user_id", userId).done() +
                          ",\"timestamp_ms\":" + json::quote(std::to_string(static_cast<int64_t>(now() * 1000))) +
                          "}}";
    auto audience = m_store->followers(userId);
    audience.push_back(userId);
    for (int64_t user : audience) m_streams->publish(user, message);
}

// Tells both sides of an event, such as one user following another, with the users rendered as
// each viewer sees them. Nothing is sent if either user is missing.
void Sandbox::announceEvent(const std::string& event, int64_t sourceId, int64_t targetId, int64_t tweetId) {
    auto source = m_store->user(sourceId);
    auto target = m_store->user(targetId);
    if (!source || !target) return;
    for (int64_t viewer : {sourceId, targetId}) {
        // "target" leads, as on the service's stream: readers tell an event from a tweet by the
        // text `{"target":` (an event holds "id_str" too, and read as a tweet it is unreadable).
        json::Object o;
        o.raw("target", m_render->user(*target, viewer))
            .raw("source", m_render->user(*source, viewer))
            .str("event", event)
            .str("created_at", Renderer::date(now()));
        // Zero means the event concerns no tweet. If the tweet is no longer stored, the event
        // still goes out without its target_object.
        if (tweetId) {
            if (auto t = m_store->tweet(tweetId)) o.raw("target_object", m_render->tweet(*t, viewer, true));
        }
        m_streams->publish(viewer, o.done());
        // Someone acting on themselves gets one copy, not two.
        if (sourceId == targetId) break;
    }
}

// Sends the message to the sender as well as the recipient, so the sender's other open clients see
// it too. An id that is not stored is ignored.
void Sandbox::announceDirectMessage(int64_t messageId) {
    auto r = m_store->rows("SELECT sender, recipient FROM dms WHERE id = ?", {messageId});
    if (r.empty()) return;
    const int64_t sender = std::stoll(r[0][0]), recipient = std::stoll(r[0][1]);
    for (int64_t viewer : {sender, recipient}) {
        m_streams->publish(viewer, "{\"direct_message\":" + m_render->directMessage(messageId, viewer) + "}");
        // A message to oneself is published once.
        if (sender == recipient) break;
    }
}

}  // namespace sandbox
