/*
 * Checks the shared pool that lends HTTP clients by type number and takes them back for reuse.
 * PoolTest registers small client classes, then drives lending and returning directly to pin down
 * the order of reuse, the counts, the limit on idle clients, the observers and the network
 * activity flag. One test sends a real request to a local server, so that a client returns itself
 * from inside its own hook. PoolReuseTest borrows the application's real clients and checks that a
 * return strips them of delegate and account. The pool is a single shared instance, and the
 * expected counts are absolute, so each test relies on starting with an empty pool.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "kit/system/NetworkActivity.h"
#include "kit/testing/VirtualClock.h"
#include "net/BufferClient.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRIconDownloader.h"
#include "net/QMBRImageClient.h"
#include "net/QMBRShortenerClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/QMBRVideoClient.h"
#include "net/ReadabilityOAuthHttpClient.h"
#include "net/TwitLongerClient.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

class TimelineClient : public QMBRHttpClient {};
// SetUp never registers this class, so the pool can only meet it as an object handed to
// releaseClient().
class SpecialTimelineClient : public TimelineClient {};
class PeopleClient : public QMBRHttpClient {};

// A client that returns itself to the pool from its hooks, as every pooled client does.
class SelfReturningClient : public Recording<QMBRHttpClient> {
public:
    void requestSucceeded() override {
        // Recording comes first: once returned, the client is idle and may be lent to someone
        // else.
        Recording::requestSucceeded();
        returnToPool();
    }
    void requestFailed(const std::optional<kit::UrlError>& e) override {
        Recording::requestFailed(e);
        returnToPool();
    }
};

class PoolTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        QMBRHttpClientPool::registerClientClass<TimelineClient>(0, "TimelineClient");
        QMBRHttpClientPool::registerClientClass<PeopleClient>(4, "PeopleClient");
        QMBRHttpClientPool::registerClientClass<SelfReturningClient>(3, "SelfReturningClient");
        // The flag is global, so it is put out here to let the activity tests see what lending
        // itself does.
        kit::networkActivity::setVisible(false);
    }
    QMBRHttpClientPool& pool = QMBRHttpClientPool::sharedInstance();
    // Waits are played through by advancing this clock, so the timing tests need no real sleeping.
    kit::testing::VirtualClock clock;
};

TEST_F(PoolTest, LendsNewObjectsWhileBusyAndReusesTheFirstReturned) {
    auto a = pool.idleClientWithType(0);
    auto b = pool.idleClientWithType(0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::dynamic_pointer_cast<TimelineClient>(a));
    // Returned in the opposite order to the lending, which shows that reuse follows the order of
    // return: b went back first, so b is lent first.
    pool.releaseClient(b);
    pool.releaseClient(a);
    EXPECT_EQ(pool.idleClientWithType(0), b);
    EXPECT_EQ(pool.idleClientWithType(0), a);
    // Only a lending that finds every client of its class busy makes one.
    EXPECT_EQ(pool.madeClientCount(), 2);
    // Both clients are out again at this point, so a third has to be made and the count goes from
    // 2 to 3.
    EXPECT_NE(pool.idleClientWithType(0), a);
    EXPECT_EQ(pool.madeClientCount(), 3);
}

TEST_F(PoolTest, IdleSubclassInstancesServeTheirBaseClassType) {
    // Made here and not by the pool, so releaseClient() has to accept a client it never lent. The
    // idle list then holds people before special, and a request for type 0 must pass over the
    // first entry.
    auto special = std::make_shared<SpecialTimelineClient>();
    auto people = pool.idleClientWithType(4);
    pool.releaseClient(people);
    pool.releaseClient(special);
    // The first idle client of the type's class or a subclass is taken; the other type's is skipped.
    EXPECT_EQ(pool.idleClientWithType(0), special);
    EXPECT_EQ(pool.idleClientWithType(4), people);
}

TEST_F(PoolTest, CountsActiveClientsByClass) {
    auto p1 = pool.idleClientWithType(4);
    auto p2 = pool.idleClientWithType(4);
    EXPECT_EQ(pool.activeClientCountWithType(4), 2);
    EXPECT_EQ(pool.activeClientCountWithType(0), 0);
    pool.releaseClient(p1);
    EXPECT_EQ(pool.activeClientCountWithType(4), 1);
}

TEST_F(PoolTest, ClientReturnedTwiceIsIdleTwiceAndOneLendingTakesBoth) {
    auto a = pool.idleClientWithType(0);
    // Two returns leave two entries for one object. If a lending removed just one of them, the
    // next borrower would be given the client that the first is still using.
    pool.releaseClient(a);
    pool.releaseClient(a);
    EXPECT_EQ(pool.idleClientCount(), 2u);
    EXPECT_EQ(pool.madeClientCount(), 1);
    EXPECT_EQ(pool.idleClientWithType(0), a);
    EXPECT_EQ(pool.idleClientCount(), 0u);
}

// A burst of lending (a screen of avatars) leaves a bounded number idle: the longest-waiting
// clients are let go, the latest returned stay to be lent again.
TEST_F(PoolTest, IdleListKeepsOnlyTheLatestReturnedAfterABurst) {
    constexpr size_t kBurst = 200;
    std::vector<std::shared_ptr<QMBRHttpClient>> lent;
    // Even indexes borrow type 4 and odd ones type 0, so 100 clients of each class are out at once
    // and none can be reused.
    for (size_t i = 0; i < kBurst; ++i) lent.push_back(pool.idleClientWithType(i % 2 ? 0 : 4));
    std::vector<std::weak_ptr<QMBRHttpClient>> returned;
    for (auto& c : lent) {
        // The weak pointer watches the client without owning it, and the exchange empties the slot
        // in lent. From then on only the pool can keep the client alive, so expired() shows
        // whether it was let go.
        returned.push_back(c);
        pool.releaseClient(std::exchange(c, nullptr));
    }
    // The exact limit is left open: the checks below are worked out from whatever number was kept,
    // as long as it is from 8 to 49.
    const size_t kept = pool.idleClientCount();
    EXPECT_GE(kept, 8u);
    EXPECT_LT(kept, 50u);
    EXPECT_EQ(pool.activeClientCount(), 0u);
    // Clients went back in index order, so the survivors are the last ones. If 20 were kept,
    // indexes 0 to 179 would have expired and 180 to 199 would still be alive.
    for (size_t i = 0; i < kBurst; ++i) EXPECT_EQ(returned[i].expired(), i < kBurst - kept) << i;
    // Lending still reuses the first of those kept, and another burst leaves no more behind.
    const size_t firstKeptTimeline = (kBurst - kept) % 2 ? kBurst - kept : kBurst - kept + 1;
    EXPECT_EQ(pool.idleClientWithType(0), returned[firstKeptTimeline].lock());
    // This burst uses type 4 alone, and the 200 returns that follow overflow the list again, which
    // must be trimmed to the same length as before.
    for (auto& c : lent) c = pool.idleClientWithType(4);
    for (auto& c : lent) pool.releaseClient(std::exchange(c, nullptr));
    EXPECT_EQ(pool.idleClientCount(), kept);
}

TEST_F(PoolTest, UnknownOrUnregisteredTypesLendNothing) {
    EXPECT_EQ(pool.idleClientWithType(-1), nullptr);
    EXPECT_EQ(pool.idleClientWithType(14), nullptr);
    // An entry registered with an empty ClientClass behaves like a missing one: lending gives
    // null, so borrowers have to check the result.
    QMBRHttpClientPool::registerClientClass(5, QMBRHttpClientPool::ClientClass{});
    EXPECT_EQ(pool.idleClientWithType(5), nullptr);
    EXPECT_EQ(pool.activeClientCountWithType(14), 0);
}

TEST_F(PoolTest, ActivityFlagGoesOutThreeTenthsAfterTheLastReturnAndAReturnRestartsTheWait) {
    auto a = pool.idleClientWithType(0);
    EXPECT_TRUE(kit::networkActivity::isVisible());
    pool.releaseClient(a);
    // With the first return at 0, the second comes at 0.2 and moves the end of the wait from 0.3
    // to 0.5. The flag is therefore still on at 0.4 and out at 0.51.
    clock.advance(0.2);
    EXPECT_TRUE(kit::networkActivity::isVisible());
    auto b = pool.idleClientWithType(0);
    pool.releaseClient(b);
    clock.advance(0.2);  // 0.4 s after the first return, 0.2 s after the second
    EXPECT_TRUE(kit::networkActivity::isVisible());
    clock.advance(0.11);
    EXPECT_FALSE(kit::networkActivity::isVisible());
}

TEST_F(PoolTest, ActivityFlagStaysWhileAnotherClientIsLent) {
    auto a = pool.idleClientWithType(0);
    auto b = pool.idleClientWithType(4);
    pool.releaseClient(a);
    // Far longer than the three tenths, yet b is still out, so the return of a must not put the
    // flag out.
    clock.advance(1);
    EXPECT_TRUE(kit::networkActivity::isVisible());
}

TEST_F(PoolTest, IdleObserverIsCalledOncePerReturnUntilRemoved) {
    int calls = 0;
    // Only the address of this variable matters: it identifies the observer when it is removed.
    int observer = 0;
    auto token = pool.addIdleClientObserver(&observer, [&] {
        ++calls;
        // Observers may lend and count from inside the notification.
        EXPECT_GE(pool.activeClientCountWithType(0), 0);
    });
    auto a = pool.idleClientWithType(0);
    auto b = pool.idleClientWithType(0);
    pool.releaseClient(a);
    pool.releaseClient(b);
    EXPECT_EQ(calls, 2);
    pool.removeIdleClientObserver(&observer);
    // One more full lending and return; a removed observer must leave the count at 2.
    pool.releaseClient(pool.idleClientWithType(0));
    EXPECT_EQ(calls, 2);
}

TEST_F(PoolTest, ClientThatReturnsItselfFromItsHookIsIdleAfterTheReply) {
    // A 404 is still a complete reply, so it ends in requestSucceeded(), and that hook makes the
    // return.
    server.route("GET", "/avatar.png", Reply::text(404, "<html>no</html>", "text/html"));
    auto client = pool.idleClientWithType<SelfReturningClient>(3);
    ASSERT_TRUE(client);
    EXPECT_EQ(pool.activeClientCountWithType(3), 1);
    client->requestGET(server.url("/avatar.png"), true);
    ASSERT_TRUE(client->runUntilFinished());
    // Read from the recorded snapshot, because the client itself is already back in the pool.
    EXPECT_EQ(client->successes.at(0).body, "<html>no</html>");
    EXPECT_EQ(pool.activeClientCountWithType(3), 0);
    EXPECT_EQ(pool.idleClientWithType<SelfReturningClient>(3), client);
}

// A screen that is every kind of client delegate and does nothing.
struct Screen : QMBRTwitterUserClientDelegate,
                QMBRExternalServicesClientDelegate,
                TwitLongerClientDelegate,
                QMBRImageClientDelegate,
                QMBRVideoClientDelegate,
                QMBRShortenerClientDelegate,
                BufferClientDelegate,
                ReadabilityOAuthHttpClientDelegate,
                QMBRIconDownloaderDelegate {
    // The bodies stay empty because no request is sent: the test asks only who keeps the screen
    // alive.
    void twitterUserClientSucceeded(QMBRTwitterUserClient&) override {}
    void twitterUserClientFailed(QMBRTwitterUserClient&) override {}
    void externalServicesClientSucceeded(QMBRExternalServicesClient&) override {}
    void externalServicesClientFailed(QMBRExternalServicesClient&) override {}
    void twitLongerClientDidPostReturnText(TwitLongerClient&, const std::string&) override {}
    void twitLongerClientDidFailErrorDetail(TwitLongerClient&, const std::string&, const std::string&) override {}
    void imageClientSucceededWithURL(QMBRImageClient&, const std::string&) override {}
    void imageClientFailedWithError(QMBRImageClient&, const std::string&) override {}
    void videoClientSucceededWithURL(QMBRVideoClient&, const std::string&) override {}
    void audioClientSucceededWithURL(QMBRVideoClient&, const std::string&) override {}
    void videoClientAuthSucceededWithToken(QMBRVideoClient&, const std::string&) override {}
    void videoClientFailedWithError(QMBRVideoClient&, const std::string&) override {}
    void shortenerClientSucceededWithURLOriginalUrl(QMBRShortenerClient&, const std::string&,
                                                    const std::optional<std::string>&) override {}
    void shortenerClientFailedWithError(QMBRShortenerClient&, const std::string&) override {}
    void bufferClientSucceeded(BufferClient&) override {}
    void bufferClientFailed(BufferClient&) override {}
    void readabilityOAuthHttpClientSucceeded(ReadabilityOAuthHttpClient&) override {}
    void readabilityOAuthHttpClientFailed(ReadabilityOAuthHttpClient&) override {}
    void iconDownloaderSucceeded(QMBRIconDownloader&) override {}
    void iconDownloaderFailed(QMBRIconDownloader&) override {}
};

class PoolReuseTest : public NetTest {};

// Borrowed by class, as screens borrow, working for the screen and for another account.
template <class T>
std::shared_ptr<T> lendTo(const std::shared_ptr<Screen>& screen) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<T>();
    // EXPECT is used because ASSERT can only leave a void function. The null check below ends the
    // work here, and the caller asserts on the pointer later.
    EXPECT_TRUE(client) << T::kPoolType;
    if (!client) return nullptr;
    client->setDelegate(screen);
    // The condition is settled at compile time, so clients without setUserId() still compile. A
    // non-empty id is needed, or the later check for an empty one would pass without any clearing.
    if constexpr (std::is_base_of_v<QMBROAuthClient, T>) client->setUserId("2");
    return client;
}

// A closed screen must not live on in an idle client, and the next borrower must not act for the
// account the last one chose.
TEST_F(PoolReuseTest, ClientsBackInThePoolHoldNoScreenAndNoAccount) {
    // Registered before the list below borrows this class from the pool.
    QMBRIconDownloader::registerWithPool();
    auto screen = std::make_shared<Screen>();
    std::weak_ptr<Screen> closed = screen;
    std::vector<std::shared_ptr<QMBRHttpClient>> clients = {
        lendTo<QMBRTwitterUserClient>(screen), lendTo<QMBRExternalServicesClient>(screen),
        lendTo<TwitLongerClient>(screen),      lendTo<QMBRImageClient>(screen),
        lendTo<QMBRVideoClient>(screen),       lendTo<QMBRShortenerClient>(screen),
        lendTo<BufferClient>(screen),          lendTo<ReadabilityOAuthHttpClient>(screen),
        lendTo<QMBRIconDownloader>(screen),
    };
    for (const auto& client : clients) {
        ASSERT_TRUE(client);
        QMBRHttpClientPool::sharedInstance().releaseClient(client);
        if (auto oauth = std::dynamic_pointer_cast<QMBROAuthClient>(client)) {
            // The test still holds the client after its return, so it can look at the state the
            // next borrower would find.
            EXPECT_EQ(oauth->userId(), "") << client->className();
        }
    }
    // Drops the test's own reference while the clients are still held in the vector. If one of
    // them still owned the screen, closed would not expire.
    screen.reset();
    EXPECT_TRUE(closed.expired());
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().idleClientCount(), clients.size());
}

}  // namespace
