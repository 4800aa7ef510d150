// The mentions, likes, user, retweets-of-me and collection screens against a fake Twitter: the request
// each one sends, the archive each keeps per account and reads back, the mentions badge, toast and
// push-registration update, removals from the likes archive, and the screens the factory makes.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "app/VRSideBarController.h"
#include "services/VRSideBarItem.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/foundation/Deployment.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "model/QMBRCache.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "timelines/CorvanaTimelineScreens.h"
#include "timelines/QMBRCollectionViewController.h"
#include "people/QMBRRetweetsOfTweetViewController.h"
#include "timelines/QMBRFavoriteViewController.h"
#include "timelines/QMBRMentionsViewController.h"
#include "timelines/QMBRReTweetViewController.h"
#include "kit/ui/NavigationBar.h"
#include "model/QMBRColors.h"
#include "timelines/QMBRUserTimelineViewController.h"

namespace {

using namespace corvana::testing;

// Keeps each info toast as a title and detail pair. A toast without a detail is stored with "", so
// a missing and an empty detail look the same here. The other three kinds are dropped and never
// reach `infos`.
struct InfoToasts : QMBRToastSink {
    std::vector<std::pair<std::string, std::string>> infos;
    void showError(const std::string&, const std::string&) override {}
    void showSuccess(const std::string&, const std::optional<std::string>&) override {}
    void showInfo(const std::string& t, const std::optional<std::string>& d) override { infos.emplace_back(t, d.value_or("")); }
    void showAlert(const std::string&, const std::string&) override {}
};

// Reads in binary mode so that two readings of an archive can be compared byte for byte. A path
// that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The name is appended without a separator, so this counts on the cache directory string ending in
// one.
std::string archivePath(const std::string& name) { return QMBRCache::createArchiverCacheDirectory() + name; }

// Runs each test as account 7, whose archive names carry its id (replies_7.plist), while account 1
// has the plain name (replies.plist). That way a screen that ignored the account would touch the
// wrong file. Screens are shown in the fixture's own `nav` and `window`, which the tests read
// badges, bar items and the toolbar from afterwards.
class OtherTimelineScreens : public TimelineScreenTest {
protected:
    OtherTimelineScreens() {
        setAccount("7");
        // Tests count `opened()` from zero and read its first entry, so nothing recorded earlier
        // may be left in the factory.
        CorvanaScreenFactory::reset();
    }
    ~OtherTimelineScreens() override {
        // The status bar flag belongs to the shared application. The toast test hides the bar, and
        // a failed ASSERT there returns before its last case shows it again.
        kit::Application::sharedApplication().setStatusBarHidden(false);
        CorvanaScreenFactory::reset();
    }
    static void setAccount(const std::string& id) {
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value(id), "accountId");
    }
    // The requests the fake Twitter saw for a path.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        // Returns copies in the order the server holds them, so a caller that waits for more
        // requests has to ask again. The path is matched whole, and parameters are read separately
        // through `param`.
        std::vector<RecordedRequest> out;
        for (const auto& r : signedIn.server.requests()) {
            if (r.path == path) out.push_back(r);
        }
        return out;
    }
    static std::string param(const RecordedRequest& r, const std::string& name) {
        // The first match wins. The "<absent>" marker tells a parameter that was not sent from one
        // sent with an empty value, which the since_id check on retweets relies on.
        for (const auto& [k, v] : r.queryParams()) {
            if (k == name) return v;
        }
        return "<absent>";
    }
    static std::vector<std::string> ids(const std::shared_ptr<QMBRTimelineViewController>& s) {
        std::vector<std::string> out;
        // The null check sits in the loop condition because a screen may not have a timeline yet,
        // as with likes before they are first shown. Such a screen gives an empty list.
        for (int32_t i = 0; s->timeline() && i < s->timeline()->count(); ++i) out.push_back(idAt(s, i));
        return out;
    }
    // Puts the screen in the window without waiting for the work pool: the page request its appearance
    // sends hands its end to the main loop and waits for it, so only the loop may be turned meanwhile.
    void present(const std::shared_ptr<QMBRTimelineViewController>& s) {
        nav = kit::NavigationController::initWithRootViewController(s);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // Turns the main loop until `done`, then lets the pool and the clock settle.
    bool pumpUntil(const std::function<bool()>& done) {
        // The result is taken before `settle()`, so it tells whether `done` held within the limit
        // of 20. Settling happens after a timeout as well.
        const bool ok = kit::RunLoop::main().runUntil(done, 20);
        settle();
        return ok;
    }
    // Shows the screen and waits until `requests` requests reached `path` and the screen's page is in.
    void showLoaded(const std::shared_ptr<QMBRTimelineViewController>& s, const std::string& path, size_t requests = 1) {
        present(s);
        // An idle client alone proves nothing, since it is also idle before the request goes out,
        // so the request count is checked too. That count covers the whole test: a second screen
        // on the same path must pass 2. A timeout records a fatal failure but returns only from
        // this helper, not from the test.
        ASSERT_TRUE(pumpUntil([&] {
            return requestsTo(path).size() >= requests && s->timeline() && !s->timeline()->isClientActive();
        }));
    }
};

// ---- Mentions ----

TEST_F(OtherTimelineScreens, MentionsLoadFromTheMentionsTimelineIntoThePerAccountArchive) {
    EXPECT_EQ(QMBRMentionsViewController::archiveFilenameForAccount("1"), "replies.plist");
    EXPECT_EQ(QMBRMentionsViewController::archiveFilenameForAccount("7"), "replies_7.plist");

    // `pageJson(30, 26)` answers with five tweets, ids 30 down to 26, which are the five rows and
    // five visible cells expected below.
    signedIn.server.route("GET", "/1.1/statuses/mentions_timeline.json", Reply::json(pageJson(30, 26)), true);
    auto s = QMBRMentionsViewController::init();
    showLoaded(s, "/1.1/statuses/mentions_timeline.json");
    ASSERT_EQ(requestsTo("/1.1/statuses/mentions_timeline.json").size(), 1u);
    EXPECT_EQ(requestsTo("/1.1/statuses/home_timeline.json").size(), 0u);
    EXPECT_EQ(ids(s), (std::vector<std::string>{"30", "29", "28", "27", "26"}));
    EXPECT_EQ(s->title(), "Mentions");
    EXPECT_EQ(s->navigationItem().leftBarButtonItems().size(), 1u);  // the avatar button
    EXPECT_EQ(s->tableView()->visibleCells().size(), 5u);
    EXPECT_TRUE(s->disableColorize());
    EXPECT_EQ(s->timeline()->whichTimeline(), QMBRTimeline::Mentions);
    EXPECT_EQ(s->timeline()->logTime(), "lastReload-Mentions-7");

    // `suspend()` writes the archive. Checking that the plain file is missing as well shows that
    // account 7 did not write into account 1's archive.
    s->timeline()->suspend();
    EXPECT_TRUE(std::filesystem::exists(archivePath("replies_7.plist")));
    EXPECT_FALSE(std::filesystem::exists(archivePath("replies.plist")));
    window->setRootViewController(nullptr);
    // The new screen is never put in a window and the loop is not turned, so its rows come from
    // the file just written and not from an answer.
    EXPECT_EQ(ids(QMBRMentionsViewController::init()), ids(s));

    // Another account starts from its own file.
    setAccount("1");
    // The account id has to change first, because `resetTimeline()` picks the file by the current
    // one. Account 1 has no replies.plist, so the list ends up empty and counts as a first load.
    s->resetTimeline();
    EXPECT_EQ(s->timeline()->count(), 0);
    EXPECT_TRUE(s->firstLoad());
}

// The same unread count has to reach two places in different forms: a number with a glow on the
// side bar entry, and a string on the tab item. Both are looked up from the navigation controller,
// not from the mentions screen. Cleared, they read 0 and "".
TEST_F(OtherTimelineScreens, MentionsBadgeGoesToTheSideBarEntryAndTheTabItem) {
    // Turned on before the screen is made. The menu test below turns it on afterwards and so also
    // sets the tracker on its timeline by hand.
    kit::UserDefaults::standardUserDefaults().setBool(true, "tlTracker");
    // Ids 12, 11 and 10 make three unread mentions, hence the badge of 3.
    signedIn.server.route("GET", "/1.1/statuses/mentions_timeline.json", Reply::json(pageJson(12, 10)), true);
    auto s = QMBRMentionsViewController::init();
    showLoaded(s, "/1.1/statuses/mentions_timeline.json");
    auto item = VRSideBarController::sideBarItem(nav);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->badgeCount(), 3);
    EXPECT_TRUE(item->isGlowing());
    EXPECT_EQ(nav->tabBarItem().badgeValue, "3");

    s->clearButton();
    EXPECT_EQ(item->badgeCount(), 0);
    EXPECT_FALSE(item->isGlowing());
    EXPECT_EQ(nav->tabBarItem().badgeValue, "");
}

// Calls the screen's insertion callback directly with prepared rows, so the size of each batch is
// known exactly. A toast needs both a hidden status bar and at least one new row, and its detail
// uses the singular for one row and the plural for three.
TEST_F(OtherTimelineScreens, NewMentionsToastOnlyWhileTheStatusBarIsHidden) {
    auto toasts = std::make_shared<InfoToasts>();
    QMBRToastSink::setShared(toasts);
    // The empty page lets the first load finish without adding rows, so the cases start from an
    // empty list.
    signedIn.server.route("GET", "/1.1/statuses/mentions_timeline.json", Reply::json("[]"), true);
    auto s = QMBRMentionsViewController::init();
    showLoaded(s, "/1.1/statuses/mentions_timeline.json");
    struct Case {
        bool hidden;
        size_t inserted;
        std::string detail;  // empty: no toast
    };
    const Case cases[] = {{true, 1, "1 new mention"}, {true, 3, "3 new mentions"}, {true, 0, ""}, {false, 3, ""}};
    // The id keeps climbing across the cases (101, then 102 to 104, then 105 to 107), so no row
    // repeats one that an earlier case inserted.
    int64_t id = 100;
    for (const auto& c : cases) {
        toasts->infos.clear();
        kit::Application::sharedApplication().setStatusBarHidden(c.hidden);
        QMBRTimeline::Rows rows;
        for (size_t i = 0; i < c.inserted; ++i) {
            rows.push_back(QMBRStatus::initWithMessage(message(std::to_string(++id))));
            s->timeline()->insertStatusToSortedTimeline(rows.back());
        }
        // The rows are already in the timeline at this point. The callback only reports them,
        // which is the order the loop keeps for every case.
        s->timelineClientSucceededInsertedStatuses(*s->timeline(), nullptr, rows);
        if (c.detail.empty()) {
            EXPECT_TRUE(toasts->infos.empty()) << c.inserted << (c.hidden ? " hidden" : " shown");
        } else {
            ASSERT_EQ(toasts->infos.size(), 1u) << c.inserted;
            EXPECT_EQ(toasts->infos[0].first, "New mentions");
            EXPECT_EQ(toasts->infos[0].second, c.detail);
        }
    }
}

// An update goes out when a token is stored and at least one of the three push settings is on. The
// cases try each setting alone, then none of them, then all three without a token. `updatePush()`
// returns whether it sent anything.
TEST_F(OtherTimelineScreens, PushRegistrationFollowsTheTokenAndAnyPushSetting) {
    // Points the push registration at the fake server, so that its posts are recorded there and
    // `requestsTo` can count them.
    kit::deployment::setOverride("corvana.pushApiBase", signedIn.server.url(""));
    signedIn.server.route("POST", "/reg21ipad.php", Reply::json("{}"));
    auto s = QMBRMentionsViewController::init();
    // Fills the timeline without a page request. The newest id, 55, is the one each later post
    // must carry as `lid`.
    s->timeline()->mergePage(messages(55, 50));
    settle();  // the merge's report runs while no token is stored
    struct Case {
        std::string token;
        bool push, alert, sound;
        bool sent;
    };
    const Case cases[] = {
        {"ab12", false, false, true, true},   {"ab12", true, false, false, true}, {"ab12", false, true, false, true},
        {"ab12", false, false, false, false}, {"", true, true, true, false},
    };
    auto& d = kit::UserDefaults::standardUserDefaults();
    size_t expected = 0;
    for (const auto& c : cases) {
        d.setObject(kit::Value(c.token), "deviceToken");
        d.setBool(c.push, "enablePush");
        d.setBool(c.alert, "enablePushAlert");
        d.setBool(c.sound, "enablePushSound");
        // Remembered because an update that is not sent must leave the first-sync mark as it found
        // it.
        const bool wasFirst = s->timeline()->firstSync();
        EXPECT_EQ(s->updatePush(), c.sent) << c.token << c.push << c.alert << c.sound;
        if (!c.sent) {
            EXPECT_EQ(s->timeline()->firstSync(), wasFirst);
            continue;
        }
        ++expected;
        // A post can be recorded while its client is still running, so the test also waits until
        // the pool has no active client of type 5 before it looks at the first-sync mark.
        ASSERT_TRUE(pumpUntil([&] {
            return requestsTo("/reg21ipad.php").size() == expected &&
                   QMBRHttpClientPool::sharedInstance().activeClientCountWithType(5) == 0;
        }));
        const auto posted = requestsTo("/reg21ipad.php");
        ASSERT_EQ(posted.size(), expected);
        // With "0" as the starting value, a form that leaves out `f` counts as not first.
        std::string lid, first = "0";
        for (const auto& [k, v] : posted.back().formParams()) {
            if (k == "lid") lid = v;
            if (k == "f") first = v;
        }
        EXPECT_EQ(lid, "55");
        EXPECT_EQ(first, expected == 1 ? "1" : "0");  // only the first update is marked first
        // The first sent update clears the mark, which is why the second and third posts carry 0.
        EXPECT_FALSE(s->timeline()->firstSync());
    }
    kit::deployment::clearOverrides();
}

TEST_F(OtherTimelineScreens, MentionsTimelineMenuByTitle) {
    signedIn.server.route("GET", "/1.1/statuses/mentions_timeline.json", Reply::json("[]"), true);
    auto s = QMBRMentionsViewController::init();
    showLoaded(s, "/1.1/statuses/mentions_timeline.json");
    EXPECT_EQ(QMBRMentionsViewController::timelineMenuTitles(),
              (std::vector<std::string>{"Mark all as read", "Media Timeline", "Cancel"}));
    kit::UserDefaults::standardUserDefaults().setBool(true, "tlTracker");
    // The setting was turned on after the timeline was made, so tracking is switched on here
    // directly. It has to be on before the merge for rows 9, 8 and 7 to count as unread.
    s->timeline()->setReadTracker(true);
    s->timeline()->mergePage(messages(9, 7));
    ASSERT_EQ(s->timeline()->unreadStatuses().size(), 3u);
    s->timelineMenuChose("Mark all as read");
    EXPECT_TRUE(s->timeline()->unreadStatuses().empty());

    // The grid comes up once the sheet has gone.
    s->timelineMenuChose("Media Timeline");
    EXPECT_TRUE(CorvanaScreenFactory::opened().empty());
    // The delay runs on the test clock, so nothing opens until it is advanced, and no real time
    // has to pass.
    clock.advance(QMBRMentionsViewController::kPresentDelay);
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u);
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].kind, "media.timeline");
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].params["timeline"].toString(), "mentions");
}

TEST_F(OtherTimelineScreens, MentionsLikesAndRetweetsOfferTheComposeButtonThatOpensTheComposer) {
    // The real makers are needed because the test follows the opened record to the composer itself
    // and does not stop at its kind.
    corvanaInstallScreenMakers();
    signedIn.server.route("GET", "/1.1/statuses/mentions_timeline.json", Reply::json("[]"), true);
    signedIn.server.route("GET", "/1.1/favorites/list.json", Reply::json("[]"), true);
    signedIn.server.route("GET", "/1.1/statuses/retweets_of_me.json", Reply::json("[]"), true);
    struct Case {
        std::shared_ptr<QMBRTimelineViewController> screen;
        const char* path;
    };
    // All three screens are made up front but shown one at a time, each `showLoaded` putting the
    // next one in a new window.
    const Case cases[] = {{QMBRMentionsViewController::init(), "/1.1/statuses/mentions_timeline.json"},
                          {QMBRFavoriteViewController::initWithScreenName(std::nullopt), "/1.1/favorites/list.json"},
                          {QMBRReTweetViewController::init(), "/1.1/statuses/retweets_of_me.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        showLoaded(c.screen, c.path);
        const auto items = c.screen->navigationItem().rightBarButtonItems();
        ASSERT_FALSE(items.empty());
        // The outermost item on the right.
        EXPECT_EQ(items.front()->view()->accessibilityLabel(), "New Tweet");
        // The compose picture, not a word standing in for it.
        ASSERT_TRUE(items.front()->image());
        EXPECT_EQ(items.front()->image(), kit::imageNamed("1512-compose"));
        EXPECT_EQ(items.front()->displayTitle(), "");
        // `opened()` grows over the three cases, so each one compares with the count just before
        // its own tap: 0 to 1, 1 to 2, 2 to 3.
        const size_t before = CorvanaScreenFactory::opened().size();
        items.front()->sendAction();
        ASSERT_EQ(CorvanaScreenFactory::opened().size(), before + 1);
        // The record holds the screen weakly, so `lock()` gives it only while something else, such
        // as its presentation, keeps it alive.
        auto made = std::dynamic_pointer_cast<kit::NavigationController>(CorvanaScreenFactory::opened().back().screen.lock());
        ASSERT_TRUE(made);
        EXPECT_TRUE(std::dynamic_pointer_cast<QMBRTweetPostViewController>(made->topViewController()));
        QMBRTweetPostViewController::dismiss();
        settle();
        // Shown again, the retweets screen asks for its page anew: that answer ends before the next
        // case, or its client and the screen it reports to are still held when the test ends.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 20));
    }
}

// ---- Likes ----

TEST_F(OtherTimelineScreens, LikesAskForTheAccountsOrAnotherUsersLikesAndOnlyTheOwnAreKept) {
    signedIn.server.route("GET", "/1.1/favorites/list.json", Reply::json(pageJson(44, 41)), true);
    // No screen name means the signed-in account's own likes. The request still names a user,
    // namely the account's screen name.
    auto own = QMBRFavoriteViewController::initWithScreenName(std::nullopt);
    showLoaded(own, "/1.1/favorites/list.json");
    auto sent = requestsTo("/1.1/favorites/list.json");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(param(sent[0], "screen_name"), SignedInFixture::kScreenName);
    EXPECT_EQ(own->title(), "Likes");
    EXPECT_EQ(ids(own), (std::vector<std::string>{"44", "43", "42", "41"}));
    own->timeline()->suspend();
    EXPECT_TRUE(std::filesystem::exists(archivePath("favorites_7.plist")));

    auto bobs = QMBRFavoriteViewController::initWithScreenName("bob");
    // Waits for 2 because the request of the account's own likes screen is already on record for
    // this path.
    showLoaded(bobs, "/1.1/favorites/list.json", 2);
    sent = requestsTo("/1.1/favorites/list.json");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(param(sent[1], "screen_name"), "bob");
    EXPECT_EQ(bobs->title(), "@bob's liked tweets");
    // Without an archive, bob's likes cannot overwrite the account's own favorites_7.plist.
    EXPECT_FALSE(bobs->timeline()->hasArchive());
    EXPECT_EQ(QMBRFavoriteViewController::archiveFilenameForAccount("1"), "favorites.plist");
}

// Covers both ways a removal can reach the archive: straight into the file while the screen has no
// timeline, and through the list once it has one. An id that is not listed must not cause a write.
TEST_F(OtherTimelineScreens, RemovedLikeLeavesTheArchiveAloneWhenUnlistedAndEditsTheFileBeforeTheSectionWasShown) {
    {
        // Seeds the archive with rows 23 to 20 through a timeline without a delegate. The scope
        // ends its life before the likes screen is made.
        auto t = QMBRTimeline::initWithDelegate({}, "favorites_7.plist");
        t->mergePage(messages(23, 20));
        t->suspend();
    }
    const std::string file = archivePath("favorites_7.plist");
    const std::string before = readFile(file);
    // The write time is kept besides the contents because rewriting the same bytes would leave the
    // contents equal.
    const auto written = std::filesystem::last_write_time(file);

    // The section was never shown: no timeline, only the file.
    auto likes = QMBRFavoriteViewController::initWithScreenName(std::nullopt);
    ASSERT_FALSE(likes->timeline());
    likes->removeStatus("99");
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);

    likes->removeStatus("22");
    // Removing row 22 must edit the file without creating a timeline as a side effect. The result
    // is then read back through a separate timeline.
    EXPECT_FALSE(likes->timeline());
    auto reread = QMBRTimeline::initWithDelegate({}, "favorites_7.plist");
    std::vector<std::string> left;
    for (const auto& row : reread->timeline()) left.push_back(row->message()->statusId());
    EXPECT_EQ(left, (std::vector<std::string>{"23", "21", "20"}));

    // Shown, the row goes from the list and the file at once.
    signedIn.server.route("GET", "/1.1/favorites/list.json", Reply::json("[]"), true);
    showLoaded(likes, "/1.1/favorites/list.json");
    ASSERT_EQ(ids(likes), (std::vector<std::string>{"23", "21", "20"}));
    likes->removeStatus("21");
    EXPECT_EQ(ids(likes), (std::vector<std::string>{"23", "20"}));
    EXPECT_EQ(likes->tableView()->numberOfRowsInSection(0), 2);
    // Nothing has called `suspend()` since the removal, so the two rows in the file show that the
    // removal itself wrote it.
    EXPECT_EQ(QMBRTimeline::initWithDelegate({}, "favorites_7.plist")->count(), 2);
}

// ---- User timeline ----

TEST_F(OtherTimelineScreens, UserTimelineOfSeveralNamesAsksForEachAndMergesTheAnswers) {
    // Answers by name from separate id ranges: al gets 302 and 301, bo 202 and 201, any other name
    // 102 and 101. The merged list therefore shows both that all three answers arrived and that
    // rows are ordered by id, newest first.
    signedIn.server.route("GET", "/1.1/statuses/user_timeline.json", [](const RecordedRequest& r) {
        std::string name;
        for (const auto& [k, v] : r.queryParams()) {
            if (k == "screen_name") name = v;
        }
        const int64_t base = name == "al" ? 300 : name == "bo" ? 200 : 100;
        return Reply::json("[" + tweetJson(base + 2, "", name) + "," + tweetJson(base + 1, "", name) + "]");
    }, true);
    auto s = QMBRUserTimelineViewController::init();
    s->setScreenNames({"al", "bo", "cy"});
    showLoaded(s, "/1.1/statuses/user_timeline.json", 3);
    // Three requests having arrived does not mean three answers are merged, so this waits for all
    // six rows.
    ASSERT_TRUE(pumpUntil([&] { return s->timeline()->count() == 6 && !s->timeline()->isClientActive(); }));
    const auto sent = requestsTo("/1.1/statuses/user_timeline.json");
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::string> names;
    for (const auto& r : sent) names.push_back(param(r, "screen_name"));
    // Sorted so that the check does not depend on the order in which the three requests arrive.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"al", "bo", "cy"}));
    EXPECT_EQ(ids(s), (std::vector<std::string>{"302", "301", "202", "201", "102", "101"}));
    EXPECT_EQ(s->title(), "@al + @bo + @cy");
    EXPECT_EQ(s->composeText(), "");
    ASSERT_TRUE(s->navigationItem().rightBarButtonItem());
    EXPECT_EQ(s->navigationItem().rightBarButtonItem()->image(), kit::imageNamed("1512-compose"));
    corvanaInstallScreenMakers();
    // Put in place before the composer opens. With three names the compose text is empty, and this
    // draft must come through unchanged.
    QMBRTwitterPost::shardInstance()->updateText("kept");
    s->navigationItem().rightBarButtonItem()->sendAction();
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u);
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].kind, "compose");
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].params["text"].toString(), "");
    // The composer opens on what was being written, with no names added.
    auto made = std::dynamic_pointer_cast<kit::NavigationController>(CorvanaScreenFactory::opened()[0].screen.lock());
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRTweetPostViewController>(made->topViewController()));
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "kept");
    QMBRTweetPostViewController::dismiss();
}

// The title joins names with " + " and the compose text joins them with a space. Two names still
// give "@al @bo", but three give no compose text at all, while the title lists all three. With an
// empty list the single name is used.
TEST_F(OtherTimelineScreens, UserTimelineTitleComposeTextAndLeftHandedBar) {
    struct Case {
        std::string name;
        std::vector<std::string> names;
        std::string title, compose;
    };
    const Case cases[] = {
        {"al", {}, "@al", "@al"},
        {"", {"al", "bo"}, "@al + @bo", "@al @bo"},
        {"", {"al", "bo", "cy"}, "@al + @bo + @cy", ""},
    };
    for (const auto& c : cases) {
        auto s = QMBRUserTimelineViewController::init();
        s->setScreenName(c.name);
        s->setScreenNames(c.names);
        EXPECT_EQ(s->titleForNames(), c.title);
        EXPECT_EQ(s->composeText(), c.compose);
    }
    signedIn.server.route("GET", "/1.1/statuses/user_timeline.json", Reply::json("[]"), true);
    // Set before the screen is made. Without this setting the compose button is the right bar
    // item, as the test of several names shows.
    kit::UserDefaults::standardUserDefaults().setBool(true, "lefthand");
    auto s = QMBRUserTimelineViewController::init();
    s->setScreenName("al");
    showLoaded(s, "/1.1/statuses/user_timeline.json");
    EXPECT_EQ(s->title(), "@al");
    EXPECT_FALSE(s->navigationItem().rightBarButtonItem());
}

// The archive depends on a setting and is named after the user shown, not the account:
// timeline_al.plist, although account 7 is signed in. The setting is switched on before the second
// screen is made, and the first one stays without an archive.
TEST_F(OtherTimelineScreens, UserTimelineKeepsAnArchiveOnlyWithTheUserCache) {
    signedIn.server.route("GET", "/1.1/statuses/user_timeline.json", Reply::json(pageJson(5, 3)), true);
    auto memory = QMBRUserTimelineViewController::init();
    memory->setScreenName("al");
    showLoaded(memory, "/1.1/statuses/user_timeline.json");
    EXPECT_FALSE(memory->timeline()->hasArchive());

    kit::UserDefaults::standardUserDefaults().setBool(true, "userCache");
    auto cached = QMBRUserTimelineViewController::init();
    cached->setScreenName("al");
    showLoaded(cached, "/1.1/statuses/user_timeline.json", 2);
    cached->timeline()->suspend();
    EXPECT_TRUE(std::filesystem::exists(archivePath("timeline_al.plist")));
}

// ---- Retweets of me ----

TEST_F(OtherTimelineScreens, RetweetsShowTheArchiveThenAskForPageOneOnEveryAppearance) {
    {
        // Leaves rows 12 and 11 in account 7's archive, apart from the 14 and 13 the server will
        // answer with, so that the source of each row can be told.
        auto t = QMBRTimeline::initWithDelegate({}, "retweets_yours_7.plist");
        t->mergePage(messages(12, 11));
        t->suspend();
    }
    signedIn.server.route("GET", "/1.1/statuses/retweets_of_me.json", Reply::json(pageJson(14, 13)), true);
    auto s = QMBRReTweetViewController::init();
    EXPECT_EQ(s->title(), "My Tweets, Retweeted");
    EXPECT_EQ(s->currentUserId(), "7");
    // `present` is used instead of `showLoaded` because it does not turn the main loop, so the
    // archived rows can be checked before the answer is merged.
    present(s);
    // The archive is there before the answer.
    EXPECT_EQ(ids(s), (std::vector<std::string>{"12", "11"}));
    // Four rows are the two from the archive plus the two from the page.
    ASSERT_TRUE(pumpUntil([&] { return s->timeline()->count() == 4 && !s->timeline()->isClientActive(); }));
    auto sent = requestsTo("/1.1/statuses/retweets_of_me.json");
    ASSERT_EQ(sent.size(), 1u);
    // Although the archive already holds tweet 12, the request must not be limited to newer ones.
    EXPECT_EQ(param(sent[0], "since_id"), "<absent>");

    // Away and back: the archive again, and page 1 again.
    auto other = kit::ViewController::make();
    // Covering the screen and uncovering it makes it appear again, which must send the second
    // request.
    nav->pushViewController(other, false);
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/1.1/statuses/retweets_of_me.json").size() == 2 &&
                                     !s->timeline()->isClientActive(); }));

    // The toolbar's buttons are gray under a light bar and black under a dark one, from the next
    // appearance on.
    EXPECT_EQ(nav->toolbar()->tintColor(), kit::Color::grayColor());
    kit::UserDefaults::standardUserDefaults().setInteger(8, "uiThemeUse");
    // The setting alone does not change the colours in use, so they are set up again. The next
    // line makes sure the theme really has a dark bar before the toolbar is judged by it.
    QMBRColors::instance().setupColors();
    ASSERT_TRUE(QMBRColors::instance().navBarIsDark());
    nav->pushViewController(kit::ViewController::make(), false);
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(nav->toolbar()->tintColor(), kit::Color::blackColor());
    // The latest appearance sent a request of its own. It has to end before the tap, so that the
    // rows do not move between reading the id and selecting the row.
    ASSERT_TRUE(pumpUntil([&] { return !s->timeline()->isClientActive(); }));

    // A tap opens who retweeted the tweet, never the tweet.
    corvanaInstallScreenMakers();
    const std::string tapped = idAt(s, 1);
    s->tableViewDidSelectRowAtIndexPath(*s->tableView(), {0, 1});
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u);
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].kind, "users");
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].params["kind"].toString(), "retweeters");
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].params["status_id"].toString(), tapped);
    auto retweeters = std::dynamic_pointer_cast<QMBRRetweetsOfTweetViewController>(nav->viewControllers().back());
    ASSERT_TRUE(retweeters);
    // The record and the navigation stack must hold the same object, so the screen that was made
    // is the one that was pushed.
    EXPECT_EQ(retweeters, CorvanaScreenFactory::opened()[0].screen.lock());
    // The list asks for who retweeted: that request ends before the screens go.
    kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 10);
}

// ---- Collection ----

TEST_F(OtherTimelineScreens, CollectionAsksOnceForItsEntriesAndAnEmptyIdAsksNothing) {
    // The tweets are listed only under `objects`, and the response's own timeline is empty. Two
    // rows must appear all the same.
    const std::string entries =
        R"({"objects":{"tweets":{"902":)" + tweetJson(902, "", "al") + R"(,"901":)" + tweetJson(901, "", "bo") +
        R"(},"users":{"5":{"id":5,"id_str":"5","name":"Ann","screen_name":"ann"}}},"response":{"timeline":[]}})";
    signedIn.server.route("GET", "/1.1/collections/entries.json", Reply::json(entries), true);
    auto s = QMBRCollectionViewController::init();
    s->setTimelineId("42");
    showLoaded(s, "/1.1/collections/entries.json");
    ASSERT_TRUE(pumpUntil([&] { return s->timeline()->count() == 2; }));
    auto sent = requestsTo("/1.1/collections/entries.json");
    ASSERT_EQ(sent.size(), 1u);
    // The screen is given the bare id 42, and the prefix is added for the request.
    EXPECT_EQ(param(sent[0], "id"), "custom-42");
    EXPECT_EQ(param(sent[0], "count"), "200");
    EXPECT_EQ(s->title(), "Custom Timeline");
    // A pull after the entries are in must not ask again, so the count stays at 1.
    s->pulldownRefresh();
    settle();
    EXPECT_EQ(requestsTo("/1.1/collections/entries.json").size(), 1u);

    auto empty = QMBRCollectionViewController::init();
    // Plain `show` is used because there is no request to wait for: `showLoaded` would run into
    // its time limit.
    show(empty);
    EXPECT_EQ(requestsTo("/1.1/collections/entries.json").size(), 1u);
    EXPECT_EQ(empty->timeline()->count(), 0);
}

// ---- Factory ----

TEST_F(OtherTimelineScreens, FactoryMakesEachKindFromItsParameters) {
    corvanaRegisterOtherTimelineScreens();
    using Dict = kit::Value::Dictionary;
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRMentionsViewController>(CorvanaScreenFactory::make("mentions")));
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRReTweetViewController>(CorvanaScreenFactory::make("retweets")));
    auto own = std::dynamic_pointer_cast<QMBRFavoriteViewController>(CorvanaScreenFactory::make("likes"));
    ASSERT_TRUE(own);
    // An unset name is what marks the screen as the account's own likes.
    EXPECT_FALSE(own->screenName());
    auto bobs = std::dynamic_pointer_cast<QMBRFavoriteViewController>(
        CorvanaScreenFactory::make("likes", kit::Value(Dict{{"screen_name", kit::Value("bob")}})));
    ASSERT_TRUE(bobs);
    EXPECT_EQ(bobs->screenName(), "bob");
    auto user = std::dynamic_pointer_cast<QMBRUserTimelineViewController>(
        CorvanaScreenFactory::make("user.timeline", kit::Value(Dict{{"screen_name", kit::Value("al")}})));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->screenName(), "al");
    auto several = std::dynamic_pointer_cast<QMBRUserTimelineViewController>(
        CorvanaScreenFactory::make("user.timeline", kit::Value(Dict{{"screen_names", kit::Value("al,bo")}})));
    ASSERT_TRUE(several);
    // The names arrive as one string with commas and must be split into a list.
    EXPECT_EQ(several->screenNames(), (std::vector<std::string>{"al", "bo"}));
    // This kind needs a name or a list of names and gives null without either, unlike likes, which
    // fall back to the account.
    EXPECT_FALSE(CorvanaScreenFactory::make("user.timeline"));  // nobody to show
    auto collection = std::dynamic_pointer_cast<QMBRCollectionViewController>(
        CorvanaScreenFactory::make("collection", kit::Value(Dict{{"timeline_id", kit::Value("9")}})));
    ASSERT_TRUE(collection);
    // The screen keeps the id as it was given, without the prefix used in the request.
    EXPECT_EQ(collection->timelineId(), "9");
}

}  // namespace
