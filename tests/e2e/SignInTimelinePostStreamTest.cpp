// The whole road against the sandbox server: sign in through the three OAuth steps (submitting the
// authorize page's form as a browser would), load the home timeline through the Twitter client into
// a timeline, then post a tweet and see it come back on the user stream.
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/Reachability.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterStreamClient.h"
#include "tests/model/QMBRTimelineTestSupport.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/TempHome.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"
#include "tools/sandbox/Faults.h"
#include "tools/sandbox/Stream.h"

namespace {

using namespace corvana::testing;

struct Presenter : QMBRSignInPresenter {
    std::vector<std::string> pages, failures;
    int successes = 0;
    void presentAuthorizePage(const std::string& url) override { pages.push_back(url); }
    void signInFailed(const std::string& message) override { failures.push_back(message); }
    void signInSucceeded() override { ++successes; }
};

// The home screen as far as the timeline sees it: it lends the timeline a Twitter client.
struct HomeScreen : RecordingOwner {
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override {
        RecordingOwner::timelineRequestForPageSince_id(t, page, sinceId);
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
        ASSERT_TRUE(client);
        client->setDelegate(t.shared_from_this());
        client->getFriendsTimelineWithPage(page, sinceId);
    }
};

struct StreamDelegate : QMBRTwitterStreamClientDelegate {
    std::vector<std::shared_ptr<QMBRMessage>> received;
    int begins = 0;
    void twitterStreamClientBegin(QMBRTwitterStreamClient&) override { ++begins; }
    void twitterStreamClientSucceededMessages(QMBRTwitterStreamClient&,
                                              const std::vector<std::shared_ptr<QMBRMessage>>& messages) override {
        received.insert(received.end(), messages.begin(), messages.end());
    }
    bool respondsTo(Optional o) const override { return o == Optional::Begin; }
};

// The value of an attribute in one HTML tag.
std::string attribute(const std::string& tag, const std::string& name) {
    std::smatch m;
    if (std::regex_search(tag, m, std::regex(name + "=\"([^\"]*)\""))) return m[1];
    return {};
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() {
        QMBRRegisterArchiveClasses();
        kit::RunLoop::main().reset();
        kit::NotificationCenter::defaultCenter().reset();
        kit::Reachability::resetInstance();
        QMBRAccount::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRHttpClientPool::resetSharedInstance();

        // Exactly the settings ./dev run writes into the app's deployment file.
        started = m_sandbox.start();
    }
    ~EndToEnd() override {
        m_stream.reset();
        kit::dispatch::waitUntilIdle();
        m_sandbox.stop();
        m_clock.runUntilIdle();
        QMBRHttpClientPool::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::Application::sharedApplication().reset();
        kit::Reachability::resetInstance();
        kit::deployment::clearOverrides();
        kit::NotificationCenter::defaultCenter().reset();
        kit::RunLoop::main().reset();
    }
    static bool turnUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 20); }

    // What a person does on the authorize page: read the form, fill in name and password, press
    // "Authorize app". Answers where the page sends the browser.
    std::string authorizeAs(const std::string& pageUrl, const std::string& name, const std::string& password) {
        // The page is this sandbox's own, at the address the sign-in hands the web view.
        EXPECT_EQ(pageUrl.rfind(m_sandbox->base() + "/oauth/authorize?", 0), 0u) << pageUrl;
        const std::string path = pageUrl.substr(pageUrl.find("/oauth/authorize"));
        httplib::Client browser("127.0.0.1", m_sandbox->port());
        auto page = browser.Get(path.c_str());
        if (!page || page->status != 200) return {};
        std::smatch form;
        if (!std::regex_search(page->body, form, std::regex("<form[^>]*>"))) return {};
        EXPECT_EQ(attribute(form.str(), "method"), "post");
        std::string body;
        const std::regex input("<input[^>]*>");
        for (auto it = std::sregex_iterator(page->body.begin(), page->body.end(), input); it != std::sregex_iterator(); ++it) {
            const std::string tag = it->str(), field = attribute(tag, "name");
            std::string value = attribute(tag, "value");
            if (attribute(tag, "type") == "text") value = name;
            if (attribute(tag, "type") == "password") value = password;
            body += (body.empty() ? "" : "&") + sandbox::oauth::encode(field) + "=" + sandbox::oauth::encode(value);
        }
        EXPECT_NE(page->body.find("Authorize app</button>"), std::string::npos);
        auto sent = browser.Post(attribute(form.str(), "action").c_str(), body, "application/x-www-form-urlencoded");
        if (!sent || sent->status != 302) return {};
        return sent->get_header_value("Location");
    }

    TempHome m_home;
    kit::testing::VirtualClock m_clock;
    corvana::testing::InProcessSandbox m_sandbox;
    std::shared_ptr<QMBRTwitterStreamClient> m_stream;
    bool started = false;
};

TEST_F(EndToEnd, SignInLoadHomePostAndSeeItOnTheStream) {
    ASSERT_TRUE(started) << m_sandbox->error();

    // ---- Sign in: request token, the authorize page, access token ----
    auto presenter = std::make_shared<Presenter>();
    auto& consumer = QMBROAuthConsumer::sharedInstance();
    ASSERT_TRUE(consumer.requestToken(presenter)) << (presenter->failures.empty() ? "" : presenter->failures[0]);
    ASSERT_EQ(presenter->pages.size(), 1u);
    const std::string callback = authorizeAs(presenter->pages[0], "alice", "sandbox");
    ASSERT_TRUE(QMBROAuthConsumer::isCallbackURL(callback)) << callback;
    ASSERT_TRUE(consumer.accessToken(callback)) << (presenter->failures.empty() ? "" : presenter->failures[0]);
    EXPECT_EQ(presenter->successes, 1);
    QMBRAccount& account = QMBRAccount::sharedInstance();
    EXPECT_EQ(account.screenName(), "alice");
    const int64_t alice = m_sandbox->store().userByName("alice")->id;
    EXPECT_EQ(account.userId(), std::to_string(alice));

    // ---- The home timeline, through the Twitter client into the timeline ----
    auto home = std::make_shared<HomeScreen>();
    auto timeline = QMBRTimeline::initWithDelegate(home, "friends_timeline.plist");
    timeline->setWhichTimeline(QMBRTimeline::Home);
    timeline->getTimelineWithPage(0, false);
    ASSERT_TRUE(turnUntil([&] { return !home->reports.empty() && !timeline->isClientActive(); }));
    const auto shown = ids(*timeline);
    auto expected = m_sandbox->store().timeline("t.user_id = ? OR t.user_id IN (SELECT dst FROM follows WHERE src = ?)",
                                                {alice, alice}, sandbox::Page{0, 0, 20});
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], std::to_string(expected[i].id)) << i;
    // The rows carry what the sandbox wrote: authors and text.
    auto first = timeline->statusAtIndex(0)->message();
    EXPECT_EQ(first->screenName(), m_sandbox->store().user(expected[0].userId)->screenName);
    EXPECT_FALSE(first->text().empty());

    // ---- The user stream, then a post that comes back on it ----
    kit::UserDefaults::standardUserDefaults().setBool(true, "useStreaming");
    auto delegate = std::make_shared<StreamDelegate>();
    m_stream = std::make_shared<QMBRTwitterStreamClient>();
    m_stream->setDelegate(delegate);
    m_stream->startStream();
    ASSERT_TRUE(turnUntil([&] { return m_sandbox->streams().connectionCount() == 1; }));
    EXPECT_EQ(delegate->begins, 1);
    ASSERT_TRUE(turnUntil([&] { return m_stream->friends().has_value(); }));
    EXPECT_EQ(m_stream->friends()->size(), m_sandbox->store().friends(alice).size());

    const std::string text = "Hello from the end-to-end road \xE2\x98\x95 #sandbox";
    auto poster = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    ASSERT_TRUE(poster);
    poster->post(text, "", "", "", "", "", false);
    ASSERT_TRUE(turnUntil([&] { return !m_stream->pendingDelivery().empty(); }));
    m_clock.advance(QMBRTwitterStreamClient::kDeliveryWindow);
    ASSERT_EQ(delegate->received.size(), 1u);
    EXPECT_EQ(delegate->received[0]->text(), text);
    EXPECT_EQ(delegate->received[0]->screenName(), "alice");
    // And the service kept it: it is the newest of alice's home timeline.
    auto newest = m_sandbox->store().timeline("t.user_id = ?", {alice}, sandbox::Page{0, 0, 1});
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(delegate->received[0]->statusId(), std::to_string(newest[0].id));


    // ---- The service ends the stream on purpose: it comes back by itself ----
    // (A start forgets the friends list: it comes again first down each new connection.)
    ASSERT_TRUE(m_sandbox->faults().load(R"({"path": "/1.1/user.json", "endStreamAfter": 1, "disconnect": 12, "times": 1})"));
    m_stream->startStream();
    ASSERT_TRUE(turnUntil([&] { return m_stream->friends().has_value(); }));
    poster->post("The last one down this stream", "", "", "", "", "", false);
    // What came before the end still goes out.
    ASSERT_TRUE(turnUntil([&] {
        return !m_stream->isConnectionActive() && (delegate->received.size() == 2 || !m_stream->pendingDelivery().empty());
    }));
    EXPECT_TRUE(m_stream->isReconnectPending());
    m_clock.advance(QMBRTwitterStreamClient::kReconnectAfterFailure);
    ASSERT_EQ(delegate->received.size(), 2u);
    EXPECT_EQ(delegate->received[1]->text(), "The last one down this stream");
    ASSERT_TRUE(turnUntil([&] { return m_stream->isConnectionActive() && m_stream->friends().has_value(); }));
    poster->post("Live again", "", "", "", "", "", false);
    ASSERT_TRUE(turnUntil([&] { return !m_stream->pendingDelivery().empty(); }));
    m_clock.advance(QMBRTwitterStreamClient::kDeliveryWindow);
    ASSERT_EQ(delegate->received.size(), 3u);
    EXPECT_EQ(delegate->received[2]->text(), "Live again");
}

}  // namespace
