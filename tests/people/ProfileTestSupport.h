/*
 * Runs profile screens against an in-process server, with a virtual clock in place of real
 * waiting. SetUp starts the server, signs in, stores the account and prepares the process-wide
 * singletons; showWindow or open then puts screens on a navigation stack, and TearDown resets the
 * shared state. Waiting comes in two strengths: settle drains dispatched jobs and clock work,
 * while waitFor and settleNetwork also turn the main run loop until a condition holds. The query
 * helpers read the server's store directly, so a test can compare what a screen shows with what
 * was really saved.
 */
#pragma once
// A profile screen against the sandbox: signed in as its "alice" (also a row of the accounts
// table), a virtual clock the sandbox reads too, a 1024 x 768 window with a navigation controller,
// and the recorded toasts.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "services/CorvanaScreenFactory.h"
#include "cells/PreviewImageCache.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "people/QMBRUserViewController.h"
#include "tests/people/PeopleTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/InProcessSandbox.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace corvana::testing {

class ProfileSandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The timeline hands its end to the main loop and waits: the loop must know this thread.
        kit::RunLoop::main().attachToCurrentThread();
        QMBRRegisterArchiveClasses();
        ASSERT_TRUE(sb.start()) << sb.error();
        const auto token = sb.signIn("alice");
        QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
        // A failed insert leaves the id at 0 instead of stopping the set-up.
        aliceAccount = QMBRDatabase::insertAccount("alice", {token.key, token.secret}).value_or(0);
        auto& d = kit::UserDefaults::standardUserDefaults();
        // The account id is written before the shared account is dropped, so the instance used
        // from here on is set up with the id already in place.
        d.setInteger(aliceAccount, "accountId");
        d.setInteger(7, "uiThemeUse");
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName("alice");
        // The size source must be in place before the reload below, and it matches the window that
        // showWindow makes.
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        QMBRToastSink::setShared(toasts);
        CorvanaScreenFactory::reset();
    }
    // Order matters: the screens are let go first, then outstanding requests drain while the
    // server still runs, and only then is it stopped. It also runs when SetUp gave up early, hence
    // the check for a window.
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        settleNetwork();
        sb.stop();
        QMBRToastSink::setShared(nullptr);
        CorvanaScreenFactory::reset();
        QMBRConfiguration::setWindowSizeSource({});
        PreviewImageCache::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
    }

    // An empty root screen in a navigation controller, shown in the window.
    void showWindow() {
        root = kit::ViewController::make();
        nav = kit::NavigationController::initWithRootViewController(root);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    // Pushes without animation above the empty root, so a test can also see the screen popped. It
    // does not wait for the server's replies; call loaded for that.
    std::shared_ptr<QMBRUserViewController> open(const std::string& name, std::shared_ptr<QMBRMessage> message = nullptr) {
        auto screen = makeProfileScreen(name, std::move(message));
        showWindow();
        nav->pushViewController(screen, false);
        settle();
        return screen;
    }
    // Until the profile and the relationship (or its absence on a failure) have come back.
    bool loaded(const std::shared_ptr<QMBRUserViewController>& s) {
        // Having both pieces is not enough, as other requests may still be running; idle covers
        // those. The result is false on a timeout, though the clock moves on either way.
        const bool ok = waitFor([&] { return s->userInfo() && s->relationshipLabel() && idle(); });
        clock.advance(0.5);  // the overlay goes half a second after the profile
        settle();
        return ok;
    }
    // Looks at these four client types only; a request under another type does not hold it back.
    static bool idle() {
        auto& pool = QMBRHttpClientPool::sharedInstance();
        return pool.activeClientCountWithType(4) == 0 && pool.activeClientCountWithType(0) == 0 &&
               pool.activeClientCountWithType(5) == 0 && pool.activeClientCountWithType(9) == 0;
    }
    // Clock work runs before each test of the condition, so a reply that waits on a timer can
    // still fulfil it. The settle afterwards may move the state on from what the condition saw.
    bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        const bool ok = kit::RunLoop::main().runUntil(
            [&] {
                clock.runUntilIdle();
                return done();
            },
            seconds);
        settle();
        return ok;
    }
    // Jobs go first, so that timers they schedule are run by the clock step.
    void settle() {
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
    }
    // Also waits for preview images and queued jobs. The outcome is dropped, so running out of
    // time here does not fail a test.
    void settleNetwork() {
        kit::RunLoop::main().runUntil(
            [] { return idle() && PreviewImageCache::sharedInstance()->pendingCount() == 0 && kit::dispatch::pendingJobs() == 0; },
            20);
        settle();
    }
    // The name must exist in the store, because the lookup result is dereferenced at once.
    int64_t userId(const std::string& name) { return sb->store().userByName(name)->id; }
    // Direction counts: follows("alice", "bob") asks whether alice follows bob, not the reverse.
    bool follows(const std::string& a, const std::string& b) {
        return !sb->store().rows("SELECT 1 FROM follows WHERE src = ? AND dst = ?", {userId(a), userId(b)}).empty();
    }
    // A placeholder can bind a value but not a table name, so the name is joined into the
    // statement; pass a literal naming a table with src and dst columns.
    bool inTable(const std::string& table, const std::string& a, const std::string& b) {
        return !sb->store().rows("SELECT 1 FROM " + table + " WHERE src = ? AND dst = ?", {userId(a), userId(b)}).empty();
    }
    std::shared_ptr<kit::AlertController> alert() { return window ? kit::testing::presentedAlert(*window) : nullptr; }
    // Settles after the tap, so the action's immediate effects are visible on return. False means
    // there was no window or no such action.
    bool choose(const std::string& title) {
        const bool ok = window && kit::testing::chooseAlertAction(*window, title);
        settle();
        return ok;
    }
    // Empty both when no alert is up and when the alert has no actions.
    std::vector<std::string> alertTitles() {
        std::vector<std::string> out;
        if (auto a = alert())
            for (const auto& action : a->actions()) out.push_back(action.title);
        return out;
    }

    // Members are destroyed in reverse order, so the temporary home, declared first, outlives the
    // clock, the server and the screens.
    TempHome home;
    kit::testing::VirtualClock clock;
    corvana::testing::InProcessSandbox sb;
    int64_t aliceAccount = 0;
    std::shared_ptr<PeopleToasts> toasts = std::make_shared<PeopleToasts>();
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;
};

}  // namespace corvana::testing
