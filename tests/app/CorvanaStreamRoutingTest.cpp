// The delegate as owner of the user stream: which streamed item lands in which timeline, the
// mentions rule, the mute rules and blocks, and when a stream client exists and runs.
#include <algorithm>
#include <mutex>

#include "kit/components/Toast.h"
#include "kit/net/Reachability.h"
#include "tests/app/DelegateTestSupport.h"

namespace {

using namespace delegatetest;
using corvana::testing::ChunkFeed;
using corvana::testing::RecordedRequest;
using corvana::testing::Reply;

// Fixture for a server that accepts the user stream and holds it open. An accepted connection
// appends one ChunkFeed to the shared list, so a test writes stream bytes by sending to the last
// feed and counts connections by the size of the list. Tests reach the delegate in two ways:
// through the feed, which includes parsing and the delivery window, or through route(), which
// skips both.
class StreamRouting : public DelegateTest {
protected:
    void SetUp() override {
        DelegateTest::SetUp();
        defaults().setBool(true, "useStreaming");
        server.route(
            "POST", "/1.1/user.json",
            // The server outlives this fixture's own members and a reconnect may still arrive while
            // the fixture is torn down, so the handler holds the feed list itself.
            [opened = m_opened](const RecordedRequest&) {
                // The lock pairs with the one in feeds(): the handler may add a feed while a test
                // is reading the list.
                std::lock_guard lock(opened->lock);
                auto feed = std::make_shared<ChunkFeed>();
                opened->feeds.push_back(feed);
                return Reply::streamed({}, feed);
            },
            true);
    }
    // The client is dropped before the feeds are finished. In the other order it would see its
    // connection end and could schedule another one during teardown. The base class comes last
    // because it releases the delegate that is used here.
    void TearDown() override {
        if (delegate) delegate->closeAndDropStream();
        for (auto& f : feeds()) f->finish();
        DelegateTest::TearDown();
    }
    // Returns a copy made under the lock, so callers can loop over it or take its last element
    // while a new connection is being added.
    std::vector<std::shared_ptr<ChunkFeed>> feeds() {
        std::lock_guard lock(m_opened->lock);
        return m_opened->feeds;
    }
    // Counts the connections accepted since the test began. Ended feeds stay in the list, so a
    // value of 2 means that a second connection was opened, not that two are open now.
    size_t connections() { return feeds().size(); }
    // Starts streaming through the delegate and waits for the server to hold the stream; the
    // stream announces the accounts the user follows (12 and 13).
    void connectFollowing() {
        // The wait below expects exactly one connection, so this must be the first stream of the
        // test. A failing ASSERT leaves just this helper and the calling test goes on, so the
        // first failure in the log is the one to read.
        delegate->setupStreaming();
        ASSERT_TRUE(delegate->streamClient());
        ASSERT_TRUE(turnUntil([&] { return connections() == 1; }));
        // The line break completes the record. Waiting until friends() has a value matters because
        // home routing depends on that list: before it arrives, authors 12 and 13 could not be
        // told from strangers.
        feeds().back()->send("{\"friends\":[12,13]}\r\n");
        ASSERT_TRUE(turnUntil([&] { return delegate->streamClient()->friends().has_value(); }));
    }
    // Waits for a streamed record to reach the client, then lets its delivery window pass.
    void deliverAfterWindow() {
        // The record has to be pending before the clock moves. The clock is virtual, so advancing
        // it earlier would use up the window before the bytes had been read, and the record would
        // then wait for a window that nobody advances.
        ASSERT_TRUE(turnUntil([&] { return !delegate->streamClient()->pendingDelivery().empty(); }));
        clock.advance(QMBRTwitterStreamClient::kDeliveryWindow);
    }
    // Hands one record to the delegate through the stream client's own callback, without network,
    // parsing or window. It dereferences the current client, so streaming must have been set up
    // first.
    void route(const std::shared_ptr<QMBRMessage>& m) { delegate->twitterStreamClientSucceededMessages(*delegate->streamClient(), {m}); }

    // State shared by the fixture and the server's handler. The mutex sits beside the list it
    // guards, so both live as long as the longer-lived of the two holders.
    struct Opened {
        std::mutex lock;
        std::vector<std::shared_ptr<ChunkFeed>> feeds;
    };
    std::shared_ptr<Opened> m_opened = std::make_shared<Opened>();
};

// The text is searched for "@" plus the name, and the character after a match decides. In "@me_x
// then @me." the match at offset 0 is followed by "_" and rejected; the search must go on to
// offset 11, where "." ends the name. Stopping at the first match would lose that mention.
TEST(StreamMentions, EveryOccurrenceIsTestedAndCountsUnlessANameCharacterFollows) {
    struct Case {
        const char* text;
        bool mentions;
    };
    const Case cases[] = {
        {"hello @me", true},            // at the very end
        {"@ME, look", true},            // any letter case
        {"(@me) and @me' and", true},   // brackets and quotes end a name
        {"@me_x is not @me_y", false},  // "_" continues the name
        {"@me_x then @me.", true},      // a later, properly ended occurrence still counts
        {"@mex and @me2", false},       // letters and digits continue it
        {"@meé", false},                // so does a letter of another script
        {"@me\u2014dash", true},        // punctuation outside ASCII ends it
        {"me without at sign", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CorvanaAppDelegate::textMentions(c.text, "me"), c.mentions);
    }
    // With an empty name the pattern shrinks to a bare "@". Both signs here are followed by a
    // space or the end of the text, which would count as a proper ending, so the empty name needs
    // its own refusal.
    EXPECT_FALSE(CorvanaAppDelegate::textMentions("@ and @", ""));
}

TEST_F(StreamRouting, ItemsGoToTheTimelinesTheirAuthorsAndRecipientsSay) {
    connectFollowing();
    int dmsRefreshed = 0;
    // The notice carries the delegate as its object, compared by address. The count is checked
    // after the loop, so it also shows that the tweets posted none.
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(this, "dmsRefreshed", [&](const kit::Notification& n) {
        EXPECT_EQ(n.object.objectPointer(), delegate.get());
        ++dmsRefreshed;
    });

    struct Case {
        const char* name;
        std::shared_ptr<QMBRMessage> message;
        bool home, mentions, inbox, sent;
    };
    // The recipient's name is all that sets these records apart from tweets. Bob has the followed
    // id 13, so a message taken for a tweet would turn up in the home timeline and fail its row.
    auto dm = [](const std::string& id, const std::string& from, const std::string& to) {
        auto m = tweet(id, from, 13, "psst");
        m->setScreenNameRecipient(to);
        return m;
    };
    // The account is "me" and its friends are 12 and 13. Own tweets reach home by author name
    // although id 1 is not a friend, and that comparison respects case: "ME" lands nowhere. The
    // recipient "Me", by contrast, still reaches the inbox.
    const std::vector<Case> cases = {
        {"followed author", tweet("101", "alice", 12, "hi all"), true, false, false, false},
        {"followed author mentioning me", tweet("102", "bob", 13, "hey @me!"), true, true, false, false},
        {"stranger mentioning me before a comma", tweet("103", "zed", 99, "@me, hi"), false, true, false, false},
        {"stranger, first mention is @me_x", tweet("104", "zed", 99, "@me_x and @me? yes"), false, true, false, false},
        {"stranger, only @me_x", tweet("105", "zed", 99, "@me_x hi"), false, false, false, false},
        {"my own tweet, not in friends", tweet("106", "me", 1, "my own words"), true, false, false, false},
        {"own name in other case is not me", tweet("107", "ME", 1, "shout"), false, false, false, false},
        {"message to me", dm("201", "bob", "Me"), false, false, true, false},
        {"message I sent", dm("202", "me", "bob"), false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = std::vector{home->ids().size(), mentions->ids().size(), inbox->ids().size(), sent->ids().size()};
        route(c.message);
        const auto id = c.message->statusId();
        // A negative index means that the timeline has no row with this id.
        auto has = [&](const FakeScreen& s) { return s.line->indexFromStatusId(id) >= 0; };
        EXPECT_EQ(has(*home), c.home);
        EXPECT_EQ(has(*mentions), c.mentions);
        EXPECT_EQ(has(*inbox), c.inbox);
        EXPECT_EQ(has(*sent), c.sent);
        const auto after = std::vector{home->ids().size(), mentions->ids().size(), inbox->ids().size(), sent->ids().size()};
        // The growth of all four timelines together must equal the number of expected
        // destinations. For tweet 102 that is 1 + 1 + 0 + 0 = 2. The lookups above would miss a
        // record inserted twice into the same timeline; this sum does not.
        EXPECT_EQ(after[0] - before[0] + after[1] - before[1] + after[2] - before[2] + after[3] - before[3],
                  size_t(c.home + c.mentions + c.inbox + c.sent));
    }
    // One notice for the received message and one for the sent one.
    EXPECT_EQ(dmsRefreshed, 2);
}

TEST_F(StreamRouting, MuteRulesApplyPerDestinationAndBlocksAlways) {
    connectFollowing();
    // Three kinds of rule: plain text, a user name and an expression. They stay in place for the
    // whole table, and the switches of a case decide whether they take effect.
    addRule({.title = "spoiler"});
    addRule({.user = "abby"});
    addRule({.title = "ga+me", .regex = 1});

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> switches;
        std::shared_ptr<QMBRMessage> message;
        bool home, mentions;
    };
    // The retweet id is what blockRetweets has to recognise. Without it this would be an ordinary
    // mention by a followed author, shown in both timelines.
    auto retweet = [] {
        auto m = tweet("0", "alice", 12, "RT @me: hi");
        m->setRtStatusId("50");
        return m;
    };
    // The image path is the one thing that differs from a plain mention, so the avatar block has
    // to work from that path.
    auto defaultAvatar = [] {
        auto m = tweet("0", "alice", 12, "@me hi");
        m->setProfile_image_url("https://pbs.example/default_profile_images/default_profile_normal.png");
        return m;
    };
    // The messages come from the followed id 12 and, apart from the spelling of the name, mention
    // the account, so unmuted they would appear in both timelines. A false in the last two columns
    // is therefore the work of the switch in that row. "abbyx" contains the muted name "abby" and
    // still passes, since user rules compare whole names.
    const std::vector<Case> cases = {
        {"no switch: nothing muted", {}, tweet("0", "alice", 12, "spoiler for @me"), true, true},
        {"filterHome alone mutes home only", {{"filterHome", true}}, tweet("0", "alice", 12, "SPOILER @me"), false, true},
        {"filterMention alone mutes mentions only", {{"filterMention", true}}, tweet("0", "alice", 12, "spoiler @me"), true, false},
        {"useFilter mutes both", {{"useFilter", true}}, tweet("0", "alice", 12, "spoiler @me"), false, false},
        {"expression rule", {{"useFilter", true}}, tweet("0", "alice", 12, "gaaame @me"), false, false},
        {"screen-name rule, any case", {{"useFilter", true}}, tweet("0", "ABby", 12, "@me yo"), false, false},
        {"screen-name rule is the whole name", {{"useFilter", true}}, tweet("0", "abbyx", 12, "@me yo"), true, true},
        {"blockRetweets without any filter switch", {{"blockRetweets", true}}, retweet(), false, false},
        {"blockDefaultAvatars", {{"blockDefaultAvatars", true}}, defaultAvatar(), false, false},
    };
    // Ids run from 301 upwards, one per case. The builders give all records the id "0"; without a
    // fresh one, a lookup could find the row of an earlier case.
    int n = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Switches live in the user defaults and would carry over from the previous case, so all
        // six are turned off before the case sets its own.
        for (const char* key : {"useFilter", "filterHome", "filterMention", "filterDM", "blockRetweets", "blockDefaultAvatars"}) {
            defaults().setBool(false, key);
        }
        for (const auto& [key, on] : c.switches) defaults().setBool(on, key);
        c.message->setStatusId(std::to_string(++n));
        route(c.message);
        EXPECT_EQ(home->line->indexFromStatusId(c.message->statusId()) >= 0, c.home);
        EXPECT_EQ(mentions->line->indexFromStatusId(c.message->statusId()) >= 0, c.mentions);
    }
}

TEST_F(StreamRouting, SentMessagesAreMutedOnlyUnderTheGeneralSwitch) {
    connectFollowing();
    addRule({.title = "secret"});
    auto dm = [](const std::string& id, const std::string& from, const std::string& to) {
        auto m = tweet(id, from, 13, "a secret");
        m->setScreenNameRecipient(to);
        return m;
    };
    // filterDM mutes what is received, not what is sent. Both texts match the rule "secret", yet
    // message 1 stays in the sent timeline while message 2 is kept out of the inbox.
    defaults().setBool(true, "filterDM");
    route(dm("1", "me", "bob"));
    route(dm("2", "bob", "me"));
    EXPECT_EQ(sent->ids(), std::vector<std::string>{"1"});
    EXPECT_TRUE(inbox->ids().empty());
    // Under useFilter the sent timeline is muted as well, so message 3 is left out. Message 1,
    // already there, is not removed by turning the switch on.
    defaults().setBool(true, "useFilter");
    route(dm("3", "me", "bob"));
    EXPECT_EQ(sent->ids(), std::vector<std::string>{"1"});
}

TEST_F(StreamRouting, QuotedTweetsOfStreamedItemsAreFetchedForTheirTimeline) {
    connectFollowing();
    // The reply must be registered before the record is routed, because the merge starts the
    // lookup.
    server.route("POST", "/1.1/statuses/lookup.json", Reply::json("[" + tweetJson("900", "carol", "the quoted one") + "]"));
    auto m = tweet("110", "alice", 12, "look at this");
    m->setEmbeddedStatusId("900");
    route(m);
    // The row appears first and its quote is attached when the lookup answers, so the wait covers
    // both, including the moment when there is no row yet.
    ASSERT_TRUE(turnUntil([&] {
        auto row = home->line->statusAtIndex(0);
        return row && row->message()->qt();
    }));
    EXPECT_EQ(home->line->statusAtIndex(0)->message()->qt()->text(), "the quoted one");
    bool asked = false;
    for (const auto& r : server.requests()) {
        if (r.path == "/1.1/statuses/lookup.json") asked = true;
    }
    EXPECT_TRUE(asked);
}

// A delivery of many records costs each timeline one merge (one redraw) and one request for the
// quoted tweets its records lack, however many there are.
TEST_F(StreamRouting, ADeliveryMergesOncePerTimelineAndFetchesItsQuotesInOneRequest) {
    connectFollowing();
    server.route("POST", "/1.1/statuses/lookup.json",
                 Reply::json("[" + tweetJson("900", "carol", "quoted a") + "," + tweetJson("901", "dave", "quoted b") + "]"));
    auto quoting = [](const std::string& id, const std::string& author, int64_t authorId, const std::string& text,
                      const std::string& quoted) {
        auto m = tweet(id, author, authorId, text);
        m->setEmbeddedStatusId(quoted);
        return m;
    };
    // Home takes 130, 132 and 133 from the followed authors; mentions takes 131 and 132. Record
    // 132 belongs to both, and 130 and 133 quote the same tweet 900, which must appear once in the
    // home request.
    const std::vector<std::shared_ptr<QMBRMessage>> delivery = {
        quoting("130", "alice", 12, "see this", "900"), tweet("131", "zed", 99, "@me hi"),
        quoting("132", "bob", 13, "@me and this", "901"), quoting("133", "alice", 12, "again", "900"),
    };
    delegate->twitterStreamClientSucceededMessages(*delegate->streamClient(), delivery);
    clock.runUntilIdle();
    EXPECT_EQ(home->ids(), (std::vector<std::string>{"133", "132", "130"}));
    EXPECT_EQ(mentions->ids(), (std::vector<std::string>{"132", "131"}));
    // One report of three rows. Merging record by record would give three reports of one row and
    // as many redraws, with the same final ids.
    EXPECT_EQ(home->insertedReports, std::vector<size_t>{3});
    EXPECT_EQ(mentions->insertedReports, std::vector<size_t>{2});

    // Each timeline asks once, for the quotes of its own share (a record in both is asked for twice).
    auto lookupBodies = [&] {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) {
            if (r.path != "/1.1/statuses/lookup.json") continue;
            // Keeps the part of the form body before the first "&", so the id parameter is
            // expected to come first. Escaped commas are turned back: "id=900%2C901" becomes
            // "id=900,901". A replaced comma cannot match again, which ends the inner loop.
            std::string id = r.body.substr(0, r.body.find('&'));
            for (size_t at = id.find("%2C"); at != std::string::npos; at = id.find("%2C")) id.replace(at, 3, ",");
            out.push_back(id);
        }
        return out;
    };
    // True once all rows of the screen have their quote. It suits home alone in this test:
    // mentions also holds 131, which quotes nothing, so waiting on that screen would run into the
    // time limit.
    auto quoted = [](const FakeScreen& s) {
        for (const auto& row : s.line->timeline()) {
            if (!row->message()->qt()) return false;
        }
        return true;
    };
    ASSERT_TRUE(turnUntil([&] { return lookupBodies().size() == 2 && quoted(*home); }));
    // Index 1 is record 132 in newest-first order, and it quotes 901.
    EXPECT_EQ(home->line->statusAtIndex(1)->message()->qt()->text(), "quoted b");
    auto lookups = lookupBodies();
    std::sort(lookups.begin(), lookups.end());  // the two timelines ask at once
    EXPECT_EQ(lookups, (std::vector<std::string>{"id=900,901", "id=901"}));
}

TEST_F(StreamRouting, ADroppedStreamWithHalfAMessageLosesNothingAndReconnectsAfterTenSeconds) {
    connectFollowing();
    const std::string first = tweetJson("120", "alice", "whole") + "\r\n";
    const std::string second = tweetJson("121", "alice", "cut in half") + "\r\n";
    // The client now holds one complete record and the first half of another, with no line break
    // after it.
    feeds().back()->send(first + second.substr(0, second.size() / 2));
    deliverAfterWindow();
    ASSERT_EQ(home->ids().size(), 1u);
    // Breaks the connection from the server's side, while the client has the unfinished half in
    // its buffer. The half must neither be shown nor turned into an error row, so the timeline
    // still has just 120.
    feeds().back()->drop();
    ASSERT_TRUE(turnUntil([&] { return !delegate->streamClient()->isConnectionActive(); }));
    EXPECT_EQ(home->ids(), std::vector<std::string>{"120"});

    // The client reconnects on its own schedule; the delegate keeps the same client.
    auto client = delegate->streamClient();
    // The two steps bracket the ten-second delay: at 9 s there is still one connection, at 10.5 s
    // the reconnect is due.
    clock.advance(9);
    EXPECT_EQ(connections(), 1u);
    clock.advance(1.5);
    ASSERT_TRUE(turnUntil([&] { return connections() == 2; }));
    EXPECT_EQ(delegate->streamClient(), client);
    // The new stream starts with its own friends list and then the whole second message. If the
    // half from the old connection were still buffered, it would be glued to the friends line and
    // spoil it.
    feeds().back()->send("{\"friends\":[12]}\r\n" + second);
    deliverAfterWindow();
    EXPECT_EQ(home->ids(), (std::vector<std::string>{"121", "120"}));
}

TEST_F(StreamRouting, AnUnreadableStreamedTweetRefreshesTheTimelinesOverTheRestApi) {
    // Empty arrays let the refreshes succeed without adding rows.
    for (const char* path : {"/1.1/statuses/home_timeline.json", "/1.1/statuses/mentions_timeline.json",
                             "/1.1/direct_messages.json", "/1.1/direct_messages/sent.json"}) {
        server.route("GET", path, Reply::json("[]"));
    }
    connectFollowing();
    const size_t before = server.requestCount();
    // The line break ends the record although its JSON is cut off, so this is a complete but
    // unparsable record, unlike the half message of a dropped connection. The client cannot tell
    // what was lost, so all four timelines are asked for.
    feeds().back()->send("{\"id_str\":\"9\",\"text\":\"cut in the mid\r\n");
    ASSERT_TRUE(turnUntil([&] { return server.requestCount() >= before + 4; }));
    std::vector<std::string> paths;
    // The stream itself is a POST, so keeping the GET requests leaves the refreshes.
    for (const auto& r : server.requests()) {
        if (r.method == "GET") paths.push_back(r.path);
    }
    std::sort(paths.begin(), paths.end());  // sent at once, they arrive in any order
    EXPECT_EQ(paths, (std::vector<std::string>{"/1.1/direct_messages.json", "/1.1/direct_messages/sent.json",
                                               "/1.1/statuses/home_timeline.json", "/1.1/statuses/mentions_timeline.json"}));
    EXPECT_TRUE(delegate->streamClient()->isConnectionActive());
    ASSERT_TRUE(turnUntil([&] { return !home->line->isClientActive() && !sent->line->isClientActive(); }));
}

TEST_F(StreamRouting, AMemoryWarningRebuildsTheScreensWithAFreshStreamAndTheirPositions) {
    connectFollowing();
    auto oldClient = delegate->streamClient();
    std::shared_ptr<FakeScreen> newHome, newMentions;
    std::vector<bool> builds;
    // The builder creates new screens and installs them on the delegate, as a rebuild has to. It
    // notes its argument, so the list shows both that it ran once and that it was passed false.
    delegate->setInterfaceBuilder([&](bool dropSideBar) {
        builds.push_back(dropSideBar);
        newHome = FakeScreen::make(FakeScreen::Kind::Home);
        newMentions = FakeScreen::make(FakeScreen::Kind::Mentions);
        // A non-zero value, so that the 0 expected after the warning proves that the delegate
        // cleared it.
        newHome->line->setRemoteSyncId(99);
        delegate->setHomeScreen(newHome);
        delegate->setMentionsScreen(newMentions);
    });
    delegate->applicationDidBecomeActive();
    kit::NotificationCenter::defaultCenter().post("memoryWarning");
    EXPECT_EQ(builds, std::vector<bool>{false});
    ASSERT_TRUE(newHome && newMentions);
    EXPECT_EQ(newHome->line->remoteSyncId(), 0);
    // The order counts: the scrolled-to-marker flag is cleared before the saved position is
    // checked. Comparing the whole list also shows that the new screens are asked for nothing
    // else.
    for (auto* screen : {newHome.get(), newMentions.get()}) {
        EXPECT_EQ(screen->calls, (std::vector<std::string>{"setHasScrolledToMarker NO", "checkSavedPosition"}));
    }
    EXPECT_TRUE(home->calls.empty()) << "the released screens hear nothing more";
    ASSERT_TRUE(delegate->streamClient());
    // The test still holds the old client, so the new one cannot have been given the same address
    // and the comparison is meaningful. It also allows the check that the old connection was
    // closed.
    EXPECT_NE(delegate->streamClient(), oldClient);
    EXPECT_FALSE(oldClient->isConnectionActive());
    ASSERT_TRUE(turnUntil([&] { return connections() == 2; }));
}

TEST_F(StreamRouting, TheSettingAndTheNetworkDecideWhetherAClientExists) {
    auto& net = kit::Reachability::instance();
    // Offline at start-up: no client until our monitor reports a usable network.
    net.setStatus(kit::NetworkStatus::NotReachable);
    delegate->setupStreaming();
    EXPECT_FALSE(delegate->streamClient());
    net.setStatus(kit::NetworkStatus::ReachableViaWWAN);
    // A network change reaches the delegate through work queued on the clock, so the queue is run
    // before the result is read. The setting notices further down need no such turn; their effect
    // is checked right after posting.
    clock.runUntilIdle();
    EXPECT_FALSE(delegate->streamClient()) << "cellular without streamingCell";
    defaults().setBool(true, "streamingCell");
    net.setStatus(kit::NetworkStatus::ReachableViaWiFi);
    clock.runUntilIdle();
    ASSERT_TRUE(delegate->streamClient());
    ASSERT_TRUE(turnUntil([&] { return connections() == 1; }));

    // Switching streaming off drops the client at once; on again makes a new one.
    defaults().setBool(false, "useStreaming");
    kit::NotificationCenter::defaultCenter().post("streamingChanged");
    EXPECT_FALSE(delegate->streamClient());
    defaults().setBool(true, "useStreaming");
    kit::NotificationCenter::defaultCenter().post("streamingChanged");
    EXPECT_TRUE(delegate->streamClient());

    // Absent counts as off.
    defaults().removeObjectForKey("useStreaming");
    kit::NotificationCenter::defaultCenter().post("streamingChanged");
    EXPECT_FALSE(delegate->streamClient());
}

TEST_F(StreamRouting, ResigningClosesButKeepsTheClientAndTheForegroundRestartsIt) {
    connectFollowing();
    auto client = delegate->streamClient();
    delegate->applicationDidBecomeActive();
    // Resigning ends the connection but leaves the client object with the delegate, ready to be
    // started again.
    delegate->applicationWillResignActive();
    EXPECT_EQ(delegate->streamClient(), client);
    EXPECT_FALSE(client->isConnectionActive());
    // Inactive: the change notifications are not observed.
    kit::NotificationCenter::defaultCenter().post("streamingChanged");
    EXPECT_EQ(delegate->streamClient(), client);
    delegate->applicationWillEnterForeground();
    // A second connection from the same client object: the foreground restarts it and does not
    // build another.
    ASSERT_TRUE(turnUntil([&] { return connections() == 2; }));
    EXPECT_EQ(delegate->streamClient(), client);
}

TEST_F(StreamRouting, AStreamErrorTextIsShownAsAnInformationToast) {
    connectFollowing();
    // Calls the delegate the way the client does for a stream problem. There is no separate
    // detail, so the same text fills both title and message.
    delegate->twitterStreamClientSendMessage(*delegate->streamClient(), QMBRTwitterStreamClient::kStreamProblemText);
    auto toast = kit::Toast::shared().current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->content().title, QMBRTwitterStreamClient::kStreamProblemText);
    EXPECT_EQ(toast->content().message, QMBRTwitterStreamClient::kStreamProblemText);
    EXPECT_EQ(toast->content().background, CorvanaAppDelegate::infoColor());
}

}  // namespace
