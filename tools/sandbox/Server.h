#pragma once
// The sandbox: a Twitter-compatible service on loopback. It owns the store, the user streams and
// the fault scripts; the HTTP layer (cpp-httplib) stays inside Server.cpp, and the routes see only
// the plain Request and Response below.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tools/sandbox/OAuth.h"

namespace sandbox {

class Store;
class StreamHub;
class Faults;
class Renderer;
class Media;
struct Token;

// One part of a multipart body.
struct Part {
    std::string name, filename, contentType, data;
};

struct Request {
    std::string method;
    std::string path;      // decoded, without the query
    std::string target;    // as sent
    std::string rawQuery;  // after '?', still encoded
    std::string body;
    std::string contentType;
    std::string remoteAddr;
    std::vector<std::pair<std::string, std::string>> headers;
    oauth::Params query;  // decoded
    oauth::Params form;   // decoded fields of a form body
    std::vector<Part> parts;
    std::map<std::string, std::string> captures;  // ":name" segments of the route pattern

    int64_t userId = 0;  // the signed-in user, once the signature checked out
    std::string token;   // the access token the request was signed with
    std::string oauthVerifier, oauthCallback;  // protocol parameters the token steps read
    int32_t dropStreamAfter = -1;  // a fault script's cut for a stream route
    int32_t endStreamAfter = -1;   // a fault script's clean end for a stream route
    int32_t disconnectCode = 0;    // and the "disconnect" notice sent before it

    std::optional<std::string> header(std::string_view name) const;
    // A parameter from the query, the form body or a multipart field; "" when absent.
    std::string param(std::string_view name) const;
    bool has(std::string_view name) const;
    // A parameter read as an integer; fallback when absent or not a number.
    int64_t integer(std::string_view name, int64_t fallback = 0) const;
    std::string capture(const std::string& name) const;
    const Part* part(std::string_view name) const;
};

// Where a streamed reply writes. False once the client is gone.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    virtual bool write(std::string_view data) = 0;
    // Ends the reply as a whole one (the last chunk), as the service does when it closes a stream on
    // purpose; without it the connection closes mid-reply, as a cut would.
    virtual void finish() = 0;
};

struct Response {
    int status = 200;
    std::string contentType = "application/json;charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A chunked reply written while the connection stays open.
    std::function<void(StreamSink&)> stream;
    // A fault script's cut: the whole length is announced, this many bytes are sent.
    int64_t cutAfterBytes = -1;

    static Response json(std::string body, int status = 200);
    static Response error(int status, int code, std::string_view message);
    static Response text(int status, std::string body, std::string contentType = "text/plain;charset=utf-8");
    static Response redirect(std::string location, int status = 302);
};

enum class Auth {
    None,          // anyone (media, web pages, the authorize page)
    User,          // signed with an access token
    Consumer,      // signed with the consumer alone (request_token)
    RequestToken,  // signed with a request token and its verifier (access_token)
    Echo,          // OAuth Echo: the verify-credentials signature travels in a header
    Loopback,      // the control routes: only from this machine
};

struct RouteOptions {
    Auth auth = Auth::User;
    // Requests of one family share a rate-limit window per user.
    std::string family;
    int32_t limit = 900;
    size_t bodyLimit = 5 * 1024 * 1024;
};

using Handler = std::function<Response(Request&)>;

struct Options {
    int port = 0;  // 0: any free port
    uint64_t seed = 1;
    std::string dataDir;     // where sandbox.sqlite lives; empty: a temporary folder
    std::string faultsFile;  // fault scripts to load at start
    bool log = true;         // one line a request, without credentials
    // Where log lines go; stderr when empty.
    std::function<void(const std::string&)> logSink;
    // Wall time, seconds since 1970; the real clock when empty.
    std::function<double()> now;
    std::string consumerKey = "sandbox-consumer-key";
    std::string consumerSecret = "sandbox-consumer-secret";
    std::string password = "sandbox";  // every seeded user's
    double keepAliveSeconds = 30;
    // Multiplies every rate limit (a load test is not about running out of requests).
    double rateLimitScale = 1;
    size_t threads = 32;
};

class Sandbox {
public:
    explicit Sandbox(Options options);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Opens the store (seeding it when new), loads the faults, binds and serves on a thread.
    // False with the reason in error() when it cannot.
    bool start();
    void stop();
    const std::string& error() const { return m_error; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    std::string base() const;
    // Where this server's short links live, as the service's live on its short-link host: tweets are
    // kept with "https://t.co/<code>" and sent with this base and "/<code>" in its place.
    std::string shortLinkBase() const;
    // The deployment settings that point the app here, as "key = value" lines.
    std::string deploymentConfig() const;

    void route(const std::string& method, const std::string& pattern, Handler handler, RouteOptions options = {});
    // Routing, checks, rate limits and faults for one request (the HTTP layer calls this).
    Response handle(Request& request);
    // For routes where an Echo is optional: the refusal when the request carries one that does
    // not verify (or carries none and `required`); sets request.userId when it verifies.
    std::optional<Response> checkEcho(Request& request, bool required);

    Store& store() { return *m_store; }
    StreamHub& streams() { return *m_streams; }
    Faults& faults() { return *m_faults; }
    Renderer& render() { return *m_render; }
    Media& media() { return *m_media; }
    const Options& options() const { return m_options; }
    double now() const;

    // Live events: each goes to the user streams of the users it concerns.
    void announceTweet(int64_t tweetId);
    void announceDelete(int64_t tweetId, int64_t userId);
    void announceEvent(const std::string& event, int64_t sourceId, int64_t targetId, int64_t tweetId = 0);
    void announceDirectMessage(int64_t messageId);

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
        RouteOptions options;
    };
    const Route* match(Request& request) const;
    std::optional<Response> authenticate(const Route& route, Request& request);
    std::optional<Response> spendRateLimit(const Route& route, const Request& request,
                                           std::vector<std::pair<std::string, std::string>>& headers);
    void logLine(const Request& request, int status, double millis) const;

    Options m_options;
    std::string m_error;
    int m_port = 0;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<StreamHub> m_streams;
    std::unique_ptr<Faults> m_faults;
    std::unique_ptr<Renderer> m_render;
    std::unique_ptr<Media> m_media;
    std::vector<Route> m_routes;

    struct Window {
        double resetAt = 0;
        int32_t remaining = 0;
    };
    std::mutex m_rateLock;
    std::map<std::pair<std::string, std::string>, Window> m_windows;

    struct Http;
    std::unique_ptr<Http> m_http;
    std::thread m_thread;
    std::string m_tempDir;
};

// Route tables, one function an area.
void addOAuthRoutes(Sandbox&);
void addTimelineRoutes(Sandbox&);
void addStatusRoutes(Sandbox&);
void addUserRoutes(Sandbox&);
void addListRoutes(Sandbox&);
void addMessageRoutes(Sandbox&);
void addAccountRoutes(Sandbox&);
void addSearchRoutes(Sandbox&);
void addMediaRoutes(Sandbox&);
void addSyncRoutes(Sandbox&);
void addRecentRoutes(Sandbox&);
void addServiceRoutes(Sandbox&);
void addControlRoutes(Sandbox&);
void addSoakRoutes(Sandbox&);
void addStreamRoutes(Sandbox&);
void addMapsRoutes(Sandbox&);
void addAttachRoutes(Sandbox&);
void addThemeRoutes(Sandbox&);
void addReadLaterRoutes(Sandbox&);
// The deployment lines of the services addAttachRoutes answers for.
std::string attachDeployment(const std::string& base);
// The read-later and Buffer settings: their consumers and clients, and Buffer's sign-in page.
std::string readLaterDeployment(const std::string& base);

// The application key the sandbox's photo hosts expect ("key" of an upload).
inline constexpr const char* kPhotoHostKey = "sandbox-photo-host-key";

// Where the outside services are mounted: deployment key, and the name under /services/.
struct ServiceMount {
    const char* deploymentKey;
    const char* name;
    bool echo;  // the client proves the account with an OAuth Echo
};
const std::vector<ServiceMount>& serviceMounts();

// An access token for a user, as the sign-in would give (tests, the benchmark, the control route).
Token issueAccessToken(Sandbox&, int64_t userId);

}  // namespace sandbox
