/*
 * Drives UrlSession and redirectedRequest, mostly against loopback servers, and compares what the
 * caller was told with what the server received. A session transfers on a network thread but must
 * report on the main run loop, so an asynchronous test starts it, turns that loop until a
 * condition holds, then reads the Recorder's log. fetchSync is checked without turning the loop.
 * The main loop and the hold on starts are shared by the whole process, so the fixture resets the
 * loop around its tests and the last test releases its hold.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>

#include "kit/foundation/RunLoop.h"
#include "kit/net/UrlSession.h"
#include "tests/support/FakeServer.h"

using corvana::testing::ChunkFeed;
using corvana::testing::FakeServer;
using corvana::testing::RecordedRequest;
using corvana::testing::Reply;
using kit::HttpMethod;
using kit::RedirectAction;
using kit::RedirectPolicy;
using kit::RunLoop;
using kit::UrlError;
using kit::UrlErrorCode;
using kit::UrlRequest;
using kit::UrlResponse;
using kit::UrlSession;

namespace {

// Everything a session told us, in order, and on which thread.
struct Recorder {
    // Callback names in order of arrival. Tests compare the whole list, so a missing, extra or
    // misplaced delivery fails, even one after completion.
    std::vector<std::string> events;
    std::vector<UrlResponse> responses;
    std::vector<std::string> chunks;
    std::vector<std::pair<UrlResponse, UrlRequest>> hops;
    // Step, total sent so far and total expected, in the order didSendBodyData passes them; index
    // 1 is the running total.
    std::vector<std::array<int64_t, 3>> progress;
    std::optional<UrlError> error;
    bool completed = false;
    // Latches at the first callback that arrives on another thread and is not cleared, so one
    // check at the end of a test covers the callbacks before it.
    bool offMainThread = false;
    // Set this before callbacks() is called, which start() does: willRedirect is installed only if
    // a handler is present at that moment.
    std::function<RedirectAction(const UrlResponse&, UrlRequest&)> onRedirect;

    std::string body() const { return std::accumulate(chunks.begin(), chunks.end(), std::string()); }

    // The lambdas keep a raw pointer to this Recorder, so it must neither move nor be destroyed
    // while the session can still report to it.
    kit::UrlSessionCallbacks callbacks() {
        kit::UrlSessionCallbacks c;
        auto check = [this] {
            if (!RunLoop::main().isLoopThread()) offMainThread = true;
        };
        c.didReceiveResponse = [this, check](const UrlResponse& r) {
            check();
            events.push_back("response");
            responses.push_back(r);
        };
        c.didReceiveData = [this, check](const std::string& chunk) {
            check();
            events.push_back("data");
            chunks.push_back(chunk);
        };
        c.didSendBodyData = [this, check](int64_t step, int64_t sent, int64_t expected) {
            check();
            events.push_back("progress");
            progress.push_back({step, sent, expected});
        };
        c.didComplete = [this, check](const std::optional<UrlError>& e) {
            check();
            events.push_back("complete");
            error = e;
            completed = true;
        };
        // Leaving willRedirect unset is a case of its own: the test with body pieces follows a 307
        // with no handler at all.
        if (onRedirect) {
            c.willRedirect = [this, check](const UrlResponse& r, UrlRequest& next) {
                check();
                events.push_back("redirect");
                // Copied before the handler runs, so hops shows the request as the session
                // proposed it, without the handler's own edits.
                hops.emplace_back(r, next);
                return onRedirect(r, next);
            };
        }
        return c;
    }
};

// The 10 second time-out is below the 20 seconds that runUntilComplete waits, so a silent server
// ends in the session's own error and not in a test that gives up first.
UrlRequest request(std::string url, HttpMethod method = HttpMethod::Get, std::string body = {}) {
    UrlRequest r;
    r.url = std::move(url);
    r.method = method;
    r.body = std::move(body);
    r.timeoutSeconds = 10;
    return r;
}

// A loopback port that nothing listens on: bound once by us, then released.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to pick a free port; getsockname then writes the chosen one into
    // addr, in network byte order.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Waits on another thread's progress without turning the main run loop.
bool waitWithoutRunLoop(const std::function<bool()>& pred, double seconds = 10) {
    // The predicate is checked before the deadline, so it runs at least once. It is polled from
    // the calling thread while another thread makes the progress, so it must read state that can
    // be shared between threads.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Gives each test its own server and a main run loop that starts out reset. Tests pair start()
// with runUntilComplete(), or with a runUntil() of their own when they need to stop before the
// end.
class UrlSessionTest : public ::testing::Test {
protected:
    // Recorders are locals of the test bodies and are reached by raw pointer, so a delivery left
    // in the loop must not run once its test is over.
    void SetUp() override { RunLoop::main().reset(); }
    void TearDown() override { RunLoop::main().reset(); }

    // The callbacks are built here, so rec has to be fully set up before the call. EXPECT is used
    // and not ASSERT because a fatal assertion returns without a value, which a function with a
    // result cannot do.
    std::shared_ptr<UrlSession> start(UrlRequest r, Recorder& rec) {
        auto session = UrlSession::create(std::move(r), rec.callbacks());
        EXPECT_TRUE(session->start());
        return session;
    }
    // False means that 20 seconds went by. Callers assert on it, since the checks that follow read
    // fields only a finished session has filled.
    bool runUntilComplete(Recorder& rec) {
        return RunLoop::main().runUntil([&] { return rec.completed; }, 20);
    }

    // The framework builds a new fixture object for each test, so request counts start at zero and
    // can be compared with absolute numbers.
    FakeServer server;
};

TEST_F(UrlSessionTest, GetSendsHeadersAndKeepsReplyHeadersAsReceivedWithCaseInsensitiveLookup) {
    Reply reply = Reply::json("{\"ok\":true}");
    reply.headers.emplace_back("X-Access-Level", "read-write");
    reply.headers.emplace_back("x-rate-limit-limit", "150");
    reply.headers.emplace_back("X-Multi", "first");
    reply.headers.emplace_back("X-Multi", "second");
    server.route("GET", "/1.1/statuses/home_timeline.json", reply);

    UrlRequest r = request(server.url("/1.1/statuses/home_timeline.json?count=20&page=2"));
    r.headers.add("User-Agent", "Corvana/1.0 (iPad)");
    r.headers.add("X-Custom-Header", "value with spaces");
    Recorder rec;
    auto session = start(r, rec);
    ASSERT_TRUE(runUntilComplete(rec));

    EXPECT_FALSE(rec.error);
    EXPECT_FALSE(rec.offMainThread);
    ASSERT_EQ(rec.responses.size(), 1u);
    EXPECT_EQ(rec.events.front(), "response");
    EXPECT_EQ(rec.events.back(), "complete");
    const UrlResponse& resp = rec.responses[0];
    EXPECT_EQ(resp.statusCode, 200);
    EXPECT_EQ(resp.url, r.url);
    // The body {"ok":true} is 11 bytes long.
    EXPECT_EQ(resp.expectedContentLength, 11);
    EXPECT_EQ(rec.body(), "{\"ok\":true}");

    // Spelling kept as sent; lookup in any case; repeated fields in order.
    EXPECT_EQ(resp.headers.exactValue("x-rate-limit-limit"), "150");
    EXPECT_FALSE(resp.headers.exactValue("X-Rate-Limit-Limit"));
    EXPECT_EQ(resp.headers.value("X-Rate-Limit-Limit"), "150");
    EXPECT_EQ(resp.headers.exactValue("X-Access-Level"), "read-write");
    EXPECT_EQ(resp.headers.value("content-type"), "application/json");
    EXPECT_EQ(resp.headers.values("x-multi"), (std::vector<std::string>{"first", "second"}));
    std::vector<std::string> multiOrder;
    // Iterates the stored fields directly: values() alone would not show that iteration keeps
    // repeated fields in order too.
    for (const auto& [name, value] : resp.headers) {
        if (name == "X-Multi") multiOrder.push_back(value);
    }
    EXPECT_EQ(multiOrder, (std::vector<std::string>{"first", "second"}));

    ASSERT_EQ(server.requestCount(), 1u);
    RecordedRequest seen = server.requests()[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.query, "count=20&page=2");
    EXPECT_EQ(seen.header("user-agent"), "Corvana/1.0 (iPad)");
    EXPECT_EQ(seen.header("X-Custom-Header"), "value with spaces");
    // header() returns an optional, so these checks mean the field is absent, not that it is
    // empty. A GET without a body must not carry the form type that a POST gets by default.
    EXPECT_FALSE(seen.header("Content-Type"));
    EXPECT_FALSE(seen.header("Expect"));
    EXPECT_FALSE(seen.header("Cookie"));
    EXPECT_EQ(session->state(), UrlSession::State::Completed);
}

TEST_F(UrlSessionTest, BodiesAndMethodsReachTheServerIntact) {
    // The explicit length keeps the zero byte in the middle, where a construction from a plain
    // pointer would stop. The 14 bytes are the 13 written ones and the literal's own terminating
    // zero.
    const std::string binary("a=1&b=%20\0\xff\xc3\xa9", 14);
    struct Case {
        HttpMethod method;
        std::string body;
        std::optional<std::string> contentType;  // set by the caller
        std::string expectedMethod;
        std::optional<std::string> expectedContentType;
    } cases[] = {
        {HttpMethod::Post, "status=Hello%20world", std::nullopt, "POST", "application/x-www-form-urlencoded"},
        {HttpMethod::Post, binary, std::nullopt, "POST", "application/x-www-form-urlencoded"},
        {HttpMethod::Post, "{\"a\":1}", "application/json", "POST", "application/json"},
        {HttpMethod::Delete, "", std::nullopt, "DELETE", std::nullopt},
        {HttpMethod::Put, "replacement", "text/plain", "PUT", "text/plain"},
    };
    // The route sends the body back, so one run checks the bytes on the way up, in the recorded
    // request, and on the way down, in the reply.
    for (const char* method : {"POST", "DELETE", "PUT"}) {
        server.route(method, "/echo", [](const RecordedRequest& req) { return Reply::text(201, req.body); });
    }

    size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedMethod + " " + std::to_string(index));
        UrlRequest r = request(server.url("/echo"), c.method, c.body);
        // Rows without a type leave the header unset. A POST with a body is then expected to go
        // out as a form, and a DELETE without one to carry no type.
        if (c.contentType) r.headers.set("Content-Type", *c.contentType);
        Recorder rec;
        auto session = start(r, rec);
        ASSERT_TRUE(runUntilComplete(rec));
        EXPECT_FALSE(rec.error);
        ASSERT_EQ(rec.responses.size(), 1u);
        EXPECT_EQ(rec.responses[0].statusCode, 201);
        EXPECT_EQ(rec.body(), c.body);

        // The server lives through the whole loop and its list keeps growing, so the request of
        // this case is the one at index.
        ASSERT_EQ(server.requestCount(), index + 1);
        RecordedRequest seen = server.requests()[index];
        EXPECT_EQ(seen.method, c.expectedMethod);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.header("Content-Type"), c.expectedContentType);
        ++index;
    }
}

TEST_F(UrlSessionTest, RedirectIsDeliveredAsIsOrFollowedWithOneCallbackPerHop) {
    server.route("POST", "/a", Reply::redirect(server.url("/b"), 302));
    // This Location is relative, unlike the one before it. The second hop must carry it resolved
    // against the URL being left, as server.url("/c").
    server.route("GET", "/b", Reply::redirect("/c", 301));
    server.route("GET", "/c", Reply::text(200, "final"));

    {
        SCOPED_TRACE("deliver");
        Recorder rec;
        // The request keeps its default redirect policy, under which the 302 is itself the reply,
        // body included, and /b is not asked for.
        auto session = start(request(server.url("/a"), HttpMethod::Post, "x=1"), rec);
        ASSERT_TRUE(runUntilComplete(rec));
        EXPECT_FALSE(rec.error);
        ASSERT_EQ(rec.responses.size(), 1u);
        EXPECT_EQ(rec.responses[0].statusCode, 302);
        EXPECT_EQ(rec.responses[0].headers.value("Location"), server.url("/b"));
        EXPECT_NE(rec.body().find("moved"), std::string::npos);
        EXPECT_EQ(server.requestCount(), 1u);
    }
    {
        SCOPED_TRACE("follow");
        Recorder rec;
        rec.onRedirect = [](const UrlResponse&, UrlRequest& next) {
            // Changes made to next must reach the wire: the request to /b is checked below for an
            // X-Hop header holding its own URL.
            next.headers.add("X-Hop", next.url);
            return RedirectAction::Follow;
        };
        UrlRequest r = request(server.url("/a"), HttpMethod::Post, "x=1");
        r.redirectPolicy = RedirectPolicy::Follow;
        auto session = start(r, rec);
        ASSERT_TRUE(runUntilComplete(rec));
        EXPECT_FALSE(rec.error);
        ASSERT_EQ(rec.hops.size(), 2u);
        EXPECT_EQ(rec.hops[0].first.statusCode, 302);
        EXPECT_EQ(rec.hops[0].second.url, server.url("/b"));
        // A POST answered by 302 continues as a GET without its body.
        EXPECT_EQ(rec.hops[0].second.method, HttpMethod::Get);
        EXPECT_TRUE(rec.hops[0].second.body.empty());
        EXPECT_EQ(rec.hops[1].first.statusCode, 301);
        EXPECT_EQ(rec.hops[1].second.url, server.url("/c"));
        std::erase(rec.events, "progress");  // the first hop's small body
        // A single "response" shows that the 302 and the 301 reach the caller through willRedirect
        // alone; didReceiveResponse gets the final reply.
        EXPECT_EQ(rec.events, (std::vector<std::string>{"redirect", "redirect", "response", "data", "complete"}));
        ASSERT_EQ(rec.responses.size(), 1u);
        EXPECT_EQ(rec.responses[0].statusCode, 200);
        EXPECT_EQ(rec.responses[0].url, server.url("/c"));
        EXPECT_EQ(rec.body(), "final");
        EXPECT_EQ(session->redirectCount(), 2);

        auto seen = server.requests();
        // One request from the block above and three from this one, to /a, /b and /c, which puts
        // /b at index 2 and /c at index 3.
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[2].method, "GET");
        EXPECT_EQ(seen[2].path, "/b");
        EXPECT_EQ(seen[2].header("X-Hop"), server.url("/b"));
        EXPECT_EQ(seen[3].path, "/c");
    }
}

TEST_F(UrlSessionTest, RedirectCallbackMayStopOrCancel) {
    server.route("GET", "/a", Reply::redirect(server.url("/b"), 307));
    server.route("GET", "/b", Reply::text(200, "never"));
    struct Case {
        RedirectAction action;
        std::optional<UrlErrorCode> error;
        std::vector<std::string> events;
    } cases[] = {
        {RedirectAction::Stop, std::nullopt, {"redirect", "response", "data", "complete"}},
        {RedirectAction::Cancel, UrlErrorCode::Cancelled, {"redirect", "complete"}},
    };
    for (const auto& c : cases) {
        Recorder rec;
        // Stop makes the redirect itself the reply, so the 307 and its body are delivered without
        // an error. Cancel delivers no response but still completes, with a Cancelled error; that
        // differs from session->cancel(), after which no completion arrives.
        rec.onRedirect = [&](const UrlResponse&, UrlRequest&) { return c.action; };
        UrlRequest r = request(server.url("/a"));
        r.redirectPolicy = RedirectPolicy::Follow;
        auto session = start(r, rec);
        ASSERT_TRUE(runUntilComplete(rec));
        EXPECT_EQ(rec.events, c.events);
        // Reduces the error to an optional code, so that the row expecting success and the row
        // expecting failure share one comparison.
        EXPECT_EQ(rec.error ? std::optional(rec.error->code) : std::nullopt, c.error);
        if (!c.error) {
            EXPECT_EQ(rec.responses.at(0).statusCode, 307);
            EXPECT_NE(rec.body().find("moved"), std::string::npos);
        }
    }
    EXPECT_EQ(server.requestCount(), 2u);  // /b was never asked for
}

TEST_F(UrlSessionTest, StreamedChunksArriveOneByOneBeforeCompletion) {
    auto feed = std::make_shared<ChunkFeed>();
    server.route("POST", "/1.1/user.json", Reply::streamed({"{\"friends\":[1,2]}\r\n"}, feed));
    UrlRequest r = request(server.url("/1.1/user.json"), HttpMethod::Post);
    r.timeoutSeconds = 120;
    Recorder rec;
    auto session = start(r, rec);

    // Each piece must arrive before the next is sent. Sent together, two could be delivered as one
    // chunk, and the exact list at the end would not hold.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.chunks.size() == 1; }, 10));
    EXPECT_EQ(rec.responses.at(0).statusCode, 200);
    // The streamed reply announces no length, which is reported as -1 and not as 0, the length of
    // an empty body.
    EXPECT_EQ(rec.responses[0].expectedContentLength, -1);
    feed->send("\r\n");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.chunks.size() == 2; }, 10));
    feed->send("{\"text\":\"hi\"}\r\n");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.chunks.size() == 3; }, 10));
    EXPECT_FALSE(rec.completed);

    feed->finish();
    ASSERT_TRUE(runUntilComplete(rec));
    EXPECT_FALSE(rec.error);
    EXPECT_EQ(rec.chunks, (std::vector<std::string>{"{\"friends\":[1,2]}\r\n", "\r\n", "{\"text\":\"hi\"}\r\n"}));
}

TEST_F(UrlSessionTest, TimeoutIsForSilenceSoAStreamThatKeepsTalkingLivesOn) {
    auto feed = std::make_shared<ChunkFeed>();
    server.route("POST", "/1.1/user.json", Reply::streamed({"\r\n"}, feed));
    UrlRequest r = request(server.url("/1.1/user.json"), HttpMethod::Post);
    r.timeoutSeconds = 0.5;
    Recorder rec;
    auto session = start(r, rec);
    // Keep-alives for three times the time-out, each sent once the previous one arrived.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    // Starts at 1 because the route sends a first line by itself; the first wait is for that one.
    size_t sent = 1;
    while (std::chrono::steady_clock::now() < until && !rec.completed) {
        // Stopping on completion too means that a session which timed out is reported at once by
        // the check after the loop, with its error text, and not after 10 idle seconds.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.chunks.size() == sent || rec.completed; }, 10));
        feed->send("\r\n");
        ++sent;
    }
    EXPECT_FALSE(rec.completed) << (rec.error ? rec.error->description : "");
    feed->finish();
    ASSERT_TRUE(runUntilComplete(rec));
    EXPECT_FALSE(rec.error);
}

TEST_F(UrlSessionTest, CancelMidStreamClosesTheConnectionAndDeliversNothingMore) {
    auto feed = std::make_shared<ChunkFeed>();
    server.route("POST", "/1.1/user.json", Reply::streamed({"first\r\n"}, feed));
    Recorder rec;
    auto session = start(request(server.url("/1.1/user.json"), HttpMethod::Post), rec);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.chunks.size() == 1; }, 10));

    // Cancelling takes effect on the calling thread at once: the state has changed before the loop
    // turns again, and the session cannot be started afterwards.
    session->cancel();
    EXPECT_EQ(session->state(), UrlSession::State::Cancelled);
    EXPECT_FALSE(session->start());
    // The server notices the closed connection at a write after the client went away.
    bool closed = false;
    // A first write after the client has closed can still succeed, so writing is repeated, for up
    // to 100 rounds of 0.1 seconds or about 10 seconds.
    for (int i = 0; i < 100 && !closed; ++i) {
        feed->send("late\r\n");
        closed = feed->waitUntilClosed(0.1);
    }
    EXPECT_TRUE(closed);
    // Gives anything still queued its chance to run. Neither the late chunks nor a "complete" may
    // show up, since a cancelled session reports no completion.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"response", "data"}));
}

TEST_F(UrlSessionTest, CancelInsideACallbackDropsDeliveriesAlreadyQueued) {
    server.route("GET", "/page", Reply::text(200, std::string(1000, 'x')));
    Recorder rec;
    std::shared_ptr<UrlSession> session;
    auto callbacks = rec.callbacks();
    // Keeps the Recorder's own callback, so the replacement below can still log the response
    // before it cancels.
    auto record = callbacks.didReceiveResponse;
    // The session is captured by reference because it does not exist yet: it is created from these
    // callbacks afterwards. It has to be assigned before start(), since the callback uses it.
    callbacks.didReceiveResponse = [&, record](const UrlResponse& r) {
        record(r);
        // By now the body and the completion are queued behind this call.
        EXPECT_TRUE(waitWithoutRunLoop([&] { return session->isTransferFinished(); }));
        session->cancel();
    };
    session = UrlSession::create(request(server.url("/page")), std::move(callbacks));
    ASSERT_TRUE(session->start());
    // Waits for the response and not for completion: after the cancel rec.completed stays false,
    // and runUntilComplete would use up its 20 seconds.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !rec.responses.empty(); }, 10));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"response"}));
    EXPECT_EQ(session->state(), UrlSession::State::Cancelled);
}

TEST_F(UrlSessionTest, DroppedHandleStillCompletesAndASessionStartsOnce) {
    server.route("GET", "/page", Reply::text(200, "body"));
    Recorder rec;
    std::weak_ptr<UrlSession> weak;
    {
        auto session = UrlSession::create(request(server.url("/page")), rec.callbacks());
        // Only a weak reference leaves this block, so the running session has to keep itself alive
        // until it has completed, and has to let go of itself after that.
        weak = session;
        ASSERT_TRUE(session->start());
        // The second start is refused while the first is under way; the request count of 1 below
        // confirms that nothing was sent twice.
        EXPECT_FALSE(session->start());
    }
    ASSERT_TRUE(runUntilComplete(rec));
    EXPECT_FALSE(rec.error);
    EXPECT_EQ(rec.body(), "body");
    EXPECT_EQ(server.requestCount(), 1u);
    RunLoop::main().runUntilIdle();
    // The network thread lets go of its hop just after posting the completion.
    EXPECT_TRUE(waitWithoutRunLoop([&] { return weak.expired(); }));

    auto never = UrlSession::create(request(server.url("/page")), rec.callbacks());
    never->cancel();
    EXPECT_FALSE(never->start());
}

// The server stays silent for longer than the 0.3 seconds allowed, before it has sent even a head,
// so the error must come without any response event.
TEST_F(UrlSessionTest, IdleTimeoutEndsWithATimedOutError) {
    Reply slow = Reply::text(200, "late");
    slow.delaySeconds = 30;  // the server's destructor cuts this short
    server.route("GET", "/slow", slow);
    UrlRequest r = request(server.url("/slow"));
    r.timeoutSeconds = 0.3;
    Recorder rec;
    auto session = start(r, rec);
    ASSERT_TRUE(runUntilComplete(rec));
    ASSERT_TRUE(rec.error);
    EXPECT_EQ(rec.error->code, UrlErrorCode::TimedOut);
    EXPECT_NE(rec.error->description.find("timed out"), std::string::npos);
    EXPECT_TRUE(rec.responses.empty());
}

TEST_F(UrlSessionTest, TransferFailuresEndWithAnErrorNeverAHang) {
    Reply dropping = Reply::text(200, std::string(100, 'y'));
    // The reply announces 100 bytes and breaks off after 10, so the client can tell the loss from
    // the missing 90.
    dropping.dropAfterBytes = 10;
    server.route("GET", "/drop", dropping);
    auto cutFeed = std::make_shared<ChunkFeed>();
    // Dropped before any request comes in, so the stream breaks off right after its first piece. A
    // chunked reply has no length to compare with; the missing end is what gives the loss away.
    cutFeed->drop();
    server.route("GET", "/stream", Reply::streamed({"{\"partial\""}, cutFeed));
    std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    struct Case {
        std::string url;
        UrlErrorCode code;
    } cases[] = {
        {refused, UrlErrorCode::CannotConnect},
        {server.url("/drop"), UrlErrorCode::ConnectionLost},
        {server.url("/stream"), UrlErrorCode::ConnectionLost},
        // TLS towards a plain HTTP server fails in the handshake.
        {"https://127.0.0.1:" + std::to_string(server.port()) + "/drop", UrlErrorCode::Tls},
        {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/", UrlErrorCode::BadUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Recorder rec;
        // start() is expected to succeed for every row, even for the ftp address. Failures arrive
        // through didComplete, so a caller has one place to handle them.
        auto session = start(request(c.url), rec);
        ASSERT_TRUE(runUntilComplete(rec));
        ASSERT_TRUE(rec.error);
        EXPECT_EQ(rec.error->code, c.code) << rec.error->description;
        EXPECT_FALSE(rec.error->description.empty());
        // The user reads a sentence of ours; the library's own words ("transfer closed with 90 bytes
        // remaining") are kept for the log.
        EXPECT_EQ(rec.error->description.find('('), std::string::npos) << rec.error->description;
        EXPECT_FALSE(rec.error->detail.empty());
        EXPECT_NE(rec.error->forLog().find(rec.error->detail), std::string::npos);
        // Both broken replies send 10 bytes before the cut: 10 of the 100 in /drop, and the ten
        // characters of {"partial" in /stream. What did arrive may be delivered, but nothing
        // beyond it.
        EXPECT_LE(rec.body().size(), 10u);
    }
}

TEST_F(UrlSessionTest, LargeUploadReportsProgressUpToTheBodyLength) {
    // 3,145,745 bytes: large enough to go out in several steps, and the odd 17 keeps the length
    // from being a multiple of a round buffer size.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes. As 251 is a prime, a block of a power-of-two size that
    // is lost, repeated or moved shifts the pattern and fails the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 251);
    server.route("POST", "/1.1/media/upload.json", [](const RecordedRequest& req) {
        return Reply::json("{\"size\":" + std::to_string(req.body.size()) + "}");
    });
    UrlRequest r = request(server.url("/1.1/media/upload.json"), HttpMethod::Post, body);
    r.headers.set("Content-Type", "multipart/form-data; boundary=0194784892923");
    Recorder rec;
    auto session = start(r, rec);
    ASSERT_TRUE(runUntilComplete(rec));
    EXPECT_FALSE(rec.error);

    ASSERT_FALSE(rec.progress.empty());
    int64_t sum = 0, previous = 0;
    for (const auto& [step, sent, expected] : rec.progress) {
        EXPECT_GT(step, 0);
        // Ties each running total to the one before it, so a lost or doubled report fails here and
        // not just in the final sum.
        EXPECT_EQ(sent, previous + step);
        EXPECT_EQ(expected, static_cast<int64_t>(body.size()));
        previous = sent;
        sum += step;
    }
    EXPECT_EQ(sum, static_cast<int64_t>(body.size()));
    // Searches from the first response onwards, since upload progress must be over by then.
    // Without any response the search range is empty and this check passes; the at(0) below
    // catches that case.
    auto firstResponse = std::find(rec.events.begin(), rec.events.end(), "response");
    EXPECT_EQ(std::find(firstResponse, rec.events.end(), "progress"), rec.events.end());
    EXPECT_EQ(rec.responses.at(0).statusCode, 200);
    EXPECT_EQ(rec.body(), "{\"size\":" + std::to_string(body.size()) + "}");
    ASSERT_EQ(server.requestCount(), 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print two bodies of three megabytes
    // each.
    EXPECT_TRUE(server.requests()[0].body == body);
    EXPECT_EQ(server.requests()[0].header("content-type"), "multipart/form-data; boundary=0194784892923");
}

// A body of pieces larger than the library's upload buffer, so reads stop inside pieces and cross
// their ends; an empty piece and one cut short at its storage's end on the way; then the same
// request again through a redirect that keeps the body, on both transports.
TEST_F(UrlSessionTest, BodyOfPiecesArrivesByteForByteAndAgainAfterARedirect) {
    auto shared = std::make_shared<std::string>(300 * 1024 + 17, '\0');
    for (size_t i = 0; i < shared->size(); ++i) (*shared)[i] = static_cast<char>(i * 31 % 251);
    const std::string& bytes = *shared;
    // The storage holds 307,217 bytes, so the slice from 250,000 is left with 57,217 of the
    // 1,000,000 asked for. The whole body is 5 + 200,000 + 57,217 + 4 = 257,226 bytes.
    const std::string expected = "head:" + bytes.substr(5, 200000) + bytes.substr(250000) + "tail";
    server.route("POST", "/pieces", [](const RecordedRequest& req) { return Reply::text(200, std::to_string(req.body.size())); });
    server.route("POST", "/moved", Reply::redirect(server.url("/pieces"), 307));

    auto piecesTo = [&](std::string url) {
        // The plain body goes out first and the pieces follow it in order; a request may carry
        // both.
        UrlRequest r = request(std::move(url), HttpMethod::Post, "head:");
        r.headers.set("Content-Type", "application/octet-stream");
        r.bodyPieces = {kit::BodyPiece::slice(shared, 5, 200000), kit::BodyPiece::whole(""),
                        kit::BodyPiece::slice(shared, 250000, 1000000), kit::BodyPiece::whole("tail")};
        r.redirectPolicy = RedirectPolicy::Follow;
        return r;
    };
    // The length must count a slice as cut to its storage, not as asked for: it becomes the
    // Content-Length, and a larger value would leave the server waiting for bytes that do not
    // exist. Nothing is sent here.
    EXPECT_EQ(piecesTo("/").bodyLength(), expected.size());
    auto expectWhole = [&](const RecordedRequest& seen) {
        EXPECT_EQ(seen.path, "/pieces");
        EXPECT_TRUE(seen.body == expected) << seen.body.size() << " bytes of " << expected.size();
        EXPECT_EQ(seen.header("Content-Length"), std::to_string(expected.size()));
    };

    for (const char* path : {"/pieces", "/moved"}) {
        SCOPED_TRACE(path);
        Recorder rec;
        auto session = start(piecesTo(server.url(path)), rec);
        ASSERT_TRUE(runUntilComplete(rec));
        EXPECT_FALSE(rec.error);
        EXPECT_EQ(rec.body(), std::to_string(expected.size()));
        ASSERT_FALSE(rec.progress.empty());
        // The running total belongs to one sending of the body. After the redirect the body goes
        // out again, and the last report must show its length once, not twice.
        EXPECT_EQ(rec.progress.back()[1], static_cast<int64_t>(expected.size()));
        // A run through /moved leaves two requests on the server, so the last one is taken: the
        // one that reached /pieces.
        expectWhole(server.requests().back());

        auto reply = UrlSession::fetchSync(piecesTo(server.url(path)), 10);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->body, std::to_string(expected.size()));
        expectWhole(server.requests().back());
    }
}

// Requests one after another to the same server go over one kept-alive connection, whatever they
// carry: a fresh connection per request would cost a handshake and a slow start each time (a
// chunked upload sends four in a row). The server here keeps connections, as real ones do; its
// last reply closes it, so the server stops at once.
TEST_F(UrlSessionTest, RequestsOneAfterAnotherShareOneConnection) {
    httplib::Server keeping;
    // The handlers run on the server's threads. The test reads the list after joining the serving
    // thread, and so without the lock.
    std::mutex lock;
    std::vector<std::pair<std::string, int>> seen;  // path, the client's port
    // More than the four requests below, so the server does not end the connection by itself and
    // spoil the count.
    keeping.set_keep_alive_max_count(10);
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard hold(lock);
        seen.emplace_back(req.path, req.remote_port);
        res.set_content(std::to_string(req.body.size()), "text/plain");
        if (req.path == "/last") res.set_header("Connection", "close");
    };
    keeping.Get(".*", record);
    keeping.Post(".*", record);
    // Binding is done here, before the thread starts, so the port is known; the thread then only
    // accepts and serves.
    const int port = keeping.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { keeping.listen_after_bind(); });
    while (!keeping.is_running()) std::this_thread::yield();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    auto bytes = std::make_shared<const std::string>(200 * 1024, 'v');
    UrlRequest form = request(base + "/form", HttpMethod::Post, "command=INIT&total_bytes=204800");
    UrlRequest pieces = request(base + "/pieces", HttpMethod::Post, "head");
    pieces.headers.set("Content-Type", "application/octet-stream");
    pieces.bodyPieces = {kit::BodyPiece::slice(bytes, 0, bytes->size()), kit::BodyPiece::whole("tail")};
    // The plain GETs, the form and the pieces differ in how their bodies are sent. Each is run to
    // completion before the next starts, so the connection is idle and can be used again.
    for (const UrlRequest& r : {request(base + "/first"), form, pieces, request(base + "/last")}) {
        SCOPED_TRACE(r.url);
        Recorder rec;
        auto session = start(r, rec);
        ASSERT_TRUE(runUntilComplete(rec));
        EXPECT_FALSE(rec.error);
        // The server answers with the number of bytes it received: 0 for the GETs and 4 + 204,800
        // + 4 = 204,808 for the pieces. A connection is left fit for reuse only if the whole body
        // was sent.
        EXPECT_EQ(rec.body(), std::to_string(r.bodyLength()));
    }
    // listen_after_bind returns once the server is stopped, so joining first would wait for ever.
    keeping.stop();
    serving.join();

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].first, "/last");
    // The client's port identifies the connection: a new one open beside the old would come from a
    // different port.
    for (const auto& [path, clientPort] : seen) EXPECT_EQ(clientPort, seen[0].second) << path;
}

// A small reply reaches the main run loop as one piece of work, its head, its bytes and its end in
// their order, rather than waking it once for each: whether the server writes it whole, read in one
// turn of the network loop, or writes the head and the body apart, the head then waiting for its
// body's first bytes. A reply of unknown length reports its head at once, before any body.
TEST_F(UrlSessionTest, SmallReplyReachesTheMainLoopAsOneWhetherItsHeadAndBodyComeTogetherOrApart) {
    // Written out by hand and sent over a plain socket, because the test has to decide which bytes
    // share a write. The Content-Length of 5 matches "small".
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\n";
    const std::string streamHead =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> writes;  // with a pause between them
        bool stream;
    } cases[] = {
        {"whole", {head + "small"}, false},
        {"apart", {head, "small"}, false},
        {"stream", {streamHead, "5\r\nsmall\r\n0\r\n\r\n"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        // Serves one connection and ends. It holds c by reference, which works because the thread
        // is joined before the loop moves on to the next case.
        std::thread serving([listener, &c] {
            int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            std::string request;
            char buffer[1024];
            // Reads up to the blank line that ends the request's head; a GET has no body after it.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
            }
            for (size_t i = 0; i < c.writes.size(); ++i) {
                // The pause lets the client read the head in a turn of its own, before the body is
                // there.
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ::send(fd, c.writes[i].data(), c.writes[i].size(), MSG_NOSIGNAL);
            }
            ::close(fd);
        });

        // Atomic because a wake can come from the network thread while the main thread runs the
        // loop.
        std::atomic<int> wakes{0};
        RunLoop::main().setWakeHandler([&] { ++wakes; });
        Recorder rec;
        auto session = start(request("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/small"), rec);
        bool headBeforeBody = false;
        const bool completed = RunLoop::main().runUntil(
            [&] {
                // A stream's head is seen on its own, while its body is still held back by the server.
                if (rec.events == std::vector<std::string>{"response"}) headBeforeBody = true;
                return rec.completed;
            },
            20);
        // The handler refers to the local counter, so it is taken off before that goes out of
        // scope.
        RunLoop::main().setWakeHandler(nullptr);
        ::shutdown(listener, SHUT_RDWR);  // unblocks the accept of a request that never came
        serving.join();
        ::close(listener);
        // Asserted only now, after the handler is removed, the thread joined and the socket
        // closed. A failed ASSERT leaves the function at once, and destroying a thread that is
        // still joinable ends the program.
        ASSERT_TRUE(completed);
        EXPECT_FALSE(rec.error);
        EXPECT_EQ(rec.events, (std::vector<std::string>{"response", "data", "complete"}));
        EXPECT_EQ(rec.body(), "small");
        EXPECT_EQ(rec.responses.at(0).expectedContentLength, c.stream ? -1 : 5);
        // A reply of known length must not show its head by itself, and a stream must: holding
        // back a stream's head would leave the caller without a status until the first data came.
        EXPECT_EQ(headBeforeBody, c.stream);
        // One wake for the three reports (a report one for each); a late report of an earlier
        // session may still add one.
        if (!c.stream) {
            EXPECT_LE(wakes.load(), 2);
        }
    }
}

TEST_F(UrlSessionTest, FetchSyncWorksOnTheMainThreadWithoutTurningTheRunLoop) {
    server.route("POST", "/oauth/request_token", [](const RecordedRequest& req) {
        Reply r = Reply::text(200, "oauth_token=abc&oauth_token_secret=def&body=" + req.body);
        r.headers.emplace_back("X-Echo", req.header("X-Client-Header").value_or(""));
        return r;
    });
    // The point of the test: the caller is the loop's own thread. A reply handed over through the
    // main loop could not arrive while that thread is blocked in fetchSync.
    ASSERT_TRUE(RunLoop::main().isLoopThread());
    UrlRequest r = request(server.url("/oauth/request_token"), HttpMethod::Post, "x=1");
    r.headers.add("X-Client-Header", "sync");
    auto reply = UrlSession::fetchSync(r, 10);
    ASSERT_TRUE(reply.has_value()) << reply.error().description;
    EXPECT_EQ(reply->response.statusCode, 200);
    EXPECT_EQ(reply->body, "oauth_token=abc&oauth_token_secret=def&body=x=1");
    EXPECT_EQ(reply->response.headers.value("x-echo"), "sync");

    Reply slow = Reply::text(200, "late");
    slow.delaySeconds = 30;
    server.route("GET", "/slow", slow);
    // The request itself allows 10 seconds, so the 0.3 passed to fetchSync has to be the limit
    // that applies.
    auto timedOut = UrlSession::fetchSync(request(server.url("/slow")), 0.3);
    ASSERT_FALSE(timedOut.has_value());
    EXPECT_EQ(timedOut.error().code, UrlErrorCode::TimedOut);

    auto refused = UrlSession::fetchSync(request("http://127.0.0.1:" + std::to_string(closedPort()) + "/"), 10);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, UrlErrorCode::CannotConnect);
}

TEST_F(UrlSessionTest, FetchSyncFollowsRedirectsOnlyWhenAskedTo) {
    server.route("GET", "/old", Reply::redirect("/new", 302));
    server.route("GET", "/new", Reply::text(200, "here"));
    // Left at the default policy, the 302 comes back as an ordinary successful result and not as
    // an error. The same request is used again below with just the policy changed.
    UrlRequest r = request(server.url("/old"));
    auto delivered = UrlSession::fetchSync(r, 10);
    ASSERT_TRUE(delivered.has_value());
    EXPECT_EQ(delivered->response.statusCode, 302);

    r.redirectPolicy = RedirectPolicy::Follow;
    auto followed = UrlSession::fetchSync(r, 10);
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->response.statusCode, 200);
    EXPECT_EQ(followed->response.url, server.url("/new"));
    EXPECT_EQ(followed->body, "here");
}

// A signed POST redirected with 307: the same server gets it whole, another server (another
// port of the same host is another origin) gets neither the credentials nor the body.
TEST_F(UrlSessionTest, RedirectsKeepCredentialsAndBodyWithTheirOrigin) {
    FakeServer other;
    server.route("POST", "/same", Reply::redirect(server.url("/final"), 307));
    server.route("POST", "/away", Reply::redirect(other.url("/final"), 307));
    server.route("POST", "/final", Reply::text(200, "ok"));
    other.route("POST", "/final", Reply::text(200, "ok"));

    auto signedPost = [](std::string url) {
        UrlRequest r = request(std::move(url), HttpMethod::Post, "user=bob&password=hunter2");
        r.redirectPolicy = RedirectPolicy::Follow;
        r.headers.add("Authorization", "OAuth oauth_token=\"t\"");
        r.headers.add("Cookie", "session=1");
        r.headers.add("Proxy-Authorization", "Basic eDp5");
        r.headers.add("X-Plain", "kept");
        return r;
    };
    auto expectWhole = [](const RecordedRequest& seen) {
        EXPECT_EQ(seen.header("Authorization"), "OAuth oauth_token=\"t\"");
        EXPECT_EQ(seen.header("Cookie"), "session=1");
        EXPECT_EQ(seen.header("Proxy-Authorization"), "Basic eDp5");
        EXPECT_EQ(seen.body, "user=bob&password=hunter2");
    };
    // The harmless header must survive: the request is stripped of named headers and its body, not
    // rebuilt from nothing.
    auto expectStripped = [](const RecordedRequest& seen) {
        EXPECT_FALSE(seen.header("Authorization"));
        EXPECT_FALSE(seen.header("Cookie"));
        EXPECT_FALSE(seen.header("Proxy-Authorization"));
        EXPECT_EQ(seen.header("X-Plain"), "kept");
        EXPECT_EQ(seen.body, "");
    };
    using Fetch = std::function<int32_t(const UrlRequest&)>;
    // The Recorder lives only as long as this call, so the session is run to its end before
    // returning. 0 stands for no response and cannot match the expected 200.
    Fetch async = [this](const UrlRequest& r) {
        Recorder rec;
        auto session = start(r, rec);
        EXPECT_TRUE(runUntilComplete(rec));
        return rec.responses.empty() ? 0 : rec.responses.back().statusCode;
    };
    Fetch sync = [](const UrlRequest& r) {
        auto reply = UrlSession::fetchSync(r, 10);
        return reply ? reply->response.statusCode : 0;
    };
    for (const auto& [name, fetch] : {std::pair{"async", async}, std::pair{"sync", sync}}) {
        SCOPED_TRACE(name);
        size_t before = server.requestCount();
        EXPECT_EQ(fetch(signedPost(server.url("/same"))), 200);
        auto seen = server.requests();
        // The server's list grows over both rounds, so the count is relative: one request to /same
        // and one to /final.
        ASSERT_EQ(seen.size(), before + 2);
        EXPECT_EQ(seen.back().path, "/final");
        expectWhole(seen.back());

        EXPECT_EQ(fetch(signedPost(server.url("/away"))), 200);
        // The first server is the one the request was meant for, so it gets everything, even
        // though the next hop will not.
        expectWhole(server.requests().back());
        auto away = other.requests();
        ASSERT_FALSE(away.empty());
        // 307 keeps the method, so the other server still sees a POST, now with an empty body.
        EXPECT_EQ(away.back().method, "POST");
        expectStripped(away.back());
    }
}

// Tests the rule without a network. Spelling out the default port or changing the case of the host
// keeps the origin; another port, host or scheme does not, even from http to https. A 302 within
// one origin keeps the credentials but drops the POST's body. Going from https to http or ftp is
// refused altogether.
TEST(RedirectedRequest, OriginRules) {
    UrlRequest post = request("https://api.example.com/1.1/x.json", HttpMethod::Post, "a=1");
    // A body in both forms, so the checks below would notice if one of them were left behind.
    post.bodyPieces = {kit::BodyPiece::whole("&b=2")};
    post.headers.add("Authorization", "OAuth x");
    post.headers.add("Content-Type", "application/x-www-form-urlencoded");
    struct Case {
        const char* from;
        int32_t status;
        const char* to;
        bool keepsCredentials;
        bool keepsBody;
        std::optional<UrlErrorCode> error;
    } cases[] = {
        {"https://api.example.com/x", 307, "https://api.example.com/y", true, true, {}},
        {"https://api.example.com/x", 308, "https://API.Example.com:443/y", true, true, {}},
        {"http://api.example.com/x", 307, "http://api.example.com:80/y", true, true, {}},
        {"https://api.example.com/x", 307, "https://api.example.com:8443/y", false, false, {}},
        {"https://api.example.com/x", 307, "https://evil.example.net/y", false, false, {}},
        {"http://api.example.com/x", 307, "https://api.example.com/y", false, false, {}},
        {"https://api.example.com/x", 302, "https://api.example.com/y", true, false, {}},
        {"https://api.example.com/x", 301, "http://api.example.com/y", false, false, UrlErrorCode::InsecureRedirect},
        {"https://api.example.com/x", 307, "ftp://api.example.com/y", false, false, UrlErrorCode::InsecureRedirect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        UrlRequest current = post;
        current.url = c.from;
        auto next = kit::redirectedRequest(current, c.status, c.to);
        // For a refused redirect the two keeps flags of the row are not read.
        if (c.error) {
            ASSERT_FALSE(next.has_value());
            EXPECT_EQ(next.error().code, *c.error);
            continue;
        }
        ASSERT_TRUE(next.has_value());
        // The address is passed on as the server wrote it; "API.Example.com:443" is normalised for
        // the comparison of origins alone.
        EXPECT_EQ(next->url, c.to);
        EXPECT_EQ(next->headers.contains("Authorization"), c.keepsCredentials);
        EXPECT_EQ(next->body.empty(), !c.keepsBody);
        EXPECT_EQ(next->bodyPieces.empty(), !c.keepsBody);
        // Content-Type describes the body and goes with it, even where the origin stays the same
        // and the credentials are kept, as in the 302 row.
        EXPECT_EQ(next->headers.contains("Content-Type"), c.keepsBody);
    }
}

}  // namespace

// The launch holds the network back until its first frame: what was started meanwhile goes out at the
// release, a session cancelled while waiting never does, and the hold ends by itself at its limit.
TEST_F(UrlSessionTest, HeldStartsWaitForTheReleaseOrTheTimeLimit) {
    server.route("GET", "/a", Reply::json("{\"a\":1}"));
    server.route("GET", "/b", Reply::json("{\"b\":1}"));

    // A limit far beyond the length of the test, so that a start during the next steps could not
    // be put down to the hold running out.
    UrlSession::holdStarts(60);
    Recorder a, b;
    auto sessionA = start(request(server.url("/a")), a);
    auto sessionB = start(request(server.url("/b")), b);
    // A held session already counts as running, so the caller cannot tell it from one that is
    // under way, and can cancel it.
    EXPECT_EQ(sessionA->state(), UrlSession::State::Running);
    sessionB->cancel();
    // The predicate is never true, so this turns the loop for the full 0.3 seconds, time in which
    // a request that slipped past the hold would reach the server.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(a.events.empty());

    UrlSession::releaseHeldStarts();
    ASSERT_TRUE(runUntilComplete(a));
    EXPECT_FALSE(a.error);
    EXPECT_EQ(a.body(), "{\"a\":1}");
    // Again a fixed wait, now to see that the cancelled session does not go out with the release.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/a");
    EXPECT_TRUE(b.events.empty());
    EXPECT_EQ(sessionB->state(), UrlSession::State::Cancelled);

    // Nothing releases this hold but its limit.
    UrlSession::holdStarts(0.2);
    Recorder c;
    // The returned handle is dropped at once, so a session still waiting for the hold has to keep
    // itself alive too.
    start(request(server.url("/b")), c);
    ASSERT_TRUE(runUntilComplete(c));
    EXPECT_EQ(c.body(), "{\"b\":1}");
    // The hold is not tied to a session, so it is lifted explicitly and cannot delay requests
    // started by later tests.
    UrlSession::releaseHeldStarts();
}
