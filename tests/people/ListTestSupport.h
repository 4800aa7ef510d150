#pragma once
// What the list tests share: a fresh home signed in as the in-process sandbox's "alice",
// a recording list-client delegate, and waiting for pooled clients to come back.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRToastSink.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterListClient.h"
#include "model/QMBRList.h"
#include "tests/support/TempHome.h"
#include "tests/support/InProcessSandbox.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace peopletest {

// Records each callback and what the client held at that moment.
class RecordingListDelegate : public QMBRTwitterListClientDelegate {
public:
    struct Call {
        bool succeeded = false;
        std::string returnText, nextCursor, previousCursor;
        std::vector<std::shared_ptr<QMBRList>> lists;
    };
    std::vector<Call> calls;
    void twitterListClientSucceeded(QMBRTwitterListClient& c) override {
        calls.push_back({true, c.returnText(), c.nextCursor(), c.previousCursor(), c.lists()});
    }
    void twitterListClientFailed(QMBRTwitterListClient& c) override {
        calls.push_back({false, c.returnText(), c.nextCursor(), c.previousCursor(), c.lists()});
    }
};

// Waits (the real network thread answers) until no client of the type is lent.
inline bool waitForIdle(QMBRHttpClientType type, double seconds = 20) {
    return kit::RunLoop::main().runUntil(
        [type] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(type) == 0; }, seconds);
}

struct RecordingToasts : QMBRToastSink {
    std::vector<std::pair<std::string, std::string>> errors;
    void showError(const std::string& t, const std::string& d) override { errors.emplace_back(t, d); }
    void showSuccess(const std::string&, const std::optional<std::string>&) override {}
    void showInfo(const std::string&, const std::optional<std::string>&) override {}
    void showAlert(const std::string&, const std::string&) override {}
};

// Signed in as the sandbox's "alice" (account id "1"), with every host pointing at the sandbox.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        alice = m_sandbox.signIn("alice").userId;
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value("1"), "accountId");
        QMBRRegisterArchiveClasses();
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        QMBRToastSink::setShared(toasts);
    }

    // The screen in a navigation controller in a 1024 x 768 window.
    void show(const std::shared_ptr<kit::ViewController>& screen) {
        nav = kit::NavigationController::initWithRootViewController(screen);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    void settle() {
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
    }
    // Turns the loop (the sandbox answers in real time) until every list client is back.
    bool listsIdle() {
        const bool ok = waitForIdle(QMBRTwitterListClient::kPoolType);
        settle();
        return ok;
    }
    bool until(const std::function<bool()>& done) {
        const bool ok = kit::RunLoop::main().runUntil(done, 20);
        settle();
        return ok;
    }
    // A list owned by the user, straight into the sandbox's store; its id.
    int64_t addList(int64_t owner, const std::string& name, const std::string& slug) {
        m_sandbox->store().exec("INSERT INTO lists(owner, slug, name, description, mode, created_at) VALUES(?,?,?,?,?,?)",
                                {owner, slug, name, std::string("d"), std::string("public"), 0.0});
        return m_sandbox->store().lastInsertId();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        window.reset();
        // Whatever the screens started (pages, avatars, positions) ends before the sandbox goes; the
        // avatar queue starts its next download only after the last one ended, so both are watched
        // together, and the queue is dropped with whatever it still held.
        kit::RunLoop::main().runUntil([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType type = 0; type < QMBRHttpClientPool::kTypeCount; ++type)
                if (pool.activeClientCountWithType(type) > 0) return false;
            return QMBRIconRepository::instance().queuedDownloadCount() == 0;
        }, 10);
        QMBRIconRepository::resetInstance();
        QMBRToastSink::setShared(nullptr);
        QMBRConfiguration::setWindowSizeSource({});
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
        m_sandbox.stop();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
    }

    std::shared_ptr<QMBRTwitterListClient> borrowList(std::shared_ptr<QMBRTwitterListClientDelegate> d) {
        auto c = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterListClient>();
        c->setDelegate(std::move(d));
        return c;
    }
    sandbox::Sandbox& server() { return *m_sandbox; }
    int64_t scalar(const std::string& sql, const std::vector<sandbox::Bind>& args = {}) {
        return m_sandbox->store().scalar(sql, args);
    }

    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    int64_t alice = 0;
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;

private:
    corvana::testing::InProcessSandbox m_sandbox;
};

}  // namespace peopletest
