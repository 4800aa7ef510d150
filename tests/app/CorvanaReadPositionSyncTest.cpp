// Read positions kept with the sync service (the in-process sandbox serves both kinds), the
// account-switch reset, and the delegate's own requests.
#include <sstream>

#include "kit/components/Toast.h"
#include "kit/foundation/Deployment.h"
#include "kit/net/Reachability.h"
#include "model/QMBRAccount.h"
#include "net/QMBROAuthConsumer.h"
#include "tests/app/DelegateTestSupport.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/TempHome.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace {

using namespace delegatetest;

// Signed in as the sandbox's "alice".
class ReadPositionSync : public DelegateFixture {
protected:
    // The sandbox is started and alice signed in before the base fixture sets itself up. If the
    // start fails, the ASSERT returns from here: the base SetUp and the test body are skipped, but
    // TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        m_sandbox.signIn("alice");
        DelegateFixture::SetUp();
    }
    // Undoes SetUp in reverse: the base fixture first, then the sandbox, then whatever work is
    // still queued on the virtual clock. The consumer, the account and the deployment overrides
    // are shared by the whole process, so they are cleared last; otherwise the next test would
    // begin with alice's session.
    void TearDown() override {
        DelegateFixture::TearDown();
        m_sandbox.stop();
        clock.runUntilIdle();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
    }
    // What the sandbox's position services were sent: "METHOD path" lines.
    std::vector<std::string> requestsTo(const std::string& service) {
        // Ordering by rowid gives the requests in the order they were recorded. The path keeps its
        // query string, which the first test relies on to read the positions out of it.
        std::vector<std::string> out;
        for (const auto& row : m_sandbox->store().rows("SELECT method, path FROM recorded WHERE service = ? ORDER BY rowid",
                                                       {service})) {
            out.push_back(row[0] + " " + row[1]);
        }
        return out;
    }
    bool uploadDone() {
        // Turns the run loop until the pool has no active client of type 5, and hands back whether
        // that happened so that callers can ASSERT on it. The tests also use it after getSync,
        // where it waits for a read and not for an upload.
        return turnUntil([&] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(5) == 0; });
    }
    // Rows for the screens: home scrolled to 120, mentions scrolled to no row, inbox with its newest.
    void readSomeRows() {
        // The scroll position is the older of the two rows, so an upload that took the newest row
        // would send 130 where the tests expect 120.
        home->line->mergePage({tweet("130", "bob", 13, "x"), tweet("120", "bob", 13, "y")});
        home->scrollId = "120";
        // No scrollId is set here, so the position expected for mentions is the newest row, 77.
        mentions->line->mergePage({tweet("77", "bob", 13, "@alice"), tweet("70", "bob", 13, "@alice")});
        auto dm = tweet("55", "bob", 13, "psst");
        dm->setScreenNameRecipient("alice");
        inbox->line->mergePage({dm});
    }
    // The calls, in order, that a screen gets when the service has a position for it. A screen
    // without one gets just the first, "setSyncUpdated NO".
    static const std::vector<std::string>& markerCalls() {
        static const std::vector<std::string> calls = {"setSyncUpdated NO", "setSyncUpdated YES", "setSyncCheckCount 0",
                                                       "setHasScrolledToMarker NO", "checkSyncStatus"};
        return calls;
    }

    // Members are built from top to bottom and destroyed in reverse, so the temporary home is
    // there before the clock and the sandbox and outlasts both.
    corvana::testing::TempHome tempHome;
    kit::testing::VirtualClock clock;
    corvana::testing::InProcessSandbox m_sandbox;
};

// Each pass plays two devices in turn. The first delegate has rows and uploads on entering the
// background; a second one, with empty screens, then asks for the positions. What the second one's
// screens receive proves both directions at once.
TEST_F(ReadPositionSync, PositionsUploadedOnTheWayOutAreWhatAnotherDeviceReads) {
    struct Case {
        int64_t syncType;
        std::vector<std::string> requests;  // to the sync service, then to the outside one
        int64_t home, mentions, messages;   // the remote ids the second device's screens get (0: none)
    };
    // Type 1 packs the three positions into one GET. Type 2 posts twice and has no messages
    // position, so the inbox of the second device is expected to stay at 0.
    const Case cases[] = {
        {1, {"GET /setSync.php"}, 120, 77, 55},
        {2, {"POST /v1/lastread", "POST /v1/lastread"}, 120, 77, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syncType);
        // Without these two deletes the second pass would count the requests of the first and
        // start from the service state it left behind.
        m_sandbox->store().exec("DELETE FROM recorded", {});
        m_sandbox->store().exec("DELETE FROM service_state", {});
        defaults().setInteger(c.syncType, "syncType");
        // The setting is stored before the delegate is made, so the new delegate finds the sync
        // type of this pass from its start.
        delegate = newDelegate();
        readSomeRows();

        delegate->applicationDidEnterBackground();
        EXPECT_TRUE(delegate->bti()) << "the upload runs in a background task";
        ASSERT_TRUE(uploadDone());
        // The background task is expected to be over one check interval after the upload has
        // ended. Virtual time is moved by exactly that much, so the test does not sleep.
        clock.advance(CorvanaAppDelegate::kCheckBackgroundInterval);
        EXPECT_FALSE(delegate->bti());
        EXPECT_FALSE(delegate->isCheckingBackground());
        // Joined in the order in which Case::requests lists them: the sync service first, then the
        // outside one. A request that went to the other service as well would make the list too
        // long.
        auto requests = requestsTo("sync");
        for (const auto& r : requestsTo("tweetmarker")) requests.push_back(r);
        if (c.syncType == 1) {
            // One request carries the three positions, mentions by its newest row.
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_NE(requests[0].find("&h=120&n=77&d=55"), std::string::npos) << requests[0];
        }
        // Cuts the query, so "GET /setSync.php?..." becomes "GET /setSync.php". A line without a
        // question mark stays whole, because find then gives npos and substr(0, npos) copies
        // everything.
        for (auto& r : requests) r = r.substr(0, r.find('?'));
        EXPECT_EQ(requests, c.requests);

        // Another device: fresh screens with no rows of their own.
        delegate = newDelegate();
        delegate->getSync();
        ASSERT_TRUE(uploadDone());
        // The reply has arrived, but work it queued on the clock may still be pending; the screens
        // are compared only after that has run.
        clock.runUntilIdle();
        const std::pair<FakeScreen*, int64_t> expected[] = {{home.get(), c.home}, {mentions.get(), c.mentions}, {inbox.get(), c.messages}};
        for (const auto& [screen, id] : expected) {
            EXPECT_EQ(screen->line->remoteSyncId(), id);
            // An id of 0 means that no position came back: the marker calls must then be missing,
            // not made with a zero.
            EXPECT_EQ(screen->calls, id ? markerCalls() : std::vector<std::string>{"setSyncUpdated NO"});
        }
    }
}

TEST_F(ReadPositionSync, AReplyWithOnlyTheMessagesPositionMovesOnlyTheInboxMarker) {
    defaults().setInteger(1, "syncType");
    // Goes round the delegate and sends a single position straight from a pooled client. The
    // service then knows 55 for messages and nothing for the other two timelines, which the
    // delegate's own upload of all three would not produce.
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    client->tweetMarkerUpdatePositionForAnyTimeline("messages", "55", "alice");
    ASSERT_TRUE(uploadDone());
    delegate->getSync();
    ASSERT_TRUE(uploadDone());
    clock.runUntilIdle();
    EXPECT_EQ(inbox->line->remoteSyncId(), 55);
    EXPECT_EQ(inbox->calls, markerCalls());
    // The timelines missing from the reply keep remote id 0 and get no marker calls, so a partial
    // reply does not move them.
    for (auto* screen : {home.get(), mentions.get()}) {
        EXPECT_EQ(screen->line->remoteSyncId(), 0);
        EXPECT_EQ(screen->calls, std::vector<std::string>{"setSyncUpdated NO"});
    }
}

TEST_F(ReadPositionSync, WithoutASyncServiceNothingIsSentAndNoTaskStarts) {
    defaults().setInteger(0, "syncType");
    // There are positions to send, so the silence checked below comes from the sync type and not
    // from empty timelines.
    readSomeRows();
    delegate->applicationDidEnterBackground();
    delegate->getSync();
    EXPECT_FALSE(delegate->bti());
    EXPECT_FALSE(delegate->isCheckingBackground());
    clock.runUntilIdle();
    EXPECT_TRUE(requestsTo("sync").empty());
    EXPECT_TRUE(requestsTo("tweetmarker").empty());
    // Not even the opening "setSyncUpdated NO" is made: without a service getSync leaves the home
    // screen alone.
    EXPECT_TRUE(home->calls.empty());
}

TEST_F(ReadPositionSync, ComingBackEndsTheUploadTaskAndAFailedReplyEndsItToo) {
    defaults().setInteger(1, "syncType");
    defaults().setInteger(1, "refreshWake");
    readSomeRows();
    delegate->applicationDidEnterBackground();
    ASSERT_TRUE(delegate->bti());
    // Called without turning the run loop after the upload began, so the task has to end on the
    // return itself and not because the upload finished. The wait further down lets the request
    // run out before the sandbox is stopped.
    delegate->applicationWillEnterForeground();
    EXPECT_FALSE(delegate->bti());
    ASSERT_TRUE(uploadDone());

    // A sync service that fails: silent, and the task ends.
    m_sandbox->stop();
    delegate->applicationDidEnterBackground();
    ASSERT_TRUE(delegate->bti());
    // An upload and a read are now both under way against a stopped server, so both failure paths
    // are covered by the checks that follow.
    delegate->getSync();
    ASSERT_TRUE(uploadDone());
    clock.runUntilIdle();
    EXPECT_FALSE(delegate->bti());
    EXPECT_FALSE(kit::Toast::shared().current());
}

// Resets the timelines twice, once without a stream and once with one. Every count of 2 below
// therefore means one call for each reset, whether streaming is on or off.
TEST_F(ReadPositionSync, AnAccountSwitchResetsEveryTimelineAndRestartsOnlyARunningStream) {
    auto conversations = FakeScreen::make(FakeScreen::Kind::Other);
    auto likes = FakeScreen::make(FakeScreen::Kind::Other);
    auto stacked = FakeScreen::make(FakeScreen::Kind::Other);
    auto lists = FakeScreen::make(FakeScreen::Kind::Other);
    delegate->setConversationsScreen(conversations);
    delegate->setListsScreen(lists);
    delegate->setLikesScreen(likes);
    delegate->setStackedScreen(stacked);
    // Counts how often the delegate runs the reset callback; it is expected once for each
    // resetTimelines.
    int drawerResets = 0;
    delegate->setResetAccounts([&] { ++drawerResets; });
    defaults().setInteger(1, "refreshWake");

    // Not streaming: none starts.
    defaults().setBool(false, "useStreaming");
    delegate->setupStreaming();
    delegate->resetTimelines();
    EXPECT_FALSE(delegate->streamClient());

    defaults().setBool(true, "useStreaming");
    // The stream is started through the notification that follows the changed setting, not by a
    // direct call to setupStreaming as in the first half.
    kit::NotificationCenter::defaultCenter().post("streamingChanged");
    // Kept to compare with the client after the reset: a stream must exist again, and it must be a
    // different one.
    auto before = delegate->streamClient();
    ASSERT_TRUE(before);
    delegate->resetTimelines();
    ASSERT_TRUE(delegate->streamClient());
    EXPECT_NE(delegate->streamClient(), before) << "the old account's stream is dropped";

    for (auto* screen :
         {home.get(), mentions.get(), inbox.get(), sent.get(), conversations.get(), likes.get(), lists.get()}) {
        EXPECT_EQ(std::count(screen->calls.begin(), screen->calls.end(), "resetTimeline"), 2);
    }
    // The stacked screen is told to insert statuses where the other timelines are told to reset.
    EXPECT_EQ(std::count(stacked->calls.begin(), stacked->calls.end(), "insertStatuses"), 2);
    EXPECT_EQ(std::count(home->calls.begin(), home->calls.end(), "checkSavedPosition"), 2);
    EXPECT_EQ(std::count(mentions->calls.begin(), mentions->calls.end(), "checkSavedPosition"), 2);
    EXPECT_EQ(drawerResets, 2);

    // While a page request runs the accounts screens refuse a switch.
    ASSERT_TRUE(turnUntil([&] { return !delegate->areTimelinesActive(); })) << "the reset's own prefetches end";
    // The flag is checked straight after the call, with no turn of the run loop between, so a
    // started request has to count as active at once.
    mentions->line->getTimelineWithPage(0, false);
    EXPECT_TRUE(delegate->areTimelinesActive());
    ASSERT_TRUE(turnUntil([&] { return !delegate->areTimelinesActive(); }));
}

TEST_F(ReadPositionSync, OwnRequestsReportRetweetsAndLikesAndAQuickReplyGoesOutAsItsAccount) {
    const auto bob = m_sandbox->store().userByName("bob");
    // MAX gives one row whatever it matches, so [0][0] can be read. The highest id is taken, and
    // the tweet is bob's because alice is the one who retweets and likes it.
    const auto tweetId =
        m_sandbox->store().rows("SELECT MAX(id) FROM tweets WHERE user_id = ?", {bob->id})[0][0];
    using Own = CorvanaAppDelegate::OwnRequest;
    struct Case {
        const char* name;
        Own kind;
        std::function<void(QMBRTwitterClient&)> request;
        // Without a title the case expects that no "Like" toast appears, and the message is not
        // looked at.
        std::optional<std::string> toastTitle, toastMessage;
    };
    // Sends one request and checks the toast it leaves. The toast is reset first so that one from
    // an earlier case cannot pass for this one. An ASSERT that fails in here leaves only the
    // lambda, and the test goes on to its next case.
    auto run = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        kit::Toast::shared().reset();
        ASSERT_TRUE(delegate->sendOwnRequest(c.kind, c.request));
        ASSERT_TRUE(turnUntil([&] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
        auto toast = kit::Toast::shared().current();
        if (!c.toastTitle) {
            EXPECT_FALSE(toast && toast->content().title == "Like");
            return;
        }
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->content().title, *c.toastTitle);
        EXPECT_EQ(toast->content().message, *c.toastMessage);
    };
    // The order of the cases matters: this retweet has to succeed first, because the refusal
    // checked below depends on the tweet being retweeted already.
    run({"retweet", Own::Retweet, [&](QMBRTwitterClient& c) { c.retweet(tweetId); }, "Retweet", "Retweet successful"});
    run({"like", Own::Like, [&](QMBRTwitterClient& c) { c.createFavoriteWithID(tweetId); }, "Like", "Like status change succeeded"});
    // A second retweet is refused; the client tells the service's words, not a failed retweet.
    run({"refused retweet", Own::Retweet, [&](QMBRTwitterClient& c) { c.retweet(tweetId); }, "Error 403 Forbidden",
         "You have already retweeted this Tweet."});

    // The reply signs as the account the push was for, not as the current one.
    kit::Toast::shared().reset();
    QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
    const auto carol = m_sandbox->store().userByName("carol");
    // Carol gets a token of her own, stored with a second account row. The id of that row, as
    // text, is what sendDm receives to choose the signing account, while alice stays signed in.
    const auto carolsToken = sandbox::issueAccessToken(*m_sandbox, carol->id);
    const auto account = QMBRDatabase::insertAccount("carol", {carolsToken.key, carolsToken.secret});
    ASSERT_TRUE(account);
    delegate->sendDm(bob->id, std::to_string(*account), "on my way");
    ASSERT_TRUE(turnUntil([&] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
    const auto rows = m_sandbox->store().rows("SELECT sender, recipient FROM dms WHERE text = 'on my way'", {});
    // The sandbox notes the sender from its side, so the row shows who signed: carol and not
    // alice. Exactly one row also rules out a message sent twice.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::to_string(carol->id));
    EXPECT_EQ(rows[0][1], std::to_string(bob->id));
    EXPECT_FALSE(kit::Toast::shared().current()) << "a message is no like";

    // With the service gone the requests fail: only the retweet says so.
    m_sandbox->stop();
    run({"failed retweet", Own::Retweet, [&](QMBRTwitterClient& c) { c.retweet(tweetId); }, "Retweet", "There was a problem retweeting"});
    run({"failed like", Own::Like, [&](QMBRTwitterClient& c) { c.createFavoriteWithID(tweetId); }, std::nullopt, std::nullopt});
}

}  // namespace
