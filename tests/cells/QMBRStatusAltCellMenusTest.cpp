// The tweet row's menus and quick buttons, driven through a row in a table on a screen: which
// entries each sheet offers for each kind of row, what a chosen entry reaches and when on the
// virtual clock, and the requests the quick buttons send to a fake Twitter.
#include <gtest/gtest.h>

#include "cells/QMBRStatusActions.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/components/HapticFeedback.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFonts.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRImages.h"
#include "model/QMBRMessage.h"
#include "model/QMBRRateLimit.h"
#include "model/QMBRStatus.h"
#include "model/QMBRCurrentAccount.h"
#include "net/BufferClient.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRToastSink.h"
#include "tests/cells/CellTestSupport.h"
#include "tests/kit/UITestSupport.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

namespace drive = kit::testing;
using corvana::testing::FakeServer;
using corvana::testing::Reply;

namespace {

// The owning screen, writing each request of the row as one line.
class RecordingRoot : public QMBRStatusAltCellRoot {
public:
    // One line for each request, in the order the row made them. The tests compare whole lists, so
    // a request made twice or out of order fails them, not just a missing one.
    std::vector<std::string> calls;
    // The compose requests kept whole, because the line in calls holds only the text. Kind, link,
    // status id and flags are checked here. Both lists grow on a compose, so a test that counts
    // one of them from zero has to clear that one.
    std::vector<QMBRStatusAltCellCompose> composed;

    void goToStatus(const std::shared_ptr<QMBRMessage>& m) override { calls.push_back("status " + m->statusId()); }
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& m, const std::string& link, kit::View*) override {
        calls.push_back("page " + m->statusId() + " " + link);
    }
    void normalScreenTimeline() override { calls.push_back("normal"); }
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return nullptr; }
    // A share without a URL is written with "-" in its place, so a missing URL reads differently
    // from an empty one.
    void statusCellMenuShare(QMBRStatusAltCell& cell) override {
        calls.push_back("share " + cell.shareItems().text + " | " + cell.shareItems().url.value_or("-"));
    }
    void goToUser(const std::shared_ptr<QMBRMessage>& m) override { calls.push_back("user " + m->screenName()); }
    void goToRetweeted(const std::string& id) override { calls.push_back("retweeted " + id); }
    void addTimelineGap(const std::shared_ptr<QMBRMessage>& m) override { calls.push_back("gap " + m->statusId()); }
    void statusCellViewConversation(const std::shared_ptr<QMBRMessage>& m) override {
        calls.push_back("conversation " + m->statusId());
    }
    // Records twice: the full request for field checks, and a short line that keeps its place
    // among the other calls.
    void statusCellCompose(const QMBRStatusAltCellCompose& r) override {
        composed.push_back(r);
        calls.push_back("compose " + r.text);
    }
    void statusCellOpenDMConversation(const std::string& name, int64_t id) override {
        calls.push_back("dm " + name + " " + std::to_string(id));
    }
    void statusCellShareLink(QMBRStatusAltCell&, const std::string& link) override {
        calls.push_back("share link " + link);
    }
    // The calls after "normal", which only returns the screen to its usual mode.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            if (c != "normal") out.push_back(c);
        }
        return out;
    }
};

// The row kinds that message() can build. Own, Other and DirectMessage differ by reply type;
// Retweet has the reply type of Other and is told apart by the tweet nested in it.
enum class Kind { Own, Other, Retweet, DirectMessage };

// Puts one row in a one-row table on a real screen, with a fake server behind the service clients.
// Tests build a tweet with message(), show it with showRow(), open a sheet through a button or a
// menu method, pick an entry with choose(), and then read the outcome from root, toasts or server.
// Half-second delays pass only when a test advances the virtual clock, while network replies need
// the run loop, so a test must drive the one its result depends on.
class RowMenusTest : public UITest {
protected:
    // The base class comes first, since it provides the window that show() and the sheet lookups
    // use. Stored settings and the account are put in place before any row exists.
    void SetUp() override {
        UITest::SetUp();
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setInteger(1, "autoLink");
        d.setInteger(0, "inlinePhotosint");
        // Reloading follows the writes to the stored settings so that the configuration sees the
        // new values. A test that changes such a setting later reloads again for the same reason.
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        // The service bases point at the fake server, so the requests of these tests stay local
        // and can be counted. The base for Pocket is not among them; the test that needs it sets
        // it itself.
        kit::deployment::setOverride("twitter.apiBase", server.url(""));
        kit::deployment::setOverride("translator.base", server.url(""));
        kit::deployment::setOverride("instapaper.base", server.url(""));
        // The token is stored before the shared account is reset, so the instance made on the next
        // access starts from this token.
        EXPECT_TRUE(QMBRAccount::storeToken({"current-token", "current-secret"}));
        QMBRAccount::resetSharedInstance();
        // The same name as the author of Kind::Own tweets, and the one that a reply to all leaves
        // out of its mentions.
        QMBRAccount::sharedInstance().setScreenName("me");
        QMBRToastSink::setShared(toasts);
        server.setOAuthCredentials(corvana::testing::kTwitterCurrent);
        screen = std::make_shared<kit::ViewController>();
        show(screen);
    }
    // Undoes the process-wide hooks that SetUp and single tests installed, since they would
    // otherwise reach into the next test. The base class is torn down last, after the table and
    // its list are gone.
    void TearDown() override {
        // Let requests still in flight answer, so no client outlives the test.
        kit::RunLoop::main().runUntil(
            [] {
                // Both client pools have to be empty, because rows send tweet requests through one
                // and translation or read-later requests through the other. The result of the wait
                // is not checked: when the limit of 20 runs out, teardown goes on.
                auto& pool = QMBRHttpClientPool::sharedInstance();
                return pool.activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0 &&
                       pool.activeClientCountWithType(QMBRExternalServicesClient::kPoolType) == 0;
            },
            20);
        // The table goes before the list, which is its data source and delegate.
        table.reset();
        list.reset();
        // Some tests switch VoiceOver on and leave it on; this restores the default source for
        // them.
        QMBRAccessibilityUtils::setVoiceOverStatusSource({});
        QMBRToastSink::setShared(nullptr);
        QMBRConfiguration::setWindowSizeSource({});
        UITest::TearDown();
    }

    // Builds a tweet with fixed ids that the expected strings rely on: status 100, user 55, author
    // "ann", or "me" for an own tweet. A message to "dm ann 55" or "gap 100" in an expectation
    // comes from here. An empty inReplyTo means the tweet answers nothing.
    static std::shared_ptr<QMBRMessage> message(Kind kind, const std::string& text = "hello",
                                                const std::string& inReplyTo = {}) {
        auto m = QMBRMessage::init();
        m->setStatusId("100");
        m->setScreenName(kind == Kind::Own ? "me" : "ann");
        m->setName("Ann");
        m->setUserId(55);
        m->setText(text);
        m->setTextDisplay(text);
        m->setIn_reply_to_status_id(inReplyTo);
        // A retweet falls through to ReplyTypeOther here; what makes it a retweet is the nested
        // message set below.
        m->setReplyType(kind == Kind::Own             ? QMBRMessage::ReplyTypeMine
                        : kind == Kind::DirectMessage ? QMBRMessage::ReplyTypeDirectMessage
                                                      : QMBRMessage::ReplyTypeOther);
        // The outer tweet is 100 by ann and the inner one is 7 by bob, with the same text. The
        // differing ids and names let a test tell which of the two an action used: "retweeted 7"
        // is the inner one, "RT @ann" the outer.
        if (kind == Kind::Retweet) {
            auto original = QMBRMessage::init();
            original->setStatusId("7");
            original->setScreenName("bob");
            original->setText(text);
            original->setTextDisplay(text);
            m->setRtStatusId("7");
            m->setRt(original);
        }
        return m;
    }

    // Makes a new row, binds it to the message and lays out a new table around it. The list and
    // table fields are overwritten, but the former table stays in the screen's view, so a test
    // that shows several rows removes the old table first.
    std::shared_ptr<QMBRStatusAltCell> showRow(const std::shared_ptr<QMBRMessage>& m, bool quickButtons = true) {
        list = std::make_shared<corvana::testing::OneRowList>();
        list->cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, quickButtons);
        list->cell->setFrame(kit::Rect(0, 0, 940, 200));
        // The root is shared by the rows of a test, so its records carry over from one row to the
        // next until they are cleared.
        list->cell->setRoot(root);
        list->cell->updateCell(QMBRStatus::initWithMessage(m), true);
        table = kit::TableView::make(kit::Rect(0, 0, 940, 700));
        table->setDataSource(list);
        table->setDelegate(list);
        screen->view()->addSubview(table);
        // Layout is forced here so that the row is in place in the table before a test taps its
        // buttons.
        table->layoutIfNeeded();
        return list->cell;
    }

    // Null when no sheet is up, which tests use to check that nothing opened or that a sheet has
    // closed.
    std::shared_ptr<kit::AlertController> sheet() { return drive::presentedAlert(*window); }
    // Titles in the order the sheet holds them, "Cancel" included. Without a sheet the list is
    // empty, so comparing it with expected titles fails cleanly instead of dereferencing null.
    std::vector<std::string> sheetTitles() {
        std::vector<std::string> out;
        if (auto s = sheet()) {
            for (const auto& a : s->actions()) out.push_back(a.title);
        }
        return out;
    }
    bool choose(const std::string& title) { return drive::chooseAlertAction(*window, title); }
    // Waits for at least n requests since the test began, not n more. It counts what reached the
    // server, not what was answered, so a test that checks the effect of a reply has to wait for
    // something further.
    bool runUntilRequests(size_t n) {
        return kit::RunLoop::main().runUntil([&] { return server.requestCount() >= n; }, 20);
    }

    // Declared before the screen, list and table, so it is destroyed after them.
    FakeServer server;
    // Stands in for the app's toasts: alerts keeps title and text pairs, others is a count of the
    // remaining ones. Tests wait on these to learn that a request has finished.
    std::shared_ptr<corvana::testing::RecordingToasts> toasts = std::make_shared<corvana::testing::RecordingToasts>();
    std::shared_ptr<RecordingRoot> root = std::make_shared<RecordingRoot>();
    std::shared_ptr<kit::ViewController> screen;
    std::shared_ptr<corvana::testing::OneRowList> list;
    std::shared_ptr<kit::TableView> table;
};

using Titles = std::vector<std::string>;

// Compares the whole sheet for each kind of row, so an extra entry or a changed order fails as
// well as a missing one. The cases differ in what adds or removes entries: a link in the text, a
// tweet being answered, a like, the retweet setting, and being a direct message.
TEST_F(RowMenusTest, MoreSheetOffersWhatEachKindOfRowAllows) {
    struct Case {
        const char* name;
        Kind kind;
        std::string text, inReplyTo;
        bool liked;
        // Stored under "rtType". With 2, the retweet case expects "Find Retweets" where the tweet
        // cases with 0 expect "Quote Tweet".
        int rtType;
        // The direct message has a link and answers tweet 5, yet only the second shows in its
        // sheet: "View Conversation" is there and "Links" is not.
        Titles expected;
    } cases[] = {
        {"own tweet, no links", Kind::Own, "just words", "", false, 0,
         {"Like", "Quote Tweet", "Share", "Add Timeline Gap", "Translate", "Cancel"}},
        {"other's liked reply with a link", Kind::Other, "see https://example.com/a", "99", true, 0,
         {"Remove Like", "Links", "Quote Tweet", "Share", "Add Timeline Gap", "Translate", "View Conversation",
          "Cancel"}},
        {"retweet with retweet sheet setting", Kind::Retweet, "words", "", false, 2,
         {"Like", "Find Retweets", "Share", "Add Timeline Gap", "Translate", "Cancel"}},
        {"direct message with a link", Kind::DirectMessage, "https://example.com", "5", false, 0,
         {"Translate", "View Conversation", "Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for each case, 0 included, so the 2 of the retweet case does not carry over to
        // the direct message after it.
        kit::UserDefaults::standardUserDefaults().setInteger(c.rtType, "rtType");
        auto m = message(c.kind, c.text, c.inReplyTo);
        m->setFavorited(c.liked);
        auto cell = showRow(m);
        cell->menuMore();
        ASSERT_TRUE(sheet());
        EXPECT_EQ(sheet()->title(), "More");
        EXPECT_EQ(sheetTitles(), c.expected);
        // A full second passes after the cancel, longer than the half second that delayed entries
        // take, so an action wrongly scheduled by it would have shown up in root.
        EXPECT_TRUE(choose("Cancel"));
        clock.advance(1);
        EXPECT_TRUE(root->actions().empty());
        // Takes this case's table off the screen before the next showRow() adds another on top of
        // it.
        table->removeFromSuperview();
    }
}

// Entries that open something over the timeline wait half a second after the sheet closes; the
// others act within the choice itself. Each case runs the entry from a fresh row and checks both
// the moment and the exact request.
TEST_F(RowMenusTest, MoreEntriesReachTheScreenAtOnceOrHalfASecondLater) {
    struct Case {
        const char* title;
        Kind kind;
        bool later;
        std::string expected;
    } cases[] = {
        {"Find Retweets", Kind::Retweet, false, "retweeted 7"},
        {"Add Timeline Gap", Kind::Other, false, "gap 100"},
        {"View Conversation", Kind::Other, false, "conversation 100"},
        {"Quote Tweet", Kind::Other, true, "compose see https://x.co/1 /via @ann"},
        {"Share", Kind::Retweet, true, "share see https://x.co/1 | https://x.co/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // "Find Retweets" needs the setting 2 to be offered; the other entries are checked under
        // 0, which is also where "Quote Tweet" appears.
        kit::UserDefaults::standardUserDefaults().setInteger(std::string(c.title) == "Find Retweets" ? 2 : 0,
                                                            "rtType");
        root->calls.clear();
        // The tweet answers 42 so that "View Conversation" is on the sheet, and has a link so that
        // the quote and share texts can show it kept.
        auto cell = showRow(message(c.kind, "see https://x.co/1", "42"));
        cell->menuMore();
        ASSERT_TRUE(choose(c.title));
        // Brackets the delay from both sides: nothing at 0 or 0.49 seconds, the action at 0.49 +
        // 0.01 = 0.5. The undelayed entries skip this and must already have acted.
        if (c.later) {
            EXPECT_TRUE(root->actions().empty());
            clock.advance(0.49);
            EXPECT_TRUE(root->actions().empty());
            clock.advance(0.01);
        }
        EXPECT_EQ(root->actions(), Titles{c.expected});
        // One more second shows that the action runs once and leaves nothing else scheduled.
        clock.advance(1);
        EXPECT_EQ(root->actions().size(), 1u);
        table->removeFromSuperview();
    }
}

// Goes through none, one and two links. With none there is only a spoken message, with one the
// link's own sheet opens directly, and with two a list of links comes first.
TEST_F(RowMenusTest, LinksSheetsFollowTheNumberOfLinks) {
    // The "no links" message is checked through the announcer, so VoiceOver is on from the start
    // and stays on until TearDown.
    QMBRAccessibilityUtils::setVoiceOverStatusSource([] { return true; });
    auto none = showRow(message(Kind::Other, "no links here"));
    none->menuLink();
    EXPECT_FALSE(sheet());
    EXPECT_EQ(kit::AccessibilityAnnouncer::announcements(), Titles{"No links found on this Tweet"});
    table->removeFromSuperview();

    // One link: its own sheet at once; "Read Later" only with read-later credentials.
    auto one = showRow(message(Kind::Other, "read https://a.example/x now"));
    // Called directly and not through the More sheet, so there is no closing sheet to wait for and
    // the clock need not move.
    one->menuLink();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->title(), "https://a.example/x");
    EXPECT_EQ(sheetTitles(), (Titles{"Open", "Share Link", "Post Link", "Cancel"}));
    choose("Cancel");
    // A user name alone is enough to bring up "Read Later"; this test sets no password. The same
    // row is asked again without being bound anew, so the setting is read when the sheet is built.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("u"), "instaPaperUser");
    one->menuLink();
    EXPECT_EQ(sheetTitles(), (Titles{"Open", "Read Later", "Share Link", "Post Link", "Cancel"}));
    choose("Cancel");
    table->removeFromSuperview();

    // Two links: pick one, and half a second later that link's sheet opens.
    auto two = showRow(message(Kind::Other, "https://a.example/1 and https://b.example/2"));
    // Coming from the More sheet there are two waits in a row: half a second from "Links" to the
    // list of links, and another half from the picked link to its sheet.
    two->menuMore();
    ASSERT_TRUE(choose("Links"));
    EXPECT_EQ(sheet(), nullptr);
    clock.advance(0.5);
    ASSERT_TRUE(sheet());
    // The list of several links has an empty title, while the sheet of a single link is titled
    // with that link.
    EXPECT_EQ(sheet()->title(), "");
    EXPECT_EQ(sheetTitles(), (Titles{"https://a.example/1", "https://b.example/2", "Cancel"}));
    ASSERT_TRUE(choose("https://b.example/2"));
    // 0.4 and then 0.1 make up the half second; at 0.4 the link's sheet must not be up yet.
    clock.advance(0.4);
    EXPECT_EQ(sheet(), nullptr);
    clock.advance(0.1);
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->title(), "https://b.example/2");
    EXPECT_EQ(two->selectedLink(), "https://b.example/2");
    // Asking again lists both links again.
    choose("Cancel");
    two->menuLink();
    EXPECT_EQ(sheetTitles(), (Titles{"https://a.example/1", "https://b.example/2", "Cancel"}));
}

// The row shows the long link while the original text has the short one. All three actions must
// hand on the short form, whatever the reader sees in the tweet.
TEST_F(RowMenusTest, LinkActionsUseTheUnexpandedLink) {
    auto m = message(Kind::Other, "go https://long.example/page");
    // Set after message(), which fills only the shown text. Without it the tweet would have no
    // t.co link for the actions to find.
    m->setTextOriginal("go https://t.co/abc");
    struct Case {
        const char* title;
        bool later;
        std::string expected;
    } cases[] = {
        {"Open", false, "page 100 https://t.co/abc"},
        {"Post Link", true, "compose https://t.co/abc"},
        {"Share Link", true, "share link https://t.co/abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        root->calls.clear();
        root->composed.clear();
        auto cell = showRow(m);
        // The tweet has one link, so this opens that link's sheet and the entry can be chosen
        // right away.
        cell->menuLink();
        ASSERT_TRUE(choose(c.title));
        if (c.later) {
            clock.advance(0.49);
            EXPECT_TRUE(root->actions().empty());
            clock.advance(0.01);
        }
        kit::RunLoop::main().runUntilIdle();
        EXPECT_EQ(root->actions(), Titles{c.expected});
        // Checked on calls, because actions() drops this entry. It must come first: the screen
        // returns to its usual mode before the link action reaches it.
        EXPECT_EQ(root->calls.front(), "normal");
        // Among the three cases only "Post Link" composes, so the check applies to that one alone.
        if (!root->composed.empty()) {
            EXPECT_TRUE(root->composed[0].overSectionContainer);
        }
        table->removeFromSuperview();
    }
}

TEST_F(RowMenusTest, ReplyButtonTapAndHold) {
    // A tap replies (or, for a message, opens the thread); a hold with other users named offers
    // Reply or Reply All, which names the author and then every other mention in order.
    auto cell = showRow(message(Kind::Other, "@me hi @bob and @Bob"));
    ASSERT_TRUE(cell->smallReplyButton());
    ASSERT_TRUE(drive::tap(*cell->smallReplyButton()));
    ASSERT_EQ(root->composed.size(), 1u);
    EXPECT_EQ(root->composed[0].kind, QMBRStatusAltCellCompose::Kind::Reply);
    // A plain reply leaves the text empty and sets the flag for reply metadata instead. Reply All
    // does the reverse: the names are in the text and the flag is off.
    EXPECT_EQ(root->composed[0].text, "");
    EXPECT_TRUE(root->composed[0].autoPopulateReplyMetadata);

    // The hold lasts 0.8 seconds on the virtual clock, so the test does not really wait.
    ASSERT_TRUE(drive::longPress(*cell->smallReplyButton(), clock, 0.8));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->title(), "Reply to Tweet");
    EXPECT_EQ(sheetTitles(), (Titles{"Reply", "Reply All", "Cancel"}));
    EXPECT_EQ(root->composed.size(), 1u);  // the hold did not also tap
    ASSERT_TRUE(choose("Reply All"));
    clock.advance(0.49);
    EXPECT_EQ(root->composed.size(), 1u);
    clock.advance(0.01);
    ASSERT_EQ(root->composed.size(), 2u);
    // Traced from "@me hi @bob and @Bob" by ann: the author comes first, @me is dropped as the
    // current account, and @bob and @Bob both stay, since mentions that differ in case are not
    // merged.
    EXPECT_EQ(root->composed[1].text, "@ann @bob @Bob");
    EXPECT_FALSE(root->composed[1].autoPopulateReplyMetadata);
    table->removeFromSuperview();

    // Naming only the current account: the reply opens at once, no sheet.
    root->composed.clear();
    auto mine = showRow(message(Kind::Other, "thanks @ME"));
    // "@ME" counts as the account "me" despite its case, so no other user is left to choose
    // between. The composer opens without the half second, as no sheet has to close first.
    ASSERT_TRUE(drive::longPress(*mine->smallReplyButton(), clock, 0.8));
    EXPECT_FALSE(sheet());
    ASSERT_EQ(root->composed.size(), 1u);
    // Unlike a tap, which leaves the text empty, the hold writes the author's name into it.
    EXPECT_EQ(root->composed[0].text, "@ann");
    table->removeFromSuperview();

    // A direct message has no quick buttons; its reply opens the conversation.
    root->calls.clear();
    root->composed.clear();
    auto dm = showRow(message(Kind::DirectMessage, "hi"));
    // showRow() asks for quick buttons by default, so their absence comes from the kind of
    // message. The reply methods are therefore called directly below.
    EXPECT_FALSE(dm->smallReplyButton());
    dm->menuReply();
    EXPECT_EQ(root->actions(), Titles{"dm ann 55"});
    dm->menuReplyLong();
    ASSERT_EQ(root->composed.size(), 1u);
    EXPECT_EQ(root->composed[0].kind, QMBRStatusAltCellCompose::Kind::DirectMessage);
    // For a direct message the text is the bare name of the other person, without "@".
    EXPECT_EQ(root->composed[0].text, "ann");
}

TEST_F(RowMenusTest, AvatarTapOpensTheShownAuthor) {
    auto cell = showRow(message(Kind::Retweet));
    ASSERT_TRUE(drive::tap(*cell->iconView()));
    // Of the retweet's two authors, the inner one, bob, is opened. The full list is compared here,
    // which also fixes that "normal" comes before the user.
    EXPECT_EQ(root->calls, (Titles{"normal", "user bob"}));
}

// Takes one tweet through like, unlike and like again. It checks the request, the model, the
// button, the haptic record and the notification for the first two, and the spoken result for the
// last.
TEST_F(RowMenusTest, LikeButtonLikesAndUnlikesAndRedrawsTheRow) {
    server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson("100")), true);
    server.route("POST", "/1.1/favorites/destroy.json", Reply::json(corvana::testing::tweetJson("100")), true);
    // Turned on so that the success of the like leaves a haptic record to compare with.
    kit::UserDefaults::standardUserDefaults().setBool(true, "hapticFeedback");
    std::vector<std::string> removed;
    // Gathers the tweet ids of the "removeFavourite" notifications: a like must post none, an
    // unlike one with id 100.
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        this, "removeFavourite", [&](const kit::Notification& n) { removed.push_back(n.userInfo["statusId"].string()); });
    auto m = message(Kind::Other);
    auto cell = showRow(m);

    ASSERT_TRUE(drive::tap(*cell->smallLikeButton()));
    // The tap only starts the request. The flag on the message turns when the reply is handled on
    // the run loop, so the button and the records are checked after this wait.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return m->favorited(); }, 20));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/1.1/favorites/create.json");
    EXPECT_NE(requests[0].body.find("id=100"), std::string::npos);
    EXPECT_TRUE(cell->smallLikeButton()->isSelected());
    EXPECT_EQ(kit::HapticFeedback::records(), std::vector{kit::HapticFeedback::Type::Success});
    EXPECT_TRUE(removed.empty());

    ASSERT_TRUE(drive::tap(*cell->smallLikeButton()));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !m->favorited(); }, 20));
    // Index 1, as the server keeps the like before it. The button chose destroy because the
    // message was already marked as liked.
    EXPECT_EQ(server.requests().at(1).path, "/1.1/favorites/destroy.json");
    EXPECT_FALSE(cell->smallLikeButton()->isSelected());
    EXPECT_EQ(removed, Titles{"100"});

    // Under VoiceOver the result is spoken and the row is left as drawn.
    QMBRAccessibilityUtils::setVoiceOverStatusSource([] { return true; });
    // Called directly instead of tapping the button; the tweet is not liked at this point, so this
    // is a like once more.
    cell->menuFav();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return m->favorited(); }, 20));
    // The list holds this one entry, so the like and unlike made while VoiceOver was off were not
    // announced.
    EXPECT_EQ(kit::AccessibilityAnnouncer::announcements(), Titles{"Tweet liked"});
    EXPECT_FALSE(cell->smallLikeButton()->isSelected());
}

// A tweet's JSON with fields of the service's answer in front.
std::string withFields(const std::string& json, const std::string& fields) { return "{" + fields + "," + json.substr(1); }

// The row shows what the service answered, not a guess: the like's new count, and after a retweet
// the count of the tweet inside the new retweet. A second tap while a request is out sends nothing.
TEST_F(RowMenusTest, LikeAndRetweetShowTheRepliedCountsAndATapInFlightSendsNothing) {
    using corvana::testing::tweetJson;
    // The reply carries its own like count, 8, which has to replace the 7 set on the message
    // below.
    server.route("POST", "/1.1/favorites/create.json",
                 Reply::json(withFields(tweetJson("100"), R"("favorited":true,"favorite_count":8,"retweet_count":3)")));
    // The reply to a retweet is the new tweet 300 with tweet 100 nested in it. The row shows 100,
    // so the count it needs, 4, is the one in the nested tweet.
    server.route("POST", "/1.1/statuses/retweet/100.json",
                 Reply::json(withFields(tweetJson("300"), R"("retweeted_status":)" +
                                                              withFields(tweetJson("100"),
                                                                         R"("favorite_count":8,"retweet_count":4)"))));
    kit::UserDefaults::standardUserDefaults().setBool(true, "quickActionButtons");
    QMBRConfiguration::instance().reload();
    auto m = message(Kind::Other);
    m->setFavoriteCount("7");
    m->setRetweetCount("3");
    auto cell = showRow(m);
    // Tells that no tweet client is at work any more. Waiting for it as well as for the result
    // gives a wrongly sent second request time to reach the server before the requests are
    // counted.
    auto idle = [] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0; };
    // Draws into a new recording each time, so a string found in it comes from the present state
    // of the row and not from an earlier drawing.
    auto drawn = [&] {
        kit::RecordingContext context;
        cell->display(context);
        return context;
    };
    ASSERT_TRUE(drawn().drewString("7"));

    ASSERT_TRUE(drive::tap(*cell->smallLikeButton()));
    // The mark is kept by tweet id and is set as soon as the tap returns, before the run loop has
    // handled any reply. The second tap relies on that.
    EXPECT_TRUE(QMBRStatusActions::isLikeInFlight("100"));
    ASSERT_TRUE(drive::tap(*cell->smallLikeButton()));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return m->favorited() && idle(); }, 20));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(QMBRStatusActions::isLikeInFlight("100"));
    EXPECT_EQ(m->favoriteCount(), "8");
    EXPECT_TRUE(cell->smallLikeButton()->isSelected());
    EXPECT_TRUE(drawn().drewString("8"));

    ASSERT_TRUE(drive::tap(*cell->smallRetweetButton()));
    // The second tap again falls while the first request is out. The total of 2 below is one like
    // and one retweet.
    ASSERT_TRUE(drive::tap(*cell->smallRetweetButton()));
    // The retweet's result is recognised by its toast, as there is no flag on the message to wait
    // for here.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return toasts->others >= 1 && idle(); }, 20));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(m->retweetCount(), "4");
    EXPECT_TRUE(drawn().drewString("4"));
}

// The row is given another tweet while the like of the first is still out. The result must go to
// the message it was sent for, and the row must keep showing the state of its new tweet.
TEST_F(RowMenusTest, LikeResultLandsOnItsTweetAfterTheRowIsReused) {
    server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson("100")), true);
    auto first = message(Kind::Other);
    auto cell = showRow(first);
    cell->menuFav();
    auto second = message(Kind::Other);
    // message() gives both tweets the id 100; without a different one the two would count as the
    // same tweet.
    second->setStatusId("200");
    // The run loop is not run between the like and this rebinding, so the reply is handled when
    // the row already shows tweet 200.
    cell->updateCell(QMBRStatus::initWithMessage(second), true);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return first->favorited(); }, 20));
    EXPECT_FALSE(second->favorited());
    EXPECT_FALSE(cell->smallLikeButton()->isSelected());
}

// Uses one row throughout and changes only the stored setting between the steps, so the setting
// has to be read on each press and not when the row is bound.
TEST_F(RowMenusTest, RetweetButtonFollowsTheRetweetSetting) {
    server.route("POST", "/1.1/statuses/retweet/100.json", Reply::json(corvana::testing::tweetJson("300")), true);
    server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson("100")), true);
    auto& d = kit::UserDefaults::standardUserDefaults();

    // 0: at once.
    d.setInteger(0, "rtType");
    auto m = message(Kind::Other, "some text");
    auto cell = showRow(m);
    ASSERT_TRUE(drive::tap(*cell->smallRetweetButton()));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return toasts->others == 1; }, 20));
    EXPECT_EQ(server.requests().at(0).path, "/1.1/statuses/retweet/100.json");

    // 1: a quote into compose, half a second later.
    d.setInteger(1, "rtType");
    // With this format the quote takes the "RT @name: text" form.
    d.setInteger(1, "rtFormat");
    cell->menuRt();
    clock.advance(0.49);
    EXPECT_TRUE(root->composed.empty());
    clock.advance(0.01);
    ASSERT_EQ(root->composed.size(), 1u);
    EXPECT_EQ(root->composed[0].text, "RT @ann: some text");

    // 2: the Retweet Type sheet. "Retweet & Like" likes only a tweet not liked yet.
    d.setInteger(2, "rtType");
    // Already liked, so "Retweet & Like" adds a single request, the retweet, and the total goes
    // from 1 to 2.
    m->setFavorited(true);
    cell->menuRt();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->title(), "Retweet Type");
    EXPECT_EQ(sheetTitles(), (Titles{"Retweet", "Retweet & Comment", "Retweet & Like", "Quote RT Style",
                                     "Quote Via Style", "Cancel"}));
    ASSERT_TRUE(choose("Retweet & Like"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return toasts->others == 2; }, 20));
    EXPECT_EQ(server.requestCount(), 2u);

    // Now not liked, so the same entry sends two requests and the total goes from 2 to 4.
    m->setFavorited(false);
    cell->menuRt();
    ASSERT_TRUE(choose("Retweet & Like"));
    ASSERT_TRUE(runUntilRequests(4));
    Titles paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    // The last retweet and like go out together and may arrive in either order, so they are sorted
    // before comparing, which puts "favorites" ahead of "statuses". The first two paths stay where
    // they are. The wait for four requests above guarantees that there are two to skip.
    std::sort(paths.begin() + 2, paths.end());
    EXPECT_EQ(paths, (Titles{"/1.1/statuses/retweet/100.json", "/1.1/statuses/retweet/100.json",
                             "/1.1/favorites/create.json", "/1.1/statuses/retweet/100.json"}));
}

// Shows which tweet each entry takes from a retweet. The two quote styles name ann, who retweeted,
// while "Retweet & Comment" leaves the text empty and links to the original, bob's tweet 7.
TEST_F(RowMenusTest, RetweetTypeComposeEntries) {
    kit::UserDefaults::standardUserDefaults().setInteger(2, "rtType");
    auto cell = showRow(message(Kind::Retweet, "quoted words"));
    struct Case {
        const char* title;
        QMBRStatusAltCellCompose::Kind kind;
        std::string text, link, statusId;
    } cases[] = {
        {"Quote RT Style", QMBRStatusAltCellCompose::Kind::Text, "RT @ann: quoted words", "", ""},
        {"Quote Via Style", QMBRStatusAltCellCompose::Kind::Text, "quoted words /via @ann", "", ""},
        {"Retweet & Comment", QMBRStatusAltCellCompose::Kind::RetweetWithComment, "",
         "https://twitter.com/bob/status/7", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Cleared for each case, so the index 0 below is that case's own request.
        root->composed.clear();
        cell->menuRt();
        ASSERT_TRUE(choose(c.title));
        clock.advance(0.49);
        EXPECT_TRUE(root->composed.empty());
        clock.advance(0.01);
        ASSERT_EQ(root->composed.size(), 1u);
        EXPECT_EQ(root->composed[0].kind, c.kind);
        EXPECT_EQ(root->composed[0].text, c.text);
        EXPECT_EQ(root->composed[0].link, c.link);
        EXPECT_EQ(root->composed[0].statusId, c.statusId);
    }
    // These entries only open the composer; nothing may be sent until the user posts from there.
    EXPECT_EQ(server.requestCount(), 0u);
}

// The Retweet Type sheet offers Buffer only to an account signed in to it (another account's
// sign-in does not count); the entry quotes in the RT form into a composer that queues to Buffer.
TEST_F(RowMenusTest, AddToBufferNeedsTheAccountsBufferSignInAndQuotesIntoTheQueue) {
    kit::UserDefaults::standardUserDefaults().setInteger(2, "rtType");
    // Account 2 is the one without a sign-in. The row is made once and stays up while the current
    // account changes, so the sheet has to look at the account each time it opens.
    QMBRCurrentAccount::setRowId(2);
    auto cell = showRow(message(Kind::Retweet, "quoted words"));
    const Titles withoutBuffer{"Retweet", "Retweet & Comment", "Retweet & Like", "Quote RT Style", "Quote Via Style",
                               "Cancel"};
    cell->menuRt();
    EXPECT_EQ(sheetTitles(), withoutBuffer);
    ASSERT_TRUE(choose("Cancel"));

    // The token is saved while account 3 is current, which ties it to that account. Switching back
    // to 2 then has to hide the entry again.
    QMBRCurrentAccount::setRowId(3);
    ASSERT_TRUE(BufferClient::myCustomAuth().saveAccessToken("queue-token"));
    QMBRCurrentAccount::setRowId(2);
    cell->menuRt();
    EXPECT_EQ(sheetTitles(), withoutBuffer) << "the token is account 3's";
    ASSERT_TRUE(choose("Cancel"));

    QMBRCurrentAccount::setRowId(3);
    cell->menuRt();
    EXPECT_EQ(sheetTitles(), (Titles{"Retweet", "Retweet & Comment", "Retweet & Like", "Quote RT Style",
                                     "Quote Via Style", "Add to Buffer", "Cancel"}));
    ASSERT_TRUE(choose("Add to Buffer"));
    clock.advance(0.49);
    EXPECT_TRUE(root->composed.empty()) << "not while the sheet goes";
    clock.advance(0.01);
    ASSERT_EQ(root->composed.size(), 1u);
    EXPECT_EQ(root->composed[0].kind, QMBRStatusAltCellCompose::Kind::Text);
    EXPECT_EQ(root->composed[0].text, "RT @ann: quoted words");
    // The text and kind are the same as for "Quote RT Style"; this flag is what sends the post to
    // the queue.
    EXPECT_TRUE(root->composed[0].withBuffer);
    EXPECT_EQ(server.requestCount(), 0u);
}

// A hold lists the stored accounts, and the chosen one signs the request in place of the current
// one. The rest of the test makes sure that this leaves the state of the current account
// untouched.
TEST_F(RowMenusTest, HoldingRetweetOrLikeActsAsTheChosenAccount) {
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    // Both accounts have to be in the database, as the sheet takes its "@" entries from there. The
    // token is the one SetUp stored for "me".
    ASSERT_TRUE(QMBRDatabase::insertAccount("me", {"current-token", "current-secret"}));
    auto other = QMBRDatabase::insertAccount("other", {"other-token", "other-secret"});
    ASSERT_TRUE(other);
    server.route("POST", "/1.1/statuses/retweet/100.json", Reply::json(corvana::testing::tweetJson("300")));
    server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson("100")));
    auto m = message(Kind::Other);
    m->setFavorited(true);  // the current account's like: another account still creates its own
    auto cell = showRow(m);

    ASSERT_TRUE(drive::longPress(*cell->smallRetweetButton(), clock, 0.8));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheetTitles(), (Titles{"@me", "@other", "Cancel"}));
    EXPECT_EQ(server.requestCount(), 0u);  // the hold did not also tap
    ASSERT_TRUE(choose("@other"));
    ASSERT_TRUE(runUntilRequests(1));
    auto r = server.requests().at(0);
    EXPECT_EQ(r.path, "/1.1/statuses/retweet/100.json");
    // The signature is what proves the choice: the path would be the same for either account, but
    // only the other account's keys verify here.
    EXPECT_TRUE(FakeServer::verifyOAuth(r, corvana::testing::kTwitterOther));

    std::vector<std::string> removed;
    // Listens from here on, so that a notification caused by the other account's like would be
    // caught.
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        this, "removeFavourite", [&](const kit::Notification& n) { removed.push_back(n.userInfo["statusId"].string()); });
    ASSERT_TRUE(drive::longPress(*cell->smallLikeButton(), clock, 0.8));
    ASSERT_TRUE(choose("@other"));
    // This returns once the request has arrived, perhaps before its reply is handled. The wait for
    // an empty pool further down is needed before checking that nothing changed.
    ASSERT_TRUE(runUntilRequests(2));
    r = server.requests().at(1);
    EXPECT_EQ(r.path, "/1.1/favorites/create.json");
    EXPECT_TRUE(FakeServer::verifyOAuth(r, corvana::testing::kTwitterOther));
    // The other account's like leaves the current account's heart and its Likes alone.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0; },
        20));
    EXPECT_TRUE(m->favorited());
    EXPECT_TRUE(cell->smallLikeButton()->isSelected());
    EXPECT_TRUE(removed.empty());

    // Dismissing the list does nothing.
    ASSERT_TRUE(drive::longPress(*cell->smallLikeButton(), clock, 0.8));
    ASSERT_TRUE(choose("Cancel"));
    // A second on the clock and an emptied run loop give both a delayed action and a posted one
    // the chance to show, and the count still stays at 2.
    clock.advance(1);
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server.requestCount(), 2u);
}

// Follows two services from the menu entry to what the user is told. Success of a read-later
// request is a plain toast, while a translation and a refused sign-in come as alerts.
TEST_F(RowMenusTest, TranslateAndReadLaterReportTheirResults) {
    server.route("GET", "/v2/Http.svc/Translate", Reply::text(200,
                                                                     "<string xmlns=\"http://schemas.microsoft.com/2003/10/"
                                                                     "Serialization/\">Good morning</string>",
                                                                     "application/xml"));
    auto m = message(Kind::Other, "Buenos dias https://a.example/x");
    auto cell = showRow(m);
    cell->menuMore();
    ASSERT_TRUE(choose("Translate"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !toasts->alerts.empty(); }, 20));
    // Only a word of the tweet is looked for, so the check does not depend on how the query
    // encodes spaces or the link.
    EXPECT_NE(server.requests().at(0).query.find("Buenos"), std::string::npos);
    // The text is the content of the XML string element, without its tags.
    EXPECT_EQ(toasts->alerts.at(0), (std::pair<std::string, std::string>{"Microsoft Translator", "Good morning"}));

    // Instapaper (the default read-later service): saved, or an alert about the credentials.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("u"), "instaPaperUser");
    server.route("POST", "/api/add", Reply::text(201, ""));
    // The tweet has one link, so its own sheet opens at once and "Read Later" can be chosen
    // without moving the clock.
    cell->menuLink();
    ASSERT_TRUE(choose("Read Later"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return toasts->others == 1; }, 20));
    EXPECT_EQ(server.requests().at(1).path, "/api/add");

    // Routes the same path again with a refusal, so the next request gets 403 in place of 201.
    server.route("POST", "/api/add", Reply::text(403, ""));
    cell->menuLink();
    ASSERT_TRUE(choose("Read Later"));
    // The translation left the first alert, so the error is the second.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return toasts->alerts.size() == 2; }, 20));
    EXPECT_EQ(toasts->alerts.at(1).first, "Instapaper Error");
}

// Checks the form that is sent, not only that saving succeeds: the password has to come from where
// setInstapaperPassword() stored it, since the user defaults here hold just the service type and
// the user name.
TEST_F(RowMenusTest, ReadLaterToPocketSendsThePasswordFromTheKeychain) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    // Selects Pocket in place of the default service, which is why the request goes to its own
    // base and path.
    d.setInteger(1, "instaPaperType");
    d.setObject(kit::Value("reader"), "instaPaperUser");
    QMBRExternalServicesClient::setInstapaperPassword(std::string("kept-in-keychain"));
    kit::deployment::setOverride("pocket.base", server.url(""));
    server.route("POST", "/v2/add", Reply::text(200, ""));
    auto cell = showRow(message(Kind::Other, "read https://a.example/x"));
    cell->menuLink();
    ASSERT_TRUE(choose("Read Later"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return toasts->others == 1; }, 20));
    // A starting value that no form would hold, so a failure tells a missing parameter from an
    // empty one.
    std::string password = "(absent)";
    for (const auto& [k, v] : server.requests().at(0).formParams()) {
        if (k == "password") password = v;
    }
    EXPECT_EQ(password, "kept-in-keychain");
}

}  // namespace
