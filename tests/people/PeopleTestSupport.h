/*
 * Gives the tests a ready screen environment and builders for JSON replies. The fixture's
 * constructor sets up the process-wide settings, colours, account and toast sink, a test then
 * calls `show()` with its screen, and `waitFor()` or `settle()` drives the work to a standstill
 * before anything is checked. Because this state is shared by the whole process, the destructor
 * undoes much of it and lets the network finish first.
 */
#pragma once
// What the people screen tests share: a signed-in account against a fake Twitter, a virtual clock,
// a 1024 x 768 window holding the screen in a navigation controller, a fresh screen factory, and
// user objects as the service writes them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/CorvanaScreenFactory.h"
#include "cells/PreviewImageCache.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "tests/support/SignedInFixture.h"

namespace corvana::testing {

// Records toasts instead of showing them. A missing detail is stored as an empty string, so the
// two can't be told apart, and alerts are dropped.
struct PeopleToasts : QMBRToastSink {
    std::vector<std::pair<std::string, std::string>> errors, successes, infos;
    void showError(const std::string& t, const std::string& d) override { errors.emplace_back(t, d); }
    void showSuccess(const std::string& t, const std::optional<std::string>& d) override {
        successes.emplace_back(t, d.value_or(""));
    }
    void showInfo(const std::string& t, const std::optional<std::string>& d) override { infos.emplace_back(t, d.value_or("")); }
    void showAlert(const std::string&, const std::string&) override {}
};

struct UserJson {
    std::string screenName = "";
    std::string name = "";
    std::string id = "100";
    bool verified = false, isProtected = false;
    std::string avatar = "";
    std::string extra = "";  // more members, each with a leading comma
};

// Values are pasted in as they are, without escaping, so they must not contain quotes or
// backslashes. The id is written both bare and quoted and therefore has to be a number. An empty
// name falls back to the screen name.
inline std::string userJson(const UserJson& u) {
    return R"({"id":)" + u.id + R"(,"id_str":")" + u.id + R"(","screen_name":")" + u.screenName + R"(","name":")" +
           (u.name.empty() ? u.screenName : u.name) + R"(","verified":)" + (u.verified ? "true" : "false") +
           R"(,"protected":)" + (u.isProtected ? "true" : "false") + R"(,"profile_image_url_https":")" + u.avatar +
           R"(","followers_count":12,"friends_count":34,"statuses_count":56,"favourites_count":7,"listed_count":3)" +
           u.extra + "}";
}

// A cursor page: {"users":[...],"next_cursor":N,"next_cursor_str":"N"}.
inline std::string usersPage(const std::vector<std::string>& screenNames, const std::string& nextCursor) {
    std::string users;
    // Ids start at 1000 on every call, so two pages built separately repeat the same ids for
    // different names.
    int id = 1000;
    for (const auto& name : screenNames) {
        if (!users.empty()) users += ",";
        users += userJson({.screenName = name, .id = std::to_string(id++)});
    }
    return R"({"users":[)" + users + R"(],"next_cursor":)" + nextCursor + R"(,"next_cursor_str":")" + nextCursor +
           R"(","previous_cursor":0,"previous_cursor_str":"0"})";
}

class PeopleScreenTest : public ::testing::Test {
protected:
    // The window size and the defaults are set before the configuration reloads, and the colours
    // are set up after it, so that each step finds the values it builds on. The members, `toasts`
    // included, already exist when this body runs.
    PeopleScreenTest() {
        QMBRRegisterArchiveClasses();
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setObject(kit::Value(std::string(SignedInFixture::kScreenName)), "userId");
        d.setInteger(7, "uiThemeUse");
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        QMBRAccount::resetSharedInstance();
        QMBRToastSink::setShared(toasts);
        CorvanaScreenFactory::reset();
    }
    // Lets go of the screen first, then waits for running requests, and drops the image cache last
    // because `settleNetwork()` still asks it for its pending count. The members are destroyed
    // after this body, so the fake server is still there while requests finish.
    ~PeopleScreenTest() override {
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        QMBRToastSink::setShared(nullptr);
        CorvanaScreenFactory::reset();
        QMBRConfiguration::setWindowSizeSource({});
        settleNetwork();
        PreviewImageCache::resetSharedInstance();
    }

    void show(const std::shared_ptr<kit::ViewController>& screen) {
        nav = kit::NavigationController::initWithRootViewController(screen);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    // Returns false if the condition isn't met within the time limit. It settles in both cases, so
    // work set off by the last reply is also done when the caller continues.
    bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        const bool ok = kit::RunLoop::main().runUntil(done, seconds);
        settle();
        return ok;
    }
    void settle() {
        // Queued work goes first because it may start timers, which the virtual clock then runs
        // out.
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
    }
    // Until no users or tweet client is out of the pool and no image download is running.
    void settleNetwork() {
        kit::RunLoop::main().runUntil(
            [] {
                auto& pool = QMBRHttpClientPool::sharedInstance();
                return pool.activeClientCountWithType(4) == 0 && pool.activeClientCountWithType(0) == 0 &&
                       pool.activeClientCountWithType(5) == 0 && PreviewImageCache::sharedInstance()->pendingCount() == 0;
            },
            20);
        settle();
    }
    // Counts exact matches of the path.
    size_t requestsTo(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : signedIn.server.requests())
            if (r.path == path) ++n;
        return n;
    }

    // Declared first and so destroyed last, which keeps the signed-in account and its server alive
    // longer than the window and the screens.
    SignedInFixture signedIn;
    kit::testing::VirtualClock clock;
    std::shared_ptr<PeopleToasts> toasts = std::make_shared<PeopleToasts>();
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;
};

}  // namespace corvana::testing
