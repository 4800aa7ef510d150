#pragma once
// An HTTP server inside the test process, on 127.0.0.1 and an ephemeral port. Routes answer
// canned replies, stream chunks, hang, drop the connection or redirect; every request is
// recorded; OAuth 1.0a HMAC-SHA1 signatures can be checked against the test credentials.
#include <condition_variable>
#include <cstddef>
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

namespace httplib {
class Server;
}

namespace corvana::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;    // decoded path, without the query
    std::string target;  // the request target as sent: raw path and query
    std::string query;   // raw query text after '?', empty when none
    // Spelling as received, sorted by name (httplib keeps them so). httplib 0.11 percent-decodes
    // header values as it reads them, so "%2F" in a value is recorded as "/".
    HeaderList headers;
    std::string body;
    std::string scheme = "http";

    // First value of a header, name compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
    // Decoded query parameters in the order sent ('+' reads as a space).
    std::vector<std::pair<std::string, std::string>> queryParams() const;
    // Decoded form fields of an application/x-www-form-urlencoded body.
    std::vector<std::pair<std::string, std::string>> formParams() const;
};

// Chunks a test feeds into a streaming reply while the connection stays open.
class ChunkFeed {
public:
    void send(std::string chunk);
    // Ends the reply normally.
    void finish();
    // Closes the connection without ending the reply.
    void drop();
    // Waits until the reply is over on the server's side: finished, dropped, or the client went
    // away (noticed at the next chunk written). True when it is.
    bool waitUntilClosed(double timeoutSeconds = 5);

private:
    friend class FakeServer;
    enum class Next { Chunk, Finish, Drop, Stopped };
    // Waits for the next event; `stopping` is checked whenever the feed is woken.
    Next next(std::string& chunk, const std::function<bool()>& stopping);
    void wake();
    void markClosed();

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::string> m_chunks;
    bool m_finished = false;
    bool m_dropped = false;
    bool m_closed = false;
};

struct Reply {
    int status = 200;
    HeaderList headers;  // a "Content-Type" here becomes the reply's content type
    std::string body;

    // Streamed with chunked transfer encoding: each listed chunk, then whatever `feed` gives
    // until it finishes (the connection is held open until then).
    std::vector<std::string> chunks;
    std::shared_ptr<ChunkFeed> feed;

    // Waits this long before answering; cut short when the server stops.
    double delaySeconds = 0;
    // Announces the whole body's length, sends only this many bytes, then closes the connection.
    std::optional<size_t> dropAfterBytes;

    bool isStreamed() const { return !chunks.empty() || feed; }

    static Reply text(int status, std::string body, std::string contentType = "text/plain");
    static Reply json(std::string body, int status = 200);
    static Reply redirect(std::string location, int status = 302);
    static Reply streamed(std::vector<std::string> chunks, std::shared_ptr<ChunkFeed> feed = nullptr,
                          std::string contentType = "application/json");
};

struct OAuthCredentials {
    std::string consumerSecret;
    std::string tokenSecret;
    std::string consumerKey;  // checked when not empty
    std::string token;        // checked when not empty
};

class FakeServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by path (a leading '/' is added when missing).
    std::string url(std::string_view path) const;

    // Routes by method and exact path (the query is not part of the match). A later route for
    // the same method and path replaces the earlier one. Unknown routes answer 404.
    // With requireOAuth, a request whose signature does not verify answers 401.
    void route(std::string method, std::string path, Reply reply, bool requireOAuth = false);
    void route(std::string method, std::string path, Handler handler, bool requireOAuth = false);

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;
    // Waits until at least n requests have arrived or `timeoutSeconds` passed; true when they did.
    bool waitForRequests(size_t n, double timeoutSeconds = 5) const;

    void setOAuthCredentials(OAuthCredentials credentials);
    // Whether the request carries a valid HMAC-SHA1 signature for the credentials set.
    bool verifyOAuth(const RecordedRequest& request) const;
    static bool verifyOAuth(const RecordedRequest& request, const OAuthCredentials& credentials);
    // The signature base string the verifier computes (for diagnostics).
    static std::string oauthSignatureBaseString(const RecordedRequest& request);

private:
    struct Route {
        Handler handler;
        bool requireOAuth = false;
    };

    void dispatch(const void* request, void* response);
    void respond(const Reply& reply, void* response);
    bool waitUnlessStopping(double seconds);
    bool isStopping() const;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Route>> m_routes;
    std::vector<RecordedRequest> m_requests;
    std::optional<OAuthCredentials> m_credentials;
    std::vector<std::weak_ptr<ChunkFeed>> m_feeds;
    bool m_stopping = false;
};

}  // namespace corvana::testing
