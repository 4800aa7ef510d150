/*
 * Gives the REST client tests a signed-in world in which everything the client reports can be read
 * back as plain data. The fixture installs a token source and a toast recorder, then lends clients
 * from the real pool that report to one recording delegate. Callbacks become words in a single
 * ordered list, and waiting for a reply means running the main loop until that list holds enough
 * "end" entries. The list grows until a test clears it, so the counts are totals.
 */
#pragma once
// A signed fake Twitter, a recording delegate and a recording toast sink for the REST client tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRRateLimit.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "tests/net/NetTestSupport.h"

namespace corvana::testing {

inline const OAuthCredentials kTwitterCurrent = SignedInFixture::credentials();
// Here the two secrets come before the key and the token, whereas the OAuthToken in SetUp takes
// the token first. The token pair must match the one the source returns for row "2", or requests
// made for that account cannot be verified with these credentials.
inline const OAuthCredentials kTwitterOther{"consumer-secret", "other-secret", "consumer-key", "other-token"};

// Keeps the texts of errors and alerts for comparison; successes and infos are merely counted
// together.
struct RecordingToasts : QMBRToastSink {
    std::vector<std::pair<std::string, std::string>> errors, alerts;
    int others = 0;
    void showError(const std::string& t, const std::string& d) override { errors.emplace_back(t, d); }
    void showSuccess(const std::string&, const std::optional<std::string>&) override { ++others; }
    void showInfo(const std::string&, const std::optional<std::string>&) override { ++others; }
    void showAlert(const std::string& t, const std::string& m) override { alerts.emplace_back(t, m); }
};

// Every callback as a word, in order, with what it carried.
struct RecordingDelegate : QMBRTwitterClientDelegate {
    std::vector<std::string> events;
    // Holds the last delivery, replacing the one before. An empty optional is kept apart from an
    // empty list, as "messages:nil" and "messages:0" in the events.
    std::optional<Messages> messages;
    Messages embedded;
    std::vector<kit::Value> objects;
    std::vector<std::pair<int64_t, int64_t>> progress;
    // Runs after "end" has been recorded, so ends() already includes the request that triggered
    // it.
    std::function<void(const Client&)> onEnd;

    void twitterClientBegin(const Client&) override { events.push_back("begin"); }
    void twitterClientSucceededMessages(const Client&, const std::optional<Messages>& m) override {
        messages = m;
        events.push_back(m ? "messages:" + std::to_string(m->size()) : "messages:nil");
    }
    void twitterClientFailed(const Client&) override { events.push_back("failed"); }
    void twitterClientFailedWithError(const Client&, const std::string&) override { events.push_back("failedWithError"); }
    void twitterClientFailedWithStatus(const Client&, int32_t status, const std::optional<QMBRServiceError>& e) override {
        // The service's own code follows only if an error came with the status: 403 with code 187
        // gives "status:403:187", without one "status:403".
        events.push_back("status:" + std::to_string(status) + (e ? ":" + std::to_string(e->code) : ""));
    }
    void twitterClientEnd(const Client& c) override {
        events.push_back("end");
        if (onEnd) onEnd(c);
    }
    void twitterClientSucceededEmbeddedMessages(const Client&, const Messages& m) override {
        embedded = m;
        events.push_back("embedded:" + std::to_string(m.size()));
    }
    void twitterSearchClientSucceededMessages(const Client&, const std::vector<kit::Value>& o) override {
        objects = o;
        events.push_back("search:" + std::to_string(o.size()));
    }
    void twitterClientSucceededWithMedia(const Client&, const std::string& id) override {
        events.push_back("media:" + id);
    }
    void twitterClientSucceededWithMetadata(const Client&, const std::string& id) override {
        events.push_back("metadata:" + id);
    }
    void twitterClientUploadProgress(const Client&, int64_t sent, int64_t total) override {
        // Kept out of the events, since the number of progress reports would otherwise change the
        // lists that tests compare.
        progress.emplace_back(sent, total);
    }
    size_t ends() const { return size_t(std::count(events.begin(), events.end(), "end")); }
};

class TwitterClientTest : public SignedInNetTest {
protected:
    void SetUp() override {
        SignedInNetTest::SetUp();
        // Row "2" has a token of its own and every other row id gets an empty one, so a request
        // can be tied to the account it was made for.
        QMBROAuthClient::setTokenSource({{}, [](const std::string& rowId) {
                                             return rowId == "2" ? kit::OAuthToken{"other-token", "other-secret"}
                                                                 : kit::OAuthToken{};
                                         }});
        QMBRRateLimit::resetInstance();
        QMBRToastSink::setShared(toasts);
    }
    void TearDown() override {
        // Undoes SetUp before the base class tears down its part, so the shared sink and the token
        // source do not carry over into the next test.
        QMBRToastSink::setShared(nullptr);
        QMBROAuthClient::setTokenSource({});
        QMBRRateLimit::resetInstance();
        SignedInNetTest::TearDown();
    }

    // A client lent by the pool, as every requester gets one, reporting to `delegate`.
    std::shared_ptr<QMBRTwitterClient> borrow() {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
        client->setDelegate(delegate);
        return client;
    }
    bool runUntilEnds(size_t n, double seconds = 20) {
        // The delegate is looked up through the fixture on each check, so a test may swap it
        // before borrowing. False means that the time ran out first.
        return kit::RunLoop::main().runUntil([&] { return delegate->ends() >= n; }, seconds);
    }
    int64_t lent() const {
        return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterClient::kPoolType);
    }

    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// A tweet as the service writes it; quoteLink names a tweet by link only, quoted carries it.
inline std::string tweetJson(const std::string& id, const std::string& quoteLinkId = {},
                             const std::string& quotedJson = {}) {
    std::string urls;
    // Adds a link entity whose expanded address ends in the quoted id. The tweet text itself does
    // not contain the link.
    if (!quoteLinkId.empty()) {
        urls = R"({"url":"https://t.co/q)" + quoteLinkId + R"(","expanded_url":"https://twitter.com/ann/status/)" +
               quoteLinkId + R"(","display_url":"twitter.com/ann/status/)" + quoteLinkId + R"(","indices":[6,29]})";
    }
    // The id is written both as a bare number and as a string, so it must consist of digits. The
    // outer object stays open here for the optional quote.
    std::string json = R"({"created_at":"Wed Aug 27 13:08:45 +0000 2008","id":)" + id + R"(,"id_str":")" + id +
                       R"(","full_text":"tweet )" + id + R"(","entities":{"hashtags":[],"user_mentions":[],"urls":[)" +
                       urls + R"(]},"user":{"id":5,"id_str":"5","name":"Ann","screen_name":"ann"})";
    // Inserted as it is, so it has to be a complete JSON object, such as the result of another
    // tweetJson() call.
    if (!quotedJson.empty()) json += R"(,"quoted_status":)" + quotedJson;
    return json + "}";
}

}  // namespace corvana::testing
