/*
 * Runs real screens against a sandbox server inside the test process. SetUp starts the sandbox and
 * signs in before it loads the shared configuration, colours and toast sink that screens read. A
 * test then hands its screen to show() and waits with until() or allIdle(), which turn the main
 * loop for network answers and afterwards drain dispatched work and the virtual clock. The shared
 * objects outlive a single test, so TearDown removes the screen, waits for its downloads and
 * resets them before the next test starts.
 */
#pragma once
// What the search screen tests against the in-process sandbox share: a fresh home signed in as the
// sandbox's "alice" (account id "1"), the screen in a navigation controller in a 1024 x 768 window,
// and waiting for the sandbox's answers (it answers in real time, on the network thread).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cells/PreviewImageCache.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRToastSink.h"
#include "services/CorvanaScreenFactory.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/TempHome.h"

namespace searchsandbox {

// Keeps errors in order of arrival as pairs of the two strings given, and drops successes, infos
// and alerts, so a test can check failures without anything being displayed.
struct QuietToasts : QMBRToastSink {
    std::vector<std::pair<std::string, std::string>> errors;
    void showError(const std::string& t, const std::string& d) override { errors.emplace_back(t, d); }
    void showSuccess(const std::string&, const std::optional<std::string>&) override {}
    void showInfo(const std::string&, const std::optional<std::string>&) override {}
    void showAlert(const std::string&, const std::string&) override {}
};

class SearchSandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().attachToCurrentThread();
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs,
        // which is why it checks the window for null.
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        alice = m_sandbox.signIn("alice").userId;
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value("1"), "accountId");
        QMBRRegisterArchiveClasses();
        // The same size as the window that show() makes.
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        QMBRToastSink::setShared(toasts);
        CorvanaScreenFactory::reset();
    }
    void TearDown() override {
        // The screen leaves the window before the fixture lets go of the navigation controller and
        // the window.
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        window.reset();
        // Whatever the screens started ends before the sandbox goes.
        kit::RunLoop::main().runUntil([] {
            // Polled until no pooled client of any type is lent and neither image queue holds
            // work. The outcome is not checked, so after the time limit teardown simply goes on.
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType type = 0; type < QMBRHttpClientPool::kTypeCount; ++type)
                if (pool.activeClientCountWithType(type) > 0) return false;
            return PreviewImageCache::sharedInstance()->pendingCount() == 0 &&
                   QMBRIconRepository::instance().queuedDownloadCount() == 0;
        }, 10);
        // Dropped only after the wait above, when their queues have normally drained.
        PreviewImageCache::resetSharedInstance();
        QMBRIconRepository::resetInstance();
        QMBRToastSink::setShared(nullptr);
        QMBRConfiguration::setWindowSizeSource({});
        CorvanaScreenFactory::reset();
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
        m_sandbox.stop();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
    }

    void show(const std::shared_ptr<kit::ViewController>& screen) {
        nav = kit::NavigationController::initWithRootViewController(screen);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    // Dispatched work goes first, so clock work that it adds is covered by the second call.
    void settle() {
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
    }
    // Turns the loop until the condition holds (false after 20 s), then lets what it started settle.
    bool until(const std::function<bool()>& done) {
        // The result is taken before settling, so it tells whether the condition held at that
        // moment, not whether it still holds on return.
        const bool ok = kit::RunLoop::main().runUntil(done, 20);
        settle();
        return ok;
    }
    // Until no pooled client is lent.
    bool allIdle() {
        return until([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType type = 0; type < QMBRHttpClientPool::kTypeCount; ++type)
                if (pool.activeClientCountWithType(type) > 0) return false;
            return true;
        });
    }
    sandbox::Store& store() { return m_sandbox.store(); }
    sandbox::Sandbox& server() { return *m_sandbox; }

    // The window as it would be drawn, written for people to look at (never compared).
    void screenshot(const std::string& name) {
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        // The environment variable picks the folder; without it the pictures go to "screenshots"
        // under the current directory.
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        window->layoutIfNeeded();
        kit::CairoContext ctx(1024, 768);
        window->display(ctx);
        EXPECT_TRUE(ctx.writePNG((folder / name).string()));
    }

    // Declared first, so it is built before the other members and destroyed after them.
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    int64_t alice = 0;
    std::shared_ptr<QuietToasts> toasts = std::make_shared<QuietToasts>();
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;

private:
    corvana::testing::InProcessSandbox m_sandbox;
};

}  // namespace searchsandbox
