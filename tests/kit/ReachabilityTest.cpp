/*
 * Drives the shared network monitor through status changes and checks who hears of them and when.
 * A new status can be read at once, from whichever thread set it, while notifications and change
 * handlers wait until the main run loop turns. The fixture's observer appends to two vectors,
 * which the tests compare after runUntilIdle(). Monitor and loop outlive a single test, so the
 * fixture resets both before and after.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/Reachability.h"

using kit::NetworkStatus;
using kit::NotificationCenter;
using kit::Reachability;
using kit::RunLoop;

namespace {

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        Reachability::resetInstance();
        m_observer = NotificationCenter::defaultCenter().addObserver(
            this, kit::kReachabilityChangedNotification, [this](const kit::Notification& n) {
                senders.push_back(n.object.isObject() ? n.object.getObject<Reachability>() : nullptr);
                statuses.push_back(static_cast<NetworkStatus>(n.userInfo["status"].toInt()));
            });
    }
    // The observer's callback captures this fixture, so it is cancelled before the resets and
    // before the vectors go away.
    void TearDown() override {
        m_observer.cancel();
        Reachability::resetInstance();
        RunLoop::main().reset();
    }

    // Filled in step with statuses: the same index in both belongs to one notification. A sender
    // that is not an object is recorded as null.
    std::vector<std::shared_ptr<Reachability>> senders;
    std::vector<NetworkStatus> statuses;

private:
    kit::Token m_observer;
};

TEST_F(ReachabilityTest, ChangesAreAnsweredAtOnceAndReportedOnTheMainLoop) {
    Reachability& reach = Reachability::instance();
    EXPECT_EQ(reach.currentReachabilityStatus(), NetworkStatus::ReachableViaWiFi);
    std::vector<NetworkStatus> handled;
    kit::Token handler = reach.addChangeHandler([&](NetworkStatus s) {
        EXPECT_TRUE(RunLoop::main().isLoopThread());
        handled.push_back(s);
    });

    // The join completes the change before the checks, so an empty statuses shows that delivery
    // waits for the loop and not that the thread was late.
    std::thread([] { Reachability::instance().setStatus(NetworkStatus::ReachableViaWWAN); }).join();
    EXPECT_TRUE(reach.isReachableViaWWAN());
    EXPECT_TRUE(statuses.empty());  // not before the main loop turns
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(statuses, std::vector<NetworkStatus>{NetworkStatus::ReachableViaWWAN});
    EXPECT_EQ(senders.at(0), Reachability::sharedInstance());
    EXPECT_EQ(handled, std::vector<NetworkStatus>{NetworkStatus::ReachableViaWWAN});

    reach.setStatus(NetworkStatus::ReachableViaWWAN);  // no change, no report
    reach.setStatus(NetworkStatus::NotReachable);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(reach.isReachable());
    EXPECT_EQ(statuses, (std::vector<NetworkStatus>{NetworkStatus::ReachableViaWWAN, NetworkStatus::NotReachable}));

    // Cancelling stops only the handler: the third change still brings statuses to 3, while
    // handled stays at 2.
    handler.cancel();
    reach.setStatus(NetworkStatus::ReachableViaWiFi);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(statuses.size(), 3u);
    EXPECT_EQ(handled.size(), 2u);
}

TEST_F(ReachabilityTest, AFurtherMonitorReportsOnlyWhileItsNotifierRuns) {
    auto wifiReach = Reachability::reachabilityForInternetConnection();
    Reachability::instance().setStatus(NetworkStatus::NotReachable);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(wifiReach->currentReachabilityStatus(), NetworkStatus::NotReachable);
    ASSERT_EQ(senders.size(), 1u);  // the shared monitor only
    EXPECT_EQ(senders[0], Reachability::sharedInstance());

    ASSERT_TRUE(wifiReach->startNotifier());
    Reachability::instance().setStatus(NetworkStatus::ReachableViaWiFi);
    RunLoop::main().runUntilIdle();
    // One report from before the notifier started plus one from each of the two monitors makes 3.
    // Their order is left open, hence the find.
    ASSERT_EQ(senders.size(), 3u);
    EXPECT_NE(std::find(senders.begin(), senders.end(), wifiReach), senders.end());

    wifiReach->stopNotifier();
    Reachability::instance().setStatus(NetworkStatus::ReachableViaWWAN);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(senders.size(), 4u);
    EXPECT_EQ(std::count(senders.begin(), senders.end(), wifiReach), 1);
}

TEST_F(ReachabilityTest, ResetRestoresWiFiAndDropsReportsNotYetDelivered) {
    // Holding the old monitor keeps its address in use, so the comparison after the reset cannot
    // be fooled by a new one allocated in the same place.
    auto before = Reachability::sharedInstance();
    int calls = 0;
    kit::Token handler = before->addChangeHandler([&](NetworkStatus) { ++calls; });
    before->setStatus(NetworkStatus::NotReachable);
    Reachability::resetInstance();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(calls, 0);
    EXPECT_NE(Reachability::sharedInstance(), before);
    EXPECT_TRUE(Reachability::instance().isReachableViaWiFi());
}

}  // namespace
