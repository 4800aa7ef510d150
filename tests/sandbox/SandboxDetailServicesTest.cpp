// The detail's outside services against the sandbox: the conversation lookup and the story service
// as routes, then the screens that use them, the tweet detail's reply chain and the conversation
// screen's story, driven through their view trees.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "detail/DetailScreens.h"
#include "detail/QMBRConversationViewController.h"
#include "detail/QMBRTweetShowViewController.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/ui/Application.h"
#include "kit/ui/TableView.h"
#include "kit/web/WebView.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "tests/people/ProfileTestSupport.h"

namespace corvana::testing {
namespace {

// Fixture that puts small reply threads into the sandbox store and lets a test reach the services
// behind the detail screens in two ways. A test either sends a plain HTTP request to the sandbox
// port, or pushes a screen and waits until its state has changed and the network is idle. The
// store is shared by both sides: tweets go in through post, and the requests the sandbox recorded
// are read back with SQL counts. Tweets must be posted before the screen that shows them is
// pushed.
class DetailServicesSandboxTest : public ProfileSandboxTest {
protected:
    void SetUp() override {
        ProfileSandboxTest::SetUp();
        showWindow();
    }
    // A tweet of `author` answering `parent` (0: nothing), its text starting with the mention a
    // reply carries; its id.
    int64_t post(const std::string& author, int64_t parent, const std::string& text) {
        auto& store = sb->store();
        sandbox::Tweet t;
        t.id = store.nextTweetId();
        t.userId = userId(author);
        // The id spreads the times over a range from 600 to 501 seconds before the test clock's
        // now; an id ending in 07 gives 593 seconds ago.
        t.createdAt = kit::Clock::current().now() - 600 + double(t.id % 100);
        if (parent) {
            // The parent must already be stored, because its author supplies both the reply's user
            // id and the leading mention. Threads are therefore posted from the root down.
            auto p = store.tweet(parent);
            t.replyToId = parent;
            t.replyToUserId = p->userId;
            t.text = "@" + store.user(p->userId)->screenName + " " + text;
        } else {
            t.text = text;
        }
        store.insertTweet(t);
        return t.id;
    }
    httplib::Result get(const std::string& target) {
        httplib::Client c("127.0.0.1", sb->port());
        return c.Get(target);
    }
    std::string base() const { return kit::deployment::value(QMBRTweetShowViewController::kLookupBaseKey); }
    int64_t storyRequests() {
        return sb->store().scalar("SELECT COUNT(*) FROM recorded WHERE service = 'storify'");
    }
    // Keeps the order of the messages, so comparing the result checks the sequence of a chain as
    // well as its members.
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<QMBRMessage>>& messages) {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m->statusId());
        return out;
    }
};

TEST_F(DetailServicesSandboxTest, TheLookupNamesWhatATweetAnswersNearestFirst) {
    const int64_t root = post("alice", 0, "a question");
    const int64_t a = post("bob", root, "an answer");
    const int64_t b = post("carol", a, "another");
    ASSERT_FALSE(base().empty()) << "the sandbox names the lookup service";
    const std::string path = "/services/conversation/conversation";
    // With the chain root, a, b: asking for b gives a then root, and the capitalised Carol still
    // matches carol. The root answers nothing, so it gives an empty list rather than an error. A
    // name that is not the tweet's author gets the same 404 as an unknown id, and leaving out the
    // id gives 400.
    struct Case {
        std::string query;
        int status;
        std::string body;
    } cases[] = {
        {"?screen_name=Carol&id=" + std::to_string(b), 200,
         "[\"" + std::to_string(a) + "\",\"" + std::to_string(root) + "\"]"},
        {"?screen_name=alice&id=" + std::to_string(root), 200, "[]"},
        {"?screen_name=bob&id=" + std::to_string(b), 404, R"({"errors":[{"code":144,"message":"No status found with that ID."}]})"},
        {"?id=999999999999", 404, R"({"errors":[{"code":144,"message":"No status found with that ID."}]})"},
        {"?screen_name=carol", 400, R"({"errors":[{"code":38,"message":"id parameter is missing."}]})"},
    };
    for (const auto& c : cases) {
        auto reply = get(path + c.query);
        // The result is false when no response arrived at all, so this has to stop the test before
        // the reply is dereferenced.
        ASSERT_TRUE(reply) << c.query;
        EXPECT_EQ(reply->status, c.status) << c.query;
        // Comparing parsed values ignores spacing and key order. Passing false turns off
        // exceptions, so a body that is not JSON becomes a discarded value, which equals nothing,
        // and shows up as a failed check with the body printed.
        EXPECT_EQ(nlohmann::json::parse(reply->body, nullptr, false), nlohmann::json::parse(c.body)) << c.query << " " << reply->body;
    }
}

// A tweet three deep, opened by id: the lookup's tweets come in one request, the walk up meets
// them, and the chain shows as the lists' tweet rows under the page.
TEST_F(DetailServicesSandboxTest, TheDetailShowsTheChainAsTweetRows) {
    const int64_t root = post("alice", 0, "where shall we meet");
    const int64_t a = post("bob", root, "at the station");
    const int64_t b = post("carol", a, "which one");
    const int64_t shown = post("bob", b, "the central one");
    auto screen = QMBRTweetShowViewController::init();
    screen->setStatusId(std::to_string(shown));
    nav->pushViewController(screen, false);
    ASSERT_TRUE(waitFor([&] { return screen->message() && idle(); }));
    auto web = screen->webView();
    ASSERT_TRUE(web);
    // The recording engine runs no page, so the script's answer is set by hand, before the finish
    // call that leads to the layout. The 120 comes back in the table's position: 10 + 120 + 10 +
    // 10 = 150.
    kit::RecordingWebEngine::of(*web)->setScriptResult("120");
    screen->webViewDidFinishNavigation(*web);
    ASSERT_TRUE(waitFor([&] { return screen->replyChain().size() == 3 && idle(); }));
    // The opened tweet itself is not in the chain; its direct parent comes first and the root
    // last.
    EXPECT_EQ(ids(screen->replyChain()), (std::vector<std::string>{std::to_string(b), std::to_string(a), std::to_string(root)}));
    // One lookup, and the ids it named fetched together.
    EXPECT_EQ(sb->store().scalar("SELECT COUNT(*) FROM recorded WHERE service = 'conversation'"), 1);

    auto table = screen->chainTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->frame().origin.y, 10 + 120 + 10 + 10);
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    // Row 2 of section 0 is the last of the three, so it must hold the root. The cast gives null
    // for any other kind of cell.
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->status()->message()->statusId(), std::to_string(root));
    EXPECT_EQ(cell->status()->message()->screenName(), "alice");
    settleNetwork();
}

// A long tweet's short link in the page shows the full text in place, which a later fetch of the
// tweet keeps; a link the service does not know says so.
TEST_F(DetailServicesSandboxTest, ALongTweetsShortLinkShowsTheFullTextInPlace) {
    // The routes belong to the class, not to one screen, so they outlive this test; they are saved
    // before the registration and put back at the end.
    const auto saved = QMBRTweetShowViewController::routes();
    corvanaRegisterDetailScreens();
    const std::string full = "All of it: the train was late, the tea was cold, and the station had moved two streets over.";
    // The key is the last part of the short link posted below, which is how the link finds this
    // text.
    sb->store().exec("INSERT INTO service_state(service, user_id, key, value) VALUES('twitlonger', 0, 'long1', ?)", {full});
    const std::string id = std::to_string(post("bob", 0, "All of it: the train was late... http://tl.gd/long1"));
    auto screen = QMBRTweetShowViewController::init();
    screen->setStatusId(id);
    nav->pushViewController(screen, false);
    ASSERT_TRUE(waitFor([&] { return screen->message() && idle(); }));
    auto* engine = kit::RecordingWebEngine::of(*screen->webView());
    ASSERT_TRUE(engine);

    // Cancel keeps the page where it is; the tap leads to a fetch of the long text instead of a
    // page load.
    EXPECT_EQ(engine->navigate("http://tl.gd/long1", kit::NavigationType::LinkActivated), kit::NavigationPolicy::Cancel);
    ASSERT_TRUE(waitFor([&] { return screen->message()->text() == full && idle(); }));
    // Kept so that the refetch below can be recognised by the screen holding a different message
    // object.
    const auto m = screen->message();
    EXPECT_EQ(m->textOriginal(), full);
    EXPECT_EQ(m->textDisplay(), full);
    EXPECT_EQ(m->textOriginalDisplay(), full);
    // These words occur only in the full text, not in the posted tweet, so finding them in the
    // engine's last call shows the page was redrawn.
    EXPECT_NE(engine->calls().back().text.find("the station had moved two streets over"), std::string::npos);

    // Setting the same id fetches the tweet again. The store still holds the shortened text, so
    // the full text has to be carried over to the new message.
    screen->setStatusId(id);
    ASSERT_TRUE(waitFor([&] { return screen->message() != m && idle(); }));
    EXPECT_EQ(screen->message()->text(), full);
    EXPECT_EQ(screen->message()->textDisplay(), full);

    // No row was stored under this key, so the lookup fails: an alert appears and the text already
    // shown stays.
    engine->navigate("http://tl.gd/nothere", kit::NavigationType::LinkActivated);
    ASSERT_TRUE(waitFor([&] { return alert() && idle(); }));
    EXPECT_EQ(alert()->title(), "TwitLonger Error");
    EXPECT_EQ(screen->message()->text(), full);
    choose("OK");
    QMBRTweetShowViewController::setRoutes(saved);
}

// Adds a conversation screen already loaded with a two-tweet thread, alice's question and bob's
// answer, and catches what would go to the compose screen.
class StoryScreenSandboxTest : public DetailServicesSandboxTest {
protected:
    // One entry for each opening of the compose screen: the mode, a space, then the text.
    std::vector<std::string> composed;

    void SetUp() override {
        DetailServicesSandboxTest::SetUp();
        // Stands in for the compose screen: it notes the parameters and returns an empty pointer,
        // so no controller is created.
        CorvanaScreenFactory::registerOpener("compose", [this](kit::ViewController&, const kit::Value& params) {
            composed.push_back(params["mode"].toString() + " " + params["text"].toString());
            return std::shared_ptr<kit::ViewController>();
        });
        const int64_t root = post("alice", 0, "tea or coffee");
        const int64_t answer = post("bob", root, "tea");
        // Only the answer is handed to the screen, built by hand with its parent's id. The count
        // reaches 2 once the screen has fetched the root itself.
        auto message = QMBRMessage::init();
        message->setStatusId(std::to_string(answer));
        message->setScreenName("bob");
        message->setText("@alice tea");
        message->setIn_reply_to_status_id(std::to_string(root));
        screen = QMBRConversationViewController::init();
        screen->setRootMessage(message);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(waitFor([&] { return screen->timeline()->count() == 2 && idle(); }));
        rootId = std::to_string(root);
        answerId = std::to_string(answer);
    }
    // The Action button, then a choice of its sheet.
    bool chooseOnSheet(const std::string& choice) {
        // Returns false when no sheet came up or another alert is in front, so a choice is never
        // made on the wrong one.
        screen->postButton();
        auto sheet = alert();
        if (!sheet || sheet->title() != "Create story") return false;
        return choose(choice);
    }

    std::shared_ptr<QMBRConversationViewController> screen;
    std::string rootId, answerId;
};

TEST_F(StoryScreenSandboxTest, TweetStoryPutsTheStorysAddressIntoANewTweet) {
    EXPECT_EQ(alertTitles(), std::vector<std::string>{});
    screen->postButton();
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Tweet Story", "Email Story", "Cancel"}));
    ASSERT_TRUE(choose("Tweet Story"));
    ASSERT_TRUE(screen->hudoverlay());
    EXPECT_TRUE(screen->hudoverlay()->isShown());
    EXPECT_EQ(screen->hudoverlay()->text(), "Creating story...");
    ASSERT_TRUE(waitFor([&] { return !composed.empty() && idle(); }));
    // The path is made of the root author's name, the participants and the root's id; a root id of
    // 41 would end in conversation-with-alice-bob-41.
    const std::string permalink = kit::deployment::value("storify.base") + "/alice/conversation-with-alice-bob-" + rootId;
    EXPECT_EQ(composed, (std::vector<std::string>{"reply " + permalink}));
    // The story holds the conversation oldest first.
    auto stored = sb->store().rows("SELECT value FROM service_state WHERE service = 'storify'");
    ASSERT_EQ(stored.size(), 1u);
    const auto story = nlohmann::json::parse(stored[0][0]);
    ASSERT_EQ(story["elements"].size(), 2u);
    EXPECT_NE(story["elements"][0].get<std::string>().find("/status/" + rootId), std::string::npos);
    EXPECT_NE(story["elements"][1].get<std::string>().find("/status/" + answerId), std::string::npos);
    // The overlay outlasts the opening of the compose screen and goes only after the test clock
    // moves on, here by half a second.
    EXPECT_TRUE(screen->hudoverlay()->isShown());
    clock.advance(0.5);
    settle();
    EXPECT_FALSE(screen->hudoverlay()->isShown());
}

TEST_F(StoryScreenSandboxTest, EmailStoryOpensAMailWithTheTitleAndAddress) {
    // The opened addresses are kept on the shared application, so the wait looks for growth past
    // this count rather than for a non-empty list.
    const size_t before = kit::Application::sharedApplication().openedURLs().size();
    ASSERT_TRUE(chooseOnSheet("Email Story"));
    ASSERT_TRUE(waitFor([&] { return kit::Application::sharedApplication().openedURLs().size() > before && idle(); }));
    const std::string mail = kit::Application::sharedApplication().openedURLs().back();
    EXPECT_EQ(mail, QMBRConversationViewController::storyMailtoLink(
                        kit::deployment::value("storify.base") + "/alice/conversation-with-alice-bob-" + rootId,
                        "Conversation with @alice @bob"));
    // The check above gets its expected value from the same class, so this one pins the encoding
    // literally: spaces as %20 and @ as %40.
    EXPECT_TRUE(mail.starts_with("mailto:?subject=%40Conversation%20with%20%40alice%20%40bob&body=http")) << mail;
    EXPECT_TRUE(composed.empty());
}

TEST_F(StoryScreenSandboxTest, AFailedStoryIsSaidForTwoSecondsAndCancelSendsNothing) {
    ASSERT_TRUE(chooseOnSheet("Cancel"));
    settle();
    EXPECT_EQ(storyRequests(), 0);
    // The overlay is first made when a story is started, so after Cancel there is none.
    EXPECT_FALSE(screen->hudoverlay());

    // A refusal, and an answer that does not read, both say so for two seconds.
    sandbox::Fault refused;
    refused.status = 500;
    refused.code = 131;
    refused.message = "Internal error";
    sandbox::Fault unreadable;
    unreadable.malformed = true;
    for (auto fault : {refused, unreadable}) {
        SCOPED_TRACE(fault.status);
        fault.method = "POST";
        fault.path = "/services/storify/*";
        // Each fault is used up by one request, so the refusal from the first round cannot answer
        // the second.
        fault.times = 1;
        sb->faults().add(fault);
        ASSERT_TRUE(chooseOnSheet("Tweet Story"));
        ASSERT_TRUE(waitFor([&] { return screen->hudoverlay()->text() == "Story failed to create" && idle(); }));
        EXPECT_TRUE(screen->hudoverlay()->isShown());
        // The two steps bracket the two seconds: still shown at 1.9, gone at 2.1.
        clock.advance(1.9);
        settle();
        EXPECT_TRUE(screen->hudoverlay()->isShown());
        clock.advance(0.2);
        settle();
        EXPECT_FALSE(screen->hudoverlay()->isShown());
    }
    // Covers both rounds: neither failure may open the compose screen.
    EXPECT_TRUE(composed.empty());
}

}  // namespace
}  // namespace corvana::testing
