// The launch joined to the stream, the read-position sync and the lifecycle, against the in-process
// sandbox on the virtual clock: the launch opens the user stream and asks for the read positions,
// the window's focus pauses and resumes both the stream and the handlers, and an account switch
// uploads positions and restarts the stream. Also the URL entry of the app's own scheme.
#include <gtest/gtest.h>
#include "tests/support/TestData.h"
#include <glib.h>
#include <fstream>

#include <algorithm>
#include <map>
#include <sstream>

#include "app/CommandLine.h"
#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaScreenMakers.h"
#include "app/CorvanaStats.h"
#include "app/RotatingTabBarController.h"
#include "app/VRSideBarController.h"
#include "cells/HXCoreTextView.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/net/Reachability.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTimeline.h"
#include "services/CorvanaScreenFactory.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/TempHome.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"
#include "tools/sandbox/Stream.h"

namespace {

class LaunchWiring : public ::testing::Test {
protected:
    LaunchWiring() {
        QMBRRegisterArchiveClasses();
        kit::RunLoop::main().reset();
        kit::NotificationCenter::defaultCenter().reset();
        kit::Reachability::resetInstance();
        QMBRAccount::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRHttpClientPool::resetSharedInstance();

        started = m_sandbox.start();
    }
    ~LaunchWiring() override {
        CorvanaAppDelegate::setAppDelegate(nullptr);
        if (delegate) delegate->closeAndDropStream();
        delegate.reset();
        kit::dispatch::waitUntilIdle();
        m_sandbox.stop();
        m_clock.runUntilIdle();
        QMBRHttpClientPool::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::Application::sharedApplication().reset();
        kit::Reachability::resetInstance();
        kit::deployment::clearOverrides();
        CorvanaScreenFactory::reset();
        kit::NotificationCenter::defaultCenter().reset();
        kit::RunLoop::main().reset();
    }

    // Signed in as a seeded user, as a finished sign-in leaves it: an access token the sandbox
    // knows, its secret in the keychain, the screen name current.
    void signInAs(const std::string& name) {
        const auto token = m_sandbox.signIn(name);
        QMBRAccount::sharedInstance().setUserId(std::to_string(token.userId));
    }
    void launch() {
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        defaults.setBool(true, "useStreaming");
        defaults.setObject(kit::Value(int64_t{1}), "syncType");
        kit::Reachability::instance().setStatus(kit::NetworkStatus::ReachableViaWiFi);
        delegate = CorvanaAppDelegate::init();
        delegate->setComposeOpener([this](const std::optional<std::string>& text) { composeOpened.push_back(text); });
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions());
    }
    static bool turnUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 20); }
    size_t streams() { return m_sandbox->streams().connectionCount(); }
    bool streamsDropTo(size_t count) {
        return turnUntil([&] {
            m_clock.advance(0.25);
            return streams() == count;
        });
    }
    // Requests the read-position services received, by method.
    size_t positionRequests(const std::string& method) {
        return m_sandbox->store()
            .rows("SELECT id FROM recorded WHERE service IN ('sync', 'tweetmarker') AND method = ?", {method})
            .size();
    }

    size_t setSyncRequests() {
        return m_sandbox->store().rows("SELECT id FROM recorded WHERE path LIKE '%setSync%'").size();
    }

    corvana::testing::TempHome m_home;
    kit::testing::VirtualClock m_clock;
    // The hub notices a closed stream when its next keep-alive (on the virtual clock) cannot be
    // written; streamsDropTo moves the clock on to get there.
    corvana::testing::InProcessSandbox m_sandbox{[] {
        auto options = corvana::testing::InProcessSandbox::quietOptions();
        options.keepAliveSeconds = 0.2;
        return options;
    }()};
    std::shared_ptr<CorvanaAppDelegate> delegate;
    bool started = false;
    std::vector<std::optional<std::string>> composeOpened;
};

TEST_F(LaunchWiring, LaunchStartsTheStreamAndAsksForReadPositions) {
    ASSERT_TRUE(started) << m_sandbox->error();
    signInAs("alice");
    kit::UserDefaults::standardUserDefaults().setBool(true, "openInCompose");
    launch();
    EXPECT_TRUE(delegate->applicationActive());
    EXPECT_EQ(composeOpened, (std::vector<std::optional<std::string>>{std::nullopt})) << "compose on launch, empty";
    ASSERT_TRUE(delegate->streamClient());
    ASSERT_TRUE(turnUntil([&] { return streams() == 1; }));
    ASSERT_TRUE(turnUntil([&] { return positionRequests("GET") >= 1; }));
}

TEST_F(LaunchWiring, LaunchBringsTheAccountsMutesInAsFilters) {
    ASSERT_TRUE(started) << m_sandbox->error();
    const auto alice = m_sandbox->store().userByName("alice");
    const auto bob = m_sandbox->store().userByName("bob");
    ASSERT_TRUE(alice && bob);
    m_sandbox->store().exec("INSERT OR IGNORE INTO mutes(src, dst) VALUES(?, ?)", {alice->id, bob->id});
    signInAs("alice");
    launch();
    auto mutedFilters = []() -> int64_t {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        if (!db) return -1;
        auto st = db->prepare("SELECT COUNT(*) FROM globalfilter WHERE user = 'bob'");
        return st && st->step() == kit::sqlite::Statement::Step::Row ? st->int64(0) : -1;
    };
    ASSERT_TRUE(turnUntil([&] { return mutedFilters() == 1; }));
}

TEST_F(LaunchWiring, WindowFocusPausesAndResumesTheStreamAndTheHandlers) {
    ASSERT_TRUE(started) << m_sandbox->error();
    signInAs("alice");
    launch();
    EXPECT_TRUE(composeOpened.empty());
    ASSERT_TRUE(turnUntil([&] { return streams() == 1; }));
    const auto client = delegate->streamClient();

    delegate->windowActiveChanged(false);
    EXPECT_FALSE(delegate->applicationActive());
    EXPECT_FALSE(client->isConnectionActive());
    ASSERT_TRUE(streamsDropTo(0));
    // While inactive the handlers are not listening: a memory warning rebuilds nothing.
    const auto bar = delegate->sideBarController();
    kit::NotificationCenter::defaultCenter().post("memoryWarning");
    EXPECT_EQ(delegate->sideBarController(), bar);
    // A second focus-out is not a second resign.
    delegate->windowActiveChanged(false);

    delegate->windowActiveChanged(true);
    EXPECT_TRUE(delegate->applicationActive());
    EXPECT_EQ(delegate->streamClient(), client) << "the kept client restarts";
    EXPECT_TRUE(client->isConnectionActive());
    ASSERT_TRUE(turnUntil([&] { return streams() == 1; }));
    kit::NotificationCenter::defaultCenter().post("memoryWarning");
    EXPECT_NE(delegate->sideBarController(), bar) << "active again: the rebuild runs";
    ASSERT_TRUE(streamsDropTo(1)) << "the rebuild replaced the stream";
}

TEST_F(LaunchWiring, AccountSwitchUploadsPositionsThenRestartsTheStream) {
    ASSERT_TRUE(started) << m_sandbox->error();
    signInAs("alice");
    launch();
    ASSERT_TRUE(turnUntil([&] { return streams() == 1; }));
    // The first half of a switch sends the read positions before it answers.
    EXPECT_FALSE(delegate->timelinesLoading());
    ASSERT_TRUE(turnUntil([&] { return positionRequests("POST") + setSyncRequests() >= 1; }));

    const auto before = delegate->streamClient();
    signInAs("bob");
    delegate->accountDidChange();
    ASSERT_TRUE(delegate->streamClient());
    EXPECT_NE(delegate->streamClient(), before) << "a new stream for the new account";
    ASSERT_TRUE(streamsDropTo(1));
}

TEST(PostURLEntry, OnlyPostOfTheAppSchemeCarriesComposeText) {
    struct Case {
        const char* url;
        std::optional<std::string> text;  // nullopt: not the post entry
    };
    const Case cases[] = {
        {"corvana:///post?Hello%20world%20%E2%98%95", "Hello world \xE2\x98\x95"},
        {"CORVANA:///post?a+b", "a+b"},          // scheme in any case; "+" is not a space here
        {"corvana:///post", ""},                 // no query: compose opens empty
        {"corvana:///post?", ""},
        {"corvana:///post?%FF", ""},             // a query that is not UTF-8 carries no text
        {"corvana:///post?%zz", std::nullopt},   // not a URL at all
        {"corvana:///retweet?123", std::nullopt},
        {"corvana:///fav?123", std::nullopt},
        {"corvana://debugModeOn", std::nullopt},
        {"corvana:///search?q=x", std::nullopt},
        {"corvana:///posts?x", std::nullopt},
        {"https://example.com/post?x", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = CorvanaAppDelegate::postEntryForURL(c.url);
        ASSERT_EQ(entry.has_value(), c.text.has_value()) << c.url;
        if (entry) {
            EXPECT_EQ(entry->text, *c.text) << c.url;
        }
    }
}

TEST(PostURLEntry, OpensComposeOnlyForPostAndNeverActsOnTheAccount) {
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    auto delegate = CorvanaAppDelegate::init();
    std::vector<std::optional<std::string>> opened;
    delegate->setComposeOpener([&](const std::optional<std::string>& text) { opened.push_back(text); });
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    const bool debugBefore = defaults.boolForKey("debugMode");

    EXPECT_TRUE(delegate->openURL("corvana:///post?hi%21"));
    EXPECT_TRUE(delegate->openURL("corvana:///post"));
    EXPECT_TRUE(delegate->openURL("corvana://debugModeOn"));
    EXPECT_TRUE(delegate->openURL("corvana:///retweet?1"));
    clock.runUntilIdle();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::optional<std::string>("hi!"));
    EXPECT_EQ(opened[1], std::nullopt);
    EXPECT_EQ(defaults.boolForKey("debugMode"), debugBefore);
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0), 0);
}

// The launcher's file: valid for the desktop's tools, and each of its actions starts the app with
// a URL the command line takes and the app acts on (the new-tweet action opens the composer).
TEST(PostURLEntry, TheDesktopFilesActionsAreValidLauncherURLs) {
    corvana::testing::TempHome home;
    const std::string file = corvana::testing::sourceResourcesDir() + "/desktop/com.brenmoor.Corvana.desktop";
    if (gchar* validate = g_find_program_in_path("desktop-file-validate")) {
        g_free(validate);
        EXPECT_EQ(std::system(("desktop-file-validate '" + file + "'").c_str()), 0);
    }
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::vector<std::string> urls;
    for (std::string line; std::getline(in, line);) {
        const std::string exec = "Exec=corvana \"";
        if (line.starts_with(exec) && line.ends_with("\"")) urls.push_back(line.substr(exec.size(), line.size() - exec.size() - 1));
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"corvana:///shortcut?newtweet", "corvana:///shortcut?newdm",
                                              "corvana:///shortcut?search"}));
    for (const auto& url : urls) EXPECT_EQ(corvana::commandline::handle({url}).url, std::optional<std::string>(url));
    kit::testing::VirtualClock clock;
    auto delegate = CorvanaAppDelegate::init();
    int opened = 0;
    delegate->setComposeOpener([&](const std::optional<std::string>&) { ++opened; });
    ASSERT_FALSE(urls.empty());
    EXPECT_TRUE(delegate->openURL(urls.front()));
    EXPECT_EQ(opened, 1);
}

TEST(PostURLEntry, TheCommandLineTakesOneAppURL) {
    corvana::testing::TempHome home;
    auto outcome = corvana::commandline::handle({"corvana:///post?x"});
    EXPECT_TRUE(outcome.launch);
    EXPECT_EQ(outcome.url, std::optional<std::string>("corvana:///post?x"));
    outcome = corvana::commandline::handle({"--first-frame", "Corvana:///post"});
    EXPECT_TRUE(outcome.launch);
    EXPECT_TRUE(outcome.reportFirstFrame);
    EXPECT_EQ(outcome.url, std::optional<std::string>("Corvana:///post"));
    // Only one; any other argument stays an error.
    for (const auto& args : std::vector<std::vector<std::string>>{{"corvana:///a", "corvana:///b"}, {"http://x/post"}}) {
        outcome = corvana::commandline::handle(args);
        EXPECT_FALSE(outcome.launch) << args.back();
        EXPECT_EQ(outcome.exitCode, 2) << args.back();
    }
}

// A theme switch as the app applies it (palette, "themeChanged", rebuilt interface) lets go of the
// interface and the stream it replaced. Anything still holding an old screen keeps its rows and
// pictures alive at every switch, and an old stream, or an old list still listening, takes every
// streamed tweet again.
TEST_F(LaunchWiring, AThemeSwitchLetsGoOfTheInterfaceAndTheStreamItReplaces) {
    ASSERT_TRUE(started) << m_sandbox->error();
    corvanaInstallScreenMakers();
    signInAs("alice");
    launch();
    ASSERT_TRUE(turnUntil([&] { return streams() == 1; }));
    auto timelineRows = [&] {
        auto home = delegate->homeScreen();
        return home && home->timeline() ? home->timeline()->count() : 0;
    };
    ASSERT_TRUE(turnUntil([&] { return timelineRows() > 0; }));
    // Laid out and painted as the window host does: the rows on screen make their cells.
    auto paint = [&] {
        ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
        m_clock.advance(1);
        delegate->window()->layoutIfNeeded();
        kit::RecordingContext context;
        delegate->window()->display(context);
        kit::dispatch::waitUntilIdle();
        m_clock.runUntilIdle();
    };
    paint();
    // What an old interface left listening or ticking would add to: the registrations by name (a
    // timeline screen hears font-size changes until it first leaves the screen, so that name is left
    // out), the tweet text views alive and the repeating timers.
    struct Counts {
        std::map<std::string, size_t> observers;
        size_t textViews, repeating;
    };
    auto counts = [] {
        auto observers = kit::NotificationCenter::defaultCenter().observerCountsByName();
        observers.erase("fontSizeChanged");
        return Counts{observers, HXCoreTextView::liveCount(), kit::RunLoop::main().repeatingCount()};
    };
    const Counts before = counts();
    ASSERT_GT(before.textViews, 0u) << "the home rows were drawn";

    std::vector<std::pair<std::string, std::weak_ptr<const void>>> old = {
        {"side bar", delegate->sideBarController()},
        {"tab bar", delegate->tabBarController()},
        {"stream client", delegate->streamClient()},
        {"mentions timeline", delegate->mentionsScreen()->timeline()},
    };
    for (size_t i = 0; i < delegate->sectionStacks().size(); ++i) {
        auto stack = std::dynamic_pointer_cast<kit::NavigationController>(delegate->sectionStacks()[i]);
        ASSERT_TRUE(stack);
        old.emplace_back("section " + std::to_string(i), stack);
        if (!stack->viewControllers().empty()) old.emplace_back("section " + std::to_string(i) + " root", stack->viewControllers().front());
    }
    for (int i = 0; i < 3; ++i) {
        CorvanaStats::switchTheme();
        ASSERT_TRUE(streamsDropTo(1)) << "one stream after switch " << i;
        paint();
    }
    // The home screen moves into the new interface with its rows (it is the same screen by design);
    // nothing else of the old one is left.
    std::vector<const void*> kept;
    for (const auto& stack : delegate->sectionStacks()) {
        auto nav = std::dynamic_pointer_cast<kit::NavigationController>(stack);
        if (nav && !nav->viewControllers().empty()) kept.push_back(nav->viewControllers().front().get());
    }
    for (const auto& [what, weak] : old) {
        auto alive = weak.lock();
        EXPECT_TRUE(!alive || std::find(kept.begin(), kept.end(), alive.get()) != kept.end()) << what << " outlives the switches";
    }
    const Counts after = counts();
    EXPECT_EQ(after.observers, before.observers);
    EXPECT_EQ(after.textViews, before.textViews);
    EXPECT_EQ(after.repeating, before.repeating);
}

}  // namespace
