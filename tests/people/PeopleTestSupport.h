#pragma once
// What the people and list tests share: a fresh home signed in as the in-process sandbox's "alice",
// a recording list-client delegate, and waiting for pooled clients to come back.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterListClient.h"
#include "people/QMBRList.h"
#include "tests/support/TempHome.h"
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

// Signed in as the sandbox's "alice" (account id "1"), with every host pointing at the sandbox.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::Options options;
        options.log = false;
        m_sandbox = std::make_unique<sandbox::Sandbox>(options);
        ASSERT_TRUE(m_sandbox->start()) << m_sandbox->error();
        std::istringstream config(m_sandbox->deploymentConfig());
        for (std::string line; std::getline(config, line);) {
            const size_t eq = line.find(" = ");
            if (eq != std::string::npos) kit::deployment::setOverride(line.substr(0, eq), line.substr(eq + 3));
        }
        QMBROAuthConsumer::resetSharedInstance();
        alice = m_sandbox->store().userByName("alice")->id;
        const auto token = sandbox::issueAccessToken(*m_sandbox, alice);
        ASSERT_TRUE(QMBRAccount::storeToken({token.key, token.secret}));
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName("alice");
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value("1"), "accountId");
        QMBRRegisterArchiveClasses();
    }
    void TearDown() override {
        if (m_sandbox) m_sandbox->stop();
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
    int64_t alice = 0;

private:
    std::unique_ptr<sandbox::Sandbox> m_sandbox;
};

}  // namespace peopletest
