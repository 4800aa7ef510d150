// The home screen against the sandbox server: the first load through the screen's own requests, its
// archive read back by a new screen, the per-account archive file on an account switch, and a tweet
// posted through the sandbox's control route arriving on the user stream above the row being read.
#include <httplib.h>

#include <filesystem>
#include <sstream>

#include "services/CorvanaFiltersService.h"
#include "services/CorvanaScreenFactory.h"
#include "services/CorvanaSectionsService.h"
#include "app/CorvanaScreenMakers.h"
#include "browser/QMBRUserPhotosGridViewController.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/net/Reachability.h"
#include "kit/components/IntroView.h"
#include "kit/components/StyledButton.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "tools/sandbox/Faults.h"
#include "kit/ui/RefreshControl.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRCache.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/QMBRTwitterStreamClient.h"
#include "settings/QMBRSettingViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "timelines/QMBRHomeTimelineViewController.h"
#include "tests/support/InProcessSandbox.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace {

using namespace corvana::testing;
using Home = QMBRHomeTimelineViewController;

// What the application delegate does with streamed tweets for the home screen.
struct StreamToHome : QMBRTwitterStreamClientDelegate {
    std::weak_ptr<Home> home;
    size_t received = 0;
    void twitterStreamClientSucceededMessages(QMBRTwitterStreamClient&,
                                              const std::vector<std::shared_ptr<QMBRMessage>>& messages) override {
        received += messages.size();
        if (auto h = home.lock()) h->timeline()->mergePage(messages);
    }
};

class HomeScreenOnSandbox : public TimelineScreenTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        alice = m_sandbox.signIn("alice").userId;
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setObject(kit::Value(std::string("alice")), "userId");
        d.setObject(kit::Value(std::string("1")), "accountId");
        d.setBool(true, "tlTracker");
    }
    void TearDown() override {
        if (m_stream) m_stream->closeStream();
        m_stream.reset();
        if (window) window->setRootViewController(nullptr);
        settle();
        // Let avatar and page requests still running end against the live server: a request left
        // in flight at exit keeps its client and the screen it reports to alive.
        QMBRIconRepository::resetInstance();
        corvana::testing::InProcessSandbox::waitForIdleClients();
        settle();
        m_sandbox.stop();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
    }
    // The first page of alice's home timeline as the service holds it, newest first.
    std::vector<std::string> serviceHome(size_t count) {
        std::vector<std::string> out;
        for (const auto& t : m_sandbox->store().timeline("t.user_id = ? OR t.user_id IN (SELECT dst FROM follows WHERE src = ?)",
                                                         {alice, alice}, sandbox::Page{0, 0, int32_t(count)})) {
            out.push_back(std::to_string(t.id));
        }
        return out;
    }
    static std::vector<std::string> shownIds(const std::shared_ptr<Home>& s) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < s->timeline()->count(); ++i) out.push_back(idAt(s, i));
        return out;
    }
    std::shared_ptr<Home> loadedHome() {
        auto s = Home::init();
        show(s);
        s->pulldownRefresh();
        EXPECT_TRUE(waitFor([&] { return s->timeline()->count() > 0 && !s->timeline()->isClientActive(); }));
        return s;
    }

    corvana::testing::InProcessSandbox m_sandbox;
    std::shared_ptr<QMBRTwitterStreamClient> m_stream;
    int64_t alice = 0;
};

TEST_F(HomeScreenOnSandbox, FirstLoadShowsTheServiceHomeAndANewScreenReadsItBackFromTheArchive) {
    auto s = loadedHome();
    const auto shown = shownIds(s);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown, serviceHome(shown.size()));
    EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), int64_t(shown.size()));
    EXPECT_FALSE(s->tableView()->visibleCells().empty());
    EXPECT_EQ(s->navigationItem().leftBarButtonItems().size(), 1u);  // the avatar button
    EXPECT_EQ(s->title(), "Home");

    // Going to the background writes the archive; a new screen for the same account starts from it.
    s->timeline()->suspend();
    settle();
    const std::string file = QMBRCache::createArchiverCacheDirectory() + "friends_timeline.plist";
    ASSERT_TRUE(std::filesystem::exists(file));
    window->setRootViewController(nullptr);
    auto again = Home::init();
    EXPECT_EQ(shownIds(again), shown);
}

// Loading Home asks the service for its link lengths, which the composer counts links with.
TEST_F(HomeScreenOnSandbox, LoadingTheScreenBringsTheServicesLinkLengths) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setInteger(5, "tcoLength");
    d.setInteger(5, "tcoSLength");
    auto s = loadedHome();
    EXPECT_TRUE(waitFor([&] { return d.integerForKey("tcoLength") != 5; }));
    EXPECT_EQ(d.integerForKey("tcoLength"), 23);
    EXPECT_EQ(d.integerForKey("tcoSLength"), 23);
}

TEST_F(HomeScreenOnSandbox, EachAccountHasItsOwnArchiveAndResetLoadsTheSwitchedAccountsFile) {
    EXPECT_EQ(Home::archiveFilenameForAccount("1"), "friends_timeline.plist");
    EXPECT_EQ(Home::archiveFilenameForAccount("7"), "friends_timeline_7.plist");
    EXPECT_EQ(Home::archiveFilenameForAccount("12"), "friends_timeline_12.plist");

    auto s = loadedHome();
    const auto firstAccountRows = shownIds(s);
    s->timeline()->suspend();

    // Account 7 has an archive of its own with other rows.
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setObject(kit::Value(std::string("7")), "accountId");
    {
        auto other = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "friends_timeline_7.plist");
        other->mergePage(messages(905, 901));
        other->suspend();
    }
    s->resetTimeline();
    EXPECT_EQ(shownIds(s), (std::vector<std::string>{"905", "904", "903", "902", "901"}));
    EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 5);
    EXPECT_TRUE(s->firstLoad());

    // And back: the first account's rows come back from its file.
    d.setObject(kit::Value(std::string("1")), "accountId");
    s->resetTimeline();
    EXPECT_EQ(shownIds(s), firstAccountRows);
}

// The next account's rows start at their top: nothing of the offset the previous account was read
// at, and no empty band above the first row once the new rows have their measured heights.
TEST_F(HomeScreenOnSandbox, AnAccountSwitchShowsTheNewAccountsFirstRowAtTheTop) {
    auto s = loadedHome();
    auto table = s->tableView();
    ASSERT_GT(s->timeline()->count(), 10);
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, 8}).minY()});
    settle();
    s->timeline()->suspend();

    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setObject(kit::Value(std::string("7")), "accountId");
    {
        auto other = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "friends_timeline_7.plist");
        other->mergePage(messages(960, 901));
        other->suspend();
    }
    s->resetTimeline();
    settle();
    window->layoutIfNeeded();
    EXPECT_EQ(idAt(s, 0), "960");
    EXPECT_EQ(table->contentOffset().y, -table->contentInset().top);
    const auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame().minY(), 0);
    // Every row sits right below the one before it.
    const auto visible = table->indexPathsForVisibleRows();
    for (size_t i = 1; i < visible.size(); ++i) {
        EXPECT_EQ(table->rectForRowAtIndexPath(visible[i]).minY(), table->rectForRowAtIndexPath(visible[i - 1]).maxY());
    }
}

// Sign-in stores the account's row without a picture; the profile fetched after it fills the row in,
// and the avatar button trades the placeholder for the account's picture once that is downloaded.
// This holds for an account added later too, when no intro pages show.
TEST_F(HomeScreenOnSandbox, AfterSignInTheAvatarButtonShowsTheAccountsPicture) {
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("alice", std::to_string(alice), {"key", "secret"}));
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("bob", "", {"key-b", "secret-b"}));
    auto s = loadedHome();
    EXPECT_EQ(QMBRTimelineViewController::getProfileImageForAccount().value_or(""), "");
    const auto placeholder = s->iconView()->image();
    ASSERT_TRUE(placeholder);

    ASSERT_FALSE(s->intro());
    s->signInFinished();
    const auto avatar = [&]() -> std::shared_ptr<kit::Image> {
        const auto url = QMBRTimelineViewController::getProfileImageForAccount().value_or("");
        auto container = url.empty() ? nullptr : QMBRIconRepository::instance().iconContainerForURL(url);
        return container ? container->iconImage() : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return avatar() && s->iconView()->image() == avatar(); })) << "still the placeholder";
    for (const auto& row : QMBRAccountsTable::load()) {
        if (row.screenName == "alice") {
            EXPECT_NE(row.photoUrl.find("/profile_images/" + std::to_string(alice) + "/"), std::string::npos)
                << row.photoUrl;
        } else {
            EXPECT_EQ(row.photoUrl, "") << "another account's row stays as it was";
        }
    }
}

TEST_F(HomeScreenOnSandbox, StreamedTweetGoesOnTopWhileTheReadingRowStaysPut) {
    auto s = loadedHome();
    ASSERT_GT(s->timeline()->count(), 10);
    auto table = s->tableView();
    // Read from row 6 down.
    const double rowY = table->rectForRowAtIndexPath({0, 6}).origin.y;
    table->setContentOffset({0, rowY + 7});
    settle();
    const std::string reading = idAt(s, 6);
    const double onScreen = table->rectForRowAtIndexPath({0, 6}).origin.y - table->contentOffset().y;
    const int32_t before = s->timeline()->count();

    kit::UserDefaults::standardUserDefaults().setBool(true, "useStreaming");
    auto sink = std::make_shared<StreamToHome>();
    sink->home = s;
    m_stream = std::make_shared<QMBRTwitterStreamClient>();
    m_stream->setDelegate(sink);
    m_stream->startStream();
    ASSERT_TRUE(waitFor([&] { return m_stream->friends().has_value(); }));

    const auto friends = m_sandbox->store().friends(alice);
    ASSERT_FALSE(friends.empty());
    const std::string author = m_sandbox->store().user(friends.front())->screenName;
    httplib::Client control("127.0.0.1", m_sandbox->port());
    auto posted = control.Post("/sandbox/tweet", "as=" + author + "&status=fresh+from+the+stream+%F0%9F%8E%89+42",
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200);
    ASSERT_TRUE(waitFor([&] { return !m_stream->pendingDelivery().empty(); }));
    clock.advance(QMBRTwitterStreamClient::kDeliveryWindow);
    ASSERT_TRUE(waitFor([&] { return sink->received > 0; }));

    ASSERT_EQ(s->timeline()->count(), before + 1);
    auto top = s->timeline()->statusAtIndex(0)->message();
    EXPECT_EQ(top->screenName(), author);
    EXPECT_EQ(top->text(), "fresh from the stream \xF0\x9F\x8E\x89 42");
    // The row being read moved down one row in the list and not at all on screen.
    EXPECT_EQ(idAt(s, 7), reading);
    const double after = table->rectForRowAtIndexPath({0, 7}).origin.y - table->contentOffset().y;
    EXPECT_DOUBLE_EQ(after, onScreen);
    EXPECT_EQ(table->numberOfRowsInSection(0), int64_t(before + 1));
}

// A long pull on Home shows the refresh control's spinner over the list until the service's answer
// is in; a refused one ends it as well.
TEST_F(HomeScreenOnSandbox, APullShowsTheSpinnerUntilTheServiceHasAnswered) {
    auto s = loadedHome();
    auto table = s->tableView();
    const auto friends = m_sandbox->store().friends(alice);
    ASSERT_FALSE(friends.empty());
    const std::string author = m_sandbox->store().user(friends.front())->screenName;
    httplib::Client control("127.0.0.1", m_sandbox->port());
    auto posted = control.Post("/sandbox/tweet", "as=" + author + "&status=pulled+in", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200);

    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "answered");
        if (refused) {
            sandbox::Fault fault;
            fault.method = "GET";
            fault.path = "/1.1/statuses/home_timeline.json";
            fault.status = 500;
            fault.code = 131;
            fault.message = "Internal error";
            fault.times = 1;
            m_sandbox->faults().add(fault);
        }
        const int32_t before = s->timeline()->count();
        ASSERT_TRUE(kit::testing::drag(*table, {500, 100}, {500, 500}, 8, true));
        ASSERT_TRUE(s->refreshControl());
        EXPECT_TRUE(s->isRefreshing());
        EXPECT_TRUE(s->refreshControl()->spinner()->isAnimating());
        EXPECT_TRUE(s->timeline()->isClientActive());
        ASSERT_TRUE(waitFor([&] { return !s->timeline()->isClientActive(); }));
        EXPECT_FALSE(s->isRefreshing());
        EXPECT_TRUE(s->refreshControl()->spinner()->isHidden());
        EXPECT_EQ(table->contentInset().top, 0);
        EXPECT_GE(table->contentOffset().y, 0);
        if (!refused) {
            ASSERT_EQ(s->timeline()->count(), before + 1);
            EXPECT_EQ(s->timeline()->statusAtIndex(0)->message()->text(), "pulled in");
        } else {
            EXPECT_EQ(s->timeline()->count(), before);
        }
    }
}

TEST_F(HomeScreenOnSandbox, RemovalsFromOtherScreensDropRowsAndUnknownIdsChangeNothing) {
    auto s = loadedHome();
    const auto shown = shownIds(s);
    ASSERT_GT(shown.size(), 3u);
    const int32_t count = s->timeline()->count();
    s->removeStatus("1");  // no such row
    EXPECT_EQ(s->timeline()->count(), count);
    s->removeStatus(shown[1]);
    EXPECT_EQ(s->timeline()->count(), count - 1);
    EXPECT_EQ(s->timeline()->indexFromStatusId(shown[1]), -1);
    EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), count - 1);

    const std::string author = s->timeline()->statusAtIndex(0)->message()->screenName();
    s->removeStatusesForUser(author);
    for (int32_t i = 0; i < s->timeline()->count(); ++i) {
        EXPECT_NE(s->timeline()->statusAtIndex(i)->message()->screenName(), author);
    }
    EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), s->timeline()->count());
    EXPECT_TRUE(waitFor([&] { return !s->timeline()->isClientActive(); }));  // nothing left in flight
}

}  // namespace

namespace {

using namespace corvana::testing;
using Home = QMBRHomeTimelineViewController;

class HomeScreenMenu : public TimelineScreenTest {
protected:
    ~HomeScreenMenu() override { kit::Reachability::instance().setStatus(kit::NetworkStatus::ReachableViaWiFi); }
};

TEST_F(HomeScreenMenu, StreamingEntryFollowsSettingAndNetwork) {
    using kit::NetworkStatus;
    struct Case {
        bool useStreaming, streamingCell;
        NetworkStatus network;
        const char* entry;  // empty: no streaming entry
    };
    const Case cases[] = {
        {false, false, NetworkStatus::NotReachable, ""},
        {false, true, NetworkStatus::NotReachable, ""},
        {false, false, NetworkStatus::ReachableViaWWAN, ""},
        {false, true, NetworkStatus::ReachableViaWWAN, "Stream over Cellular & Wifi"},
        {false, false, NetworkStatus::ReachableViaWiFi, "Stream over Wifi"},
        {false, true, NetworkStatus::ReachableViaWiFi, "Stream over Wifi"},
        {true, false, NetworkStatus::NotReachable, "Disable Streaming"},
        {true, false, NetworkStatus::ReachableViaWWAN, "Disable Streaming"},
    };
    auto& d = kit::UserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        d.setBool(c.useStreaming, "useStreaming");
        d.setBool(c.streamingCell, "streamingCell");
        kit::Reachability::instance().setStatus(c.network);
        std::vector<std::string> expected{"Mark all as read", "Media Timeline"};
        if (*c.entry) expected.emplace_back(c.entry);
        expected.insert(expected.end(), {"Ninja Mode", "Settings", "Cancel"});
        EXPECT_EQ(Home::timelineMenuTitles(), expected) << c.useStreaming << c.streamingCell << int(c.network);
    }
    d.setBool(true, "ninjaMode");
    EXPECT_EQ(Home::timelineMenuTitles()[3], "Disable Ninja Mode");
}

TEST_F(HomeScreenMenu, ChoosingAStreamingEntryWritesTheSettingAndAnnouncesIt) {
    auto s = Home::init();
    show(s);
    ASSERT_TRUE(loaded(s));  // no page request left in flight at exit
    int announced = 0;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        this, "streamingChanged", [&](const kit::Notification&) { ++announced; });
    auto& d = kit::UserDefaults::standardUserDefaults();
    s->timelineMenuChose("Stream over Wifi");
    EXPECT_TRUE(d.boolForKey("useStreaming"));
    s->timelineMenuChose("Disable Streaming");
    EXPECT_FALSE(d.boolForKey("useStreaming"));
    EXPECT_EQ(announced, 2);
}

TEST_F(HomeScreenMenu, ComposeButtonMediaTimelineAndSettingsOpenTheirScreens) {
    corvanaInstallScreenMakers();
    auto s = Home::init();
    show(s);
    ASSERT_TRUE(loaded(s));
    // The compose button sits outermost on the right, the accounts button on the left.
    const auto right = s->navigationItem().rightBarButtonItems();
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(right.front()->view()->accessibilityLabel(), "New Tweet");
    // The compose picture, not a word standing in for it.
    ASSERT_TRUE(right.front()->image());
    EXPECT_EQ(right.front()->image(), kit::imageNamed("1512-compose"));
    EXPECT_EQ(right.front()->displayTitle(), "");
    EXPECT_TRUE(s->navigationItem().leftBarButtonItem());
    struct Case {
        const char* title;
        std::function<bool(const std::shared_ptr<kit::ViewController>&)> isExpected;
    };
    const Case cases[] = {
        {"Media Timeline",
         [](const auto& top) { return std::dynamic_pointer_cast<QMBRUserPhotosGridViewController>(top) != nullptr; }},
        {"Settings", [](const auto& top) { return std::dynamic_pointer_cast<QMBRSettingViewController>(top) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        s->timelineMenuChose(c.title);
        EXPECT_FALSE(s->presentedViewController());
        clock.advance(Home::kPresentDelay);
        settle();
        auto presented = std::dynamic_pointer_cast<kit::NavigationController>(s->presentedViewController());
        ASSERT_TRUE(presented);
        EXPECT_TRUE(c.isExpected(presented->topViewController()));
        s->dismissViewControllerAnimated(false);
        settle();
    }
    CorvanaScreenFactory::reset();
}

TEST_F(HomeScreenMenu, AvatarButtonShapeFollowsTheAvatarStyle) {
    for (const int64_t style : {0, 1}) {
        setSetting("avatarStyles", style);
        auto s = Home::init();
        show(s);
        ASSERT_TRUE(loaded(s));  // the first page request ends before the next screen replaces this one
        auto icon = s->iconView();
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->bounds().size.width, 32);
        EXPECT_EQ(icon->cornerRadius(), style == 1 ? 16 : 5) << style;
        EXPECT_EQ(icon->borderWidth(), style == 1 ? 1 : 0) << style;
        EXPECT_TRUE(icon->clipsToBounds());
        EXPECT_EQ(icon->accessibilityLabel(), "Manage Accounts");
        EXPECT_TRUE(icon->image());  // the placeholder until the avatar is there
    }
}

// Home asks the drawer and ninja mode of whatever serves them, the app or none.
struct HomeMenuServices : CorvanaSectionsService, CorvanaFiltersService {
    std::vector<std::string> calls;
    std::shared_ptr<CorvanaHomeScreen> homeScreen() const override { return nullptr; }
    std::shared_ptr<kit::ViewController> barController() const override { return nullptr; }
    void toggleAccountsDrawer() override { calls.push_back("drawer"); }
    std::shared_ptr<QMBRSignInPresenter> makeSignInFlow(std::shared_ptr<kit::ViewController>) override { return nullptr; }
    void setDirectMessageScreens(CorvanaDirectMessageScreens) override {}
    void updateMuffles() override { calls.push_back("muffles"); }
    void updateColorCategories() override { calls.push_back("colours"); }
    void toggleNinjaMode(bool on) override { calls.push_back(on ? "ninja on" : "ninja off"); }
};

TEST_F(HomeScreenMenu, AvatarAndNinjaEntriesGoToTheInstalledServices) {
    auto s = Home::init();
    show(s);
    ASSERT_TRUE(loaded(s));
    // Nothing serves them: nothing happens.
    s->accountButtonPushed();
    s->timelineMenuChose("Disable Ninja Mode");

    auto services = std::make_shared<HomeMenuServices>();
    CorvanaSectionsService::setShared(services);
    CorvanaFiltersService::setShared(services);
    struct Uninstall {
        ~Uninstall() {
            CorvanaSectionsService::setShared(nullptr);
            CorvanaFiltersService::setShared(nullptr);
        }
    } uninstall;
    s->accountButtonPushed();
    s->timelineMenuChose("Disable Ninja Mode");
    s->timelineMenuChose("Ninja Mode");
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(s->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->chooseAction("Enable"));
    settle();
    EXPECT_EQ(services->calls, (std::vector<std::string>{"drawer", "ninja off", "ninja on"}));
}

TEST_F(HomeScreenMenu, NinjaModeShowsTheNinjaWhateverTheAccount) {
    const auto ninja = kit::imageNamed("ninja.png");
    ASSERT_TRUE(ninja) << "the artwork is among the resources";
    setSetting("ninjaMode", int64_t(1));
    auto s = Home::init();
    show(s);
    ASSERT_TRUE(loaded(s));
    EXPECT_EQ(s->iconView()->image(), ninja);
    setSetting("ninjaMode", int64_t(0));
    s->setupNavigationBar();
    EXPECT_NE(s->iconView()->image(), ninja);
}

}  // namespace

namespace {

using namespace corvana::testing;
using Home = QMBRHomeTimelineViewController;

class HomeScreenSync : public TimelineScreenTest {};

// Scrolling moves the remote read marker to the row at the top of the view, or to the newest row when
// no row is there; while a page request runs or an update is under way the marker stays.
TEST_F(HomeScreenSync, MarkerFollowsTheRowAtTheScrollPosition) {
    auto s = Home::init();
    show(s);
    // The first page asked for as the screen shows must be in: while it runs the marker stays.
    ASSERT_TRUE(loaded(s));
    hold(s, messages(130, 101));
    auto table = s->tableView();
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, 4}).origin.y + 2});
    settle();
    const std::string reading = idAt(s, 4);
    s->updateSyncAndDisplay();
    EXPECT_EQ(s->timeline()->remoteSyncId(), std::stoll(reading));
    EXPECT_EQ(s->timeline()->lastSyncId(), std::stoll(reading));
    EXPECT_FALSE(s->timeline()->isUpdating());

    // An update under way leaves the marker where it was.
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, 9}).origin.y + 2});
    settle();
    s->timeline()->setIsUpdating(true);
    s->updateSyncAndDisplay();
    EXPECT_EQ(s->timeline()->remoteSyncId(), std::stoll(reading));
    s->timeline()->setIsUpdating(false);
    s->updateSyncAndDisplay();
    EXPECT_EQ(s->timeline()->remoteSyncId(), std::stoll(idAt(s, 9)));
}

}  // namespace

// Signed out, the home screen covers its navigation controller's view with the intro pages: sign in
// (page 0, nothing to skip), push, follow, welcome; each step's button title and page limit, and the
// pages gone after "Start".
TEST_F(HomeScreenOnSandbox, IntroPagesLeadFromSignInToTheTimeline) {
    QMBRAccount::sharedInstance().setScreenName("");  // no account signed in
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("alice", "", {"key", "secret"}));
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("bob", "", {"key-b", "secret-b"}));
    auto s = Home::init();
    show(s);
    auto intro = s->intro();
    ASSERT_TRUE(intro);
    EXPECT_TRUE(s->firstAccount());
    EXPECT_EQ(intro->superview(), nav->view());
    EXPECT_EQ(intro->frame(), nav->view()->bounds());
    const std::string support = Home::supportScreenName();
    const std::vector<std::pair<std::string, std::string>> titles = {
        {"Corvana", "Thank you for choosing Corvana"}, {"Push Notifications", "You can get real time"},
        {"Follow @" + support, "Would you like to follow @" + support + " for support"}, {"Welcome", "You're all set"}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(intro->titleLabelOfPage(i)->text(), titles[size_t(i)].first);
        EXPECT_TRUE(intro->descLabelOfPage(i)->text().starts_with(titles[size_t(i)].second)) << i;
    }
    auto button = s->introButton();
    const kit::Rect b = intro->bounds();
    EXPECT_EQ(button->frame(), kit::Rect(100, b.height() - 80, b.width() - 200, 40));
    struct Step {
        std::string title;
        int32_t page, limit;
        bool skippable;
    };
    auto expectStep = [&](const Step& step) {
        SCOPED_TRACE(step.title);
        EXPECT_EQ(button->currentTitle(), step.title);
        EXPECT_EQ(intro->currentPageIndex(), step.page);
        EXPECT_EQ(intro->limitPageIndex(), step.limit);
        EXPECT_EQ(intro->skipButton()->isEnabled(), step.skippable);
        EXPECT_EQ(intro->skipButton()->alpha(), step.skippable ? 1 : 0);
        // Paging past the limit holds at the limit's page.
        intro->scrollView()->setContentOffset({b.width() * 3, 0});
        EXPECT_EQ(intro->scrollView()->contentOffset().x, b.width() * step.limit);
        intro->scrollView()->setContentOffset({b.width() * step.page, 0});
    };
    expectStep({"Sign in...", 0, 0, false});

    // Before the sign-in has happened, a stray "signed in" from elsewhere still advances only the pages.
    QMBRAccount::sharedInstance().setScreenName("alice");
    s->signInFinished();
    expectStep({"Enable Push", 1, 1, true});
    // The signed-in account's row takes its profile; the other account's row stays as it was.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& row : QMBRAccountsTable::load())
            if (row.screenName == "alice" && !row.photoUrl.empty()) return true;
        return false;
    }));
    for (const auto& row : QMBRAccountsTable::load()) {
        if (row.screenName == "alice") {
            EXPECT_EQ(row.userId, std::to_string(alice));
        }
        if (row.screenName == "bob") {
            EXPECT_EQ(row.photoUrl, "");
        }
    }

    button->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
    expectStep({"Follow", 2, 2, true});
    button->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
    expectStep({"Start", 3, 3, true});
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(s->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Follow @" + support);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].title, "No");
    EXPECT_EQ(alert->actions()[1].title, "Yes");
    EXPECT_TRUE(kit::UserDefaults::standardUserDefaults().boolForKey("askUserFollow"));
    EXPECT_TRUE(alert->chooseAction("No"));
    settle();

    button->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
    settle();
    EXPECT_FALSE(s->intro());
    EXPECT_FALSE(intro->superview());
}

TEST_F(HomeScreenOnSandbox, IntroPagesOnlyWhileNobodyIsSignedInOrAwaited) {
    struct Case {
        const char* name;
        std::string screenName;
        bool awaitingCallback;
        bool requesting;  // a sign-in's token request is on its way
        bool pages;
    };
    for (const Case& c : {Case{"signed in", "alice", false, false, false}, Case{"callback awaited", "", true, false, false},
                          Case{"token requested", "", false, true, false}, Case{"signed out", "", false, false, true}}) {
        SCOPED_TRACE(c.name);
        QMBRAccount::sharedInstance().setScreenName(c.screenName);
        QMBRAccount::sharedInstance().setWaitForOAuthCallback(c.awaitingCallback);
        if (c.requesting) {
            QMBROAuthConsumer::sharedInstance().requestTokenInBackground(nullptr, {});
            ASSERT_TRUE(QMBROAuthConsumer::sharedInstance().isRequestingToken());
        }
        auto s = Home::init();
        show(s);
        EXPECT_EQ(s->intro() != nullptr, c.pages);
        // Without pages a sign-in has no pages to advance.
        if (!c.pages) {
            s->signInFinished();
            EXPECT_FALSE(s->intro());
        }
        settle();
        window.reset();
    }
    QMBRAccount::sharedInstance().setWaitForOAuthCallback(false);
}
