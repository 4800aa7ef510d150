// The conversation and replies screens against a fake Twitter: the walk up the reply chain, the two
// reply searches and what of their results is kept, and the related-results request.
#include "detail/QMBRConversationViewController.h"

#include <gtest/gtest.h>

#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Deployment.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "net/QMBRHttpClientPool.h"

#include <algorithm>

#include "services/CorvanaScreenFactory.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

// An empty `to` stands for a tweet that answers nothing, which is how the tables below write the
// root. The author is always "ann", so a test that needs another author sets the screen name
// afterwards.
std::shared_ptr<QMBRMessage> reply(const std::string& id, const std::string& to, const std::string& text = {}) {
    auto m = message(id, "ann", text);
    m->setIn_reply_to_status_id(to);
    return m;
}

// A `to` of 0 means no parent: the text is then empty and neither reply field is added. Otherwise
// both the string and the numeric form of the parent id are written.
std::string replyJson(int64_t id, int64_t to, const std::string& screenName = "ann") {
    // The reader takes a tweet as a reply only when its text starts with a mention.
    std::string json = tweetJson(id, to ? "@A reply " + std::to_string(id) : std::string(), screenName);
    // Drops the closing brace so that more fields can be appended, then the return puts it back.
    // This relies on tweetJson ending in "}" with nothing after it. With `to` 300 the added part
    // reads ,"in_reply_to_status_id_str":"300","in_reply_to_status_id":300.
    json.pop_back();
    if (to) json += R"(,"in_reply_to_status_id_str":")" + std::to_string(to) + R"(","in_reply_to_status_id":)" + std::to_string(to);
    return json + "}";
}

// Keeps the order of the input, so comparing the result with a list of ids checks the order as
// well as the selection.
std::vector<std::string> ids(const std::vector<std::shared_ptr<QMBRMessage>>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) out.push_back(m->statusId());
    return out;
}

TEST(ConversationQueries, RepliesAndMentionsQueries) {
    EXPECT_EQ(QMBRConversationViewController::repliesQuery("A"), "@A filter:replies exclude:retweets");
    // The author's bare "@A" comes first, and each mention adds its own OR term with the reply and
    // retweet filters. A name ends at the first character that cannot belong to it, so "@C_2!"
    // gives C_2. An "@" inside a word still counts, as in "a@b", while a lone "@" adds nothing.
    struct Case {
        std::string text, query;
    } cases[] = {
        {"nobody here", "@A"},
        {"hi @B and @C_2!", "@A OR @B filter:replies exclude:retweets OR @C_2 filter:replies exclude:retweets"},
        {"mail a@b", "@A OR @b filter:replies exclude:retweets"},
        {"@", "@A"},
    };
    for (const auto& c : cases) EXPECT_EQ(QMBRConversationViewController::mentionsQuery("A", c.text), c.query) << c.text;
}

TEST(ConversationQueries, KeepsOnlyTweetsThatJoinTheChain) {
    // Newest first, as search answers: 5 answers 4, which is met later and answers the root 1; 3 answers
    // 2 (in the chain through 2 -> 1); 9 answers a tweet outside; the root itself is kept.
    const std::vector<std::shared_ptr<QMBRMessage>> results = {
        reply("5", "4"), reply("4", "1"), reply("3", "2"), reply("2", "1"), reply("9", "77"), reply("1", ""),
        reply("6", ""),
    };
    // 9 goes because its parent 77 is not in the chain, and 6 goes because it has no parent and is
    // not the root. What stays keeps the order of the search.
    EXPECT_EQ(ids(QMBRConversationViewController::keepConversation("1", results)),
              (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    // The root is kept when the results hold it but is not added when they don't, so no results
    // give an empty list.
    EXPECT_TRUE(QMBRConversationViewController::keepConversation("1", {}).empty());
}

TEST(ConversationStory, OnlyAnAnswerWithTheStorysAddressIsAStory) {
    // An unset permalink marks a reply that must not be read as a story. A missing title is no
    // failure: the second row expects a story whose title is empty.
    struct Case {
        std::string reply;
        std::optional<std::string> permalink, title;
    } cases[] = {
        {R"({"content":{"permalink":"https://s.example/a/b","title":"Conversation with @a"},"code":200})",
         "https://s.example/a/b", "Conversation with @a"},
        {R"({"content":{"permalink":"https://s.example/a/b"}})", "https://s.example/a/b", ""},
        {R"({"content":{"permalink":""}})", std::nullopt, std::nullopt},
        {R"({"content":{}})", std::nullopt, std::nullopt},
        {R"({"permalink":"https://s.example/a/b"})", std::nullopt, std::nullopt},
        {"OK", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto story = QMBRConversationViewController::readStory(c.reply);
        // Comparing presence first makes the dereferences below valid: past the `continue` both
        // the story and the expected permalink exist, and each row with a permalink also has a
        // title.
        ASSERT_EQ(story.has_value(), c.permalink.has_value()) << c.reply;
        if (!story) continue;
        EXPECT_EQ(story->permalink, *c.permalink);
        EXPECT_EQ(story->title, *c.title);
    }
    // Subject and body are escaped whole: an "&" in the title does not start another field.
    EXPECT_EQ(QMBRConversationViewController::storyMailtoLink("https://s.example/a?b=1", "Tea & cake"),
              "mailto:?subject=%40Tea%20%26%20cake&body=https%3A%2F%2Fs.example%2Fa%3Fb%3D1");
}

class ConversationScreenTest : public TimelineScreenTest {
protected:
    // Replies are handed to the main loop; the test's thread is that loop whichever thread touched it first.
    ConversationScreenTest() { kit::RunLoop::main().attachToCurrentThread(); }
    // Both reply searches and every parent request end before the next test, or their clients are
    // still held at exit.
    void TearDown() override {
        // The pool is shared by the whole process, so every client type is counted, not just those
        // this screen uses. The wait is bounded, and its result is not checked: a request that
        // never ends delays the teardown but does not block it.
        kit::RunLoop::main().runUntil([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
                if (pool.activeClientCountWithType(t) > 0) return false;
            return true;
        }, 10);
        TimelineScreenTest::TearDown();
    }
    // Serves one tweet of the chain at its own path. A parent of 0 makes it the top, where the
    // walk has to stop.
    void routeShow(int64_t id, int64_t to) {
        signedIn.server.route("GET", "/1.1/statuses/show/" + std::to_string(id) + ".json",
                              Reply::json(replyJson(id, to)), true);
    }
    // rfind with position 0 can match only at the start of the path, so this is a prefix test. A
    // prefix without an id, such as "/1.1/statuses/show", collects the requests for all ids.
    std::vector<RecordedRequest> requestsTo(const std::string& prefix) const {
        std::vector<RecordedRequest> out;
        for (const auto& r : signedIn.server.requests()) {
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
        }
        return out;
    }
    // A missing parameter and an empty one both come back as an empty string.
    static std::string param(const RecordedRequest& r, const std::string& name) {
        for (const auto& [k, v] : r.queryParams()) {
            if (k == name) return v;
        }
        return {};
    }
    std::vector<std::string> rows(const std::shared_ptr<QMBRTimelineViewController>& s) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < s->timeline()->count(); ++i) out.push_back(idAt(s, i));
        return out;
    }
};

TEST_F(ConversationScreenTest, WalksUpTheChainAndKeepsTheRepliesOfTheSearches) {
    // 300 answers 200, which answers 100; the searches find a reply to 300, a reply to that reply and a
    // stranger's reply to something else.
    routeShow(200, 100);
    routeShow(100, 0);
    signedIn.server.route("GET", "/1.1/search/tweets.json",
                          Reply::json(R"({"statuses":[)" + replyJson(420, 410, "bob") + "," + replyJson(410, 300, "bob") +
                                      "," + replyJson(400, 999, "cat") + "]}"),
                          true);
    // The searches are built from the root's author and text, so the name is changed from "ann" to
    // "A" before the screen gets the message. The mention of @bob is what gives the second search
    // its extra term.
    auto root = reply("300", "200", "hello @bob");
    root->setScreenName("A");
    auto screen = QMBRConversationViewController::init();
    screen->setRootMessage(root);
    show(screen);
    EXPECT_EQ(screen->title(), "Conversation");
    EXPECT_FALSE(screen->refreshControl());  // walked out once: no pull to refresh

    // The five rows are 420 and 410 from the searches, the root 300, and the parents 200 and 100.
    // Tweet 400 answers 999 and is left out. Both searches get the same body, so a tweet found
    // twice must still fill only one row.
    ASSERT_TRUE(waitFor([&] { return rows(screen).size() == 5; })) << ::testing::PrintToString(rows(screen));
    // All five rows can be present while a search is still under way. Waiting for the client to go
    // idle lets a late answer show any duplicate or stray row before the list is compared.
    EXPECT_TRUE(waitFor([&] { return !screen->timeline()->isClientActive() && requestsTo("/1.1/statuses/show").size() == 2; }));
    EXPECT_EQ(rows(screen), (std::vector<std::string>{"420", "410", "300", "200", "100"}));

    // One parent per request, each asked for after the one before it arrived; 100 answers nothing.
    const auto shows = requestsTo("/1.1/statuses/show");
    // Exactly two requests also proves that the walk ended at 100, and the size has to hold before
    // the elements are indexed.
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0].path, "/1.1/statuses/show/200.json");
    EXPECT_EQ(shows[1].path, "/1.1/statuses/show/100.json");

    auto searches = requestsTo("/1.1/search/tweets.json");
    ASSERT_EQ(searches.size(), 2u);
    std::vector<std::string> queries;
    for (const auto& r : searches) {
        queries.push_back(param(r, "q"));
        EXPECT_EQ(param(r, "since_id"), "300");
    }
    // The two searches may reach the server in either order. After sorting, the query with OR
    // comes first, since "O" sorts before "f".
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(queries, (std::vector<std::string>{"@A OR @bob filter:replies exclude:retweets",
                                                 "@A filter:replies exclude:retweets"}));
}

TEST_F(ConversationScreenTest, ARootThatAnswersNothingShowsItselfAndAFailedSearchKeepsIt) {
    signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"errors":[]})", 500), true);
    auto root = message("300", "A", "no mentions");
    auto screen = QMBRConversationViewController::init();
    screen->setRootMessage(root);
    show(screen);
    // Waits for both searches to reach the server before looking at the idle flag, which could
    // otherwise read as idle before anything was sent.
    ASSERT_TRUE(signedIn.server.waitForRequests(2));
    waitFor([&] { return !screen->timeline()->isClientActive(); });
    settle();
    EXPECT_EQ(rows(screen), (std::vector<std::string>{"300"}));
    // The root has no parent id, so there is no chain to walk and no tweet is asked for.
    EXPECT_TRUE(requestsTo("/1.1/statuses/show").empty());
    // Both searches are sent even though the text mentions nobody, and neither is repeated after
    // the 500.
    EXPECT_EQ(requestsTo("/1.1/search/tweets.json").size(), 2u);
}

// The spinners under the screen's view that still turn.
void turningSpinners(const kit::View& v, std::vector<std::string>& out) {
    // The footer's spinner is told from the others by its width alone, so a failure message says
    // which kind was left turning.
    if (auto spinner = dynamic_cast<const kit::ActivityIndicatorView*>(&v); spinner && spinner->isAnimating())
        out.push_back(spinner->frame().size.width == QMBRTimelineViewController::kFooterSpinnerSize ? "footer" : "spinner");
    // Descends into the children of every view, spinner or not. Whether a view is hidden is not
    // considered, so an animating spinner inside a hidden parent is reported too.
    for (const auto& sub : v.subviews()) turningSpinners(*sub, out);
}

TEST_F(ConversationScreenTest, NoSpinnerTurnsOnceTheChainAndTheSearchesHaveLoaded) {
    struct Case {
        const char* name;
        bool showRoot;
        int searchStatus;
    } cases[] = {
        {"an empty screen, searches answered", false, 200},
        {"an empty screen, searches refused", false, 500},
        {"the root shown, searches answered", true, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server lives through all the cases and its count keeps growing, so each case
        // measures from its own start. The three requests awaited below are the parent 200 and the
        // two searches.
        const size_t before = signedIn.server.requestCount();
        routeShow(200, 0);
        signedIn.server.route("GET", "/1.1/search/tweets.json",
                              c.searchStatus == 200 ? Reply::json(R"({"statuses":[)" + replyJson(410, 300, "bob") + "]}")
                                                    : Reply::json(R"({"errors":[]})", c.searchStatus),
                              true);
        auto root = reply("300", "200", "hello @bob");
        root->setScreenName("A");
        auto screen = QMBRConversationViewController::init();
        screen->setRootMessage(root);
        screen->setShowOriginalTweet(c.showRoot);
        show(screen);
        ASSERT_TRUE(signedIn.server.waitForRequests(before + 3));
        // Waits on the pool rather than on the screen's own flag. With no client left, an active
        // flag in the check below would mean that the screen missed the end of a request.
        ASSERT_TRUE(waitFor([&] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
                if (pool.activeClientCountWithType(t) > 0) return false;
            return true;
        }));
        settle();
        EXPECT_FALSE(screen->timeline()->isClientActive());
        std::vector<std::string> turning;
        turningSpinners(*screen->view(), turning);
        EXPECT_TRUE(turning.empty()) << ::testing::PrintToString(turning);
        EXPECT_FALSE(screen->nowloadingView());
    }
}

// "Creating story..." turns a spinner while the service works; "Story failed to create" waits on
// nothing, so its overlay holds still for its two seconds.
TEST_F(ConversationScreenTest, AFailedStorySaysSoWithoutATurningSpinner) {
    signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":[]})"), true);
    // Points the story service at the fake server, so the POST routed below is the one that
    // createConversation reaches.
    kit::deployment::setOverride("storify.base", signedIn.server.url(""));
    signedIn.server.route("POST", "/v1/stories/" + QMBRAccount::sharedInstance().screenName() + "/create",
                          Reply::json(R"({"error":{"message":"Internal error"}})", 500));
    auto screen = QMBRConversationViewController::init();
    screen->setRootMessage(message("300", "A", "no mentions"));
    show(screen);
    // The timeline has to finish loading first, so that a spinner found at the end cannot be one
    // left over from the searches.
    ASSERT_TRUE(waitFor([&] { return !screen->timeline()->isClientActive(); }));

    screen->createConversation();
    ASSERT_TRUE(screen->hudoverlay());
    // Read straight after the call, without running the loop: the overlay must be up before the
    // service has answered.
    EXPECT_EQ(screen->hudoverlay()->text(), "Creating story...");
    EXPECT_TRUE(screen->hudoverlay()->showsSpinner());
    ASSERT_TRUE(waitFor([&] { return screen->hudoverlay()->text() == "Story failed to create"; }));
    // The overlay must still be showing when the spinners are collected. Once it had gone, finding
    // none would say nothing about it.
    EXPECT_TRUE(screen->hudoverlay()->isShown());
    std::vector<std::string> turning;
    turningSpinners(*screen->view(), turning);
    EXPECT_TRUE(turning.empty()) << ::testing::PrintToString(turning);
}

TEST_F(ConversationScreenTest, RepliesScreenPagesTheRelatedResultsOfItsStatus) {
    signedIn.server.route("GET", "/1.1/related_results/show/300.json",
                          Reply::json("[" + replyJson(320, 300) + "," + replyJson(310, 300) + "]"), true);
    auto screen = QMBRRelatedTweetsViewController::initWithStatusId("300");
    show(screen);
    EXPECT_EQ(screen->title(), "Replies");
    EXPECT_TRUE(screen->refreshControl());
    // Showing the screen may already have loaded the page; the pull asks once more.
    ASSERT_TRUE(waitFor([&] { return !screen->timeline()->isClientActive(); }));
    // The number of earlier loads is not fixed, so the pull is measured against this count. The
    // server returns the same two tweets each time, and the list must still end at two rows.
    const size_t before = requestsTo("/1.1/related_results/show/300.json").size();
    screen->pulldownRefresh();
    ASSERT_TRUE(waitFor([&] {
        return requestsTo("/1.1/related_results/show/300.json").size() == before + 1 &&
               !screen->timeline()->isClientActive() && screen->timeline()->count() == 2;
    }));
    EXPECT_FALSE(screen->timeline()->hasArchive());
    EXPECT_EQ(requestsTo("/1.1/related_results/show/300.json").size(), before + 1);
}

TEST_F(ConversationScreenTest, FactoryKindsMakeTheScreens) {
    // Registrations are shared by the whole process. Clearing them before and after means that the
    // test sees only the detail screens' kinds and leaves none behind.
    CorvanaScreenFactory::reset();
    corvanaRegisterDetailListScreens();
    kit::Value params;
    params.mutableDictionary()["message"] = kit::Value::object(message("5"));
    // The cast gives null both when nothing was made and when the screen is of another class, so
    // the assertion covers both.
    auto conversation = std::dynamic_pointer_cast<QMBRConversationViewController>(
        CorvanaScreenFactory::make("conversation.tweet", params));
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->rootMessage()->statusId(), "5");
    // Without a "message" there is no root to show, and the factory returns null instead of an
    // empty screen.
    EXPECT_FALSE(CorvanaScreenFactory::make("conversation.tweet", kit::Value()));
    kit::Value idParams;
    idParams.mutableDictionary()["status_id"] = kit::Value(std::string("7"));
    auto replies = std::dynamic_pointer_cast<QMBRRelatedTweetsViewController>(CorvanaScreenFactory::make("replies", idParams));
    ASSERT_TRUE(replies);
    EXPECT_EQ(replies->statusId(), "7");
    CorvanaScreenFactory::reset();
}

}  // namespace
}  // namespace corvana::testing
