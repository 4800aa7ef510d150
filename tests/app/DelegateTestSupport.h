/*
 * Builds a delegate wired to four recording screens and takes it down again in an order that
 * leaves no request, stream or queued work behind. Calls from the delegate end up in a screen's
 * log; page requests go from the timeline through its screen to a pooled client, whose answer
 * returns to the timeline and then to the screen as a report of inserted rows. DelegateFixture
 * owns the window, delegate and screens, and DelegateTest adds the signed-in server and a virtual
 * clock. The free functions make the input: records in memory, records as JSON, and mute rules in
 * the database.
 */
#pragma once
// What the delegate's lifecycle, stream and sync tests share: signed in against a FakeServer that
// every Twitter host points at, a running delegate and key window, and section screens that own
// real timelines, perform their page requests through the pool as the timeline screens do, and
// record what the delegate asked of them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CorvanaAppDelegate.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Window.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "tests/support/SignedInFixture.h"

namespace delegatetest {

// A screen owns its timeline, and the timeline gets a weak pointer back, so the pair forms no
// ownership cycle. Tests compare the call log as a whole list, so logging one more method here
// adds entries to those lists.
class FakeScreen : public CorvanaHomeScreen,
                   public QMBRTimelineDelegate,
                   public std::enable_shared_from_this<FakeScreen> {
public:
    enum class Kind { Home,
                      Mentions,
                      Inbox,
                      Sent,
                      Other };

    static std::shared_ptr<FakeScreen> make(Kind kind, const std::string& archive = "") {
        // The timeline needs a weak pointer to its screen, which exists once a shared_ptr owns the
        // screen. That is why the timeline is attached here and not in a constructor.
        auto s = std::make_shared<FakeScreen>();
        s->kind = kind;
        s->line = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(s), archive);
        switch (kind) {
        case Kind::Home: s->line->setWhichTimeline(QMBRTimeline::Home); break;
        case Kind::Mentions: s->line->setWhichTimeline(QMBRTimeline::Mentions); break;
        // Inbox and Sent use the same timeline type. What tells them apart is the screen's kind,
        // which picks the request to send. Other keeps the timeline's default type.
        case Kind::Inbox:
        case Kind::Sent: s->line->setWhichTimeline(QMBRTimeline::DirectMessages); break;
        case Kind::Other: break;
        }
        return s;
    }

    // Ids of the rows, newest first.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& row : line->timeline()) out.push_back(row->message()->statusId());
        return out;
    }

    Kind kind = Kind::Other;
    std::shared_ptr<QMBRTimeline> line;
    // Calls in the order received, with arguments as text, for example "removeStatus 12".
    std::vector<std::string> calls;
    // Set by a test to say where the screen is scrolled; empty means that no position is reported.
    std::optional<std::string> scrollId;
    std::vector<size_t> insertedReports;  // rows of each merge the timeline reported

    // ---- CorvanaHomeScreen ----
    std::shared_ptr<QMBRTimeline> timeline() const override { return line; }
    std::optional<std::string> statusIdAtScrollPosition() const override { return scrollId; }
    void removeStatus(const std::string& id) override { calls.push_back("removeStatus " + id); }
    void removeStatusesForUser(const std::string& name) override { calls.push_back("removeStatusesForUser " + name); }
    void removeTweetsMatchingFilter(const std::shared_ptr<QMBRFilter>&) override {
        calls.push_back("removeTweetsMatchingFilter");
    }
    void insertStatuses() override { calls.push_back("insertStatuses"); }
    void resetTimeline() override { calls.push_back("resetTimeline"); }
    void setResetCells(bool) override { calls.push_back("setResetCells"); }
    void reloadTable() override { calls.push_back("reloadTable"); }
    void setSearchBarColor() override { calls.push_back("setSearchBarColor"); }
    void setSyncUpdated(bool v) override { calls.push_back(std::string("setSyncUpdated ") + (v ? "YES" : "NO")); }
    void setSyncCheckCount(int32_t n) override { calls.push_back("setSyncCheckCount " + std::to_string(n)); }
    void setHasScrolledToMarker(bool v) override {
        calls.push_back(std::string("setHasScrolledToMarker ") + (v ? "YES" : "NO"));
    }
    void checkSyncStatus() override { calls.push_back("checkSyncStatus"); }
    void checkSavedPosition() override { calls.push_back("checkSavedPosition"); }
    void updateLocalPosition() override { calls.push_back("updateLocalPosition"); }
    // These five do nothing and are left out of the log, so a test cannot learn from it whether
    // they were called.
    void toggleNinjaMode(bool) override {}
    void setupTitleView() override {}
    void updateMuffles() override {}
    void updateColorCategories() override {}
    void signInFinished() override {}

    // ---- QMBRTimelineDelegate: requests as the timeline screens make them ----
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
        // With no idle client in the pool the request is dropped without a "failed" entry in the
        // log.
        if (!client) return;
        // The client answers to the timeline, not to this screen; the screen hears of the result
        // through the timeline callbacks below.
        client->setDelegate(t.shared_from_this());
        switch (kind) {
        case Kind::Home: client->getFriendsTimelineWithPage(page, sinceId); break;
        case Kind::Mentions: client->getRepliesTimelineWithPage(page, sinceId); break;
        case Kind::Inbox: client->getDirectMessagesWithPage(page, sinceId); break;
        // Sent lands here, and so does Other.
        default: client->getSentDirectMessagesWithPage(page, sinceId); break;
        }
    }
    // Loading older pages sends no request in these tests.
    void timelineRequestForPageSince_idMax_id(QMBRTimeline&, int32_t, const std::string&, const std::string&) override {}
    void timelineClientBegin(QMBRTimeline&, const Client&) override {}
    void timelineClientEnd(QMBRTimeline&, const Client&) override {}
    void timelineClientSucceededInsertedStatuses(QMBRTimeline&, const Client&, const Rows& rows) override {
        // One entry per merge, holding its row count, so both the number of merges and their sizes
        // can be checked.
        insertedReports.push_back(rows.size());
    }
    void timelineClientFailed(QMBRTimeline&, const Client&) override { calls.push_back("failed"); }
    // Logs the same word as the plain failure and drops the error text, so the log does not show
    // which of the two arrived.
    void timelineClientFailedWithError(QMBRTimeline&, const Client&, const std::string&) override {
        calls.push_back("failed");
    }
};

inline std::shared_ptr<QMBRMessage> tweet(const std::string& id, const std::string& author, int64_t authorId,
                                          const std::string& text) {
    // Sets the four fields that routing and muting look at first. Recipient, retweet id, quoted id
    // and avatar are left for the test to add.
    auto m = std::make_shared<QMBRMessage>();
    m->setStatusId(id);
    m->setScreenName(author);
    m->setUserId(authorId);
    m->setText(text);
    return m;
}

// A tweet as the REST timelines answer it.
inline std::string tweetJson(const std::string& id, const std::string& author, const std::string& text) {
    // The arguments are pasted in without escaping, so a quote or backslash in the text would
    // break the JSON. The user id is 12 whatever the author's name, which makes these tweets come
    // from a followed account where the stream lists 12 as a friend.
    return R"({"created_at":"Wed Aug 27 13:08:45 +0000 2008","id_str":")" + id + R"(","text":")" + text +
           R"(","user":{"id_str":"12","screen_name":")" + author + R"(","name":"A"},"entities":{"urls":[]},"coordinates":null})";
}

// A mute rule of the current account (accountId "1").
struct Rule {
    // The defaults let a test name just the field it needs, as in {.user = "abby"}; the empty
    // strings and zeros go into the row as they are.
    std::string title = {}, user = {};
    int regex = 0, casesensitive = 0;
};
inline void addRule(const Rule& rule) {
    // The order matters: the database copy must exist before its table is checked, and the table
    // before a row goes in. A failing ASSERT leaves this function alone, so the calling test
    // continues without the rule.
    QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
    ASSERT_TRUE(QMBRDatabase::checkFilterTableExists());
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    ASSERT_TRUE(db);
    auto st = db->prepare(
        "INSERT INTO globalfilter (accountid, title, user, appsource, searchposition, wholeword, casesensitive, regex) "
        "VALUES ('1', ?, ?, '', 0, 0, ?, ?)");
    ASSERT_TRUE(st);
    // Parameters count from 1 and follow the column list, where casesensitive comes before regex,
    // the reverse of their order in Rule.
    st->bind(1, rule.title).bind(2, rule.user).bind(3, rule.casesensitive).bind(4, rule.regex);
    ASSERT_TRUE(st->run());
}

// A running delegate, a key window and the four screens that take streamed items. The derived
// fixtures say where the Twitter hosts point and own the clock (after the home it lives in).
class DelegateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Archive classes and the account id are set before the delegate exists, so both are in
        // place for whatever its creation and the screens' timelines read.
        QMBRRegisterArchiveClasses();
        defaults().setObject(kit::Value(std::string("1")), "accountId");
        window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
        window->makeKeyAndVisible();
        delegate = newDelegate();
    }
    void TearDown() override {
        // A page request still running holds its timeline (and the timeline it): let it end.
        EXPECT_TRUE(turnUntil([&] {
            // A screen may be null if set-up stopped early, hence the test before its timeline is
            // used.
            for (const auto& s : {home, mentions, inbox, sent}) {
                if (s && s->line->isClientActive()) return false;
            }
            return true;
        }));
        // The delegate is uninstalled first, so nothing can reach it as the running one while it
        // is dismantled. Its stream is closed before it is released, the screens and window
        // follow, and the final wait lets dispatched work finish before the next test starts.
        CorvanaAppDelegate::setAppDelegate(nullptr);
        if (delegate) delegate->closeAndDropStream();
        delegate.reset();
        home.reset();
        mentions.reset();
        inbox.reset();
        sent.reset();
        window.reset();
        kit::dispatch::waitUntilIdle();
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

    // A delegate with the four screens that take streamed items, installed as the running one.
    std::shared_ptr<CorvanaAppDelegate> newDelegate(const std::string& homeArchive = "") {
        // Replaces the fixture's four screens as well as the running delegate, so after a second
        // call home and the others belong to the new one. The caller has to store the result in
        // delegate itself. Just the home timeline can be given an archive name.
        auto d = CorvanaAppDelegate::init();
        CorvanaAppDelegate::setAppDelegate(d);
        home = FakeScreen::make(FakeScreen::Kind::Home, homeArchive);
        mentions = FakeScreen::make(FakeScreen::Kind::Mentions);
        inbox = FakeScreen::make(FakeScreen::Kind::Inbox);
        sent = FakeScreen::make(FakeScreen::Kind::Sent);
        d->setHomeScreen(home);
        d->setMentionsScreen(mentions);
        d->setInboxScreen(inbox);
        d->setSentScreen(sent);
        return d;
    }
    // Turns the main run loop until the condition holds or the limit is reached, and returns which
    // it was. Callers have to check the result, or a timeout goes unnoticed.
    static bool turnUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 20); }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<CorvanaAppDelegate> delegate;
    std::shared_ptr<FakeScreen> home, mentions, inbox, sent;
};

// Signed in as "me" against a FakeServer.
class DelegateTest : public DelegateFixture {
protected:
    // Work still queued on the clock is run after the delegate and screens are gone, while the
    // clock and the server still exist.
    void TearDown() override {
        DelegateFixture::TearDown();
        clock.runUntilIdle();
    }

    corvana::testing::SignedInFixture signedIn;
    // A reference into signedIn, so it has to be declared after it. Members are destroyed in
    // reverse order, which ends the clock before the signed-in state that it was created under.
    corvana::testing::FakeServer& server = signedIn.server;
    kit::testing::VirtualClock clock;
};

}  // namespace delegatetest
