/*
 * Runs the pooled image downloader against a local test server and checks which callback its
 * delegate gets, what goes over the wire and whether the client ends up back in the pool. The
 * fixture registers the type with the shared pool; a test then borrows a client, starts it and
 * turns the main run loop until the recording delegate holds a call. The delegate samples the
 * pool's active count inside the callback, so a test can tell the state during the call from the
 * state after it.
 */
#include <gtest/gtest.h>

#include "net/QMBRIconDownloader.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

struct RecordingDelegate : QMBRIconDownloaderDelegate {
    struct Call {
        bool succeeded;
        int32_t status;
        std::string body;
        int64_t activeDuringCall;
    };
    std::vector<Call> calls;

    void record(QMBRIconDownloader& d, bool ok) {
        calls.push_back({ok, d.statusCode(), d.recievedData(),
                         QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRIconDownloader::kPoolType)});
    }
    void iconDownloaderSucceeded(QMBRIconDownloader& d) override { record(d, true); }
    void iconDownloaderFailed(QMBRIconDownloader& d) override { record(d, false); }
};

class IconDownloaderTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        QMBRIconDownloader::registerWithPool();
    }

    // Lends a downloader, starts it and turns the run loop until the delegate heard back.
    std::shared_ptr<QMBRIconDownloader> fetch(const std::string& url, const std::shared_ptr<RecordingDelegate>& delegate) {
        auto d = pool.idleClientWithType<QMBRIconDownloader>();
        EXPECT_TRUE(d);
        // EXPECT_TRUE records a failure and carries on, so this return is what keeps a null
        // pointer from being used.
        if (!d) return nullptr;
        d->setDelegate(delegate);
        d->download(url);
        // Either callback ends the wait, so the caller still has to check which one came.
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->calls.empty(); }, 20));
        return d;
    }

    QMBRHttpClientPool& pool = QMBRHttpClientPool::sharedInstance();
};

}  // namespace

TEST_F(IconDownloaderTest, AnyReplyIsASuccessAndTheDownloaderGoesBackToThePool) {
    server.route("GET", "/missing.png", Reply::text(404, "<html>gone</html>", "text/html"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto d = fetch(server.url("/missing.png"), delegate);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_TRUE(delegate->calls[0].succeeded);
    EXPECT_EQ(delegate->calls[0].status, 404);
    EXPECT_EQ(delegate->calls[0].body, "<html>gone</html>");
    // One during the callback and zero afterwards: the downloader still counts as active while its
    // delegate runs.
    EXPECT_EQ(delegate->calls[0].activeDuringCall, 1);
    EXPECT_EQ(pool.activeClientCountWithType(QMBRIconDownloader::kPoolType), 0);
    EXPECT_EQ(pool.idleClientCount(), 1u);
    // An idle downloader holds no delegate: what asked for the avatar may be gone.
    EXPECT_FALSE(d->delegate());

    // The request: an unsigned GET of the URL as given, with the app's User-Agent.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("User-Agent"), QMBRHttpClient::userAgent());
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_FALSE(requests[0].header("Cookie"));
}

TEST_F(IconDownloaderTest, UrlIsSentWithoutFurtherEscaping) {
    // The route matches the decoded path without the query, while the check below looks at the raw
    // target. Escaping the URL again would turn %20 into %2520 and fail there.
    server.route("GET", "/a b/x.png", Reply::text(200, "x"));
    auto delegate = std::make_shared<RecordingDelegate>();
    fetch(server.url("/a%20b/x.png?s=1%2B1"), delegate);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/a%20b/x.png?s=1%2B1");
}

TEST_F(IconDownloaderTest, TransportFailureReachesTheFailureCallbackAndReturnsTheDownloader) {
    auto feed = std::make_shared<ChunkFeed>();
    server.route("GET", "/hang.png", Reply::streamed({}, feed, "image/png"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto d = pool.idleClientWithType<QMBRIconDownloader>();
    d->setDelegate(delegate);
    d->download(server.url("/hang.png"));
    // The drop has to hit an exchange already under way, so the request must have arrived first.
    // That step between start and wait is why fetch is not used here.
    ASSERT_TRUE(server.waitForRequests(1));
    // The server gives up mid-reply, as a time-out would end the exchange.
    feed->drop();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->calls.empty(); }, 20));
    EXPECT_FALSE(delegate->calls[0].succeeded);
    EXPECT_EQ(pool.activeClientCountWithType(QMBRIconDownloader::kPoolType), 0);
    EXPECT_EQ(pool.idleClientCount(), 1u);
}
