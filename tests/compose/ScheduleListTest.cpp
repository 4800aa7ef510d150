// The scheduled tweets list: read from the service, deleted there, and put back when the delete fails.
#include <gtest/gtest.h>

#include "compose/QMBRErrorViewController.h"
#include "compose/QMBRMyScheduleViewController.h"
#include "net/QMBRSchedulerXMLReader.h"
#include "kit/foundation/Deployment.h"
#include "kit/net/Reachability.h"
#include "kit/system/DeviceInfo.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRSchedulerClient.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

// Exercises the scheduled tweets list against a local test server, from the XML it reads to the
// rows it shows. This sample list feeds both the direct parser test and the server's reply.
// Showing the screen starts the first load, so the fixture sets up the server address and the
// replies beforehand. A test then waits with idle, deletes a row or asks for the list again, and
// compares the rows, the requests sent and the alert shown.
constexpr const char* kList = R"(<?xml version="1.0"?>
<statuses>
  <id>stray</id>
  <status><id>7</id><text>tea &amp;amp; cake</text><time>Thu Dec 24 10:00:00 +0000 2026</time></status>
  <status><id>8</id><text>second</text><time>Fri Dec 25 09:15:00 +0100 2026</time></status>
</statuses>)";

TEST(SchedulerXMLReader, ReadsStatusesDecodingTextAndZonedTimes) {
    // The sample's ampersand is escaped twice: reading the XML turns it into "&amp;", and the text
    // is decoded once more to give "&". The stray id stands outside a status and must not become
    // an entry or disturb the first one.
    const auto list = QMBRSchedulerXMLReader::parseXMLData(kList);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->schedule_id, "7");
    EXPECT_EQ(list[0]->text, "tea & cake");
    EXPECT_EQ(list[0]->time.timeIntervalSince1970(), 1798106400.0);
    // From 10:00 on the 24th to 08:15 on the 25th is 22 hours and 15 minutes.
    EXPECT_EQ(list[1]->time.timeIntervalSince1970(), 1798106400.0 + 22 * 3600 + 15 * 60) << "09:15 at +0100 is 08:15 UTC";
    EXPECT_TRUE(QMBRSchedulerXMLReader::parseXMLData("<statuses><id>1</id></statuses>").empty());
}

class ScheduleListTest : public TwitterClientTest {
protected:
    void SetUp() override {
        TwitterClientTest::SetUp();
        kit::deployment::setOverride("corvana.schedulerBase", server.url("/corvana/"));
        // Set for every test, because the last one leaves the connection marked as not reachable.
        kit::Reachability::instance().setStatus(kit::NetworkStatus::ReachableViaWiFi);
        server.route("POST", "/corvana/myschedule2.php", Reply::text(200, kList, "text/xml"));
        server.route("POST", "/corvana/deleteschedule2.php", Reply::text(200, "OK"));
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        screen = std::make_shared<QMBRMyScheduleViewController>();
        window->setRootViewController(screen);
        // Appearing sends the first request, so the override and both routes have to be in place
        // by this point.
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        screen.reset();
        kit::deployment::clearOverrides();
        TwitterClientTest::TearDown();
    }
    // Waits until the list is loaded, no delete is pending and the pool has no scheduler client at
    // work. It returns false if that does not happen within the limit, which is why callers assert
    // on it.
    bool idle() {
        return kit::RunLoop::main().runUntil(
            [&] { return !screen->isLoading() && screen->pendingDeletes() == 0 &&
                         QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRSchedulerClient::kPoolType) == 0; },
            20);
    }
    // Gives an empty string when no alert is up, so a missing alert shows as a plain text
    // mismatch.
    std::string alertMessage() {
        auto a = kit::testing::presentedAlert(*window);
        return a ? a->message() : "";
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<QMBRMyScheduleViewController> screen;
};

TEST_F(ScheduleListTest, AppearingLoadsTheAccountsListWithEncodedValues) {
    ASSERT_TRUE(idle());
    ASSERT_EQ(screen->statuses().size(), 2u);
    // Exactly one request has been made, so appearing does not load the list twice.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].body,
              "did=" + QMBRXMLHTTPEncoder::encodeHTTP(kit::DeviceInfo::current().identifierForVendor()) + "&u=me");
    EXPECT_FALSE(screen->showsEmptyState());
}

TEST_F(ScheduleListTest, DeleteIsSentAndAFailedOnePutsTheRowBack) {
    ASSERT_TRUE(idle());
    ASSERT_TRUE(screen->deleteRow(0));
    EXPECT_EQ(screen->statuses().size(), 1u) << "the row goes at once";
    ASSERT_TRUE(idle());
    EXPECT_EQ(server.requests().back().body, "id=7");
    EXPECT_EQ(screen->statuses().size(), 1u);

    // Takes the place of the OK reply for the same path, so the next delete fails.
    server.route("POST", "/corvana/deleteschedule2.php", Reply::text(500, "down"));
    // Tweet 7 is gone, so row 0 is now tweet 8. The list empties before the server has answered
    // and fills again once the failure arrives.
    ASSERT_TRUE(screen->deleteRow(0));
    EXPECT_TRUE(screen->showsEmptyState());
    ASSERT_TRUE(screen->emptyState()) << "the last row gone shows the empty state at once";
    EXPECT_EQ(screen->emptyState()->errorTitle()->text(), "No Scheduled Tweets");
    EXPECT_TRUE(screen->emptyState()->errorImage()->image()) << "error_schedule.png";
    ASSERT_TRUE(idle());
    ASSERT_EQ(screen->statuses().size(), 1u);
    EXPECT_EQ(screen->statuses()[0]->schedule_id, "8");
    EXPECT_FALSE(screen->showsEmptyState());
    EXPECT_FALSE(screen->emptyState());
    EXPECT_EQ(alertMessage(), "The scheduled tweet could not be deleted. Please try again later");
}

TEST_F(ScheduleListTest, NoConnectionKeepsTheRowAndAFailedListSaysSo) {
    ASSERT_TRUE(idle());
    kit::Reachability::instance().setStatus(kit::NetworkStatus::NotReachable);
    // Without a connection the delete is refused on the spot: the call returns false and the row
    // does not leave the list even for a moment.
    EXPECT_FALSE(screen->deleteRow(0));
    EXPECT_EQ(screen->statuses().size(), 2u);
    EXPECT_EQ(alertMessage(), "An internet connection is required for this, to be able to delete this tweet from the queue");
    // The first alert is closed so that the message read next can come from the failed load.
    kit::testing::presentedAlert(*window)->dismissViewControllerAnimated(false);
    kit::RunLoop::main().runUntilIdle();

    server.route("POST", "/corvana/myschedule2.php", Reply::text(500, "x"));
    screen->getSchedule();
    ASSERT_TRUE(idle());
    EXPECT_EQ(alertMessage(), "There was a problem getting your scheduled tweets. Please try again later");
}

}  // namespace
