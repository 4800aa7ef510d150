#pragma once
// Shared pieces of the service-client tests: a fresh home, run loop and pool per test, and a
// client that records what its hooks saw.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "net/QMBRHttpClient.h"
#include "net/QMBRHttpClientPool.h"
#include "tests/support/FakeServer.h"
#include "tests/support/SignedInFixture.h"
#include "tests/support/TempHome.h"

namespace corvana::testing {

// What requestSucceeded saw, copied inside the hook (the fields are cleared right after it).
struct HookSnapshot {
    std::string body;
    int32_t status = 0;
    bool xml = false, html = false, json = false, js = false, text = false;
    int32_t limit = 0, remaining = 0;
    std::optional<double> resetAt;
    std::optional<std::string> accessLevel;
};

// Records the hooks of any client class.
template <class Base>
class Recording : public Base {
public:
    std::vector<HookSnapshot> successes;
    std::vector<std::optional<kit::UrlError>> failures;
    // Fields as they were straight after the last hook returned.
    int32_t statusAfterHook = -1;
    std::string bodyAfterHook = "unset";
    std::function<void()> onSuccess;

    void requestSucceeded() override {
        HookSnapshot s;
        s.body = this->recievedData();
        s.status = this->statusCode();
        s.xml = this->contentTypeIsXml();
        s.html = this->contentTypeIsHtml();
        s.json = this->contentTypeIsJson();
        s.js = this->contentTypeIsJS();
        s.text = this->contentTypeIsText();
        s.limit = this->rate_limit();
        s.remaining = this->rate_limit_remaining();
        if (this->rate_limit_reset()) s.resetAt = this->rate_limit_reset()->timeIntervalSince1970();
        s.accessLevel = this->access_level();
        successes.push_back(s);
        if (onSuccess) onSuccess();
        kit::RunLoop::main().post([this, keep = this->shared_from_this()] {
            statusAfterHook = this->statusCode();
            bodyAfterHook = this->recievedData();
        });
    }
    void requestFailed(const std::optional<kit::UrlError>& error) override { failures.push_back(error); }

    bool finished() const { return !successes.empty() || !failures.empty(); }
    bool runUntilFinished(double seconds = 20) {
        return kit::RunLoop::main().runUntil([this] { return finished(); }, seconds);
    }

    using Base::startConnection;
};

using RecordingClient = Recording<QMBRHttpClient>;

// The home resets every singleton (the run loop, notifications, the client pool and its classes)
// when the test starts and again when it ends.
class NetTestBase : public ::testing::Test {};

class NetTest : public NetTestBase {
protected:
    TempHome home;
    FakeServer server;
};

// Signed in against the fake Twitter that `server` is (SignedInFixture).
class SignedInNetTest : public NetTestBase {
protected:
    SignedInFixture signedIn;
    TempHome& home = signedIn.home;
    FakeServer& server = signedIn.server;
};

}  // namespace corvana::testing
