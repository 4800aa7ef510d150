#pragma once
// The sandbox server inside the test process: on a loopback port, reading the test's clock (the
// app signs with that clock's time and the sandbox checks against it), with every host the app
// reads pointed at it exactly as the deployment file of `./dev run` does; and the app signed in as
// one of its seeded users, as a finished sign-in leaves it. For the test programs that link the
// sandbox's library.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "model/QMBRAccount.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace corvana::testing {

class InProcessSandbox {
public:
    // No request log, and the current clock (a test's virtual clock) as the sandbox's time.
    static sandbox::Options quietOptions() {
        sandbox::Options options;
        options.log = false;
        options.now = [] { return kit::Clock::current().now(); };
        return options;
    }

    explicit InProcessSandbox(sandbox::Options options = quietOptions())
        : m_server(std::make_unique<sandbox::Sandbox>(std::move(options))) {}
    ~InProcessSandbox() { stop(); }
    InProcessSandbox(const InProcessSandbox&) = delete;
    InProcessSandbox& operator=(const InProcessSandbox&) = delete;

    // Starts serving and points every host of the app here; false with the reason in error().
    bool start() {
        if (!m_server->start()) return false;
        m_running = true;
        std::istringstream config(m_server->deploymentConfig());
        for (std::string line; std::getline(config, line);) {
            const size_t eq = line.find(" = ");
            if (eq != std::string::npos) kit::deployment::setOverride(line.substr(0, eq), line.substr(eq + 3));
        }
        return true;
    }
    // Stops serving and takes the hosts back.
    void stop() {
        if (!m_running) return;
        m_running = false;
        m_server->stop();
        kit::deployment::clearOverrides();
    }
    const std::string& error() const { return m_server->error(); }

    sandbox::Sandbox& operator*() const { return *m_server; }
    sandbox::Sandbox* operator->() const { return m_server.get(); }
    sandbox::Store& store() { return m_server->store(); }

    // Signs the app in as a seeded user: an access token the sandbox issued, its secret in the
    // keychain, the screen name current. The token (its userId the user's); empty, with a failure,
    // when it cannot.
    sandbox::Token signIn(const std::string& screenName) {
        const auto user = m_server->store().userByName(screenName);
        EXPECT_TRUE(user) << screenName;
        if (!user) return {};
        QMBROAuthConsumer::resetSharedInstance();  // reads the sandbox's consumer
        const auto token = sandbox::issueAccessToken(*m_server, user->id);
        EXPECT_TRUE(QMBRAccount::storeToken({token.key, token.secret}));
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName(screenName);
        return token;
    }

    // Turns the main loop until no pooled client is lent: a request still in flight when the
    // sandbox stops keeps its client, and the screen it reports to, alive. False after `seconds`.
    static bool waitForIdleClients(double seconds = 10) {
        return kit::RunLoop::main().runUntil([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
                if (pool.activeClientCountWithType(t) > 0) return false;
            return true;
        }, seconds);
    }

private:
    std::unique_ptr<sandbox::Sandbox> m_server;
    bool m_running = false;
};

}  // namespace corvana::testing
