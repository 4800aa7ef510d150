// The detail screen on a window against a fake Twitter: the page it loads, what taps in the page
// open, the actions of its bar and options menu and the requests they send, and what a failed
// request leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "services/CorvanaScreenFactory.h"
#include "browser/BrowserScreens.h"
#include "browser/QMBRSharedBrowserViewController.h"
#include "cells/HXCoreTextView.h"
#include "cells/QMBRStatusActions.h"
#include "cells/QMBRStatusAltCell.h"
#include "detail/DetailScreens.h"
#include "detail/QMBRConversationViewController.h"
#include "detail/QMBRMovieSaver.h"
#include "detail/QMBRShareSheet.h"
#include "detail/QMBRTweetShowPageViews.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaPlayer.h"
#include "kit/net/Reachability.h"
#include "kit/system/FileChooser.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pasteboard.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PreviewingContext.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"
#include "kit/components/MapView.h"
#include "model/QMBRAccelerometerSensor.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRDatabase.h"
#include "kit/foundation/Sqlite.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "people/PeopleScreens.h"
#include "people/QMBRUserViewController.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterUserClient.h"
#include "tests/kit/UITestSupport.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

namespace drive = kit::testing;
using corvana::testing::Reply;

namespace {

// Base of the screen tests. It puts a navigation stack on a window, sends Twitter and translator
// requests to a local fake server, and replaces the routes that would open other screens with
// lines written to opened. A test then compares those lines, the requests and the toasts.
class TweetShowScreenTest : public UITest {
protected:
    corvana::testing::FakeServer server;
    std::shared_ptr<corvana::testing::RecordingToasts> toasts = std::make_shared<corvana::testing::RecordingToasts>();
    std::shared_ptr<kit::NavigationController> nav;
    // What the screen asked to open, in order, as one line per request, such as "user bob" or
    // "compose 0 @ann @bob".
    std::vector<std::string> opened;

    void SetUp() override {
        UITest::SetUp();
        // A fixed window of 1024 by 768 keeps frame checks independent of the machine. The page
        // width of 1024 - 20 expected further down comes from it.
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        QMBRColors::instance().setupColors();
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        // Both service addresses point at the fake server, so a request the screen sends by itself
        // also ends there and can be counted.
        kit::deployment::setOverride("twitter.apiBase", server.url(""));
        kit::deployment::setOverride("translator.base", server.url(""));
        // The token is stored before the shared account is reset, so that the account made next
        // starts from the stored one. The screen name "me" decides which tweets count as the
        // user's own, and thereby which menu entries appear.
        EXPECT_TRUE(QMBRAccount::storeToken({"current-token", "current-secret"}));
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName("me");
        QMBRToastSink::setShared(toasts);
        server.setOAuthCredentials(corvana::testing::kTwitterCurrent);
        // The detail's refresh of its tweet brings nothing new (a refusal would be told to the user).
        server.route("GET", "/1.1/statuses/show.json", Reply::text(304, "", "application/json"));

        auto routes = QMBRTweetShowViewController::routes();
        // The routes belong to the class, not to one screen, so the former ones are kept and put
        // back in TearDown. Otherwise the lambdas below would outlive the fixture they capture.
        saved = routes;
        routes.openUser = [this](kit::ViewController&, const std::string& n) { opened.push_back("user " + n); };
        routes.openRetweeters = [this](kit::ViewController&, const std::string& id) { opened.push_back("retweeters " + id); };
        routes.openSystem = [this](const std::string& url) { opened.push_back("system " + url); };
        // The line holds the kind of post as its number and then the text. An empty text leaves a
        // trailing space, as in "compose 0 ".
        routes.compose = [this](kit::ViewController&, const QMBRTweetShowComposeRequest& r) {
            opened.push_back("compose " + std::to_string(int(r.kind)) + " " + r.text);
        };
        QMBRTweetShowViewController::setRoutes(routes);
        // A plain controller sits at the bottom of the stack, so a detail that is popped or closes
        // itself has something to return to.
        nav = kit::NavigationController::initWithRootViewController(std::make_shared<kit::ViewController>());
        show(nav);
    }

    void TearDown() override {
        // Requests still out would answer into toasts, routes and a server that are about to go,
        // so both client pools are drained first. The wait is bounded, and a request that never
        // ends does not hang the run.
        kit::RunLoop::main().runUntil(
            [] {
                auto& pool = QMBRHttpClientPool::sharedInstance();
                return pool.activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0 &&
                       pool.activeClientCountWithType(QMBRExternalServicesClient::kPoolType) == 0;
            },
            20);
        QMBRTweetShowViewController::setRoutes(saved);
        QMBRToastSink::setShared(nullptr);
        QMBRConfiguration::setWindowSizeSource({});
        nav.reset();
        UITest::TearDown();
    }

    // The tweet most tests share: id 100, with a text that mentions bob and the current account
    // "me". Calling it twice gives two separate objects for the same tweet, which is how the tests
    // stand for a list row and a detail.
    static std::shared_ptr<QMBRMessage> tweet(const std::string& author, int32_t replyType = 0) {
        auto m = QMBRMessage::init();
        m->setStatusId("100");
        m->setScreenName(author);
        m->setName("Name of " + author);
        m->setText("hello @bob and @me");
        m->setTextDisplay("hello @bob and @me");
        m->setReplyType(replyType);
        return m;
    }

    // The message and the retweet id are set before the push, because the push brings up the view
    // that reads them. The run loop is then turned until idle, so the page has been handed to the
    // web view when this returns.
    std::shared_ptr<QMBRTweetShowViewController> open(const std::shared_ptr<QMBRMessage>& m, const std::string& rtTweetId = {}) {
        auto screen = QMBRTweetShowViewController::init();
        screen->setMessage(m);
        screen->setRtTweetId(rtTweetId);
        nav->pushViewController(screen, false);
        kit::RunLoop::main().runUntilIdle();
        return screen;
    }

    // Gives an empty list when no sheet is up, so a sheet that failed to appear shows as a
    // mismatch instead of a null access.
    std::vector<std::string> sheetTitles() {
        auto alert = drive::presentedAlert(*window);
        std::vector<std::string> titles;
        if (alert) {
            for (const auto& a : alert->actions()) titles.push_back(a.title);
        }
        return titles;
    }

    // Leaves out the request with which a detail refreshes its own tweet. Without this filter each
    // comparison would have to account for a request that no tap caused.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) {
            if (r.path != "/1.1/statuses/show.json") out.push_back(r.method + " " + r.path);
        }
        return out;
    }

    QMBRTweetShowRoutes saved;
};

TEST_F(TweetShowScreenTest, LoadsThePageFromTheResourceFolderAndRoutesOnlyTaps) {
    auto screen = open(tweet("ann"));
    auto* engine = kit::RecordingWebEngine::of(*screen->webView());
    ASSERT_NE(engine, nullptr);
    ASSERT_FALSE(engine->calls().empty());
    const auto& call = engine->calls().back();
    // The recorded call of kind "html" is the document being handed over, together with the base
    // address against which the page finds its script and icons.
    EXPECT_EQ(call.kind, "html");
    EXPECT_TRUE(call.baseUrl.ends_with("/detail/")) << call.baseUrl;
    EXPECT_NE(call.text.find("hello @bob and @me"), std::string::npos);
    // The page draws no background of its own: it shows in the screen's ground colour (not the web's
    // white, which would be a white page in the dark theme).
    ASSERT_TRUE(screen->webView()->pageBackgroundColor().has_value());
    EXPECT_EQ(screen->webView()->pageBackgroundColor()->argb(), screen->view()->backgroundColor()->argb());
    // The page itself and its script are in the folder the document names.
    const std::string folder = call.baseUrl.substr(std::string("file://").size());
    for (const char* file : {"jsparser.js", "sm_reply@2x.png", "retweet_icon@2x.png"}) {
        EXPECT_TRUE(std::filesystem::exists(folder + file)) << folder + file;
    }

    // All three navigations are cancelled, since the screen opens its own targets. The second has
    // the type Other, meaning it was not a tap, and so "user eve" is missing from the list below.
    EXPECT_EQ(engine->navigate("http://CorvanaParser/User/bob", kit::NavigationType::LinkActivated),
              kit::NavigationPolicy::Cancel);
    EXPECT_EQ(engine->navigate("http://CorvanaParser/User/eve", kit::NavigationType::Other), kit::NavigationPolicy::Cancel);
    EXPECT_EQ(engine->navigate("http://CorvanaParser/RetweetCount/", kit::NavigationType::LinkActivated),
              kit::NavigationPolicy::Cancel);
    // The routes are checked after the run loop has turned, so a target opened later than the
    // policy answer is included.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(opened, (std::vector<std::string>{"user bob", "retweeters 100"}));
}

TEST_F(TweetShowScreenTest, OptionsMenuOffersDeleteAndEditOnlyWhereTheyBelong) {
    // One opened tweet and the exact menu it must give, in order. A non-empty rtTweetId marks a
    // retweet made by the current account.
    struct Case {
        const char* name;
        std::shared_ptr<QMBRMessage> message;
        std::string rtTweetId;
        std::vector<std::string> titles;
    };
    // Being a reply adds "View Conversation", and having "me" as author adds "Delete Tweet" and
    // "Edit Tweet". The retweet case offers Delete without Edit, as the text belongs to someone
    // else.
    auto reply = tweet("me");
    reply->setIn_reply_to_status_id("90");
    for (const Case& c : std::vector<Case>{
             {"someone else's", tweet("ann"), "",
              {"Merged Timelines", "Recent Tweets", "Find Retweets", "Email Tweet", "Block / Mute", "Copy", "Cancel"}},
             {"own reply", reply, "",
              {"Merged Timelines", "Recent Tweets", "Find Retweets", "Email Tweet", "Delete Tweet", "Edit Tweet",
               "View Conversation", "Block / Mute", "Copy", "Cancel"}},
             {"own retweet of another's", tweet("ann"), "555",
              {"Merged Timelines", "Recent Tweets", "Find Retweets", "Email Tweet", "Delete Tweet", "Block / Mute", "Copy",
               "Cancel"}},
             {"direct message", tweet("ann", QMBRMessage::ReplyTypeDirectMessage), "",
              {"Recent Tweets", "Find Retweets", "Email Tweet", "Delete DM", "Block / Mute", "Copy", "Cancel"}},
         }) {
        SCOPED_TRACE(c.name);
        auto screen = open(c.message, c.rtTweetId);
        screen->updatesButtonAction();
        EXPECT_EQ(sheetTitles(), c.titles);
        // The sheet is closed and the detail popped before the next round, so that sheetTitles
        // cannot read the sheet of the previous case.
        ASSERT_TRUE(drive::chooseAlertAction(*window, "Cancel"));
        nav->popViewControllerAnimated(false);
        kit::RunLoop::main().runUntilIdle();
    }
}

TEST_F(TweetShowScreenTest, LikeThenUnlike) {
    server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson("100")), true);
    server.route("POST", "/1.1/favorites/destroy.json", Reply::json(corvana::testing::tweetJson("100")), true);
    auto m = tweet("ann");
    auto screen = open(m);
    // The same action likes and unlikes, depending on the message's favorited flag. The flag
    // changes when the answer has come, so each step waits for it before acting again; a second
    // call made too early would not be an unlike.
    screen->favButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return m->favorited(); }, 20));
    screen->favButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !m->favorited(); }, 20));
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /1.1/favorites/create.json", "POST /1.1/favorites/destroy.json"}));
}

// The detail shows the counts the service answered, whether the like came from a row of a list (its
// own record of the tweet) or the retweet from the detail itself; its retweet tells the lists too.
TEST_F(TweetShowScreenTest, CountsFollowALikeFromAListRowAndItsOwnRetweet) {
    // Adds fields to the standard tweet by cutting its opening brace and putting a new one with
    // the fields in front: {"id":1} with "a":2 becomes {"a":2,"id":1}.
    auto tweetWith = [](const std::string& id, const std::string& fields) {
        const std::string json = corvana::testing::tweetJson(id);
        return "{" + fields + "," + json.substr(1);
    };
    server.route("POST", "/1.1/favorites/create.json",
                 Reply::json(tweetWith("100", R"("favorited":true,"favorite_count":8,"retweet_count":3)")));
    // The service answers a retweet with the new status 300 that wraps the original 100. The count
    // of 4 is inside the wrapped tweet, so the detail has to look there and not at the outer
    // status.
    server.route("POST", "/1.1/statuses/retweet/100.json",
                 Reply::json(tweetWith("300", R"("retweeted_status":)" +
                                                  tweetWith("100", R"("favorite_count":8,"retweet_count":4)"))));
    // With the value 0 the button retweets at once. Left at its default it would put up the sheet
    // of retweet types and no request would go out.
    kit::UserDefaults::standardUserDefaults().setInteger(0, "rtType");
    auto m = tweet("ann");
    m->setFavoriteCount("7");
    m->setRetweetCount("3");
    auto screen = open(m);
    // The text of the newest call to the web engine. It works as "the current page" as long as the
    // last thing done to the view was a redraw.
    auto page = [&] { return kit::RecordingWebEngine::of(*screen->webView())->calls().back().text; };
    ASSERT_NE(page().find("Likes</span><br />7<"), std::string::npos);

    auto row = tweet("ann");  // the same tweet as a list holds it
    auto actions = QMBRStatusActions::initWithDelegate({});
    // The row is a different object with the same id, and its like is sent by a QMBRStatusActions
    // that knows nothing of the screen. The detail's own message can follow only if the change is
    // announced and matched by id.
    actions->like(row);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return row->favorited(); }, 20));
    EXPECT_TRUE(m->favorited());
    EXPECT_EQ(m->favoriteCount(), "8");
    EXPECT_NE(page().find("Likes</span><br />8<"), std::string::npos);

    std::vector<std::string> heard;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        this, QMBRStatusActions::kStatusChangedNotification, [&](const kit::Notification& n) {
            // Expected once, with the id of the original tweet and not the 300 of the new retweet,
            // since lists hold the original under that id.
            heard.push_back(n.userInfo["statusId"].string() + " " + n.userInfo["retweetCount"].string());
        });
    screen->retweetButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->didRetweet(); }, 20));
    EXPECT_EQ(heard, std::vector<std::string>{"100 4"});
    EXPECT_EQ(m->retweetCount(), "4");
    EXPECT_NE(page().find("Retweets</span><br />4<"), std::string::npos);
}

// A tap or key on Retweet or Like while that request is out sends nothing more, and a list's row of
// the same tweet asking meanwhile sends nothing either, whichever of the two asked first.
TEST_F(TweetShowScreenTest, RetweetAndLikeSendOneRequestWhileTheirAnswerIsOut) {
    kit::UserDefaults::standardUserDefaults().setInteger(0, "rtType");
    // Runs the same taps with the row first and then with the detail first, since the guard has to
    // hold across two senders that do not know each other.
    for (const bool rowFirst : {false, true}) {
        SCOPED_TRACE(rowFirst ? "the row asked first" : "the detail asked first");
        // A new id per round keeps anything remembered about the first round's tweet from
        // affecting the second, and gives each round its own retweet address to count.
        const std::string id = rowFirst ? "101" : "100";
        server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson(id)));
        server.route("POST", "/1.1/statuses/retweet/" + id + ".json", Reply::json(corvana::testing::tweetJson("300")));
        auto m = tweet("ann");
        m->setStatusId(id);
        auto row = tweet("ann");  // the same tweet as a list holds it
        row->setStatusId(id);
        auto rowActions = QMBRStatusActions::initWithDelegate({});
        auto screen = open(m);
        // Requests of the earlier round are still in the server's record, so only those after this
        // point are compared.
        const size_t before = paths().size();

        // No answer can land before the run loop turns: every tap below is made while the first
        // request is out.
        if (rowFirst) rowActions->like(row);
        ASSERT_TRUE(drive::tap(*screen->likeButton()));
        ASSERT_TRUE(drive::tap(*screen->likeButton()));
        // The key command reports that it was handled even though the like is already out, so a
        // true result here does not mean a request was sent. The counts at the end decide that.
        EXPECT_TRUE(window->handleKeyCommand("l", kit::KeyModifierCommand));
        if (!rowFirst) rowActions->like(row);

        if (rowFirst) rowActions->retweet(row);
        ASSERT_TRUE(drive::tap(*screen->retweetButton()));
        // The overlay, when the tap put it up, keeps further taps off the bar; the key still arrives.
        EXPECT_TRUE(window->handleKeyCommand("t", kit::KeyModifierCommand));
        if (!rowFirst) rowActions->retweet(row);

        // Three things have to be over: the clients are back in the pool, the overlay is down, and
        // the like has reached the detail's message. With the row first, the last one shows that
        // the detail learned of a like it did not send.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] {
                return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0 &&
                       !screen->isOverlayShown() && m->favorited();
            },
            20));
        kit::RunLoop::main().runUntilIdle();
        const auto all = paths();
        const std::vector<std::string> sent(all.begin() + std::ptrdiff_t(before), all.end());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "POST /1.1/favorites/create.json"), 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "POST /1.1/statuses/retweet/" + id + ".json"), 1);
        // When the row asked first, the request was the row's own, so nothing is claimed about the
        // detail's didRetweet in that round.
        if (!rowFirst) {
            EXPECT_TRUE(screen->didRetweet());
        }
        nav->popViewControllerAnimated(false);
        kit::RunLoop::main().runUntilIdle();
    }
}

// Held, the retweet button retweets as the chosen account: this account's button stays as it was,
// with no overlay, and this account may still retweet the tweet itself meanwhile.
TEST_F(TweetShowScreenTest, ARetweetAsAnotherAccountLeavesThisAccountsButtonAlone) {
    // The account chooser lists stored accounts, so the database has to exist and hold "other"
    // before the button is held. Its token pair is what the signature check below recognises.
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    ASSERT_TRUE(QMBRDatabase::insertAccount("me", {"current-token", "current-secret"}));
    ASSERT_TRUE(QMBRDatabase::insertAccount("other", {"other-token", "other-secret"}));
    server.route("POST", "/1.1/statuses/retweet/100.json", Reply::json(corvana::testing::tweetJson("300")));
    kit::UserDefaults::standardUserDefaults().setInteger(0, "rtType");
    auto screen = open(tweet("ann"));
    // Returns the recorded requests themselves and not just a count, because the test needs to see
    // which account signed each one.
    auto retweets = [&] {
        std::vector<corvana::testing::RecordedRequest> out;
        for (const auto& r : server.requests())
            if (r.path == "/1.1/statuses/retweet/100.json") out.push_back(r);
        return out;
    };

    // The hold runs on the virtual clock, so 0.8 passes without real waiting. The chooser then
    // offers the other account as "@other".
    ASSERT_TRUE(drive::longPress(*screen->retweetButton(), clock, 0.8));
    ASSERT_TRUE(drive::chooseAlertAction(*window, "@other"));
    EXPECT_FALSE(screen->isOverlayShown());
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0; },
        20));
    ASSERT_EQ(retweets().size(), 1u);
    // The first retweet must be signed with the other account's token, while the detail neither
    // shows an overlay nor marks the tweet as retweeted.
    EXPECT_TRUE(corvana::testing::FakeServer::verifyOAuth(retweets().at(0), corvana::testing::kTwitterOther));
    EXPECT_FALSE(screen->didRetweet());
    EXPECT_TRUE(toasts->errors.empty());

    // The plain tap afterwards has to behave as if nothing had happened: the overlay, didRetweet
    // and a second request, this time signed as the current account.
    ASSERT_TRUE(drive::tap(*screen->retweetButton()));
    EXPECT_TRUE(screen->isOverlayShown());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isOverlayShown(); }, 20));
    EXPECT_TRUE(screen->didRetweet());
    ASSERT_EQ(retweets().size(), 2u);
    EXPECT_TRUE(corvana::testing::FakeServer::verifyOAuth(retweets().at(1), corvana::testing::kTwitterCurrent));
}

TEST_F(TweetShowScreenTest, RetweetTakesTheOverlayDownWhateverTheAnswer) {
    kit::UserDefaults::standardUserDefaults().setInteger(0, "rtType");
    auto screen = open(tweet("ann"));

    // The first answer is an error: the overlay must go all the same, didRetweet must stay false
    // and the user must be told. An overlay left up would block the bar for good.
    server.route("POST", "/1.1/statuses/retweet/100.json", Reply::text(500, "{\"errors\":[]}", "application/json"), true);
    screen->retweetButtonAction();
    EXPECT_TRUE(screen->isOverlayShown());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isOverlayShown(); }, 20));
    EXPECT_FALSE(screen->didRetweet());
    EXPECT_FALSE(toasts->errors.empty());

    // Registering the same path again replaces the answer, so the second try succeeds. It also
    // shows that a failed attempt does not leave the button locked as if its request were still
    // out.
    server.route("POST", "/1.1/statuses/retweet/100.json", Reply::json(corvana::testing::tweetJson("300")), true);
    screen->retweetButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isOverlayShown(); }, 20));
    EXPECT_TRUE(screen->didRetweet());
}

TEST_F(TweetShowScreenTest, RetweetTypeSheetAndQuotes) {
    auto screen = open(tweet("ann"));
    screen->retweetButtonAction();  // "Ask me" is the default
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Retweet", "Retweet & Comment", "Retweet & Like", "Quote RT Style",
                                                       "Quote Via Style", "Cancel"}));
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Quote Via Style"));
    // The composer is opened half a second after the choice, once the sheet is gone: nothing yet
    // at 0.4, and the request at 0.5.
    clock.advance(0.4);
    EXPECT_TRUE(opened.empty());
    clock.advance(0.1);
    EXPECT_EQ(opened, (std::vector<std::string>{"compose 1 hello @bob and @me /via @ann"}));
}

TEST_F(TweetShowScreenTest, DeleteClosesTheScreenOnlyWhenTwitterConfirms) {
    auto ownRetweet = tweet("ann");
    auto screen = open(ownRetweet, "555");

    server.route("POST", "/1.1/statuses/destroy/555.json", Reply::text(500, "{}", "application/json"), true);
    // Calls the sheet's handler directly with the sheet's title and the entry, without putting the
    // options menu up first. The confirmation it leads to is a real alert, which needs the half
    // second to appear.
    screen->actionSheetChoice("Tweet Options", "Delete Tweet");
    clock.advance(0.5);
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Yes"));
    // One request is the detail's own refresh of its tweet, so the second is the deletion. Waiting
    // for just one could end before the deletion was sent.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.requestCount() >= 2; }, 20));
    kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }, 20);
    kit::RunLoop::main().runUntilIdle();
    // After a refusal the detail must still be on top and the user told, since the tweet still
    // exists.
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_FALSE(toasts->errors.empty());

    server.route("POST", "/1.1/statuses/destroy/555.json", Reply::json(corvana::testing::tweetJson("555")), true);
    screen->actionSheetChoice("Tweet Options", "Delete Tweet");
    clock.advance(0.5);
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Yes"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return nav->topViewController() != screen; }, 20));
    // Both deletions name 555, the user's own retweet, and not 100, the tweet shown. Deleting by
    // the shown id would aim at someone else's tweet.
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /1.1/statuses/destroy/555.json", "POST /1.1/statuses/destroy/555.json"}));
}

TEST_F(TweetShowScreenTest, TranslationFailureTakesTheOverlayDown) {
    auto screen = open(tweet("ann"));
    // No translator answer is set up on the fake server, so this is the failing path. The test
    // asks only that the overlay does not stay.
    screen->translateButtonAction();
    EXPECT_TRUE(screen->isOverlayShown());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isOverlayShown(); }, 20));
}

TEST_F(TweetShowScreenTest, MailAndReplyAll) {
    auto m = tweet("ann");
    // The text is made of characters that mean something in an address. Encoded, & is %26, = is
    // %3D, ? is %3F and % is %25, so the body cannot start a new field or be decoded wrongly.
    m->setText("a&b = c? 100%");
    auto screen = open(m);
    EXPECT_EQ(screen->mailtoLink(),
              "mailto:?subject=%40ann&body=a%26b%20%3D%20c%3F%20100%25%0A%0Ahttps%3A%2F%2Ftwitter.com%2Fann%2Fstatuses%2F100");

    auto reply = open(tweet("ann"));
    // The text mentions @bob and @me and the author is ann, so the reply starts with "@ann @bob".
    reply->replyAll();
    // The current account is left out; the author stays first.
    EXPECT_EQ(opened, (std::vector<std::string>{"compose 0 @ann @bob"}));
}

// Every entry of the detail's sheets runs its own action and nothing else: each case opens a fresh
// detail of the same tweet, reaches a sheet the way a person does, taps one entry and reads back
// everything the screen did after it (screens asked for, the sheet or alert that followed, requests,
// clipboard and stored mutes).
TEST_F(TweetShowScreenTest, EveryMenuEntryRunsItsOwnAction) {
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    // The mutes are stored per account, and this is the id they are stored under.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("7"), "accountId");
    server.route("POST", "/1.1/statuses/retweet/100.json", Reply::json(corvana::testing::tweetJson("300")));
    server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson("100")));
    auto routes = QMBRTweetShowViewController::routes();
    routes.openUserTimeline = [this](kit::ViewController&, const std::string& n) { opened.push_back("timeline " + n); };
    // Joins the names with commas, so the expected line "merged me,bob" also fixes their order:
    // the author first, then the one chosen.
    routes.openMergedTimeline = [this](kit::ViewController&, const std::vector<std::string>& names) {
        std::string joined;
        for (const auto& n : names) joined += (joined.empty() ? "" : ",") + n;
        opened.push_back("merged " + joined);
    };
    routes.openConversation = [this](kit::ViewController&, const std::shared_ptr<QMBRMessage>& m) {
        opened.push_back("conversation " + m->statusId());
    };
    routes.compose = [this](kit::ViewController&, const QMBRTweetShowComposeRequest& r) {
        opened.push_back("compose " + std::to_string(int(r.kind)) + " " + r.text + (r.link.empty() ? "" : " " + r.link));
    };
    QMBRTweetShowViewController::setRoutes(routes);

    // The author's own reply that mentions someone, posted from an app: every entry is offered.
    auto message = [] {
        // Author "me", a reply id and a source together make every entry of the menus available,
        // so one tweet serves all the cases.
        auto m = tweet("me");
        m->setIn_reply_to_status_id("90");
        m->setSource("Spam App");
        return m;
    };
    // Declared before the helpers that capture it by reference: they act on whichever screen the
    // loop has opened last.
    std::shared_ptr<QMBRTweetShowViewController> screen;
    auto tap = [&](const std::string& title) {
        ASSERT_TRUE(drive::chooseAlertAction(*window, title)) << title;
        clock.advance(0.5);  // what follows an entry waits for its sheet to go
    };
    auto options = [&] { screen->updatesButtonAction(); };
    auto retweetType = [&] { screen->retweetButtonAction(); };  // "Ask me" is the default
    // Makes a new way of opening a sheet from an existing one plus one more tap. muteAuthor, for
    // example, is the options menu, then "Block / Mute", then "Mute @me". The two arguments are
    // captured by value, because the returned function outlives the call.
    auto then = [&](std::function<void()> first, std::string entry) {
        return [&, first, entry] {
            first();
            tap(entry);
        };
    };
    auto copy = then(options, "Copy");
    auto block = then(options, "Block / Mute");
    auto muteAuthor = then(block, "Mute @me");
    auto muteApp = then(block, "Mute 'Spam App' App");

    const std::string link = QMBRTweetShowLinkRouter::statusOnTwitterUrl(*message());
    // The expected mail address is read from a detail of the same tweet. MailAndReplyAll checks
    // its form, so this case only has to show that the entry opens it. The detail opened here goes
    // with the popToRoot at the start of the loop.
    const std::string mail = open(message())->mailtoLink();
    // openSheet brings the wanted sheet up, entry is the single tap being tested, and did is the
    // full list of effects in the order in which the loop gathers them.
    struct Case {
        std::function<void()> openSheet;
        std::string entry;
        std::vector<std::string> did;
    };
    // Expiries are in seconds: a day is 86400, a week 7 * 86400 = 604800, and a month 2629743,
    // about 30.4 days. "Forever" stores no expiry. Muting the author also sends a request, while
    // muting an app is purely local.
    const Case cases[] = {
        {options, "Merged Timelines", {"sheet Merged Timelines: @bob, @me, Cancel"}},
        {options, "Recent Tweets", {"timeline me"}},
        {options, "Find Retweets", {"retweeters 100"}},
        {options, "Email Tweet", {"system " + mail}},
        {options, "Delete Tweet", {"sheet Delete: No, Yes"}},
        {options, "Edit Tweet", {"compose 3 hello @bob and @me"}},
        {options, "View Conversation", {"conversation 100"}},
        {options, "Block / Mute", {"sheet Block, mute or report tweet: Block @me, Report for Spam, Mute @me, Mute 'Spam App' App, Cancel"}},
        {options, "Copy", {"sheet Copy tweet: Copy Tweet text, Copy link to Tweet, Cancel"}},
        {then(options, "Merged Timelines"), "@bob", {"merged me,bob"}},
        {copy, "Copy Tweet text", {"copied hello @bob and @me"}},
        {copy, "Copy link to Tweet", {"copied " + link}},
        {block, "Mute @me", {"sheet How long would you like to mute @me for: 1 Day, 1 Week, 1 Month, Forever, Cancel"}},
        {block, "Mute 'Spam App' App", {"sheet How long would you like to mute 'Spam App' app for: 1 Day, 1 Week, 1 Month, Forever, Cancel"}},
        {muteAuthor, "1 Day", {"POST /1.1/mutes/users/create.json", "muted user me +86400"}},
        {muteAuthor, "Forever", {"POST /1.1/mutes/users/create.json", "muted user me forever"}},
        {muteApp, "1 Week", {"muted app spam app +604800"}},
        {muteApp, "1 Month", {"muted app spam app +2629743"}},
        {retweetType, "Retweet", {"POST /1.1/statuses/retweet/100.json"}},
        {retweetType, "Retweet & Comment", {"compose 2  https://twitter.com/me/status/100"}},
        {retweetType, "Retweet & Like", {"POST /1.1/favorites/create.json", "POST /1.1/statuses/retweet/100.json"}},
        {retweetType, "Quote RT Style", {"compose 1 RT @me: hello @bob and @me"}},
        {retweetType, "Quote Via Style", {"compose 1 hello @bob and @me /via @me"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        nav->popToRootViewControllerAnimated(false);
        screen = open(message());
        // The clipboard and the stored mutes outlast a screen, so both are emptied, or an earlier
        // case's copy or mute would be read as an effect of this one.
        kit::Pasteboard::generalPasteboard().setString("");
        if (auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWrite)) {
            db->exec("DELETE FROM globalfilter");
        }
        c.openSheet();
        // Cleared after openSheet, and the request count is taken after it too. What it took to
        // reach the sheet is not part of what the entry did.
        opened.clear();
        const size_t sent = paths().size();
        // Expiries are read back relative to this moment, so a one-day mute shows as "+86400"
        // whatever the date of the run.
        const double tapped = std::round(kit::Date::now().timeIntervalSince1970());
        tap(c.entry);
        // A mute goes through the user client and a retweet through the Twitter client, so both
        // pools have to be idle before the effects are collected.
        kit::RunLoop::main().runUntil(
            [] {
                auto& pool = QMBRHttpClientPool::sharedInstance();
                return pool.activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0 &&
                       pool.activeClientCountWithType(QMBRTwitterUserClient::kPoolType) == 0;
            },
            20);
        kit::RunLoop::main().runUntilIdle();

        // The order in which effects are gathered is fixed: routes, the sheet that followed,
        // requests, clipboard, mutes. The expected lists in the cases have to follow it.
        std::vector<std::string> did = opened;
        if (auto alert = drive::presentedAlert(*window)) {
            std::string shown = "sheet " + alert->title() + ":";
            // Describes the sheet as its title and its entries, for example "sheet Delete: No,
            // Yes". It is then dismissed so that the next case starts without one.
            for (size_t i = 0; i < alert->actions().size(); ++i) shown += (i ? ", " : " ") + alert->actions()[i].title;
            did.push_back(shown);
            alert->dismissViewControllerAnimated(false);
        }
        auto requests = paths();
        std::vector<std::string> newRequests(requests.begin() + std::ptrdiff_t(sent), requests.end());
        // "Retweet & Like" sends two requests whose order is not part of the check, so the new
        // ones are sorted before being compared.
        std::sort(newRequests.begin(), newRequests.end());
        did.insert(did.end(), newRequests.begin(), newRequests.end());
        if (const std::string copied = kit::Pasteboard::generalPasteboard().string(); !copied.empty()) did.push_back("copied " + copied);
        auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadOnly);
        ASSERT_TRUE(db);
        // A row mutes either a user or an app. The coalesce turns the unused column into an empty
        // text, and that is how the loop below tells the two apart.
        auto rows = db->prepare("SELECT coalesce(user, ''), coalesce(appsource, ''), expires FROM globalfilter");
        ASSERT_TRUE(rows);
        while (rows->step() == kit::sqlite::Statement::Step::Row) {
            const bool user = !rows->text(0).empty();
            // A null expiry has to be tested as such, since read as a number it would look like a
            // time long past rather than "forever".
            const std::string expires = rows->isNull(2) ? "forever" : "+" + std::to_string(int64_t(rows->real(2) - tapped));
            did.push_back(std::string("muted ") + (user ? "user " + rows->text(0) : "app " + rows->text(1)) + " " + expires);
        }
        EXPECT_EQ(did, c.did);
    }
}

}  // namespace

namespace {

TEST_F(TweetShowScreenTest, BlocksBelowThePageFollowItsMeasuredHeight) {
    auto m = tweet("ann");
    m->setMedia({"https://pbs.example/1.jpg", "https://pbs.example/2.jpg"});
    m->setGeo("52.5 13.4");
    auto screen = open(m);
    auto* engine = kit::RecordingWebEngine::of(*screen->webView());
    // The recording engine answers each script with this text, so it stands for the page's height
    // when the screen asks for it at the end of the load.
    engine->setScriptResult("120");
    screen->webViewDidFinishNavigation(*screen->webView());
    kit::RunLoop::main().runUntilIdle();
    // Page at y 10, 120 high plus 10; two photos of 10 + 250; the location block of 10 + 200.
    EXPECT_EQ(screen->offsetPosition(), 140 + 2 * 260 + 210);
    // The frame is the measured 120 plus 10.
    EXPECT_EQ(screen->webView()->frame().size.height, 130);
    auto map = screen->mapView();
    ASSERT_NE(map, nullptr);
    // The map starts below the page's 140 and the two photo blocks of 260, plus its own margin of
    // 10, that is at 670.
    EXPECT_EQ(map->frame().origin.y, 140 + 2 * 260 + 10);

    // A page shorter than the minimum keeps a 70-point frame; the blocks follow what was measured.
    m->setMedia({});
    m->setGeo("");
    engine->setScriptResult("20");
    screen->webViewDidFinishNavigation(*screen->webView());
    kit::RunLoop::main().runUntilIdle();
    // The measured 20 plus 10 would be 30, so the minimum of 70 applies to the frame. The offset
    // uses the real height instead: 10 + 20 + 10 = 40.
    EXPECT_EQ(screen->webView()->frame().size.height, 70);
    EXPECT_EQ(screen->offsetPosition(), 40);
    // The test still holds the map, so what is checked is that it has left the view tree, not that
    // it was destroyed.
    EXPECT_EQ(map->superview(), nullptr);
}

TEST_F(TweetShowScreenTest, ThePagesOwnHeightReportsLayOutTheBlocksWithoutAskingIt) {
    auto m = tweet("ann");
    m->setMedia({"https://pbs.example/1.jpg"});
    auto screen = open(m);
    auto web = screen->webView();
    auto* engine = kit::RecordingWebEngine::of(*web);
    // Counts how often the page has been asked something by script. The test compares this before
    // and after a load to see which way the height came.
    auto scripts = [&] {
        return std::count_if(engine->calls().begin(), engine->calls().end(), [](const auto& c) { return c.kind == "script"; });
    };
    const auto asked = scripts();
    EXPECT_FALSE(screen->pageLaidOut());
    // Reported as soon as the document is parsed: the view takes the height, the photo goes under it.
    web->engineScriptMessage(QMBRTweetShowViewController::kPageMessages, R"({"height":120})");
    // One report is enough to lay the blocks out: the frame is 120 + 10, the page ends at 140 and
    // one photo block of 260 follows.
    EXPECT_TRUE(screen->pageLaidOut());
    EXPECT_EQ(web->frame().size.height, 130);
    EXPECT_EQ(screen->offsetPosition(), 140 + 260);
    // A picture in the page arrived and made it taller: the photo moves down with it.
    web->engineScriptMessage(QMBRTweetShowViewController::kPageMessages, R"({"height":150})");
    // The later report replaces the first and does not add to it: 150 + 10 for the frame, and 170
    // as the new start of the photo.
    EXPECT_EQ(web->frame().size.height, 160);
    EXPECT_EQ(screen->offsetPosition(), 170 + 260);
    // Reports that are not a height change nothing.
    for (const char* body : {R"({"height":"x"})", "null", "not json", R"({})"})
        web->engineScriptMessage(QMBRTweetShowViewController::kPageMessages, body);
    EXPECT_EQ(screen->offsetPosition(), 170 + 260);
    // The load's end does not ask the page again.
    engine->setScriptResult("20");
    // The script result is now 20, so if the screen did ask, the offset would fall to 40 + 260.
    // Both the unchanged offset and the unchanged script count show that it did not.
    screen->webViewDidFinishNavigation(*web);
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(scripts(), asked);
    EXPECT_EQ(screen->offsetPosition(), 170 + 260);

    // A new load of the page (the refreshed tweet) waits for its own report again; without one its
    // load's end asks.
    screen->drawTweet();
    EXPECT_FALSE(screen->pageLaidOut());
    EXPECT_EQ(web->frame().size.height, 160) << "the view keeps its height until the page reports";
    screen->webViewDidFinishNavigation(*web);
    kit::RunLoop::main().runUntilIdle();
    // Exactly one question more, and now the prepared 20 is used: 10 + 20 + 10 and then the photo
    // of 260.
    EXPECT_EQ(scripts(), asked + 1);
    EXPECT_TRUE(screen->pageLaidOut());
    EXPECT_EQ(screen->offsetPosition(), 40 + 260);
}

// The latitude has to be within 90 degrees and the longitude within 180, which is why "95,10" and
// "10,190" give nothing. A comma, a blank or both may separate the two, and "nan" is refused
// although number parsers accept it.
TEST(TweetShowCoordinates, BlankOrCommaSeparatedAndInRange) {
    using P = std::optional<std::pair<double, double>>;
    const std::vector<std::pair<std::string, P>> cases = {
        {"52.5,13.4", std::make_pair(52.5, 13.4)}, {"52.5 13.4", std::make_pair(52.5, 13.4)},
        {" -33.9 , 151.2", std::make_pair(-33.9, 151.2)}, {"52.5", std::nullopt}, {"", std::nullopt},
        {"north,east", std::nullopt}, {"95,10", std::nullopt}, {"10,190", std::nullopt}, {"nan,1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(QMBRTweetShowViewController::parseCoordinate(text), expected) << text;
}

}  // namespace

namespace {

TEST_F(TweetShowScreenTest, RefreshByIdRedrawsThePageWithTheFetchedTweet) {
    // Replaces the fixture's "nothing new" answer with a full tweet whose text and retweet count
    // differ from the opened one, so both can be looked for in the redrawn page.
    server.route("GET", "/1.1/statuses/show.json",
                 Reply::json(R"({"created_at":"Wed Aug 27 13:08:45 +0000 2008","id":100,"id_str":"100",)"
                             R"("full_text":"fresh text","retweet_count":3,"favorite_count":0,)"
                             R"("entities":{"hashtags":[],"user_mentions":[],"urls":[]},)"
                             R"("user":{"id":5,"id_str":"5","name":"Ann","screen_name":"ann"}})"),
                 true);
    auto screen = open(tweet("ann"));
    // The message is read through the screen each time, because the refresh may give the screen
    // another message than the one it was opened with.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->message()->text() == "fresh text"; }, 20));
    const auto& calls = kit::RecordingWebEngine::of(*screen->webView())->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().text.find("fresh text"), std::string::npos);
    EXPECT_NE(calls.back().text.find("Retweets</span><br />3</a>"), std::string::npos);
    // The client that fetched it is idle once: the next lending takes it and leaves no copy behind.
    auto& pool = QMBRHttpClientPool::sharedInstance();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return pool.activeClientCountWithType(0) == 0; }, 20));
    // A client put back twice would be in the idle list twice, and lending it would leave the
    // second entry behind. The count falling by exactly one rules that out.
    const size_t idle = pool.idleClientCount();
    auto reused = pool.idleClientWithType(QMBRTwitterClient::kPoolType);
    EXPECT_EQ(pool.idleClientCount(), idle - 1);
    // The borrowed client is handed back, or the pool would count it as active and TearDown would
    // wait for it until its limit.
    pool.releaseClient(reused);
}

TEST_F(TweetShowScreenTest, SwipesStepThroughTheNeighboursAndStopAtTheEnds) {
    std::vector<std::shared_ptr<QMBRMessage>> rows = {tweet("ann"), tweet("bob")};
    rows[1]->setStatusId("101");
    // The screen gets the list it was opened from and its own position, here 0, and the swipes
    // move through that list.
    auto first = std::static_pointer_cast<QMBRTweetShowViewController>(makeTweetShowScreen(rows[0], rows, 0));
    nav->pushViewController(first, false);
    kit::RunLoop::main().runUntilIdle();

    // A swipe to the right goes to the previous tweet. At position 0 there is none, so an alert is
    // shown and the screen stays.
    first->handleSwipeRight();
    auto alert = drive::presentedAlert(*window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "You are already at the first message");
    ASSERT_TRUE(drive::chooseAlertAction(*window, "OK"));

    first->handleSwipeLeft();
    kit::RunLoop::main().runUntilIdle();
    auto second = std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    ASSERT_NE(second, nullptr);
    // The neighbour is shown by a new screen, yet the stack still has two entries: it takes the
    // place of the old one. Stacking them would make Back walk through every tweet swiped past.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->message()->statusId(), "101");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    second->handleSwipeLeft();
    ASSERT_NE(drive::presentedAlert(*window), nullptr);
    EXPECT_EQ(drive::presentedAlert(*window)->message(), "You are already at the last message");
}

TEST(TweetShowOpening, ARetweetRowOpensTheRetweetedTweetNamingTheRetweeter) {
    // This test has no screen fixture, so it makes its own temporary home and resets the shared
    // account, both before and after.
    corvana::testing::TempHome home;
    QMBRAccount::resetSharedInstance();
    QMBRAccount::sharedInstance().setScreenName("me");
    auto original = QMBRMessage::init();
    original->setStatusId("7");
    original->setScreenName("ann");
    // The wrapper with id 9 is the retweet, and the tweet inside it has id 7. The same wrapper is
    // opened once as another user's retweet and once as the current account's own.
    for (const char* retweeter : {"bob", "me"}) {
        auto wrapper = QMBRMessage::init();
        wrapper->setStatusId("9");
        wrapper->setScreenName(retweeter);
        wrapper->setRtStatusId("7");
        wrapper->setRt(original);
        auto screen = std::static_pointer_cast<QMBRTweetShowViewController>(makeTweetShowScreen(wrapper));
        // The tweet shown is the inner one, while tweetId keeps the wrapper's 9, so the two must
        // not be used for one another.
        EXPECT_EQ(screen->message(), original);
        EXPECT_EQ(screen->tweetId(), "9");
        EXPECT_EQ(screen->rtScreenName(), retweeter);
        // Only the current account's own retweet is what Delete removes.
        EXPECT_EQ(screen->rtTweetId(), std::string(retweeter) == "me" ? "9" : "");
    }
    QMBRAccount::resetSharedInstance();
}

}  // namespace

namespace {

// The row, and filtering turned on when every filter switch was off: otherwise the mute would
// change nothing.
TEST_F(TweetShowScreenTest, MutingTheAppStoresASourceRowAndTurnsFilteringOn) {
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // The mute is stored under this account id, which the row is checked for below.
    defaults.setObject(kit::Value("7"), "accountId");
    // All the switches start off, so useFilter being on at the end can only come from the mute.
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList", "filterDM"}) defaults.setBool(false, key);
    auto m = tweet("ann");
    m->setSource("Spam App");
    auto screen = open(m);
    screen->actionSheetChoice("Tweet Options", "Block / Mute");
    clock.advance(0.5);
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Block @ann", "Report for Spam", "Mute @ann", "Mute 'Spam App' App", "Cancel"}));
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Mute 'Spam App' App"));
    clock.advance(0.5);
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Forever"));

    auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadOnly);
    ASSERT_TRUE(db);
    // Asks whether the expiry is null, so the 1 expected in the third column stands for "Forever".
    auto rows = db->prepare("SELECT accountid, appsource, expires IS NULL FROM globalfilter");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->step(), kit::sqlite::Statement::Step::Row);
    EXPECT_EQ(rows->text(0), "7");
    // The name was set as "Spam App" but is stored in lower case, so whatever compares a tweet's
    // source with this column has to lower it first.
    EXPECT_EQ(rows->text(1), "spam app");
    EXPECT_EQ(rows->int64(2), 1);
    // The second step must find no further row: the choice stores one mute, not several.
    EXPECT_EQ(rows->step(), kit::sqlite::Statement::Step::Done);
    EXPECT_TRUE(defaults.boolForKey("useFilter"));
}

}  // namespace

namespace {

// A status as the service renders it: `parent` empty for a tweet that answers nothing.
std::string chainStatusJson(const std::string& id, const std::string& parent, const std::string& author = "ann") {
    // The result is placed after the key in_reply_to_status_id and brings the string form along:
    // parent "80" gives 80,"in_reply_to_status_id_str":"80". For a root the value is null and the
    // second key is left out.
    const std::string reply = parent.empty() ? "null" : parent + R"(,"in_reply_to_status_id_str":")" + parent + "\"";
    return R"({"created_at":"Wed Aug 27 13:08:45 +0000 2008","id":)" + id + R"(,"id_str":")" + id +
           R"(","full_text":"@ann text )" + id + R"(","in_reply_to_status_id":)" + reply +
           R"(,"in_reply_to_screen_name":"ann","entities":{"hashtags":[],"user_mentions":[],"urls":[]},)"
           R"("user":{"id":5,"id_str":"5","name":"Ann","screen_name":")" + author + "\"}}";
}

// Adds the parents of a reply to the base fixture. The screen walks up the chain by asking for one
// status at a time, and asked records those requests, so a test can check both the rows and how
// they were obtained.
class TweetShowChainTest : public TweetShowScreenTest {
protected:
    // The statuses the walk up may ask for, by id; any other id is not found.
    std::map<std::string, std::string> statuses;
    std::vector<std::string> asked;  // the walk's requests, in order

    void SetUp() override {
        TweetShowScreenTest::SetUp();
        // The handlers look into statuses when a request arrives, not when they are registered. A
        // test can therefore fill the map after SetUp, and an id without an entry answers 404 like
        // a deleted tweet.
        for (const char* id : {"90", "80", "70"}) {
            server.route("GET", std::string("/1.1/statuses/show/") + id + ".json",
                         [this, id = std::string(id)](const corvana::testing::RecordedRequest&) {
                             asked.push_back(id);
                             auto it = statuses.find(id);
                             return it == statuses.end() ? Reply::text(404, "{}", "application/json") : Reply::json(it->second);
                         },
                         true);
        }
    }
    void TearDown() override {
        // The next test has no lookup service unless it names one.
        kit::deployment::setOverride(QMBRTweetShowViewController::kLookupBaseKey, "");
        TweetShowScreenTest::TearDown();
    }
    // Opens bob's tweet 100 as a reply to the given parent, and ends the page's load with a height
    // of 100, which the positions in the tests below are computed from.
    std::shared_ptr<QMBRTweetShowViewController> openReply(const std::string& parent, int32_t replyType = 0) {
        auto m = tweet("bob", replyType);
        m->setIn_reply_to_status_id(parent);
        m->setIn_reply_to_screen_name("ann");
        auto screen = open(m);
        // The page has been measured: the blocks, and the chain under them, are laid out.
        kit::RecordingWebEngine::of(*screen->webView())->setScriptResult("100");
        screen->webViewDidFinishNavigation(*screen->webView());
        return screen;
    }
    // Waits until no Twitter request is out, and tells whether that was reached in time. "Nothing
    // further was asked" can be checked only after this.
    bool settled() {
        return kit::RunLoop::main().runUntil(
            [] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0; }, 20);
    }
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<QMBRMessage>>& messages) {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m->statusId());
        return out;
    }
};

// A reply to a reply: each parent is asked for when the one below it has arrived; the walk stops at
// the root. The rows are the lists' own tweet rows, in a table as tall as they are, 10 under the page.
TEST_F(TweetShowChainTest, TheWalkUpFetchesOneParentAtATimeIntoTweetRows) {
    // 90 answers 80 and 80 answers nothing, so the chain is known in full after two requests.
    statuses = {{"90", chainStatusJson("90", "80")}, {"80", chainStatusJson("80", "")}};
    auto screen = openReply("90");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->replyChain().size() == 2; }, 20));
    ASSERT_TRUE(settled());
    // The order of the requests matters as much as their number: 80 is known only from the answer
    // for 90, so it cannot be asked for first.
    EXPECT_EQ(asked, (std::vector<std::string>{"90", "80"}));
    EXPECT_EQ(ids(screen->replyChain()), (std::vector<std::string>{"90", "80"}));

    auto table = screen->chainTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->superview(), screen->webView()->superview());
    // Page 10 + 100 + 10, then 10 down to the chain.
    EXPECT_EQ(table->frame().origin.y, 130);
    // The offset stops at the top of the chain, 130, and does not include the height of the rows.
    EXPECT_EQ(screen->offsetPosition(), 130);
    // The expected height is the sum of the same chainRowHeight that sizes the rows, so the check
    // holds for other text sizes too.
    const double rows = QMBRTweetShowViewController::chainRowHeight(*screen->replyChain()[0]) +
                        QMBRTweetShowViewController::chainRowHeight(*screen->replyChain()[1]);
    EXPECT_EQ(table->frame().size.height, rows);
    auto* scroll = dynamic_cast<kit::ScrollView*>(table->superview().get());
    ASSERT_NE(scroll, nullptr);
    // The table does not scroll within itself: the scroll area has to end at the table's lower
    // edge, or the last rows could not be reached.
    EXPECT_EQ(scroll->contentSize().height, 130 + int32_t(rows));
    for (int64_t row = 0; row < 2; ++row) {
        auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath({0, row}));
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->status()->message()->statusId(), screen->replyChain()[size_t(row)]->statusId());
        // The cell's root is this detail, so what a row asks of its screen arrives here.
        EXPECT_EQ(cell->root().get(), static_cast<QMBRStatusAltCellRoot*>(screen.get()));
        EXPECT_TRUE(cell->noGestures());
    }

    // A row opens its tweet's detail.
    table->userSelectRowAtIndexPath({0, 1});
    kit::RunLoop::main().runUntilIdle();
    // This local hides the fixture's list of the same name for the rest of the test. The row is
    // opened as a real screen on the stack, not through one of the replaced routes.
    auto opened = std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, screen);
    EXPECT_EQ(opened->message()->statusId(), "80");
}

// The walk ends at a parent that is gone and at one already in the chain (a loop), and it has no
// rows to show for a tweet whose parent is gone.
TEST_F(TweetShowChainTest, TheWalkEndsAtAMissingParentAndAtALoop) {
    // The two tweets answer each other, which would go on for ever if the walk did not check for
    // ids it already has.
    statuses = {{"90", chainStatusJson("90", "80")}, {"80", chainStatusJson("80", "90")}};
    auto looped = openReply("90");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return looped->replyChain().size() == 2; }, 20));
    ASSERT_TRUE(settled());
    // 80 answers 90 again: asked once more, it inserts nothing, and nothing further is asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"90", "80", "90"}));

    // The record is emptied between the two halves, since the walk of the first tweet is still in
    // it.
    asked.clear();
    // 70 has a handler but no entry in statuses, so the server answers 404.
    auto orphan = openReply("70");
    ASSERT_TRUE(settled());
    EXPECT_EQ(asked, (std::vector<std::string>{"70"}));
    EXPECT_TRUE(orphan->replyChain().empty());
    // The table is made even though no parent could be fetched. A direct message differs here, as
    // it gets no table at all.
    ASSERT_NE(orphan->chainTable(), nullptr);
    EXPECT_EQ(orphan->chainTable()->frame().size.height, 1) << "no rows: the table stays one point high";
}

// The lookup service names the chain at once: one request for all its ids (the shown tweet's own
// id is left out), all rows shown together; the walk's step to a parent already there ends it.
TEST_F(TweetShowChainTest, TheLookupServiceFillsTheChainInOneRequest) {
    kit::deployment::setOverride(QMBRTweetShowViewController::kLookupBaseKey, server.url("/lookup"));
    // The list mixes cases on purpose: 81 is a number instead of a string, "100" is the shown
    // tweet itself and "x" is no id. The first is accepted and the other two are dropped, so six
    // ids are left.
    server.route("GET", "/lookup/conversation", Reply::json(R"(["90","85","84","83","82",81,"100","x"])"));
    std::vector<std::string> lookedUp;
    // Notes the id field of every lookup request. One entry with six ids means they were sent
    // together.
    server.route("POST", "/1.1/statuses/lookup.json", [&](const corvana::testing::RecordedRequest& r) {
        for (const auto& [k, v] : r.formParams()) {
            if (k == "id") lookedUp.push_back(v);
        }
        std::string page = "[";
        // The order of the chain in the result comes from the ids. Five of the tweets name 80 as
        // their parent, so following them further would send a request that the check at the end
        // would notice.
        for (const char* id : {"90", "85", "84", "83", "82", "81"}) {
            page += std::string(page.size() > 1 ? "," : "") + chainStatusJson(id, id == std::string("81") ? "" : "80");
        }
        return Reply::json(page + "]");
    }, true);
    // The walk starts at the same time as the lookup and fetches 90 by itself. Its parent 85 is
    // one of the looked-up tweets, and there the walk has to stop.
    statuses = {{"90", chainStatusJson("90", "85")}};
    auto screen = openReply("90");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->replyChain().size() == 6; }, 20));
    ASSERT_TRUE(settled());
    kit::RunLoop::main().runUntilIdle();

    const auto requests = server.requests();
    const auto lookups =
        std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/lookup/conversation"; });
    EXPECT_EQ(lookups, 1);
    // The lookup service is told the author's name and the id of the shown tweet, not the id of
    // its parent.
    for (const auto& r : requests) {
        if (r.path != "/lookup/conversation") continue;
        EXPECT_NE(r.target.find("screen_name=bob"), std::string::npos) << r.target;
        EXPECT_NE(r.target.find("id=100"), std::string::npos) << r.target;
    }
    // The ids travel in one comma-separated field and in the order the service gave them, which is
    // also the order of the rows.
    EXPECT_EQ(lookedUp, (std::vector<std::string>{"90,85,84,83,82,81"}));
    EXPECT_EQ(ids(screen->replyChain()), (std::vector<std::string>{"90", "85", "84", "83", "82", "81"}));
    EXPECT_EQ(screen->chainTable()->numberOfRowsInSection(0), 6);
    // The walk's first step (90) may have come before or after the lookup; either way nothing
    // beyond the lookup's tweets was asked for one at a time.
    for (const auto& id : asked) EXPECT_EQ(id, "90");
}

TEST_F(TweetShowChainTest, ADirectMessageHasNoReplyChain) {
    // A lookup service and a known parent are both set up, so the missing chain is due to the
    // message being a direct one and not to a lack of data.
    kit::deployment::setOverride(QMBRTweetShowViewController::kLookupBaseKey, server.url("/lookup"));
    server.route("GET", "/lookup/conversation", Reply::json(R"(["90"])"));
    statuses = {{"90", chainStatusJson("90", "")}};
    auto screen = openReply("90", QMBRMessage::ReplyTypeDirectMessage);
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(screen->replyChain().empty());
    // The null table is what separates this from a reply whose parents could not be found.
    EXPECT_EQ(screen->chainTable(), nullptr);
    EXPECT_TRUE(asked.empty());
    for (const auto& r : server.requests()) EXPECT_NE(r.path, "/lookup/conversation");
}

TEST_F(TweetShowChainTest, ARowsHeightWithQuickButtonsGrowsBySpacingPlus25Once) {
    auto m = QMBRMessage::init();
    m->setStatusId("90");
    m->setScreenName("ann");
    m->setText("a reply");
    m->setTextDisplay("a reply");
    m->setIn_reply_to_status_id("80");
    m->setIn_reply_to_screen_name("ann");
    auto& d = kit::UserDefaults::standardUserDefaults();
    // Two text sizes are tried because the spacing depends on the font size. The extra height has
    // to follow it and not be a fixed number.
    for (int64_t textSize : {0, 5}) {
        SCOPED_TRACE(textSize);
        d.setInteger(textSize, "fontSize");
        d.setInteger(textSize, "textSize");
        d.setBool(false, "quickActionButtons");
        // The defaults are read into the configuration on reload, so a changed switch has no
        // effect on the row height before this call.
        QMBRConfiguration::instance().reload();
        const double without = QMBRTweetShowViewController::chainRowHeight(*m);
        d.setBool(true, "quickActionButtons");
        QMBRConfiguration::instance().reload();
        // "Once" is the point here: the row grows by the spacing plus 25, and not by twice that,
        // when the buttons are switched on.
        EXPECT_EQ(QMBRTweetShowViewController::chainRowHeight(*m) - without, QMBRStatusAltCell::spacingForFontSize() + 25);
        // A direct message has no quick buttons.
        m->setReplyType(QMBRMessage::ReplyTypeDirectMessage);
        d.setBool(false, "quickActionButtons");
        QMBRConfiguration::instance().reload();
        const double dmWithout = QMBRTweetShowViewController::chainRowHeight(*m);
        d.setBool(true, "quickActionButtons");
        QMBRConfiguration::instance().reload();
        EXPECT_EQ(QMBRTweetShowViewController::chainRowHeight(*m), dmWithout);
        // Back to an ordinary tweet, since the same message is measured again with the next text
        // size.
        m->setReplyType(0);
    }
    // Switches the buttons off in the loaded configuration too, so it does not carry the setting
    // on to other tests.
    d.setBool(false, "quickActionButtons");
    QMBRConfiguration::instance().reload();
}

// A tapped link in a chain row's text reaches this screen while it is on top; links of rows that
// are not the chain's are left to their own screens.
TEST_F(TweetShowChainTest, TheRowsTextLinksOpenFromTheDetail) {
    statuses = {{"90", chainStatusJson("90", "")}};
    auto screen = openReply("90");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->replyChain().size() == 1; }, 20));
    const auto row = screen->replyChain()[0];
    // Posts what a text view posts when a link is tapped: the link together with the tweet it was
    // in. The screen tells its own rows from foreign ones by that tweet.
    auto post = [](const std::string& link, const std::shared_ptr<QMBRMessage>& m) {
        kit::NotificationCenter::defaultCenter().post(HXCoreTextView::kURLNotification,
                                                      HXCoreTextView::tapNotificationObject(link, m));
    };
    post("@carol", row);
    // This tweet is not in the chain, so nothing may be opened for it even though the detail is on
    // top and hears the notification.
    post("@dave", tweet("eve"));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(opened, (std::vector<std::string>{"user carol"}));
}


}  // namespace

// ---- Media, preview, location and sharing ----

namespace {

using Kind = QMBRTweetShowPreview::Kind;

// A link token with nothing but its address, which is what findPreview is tested with here.
QMBRURLPair2 link(const std::string& url) {
    QMBRURLPair2 p;
    p.url = url;
    return p;
}

// Fills the two lists in step: entry i of one is the stored form and entry i of the other the
// shown form of the same link. findPreview relies on that pairing.
QMBRTweetShowLinks links(const std::vector<std::pair<std::string, std::string>>& storedAndShown) {
    QMBRTweetShowLinks out;
    for (const auto& [stored, shown] : storedAndShown) {
        out.linksOriginal.push_back(link(stored));
        out.linksDisplay.push_back(link(shown));
    }
    return out;
}

TEST(TweetShowPreview, FirstArticleLinkElseVineOrMoment) {
    struct Case {
        std::string name;
        QMBRTweetShowLinks links;
        QMBRTweetShowPreview expected;
    };
    const std::vector<Case> cases = {
        {"no links", {}, {}},
        {"a picture host first, then an article",
         links({{"http://twitpic.com/abc", "http://twitpic.com/abc"}, {"https://t.co/x", "https://news.example/a\u2026"}}),
         {Kind::Web, "https://news.example/a", "https://t.co/x"}},
        {"the tweet's own picture link is no article",
         links({{"https://t.co/p", "https://pic.twitter.com/p"}}), {}},
        {"a stored link that is no web address", links({{"ftp://x/y", "ftp://x/y"}}), {}},
        {"a display list shorter than the stored one",
         [] {
             // One stored link more than shown ones, so the pairing by position runs out. The
             // links that do have a partner must still be used, without reading past the shorter
             // list.
             auto l = links({{"https://t.co/x", "https://news.example/a"}});
             l.linksOriginal.push_back(link("https://t.co/y"));
             return l;
         }(),
         {Kind::Web, "https://news.example/a", "https://t.co/x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(QMBRTweetShowPage::findPreview(c.links), c.expected) << c.name;
    // The reader page escapes the whole link, reserved characters too.
    const std::string reader = QMBRTweetShowPage::readerPreviewUrl("https://a.example/x?y=1&z", true);
    // The address is one value of the outer query, so its own ":", "/", "?", "=" and "&" have to
    // be escaped. Left as they are, "&z" would become a parameter of the reader page.
    EXPECT_TRUE(reader.ends_with("/read/index.php?forcetheme=true&theme=dark&url=https%3A%2F%2Fa.example%2Fx%3Fy%3D1%26z"))
        << reader;
}

// Records the text of every toast.
struct ToastLog : QMBRToastSink {
    // One line per toast, as the kind, the title, a colon and the detail, for example "success
    // Saving Video: Downloading...". A missing detail gives an empty end.
    std::vector<std::string> lines;
    void showError(const std::string& t, const std::string& d) override { lines.push_back("error " + t + ": " + d); }
    void showSuccess(const std::string& t, const std::optional<std::string>& d) override {
        lines.push_back("success " + t + ": " + d.value_or(""));
    }
    void showInfo(const std::string& t, const std::optional<std::string>& d) override {
        lines.push_back("info " + t + ": " + d.value_or(""));
    }
    void showAlert(const std::string& t, const std::string& m) override { lines.push_back("alert " + t + ": " + m); }
};

// Adds to the base fixture a file chooser that is driven by the test, a toast log with full texts,
// and a clean record of the screens opened through the factory.
class TweetShowMediaTest : public TweetShowScreenTest {
protected:
    void SetUp() override {
        // The base comes first because it installs its own toast sink, which is replaced below. In
        // the other order the log would stay empty.
        TweetShowScreenTest::SetUp();
        CorvanaScreenFactory::reset();
        kit::FileChooser::setShared(chooser);
        QMBRToastSink::setShared(log);
        kit::Reachability::resetInstance();
    }
    void TearDown() override {
        kit::FileChooser::setShared(nullptr);
        CorvanaScreenFactory::reset();
        TweetShowScreenTest::TearDown();
    }
    // Lets the page "finish" at 100 points, so the blocks below it are drawn.
    void pageLoaded(QMBRTweetShowViewController& screen) {
        ASSERT_TRUE(screen.webView());
        kit::RecordingWebEngine::of(*screen.webView())->setScriptResult("100");
        screen.webViewDidFinishNavigation(*screen.webView());
        kit::RunLoop::main().runUntilIdle();
    }
    // The movie address is the same for both kinds. What makes the tweet a gif or a video is which
    // of the two thumbnail fields is filled.
    std::shared_ptr<QMBRMessage> video(bool gif) {
        auto m = tweet("ann");
        if (gif) {
            m->setGif_thumbnail("https://pbs.example/thumb.jpg");
        } else {
            m->setVideo_thumbnail("https://pbs.example/thumb.jpg");
        }
        m->setVideo_url(server.url("/movie.mp4"));
        return m;
    }
    // Searches from the newest entry back and gives null when no screen of that kind was opened.
    // The pointer leads into the factory's own record, so read it before another screen opens or
    // the record is reset.
    const CorvanaScreenFactory::Opened* lastOpened(const std::string& kind) {
        const auto& all = CorvanaScreenFactory::opened();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->kind == kind) return &*it;
        }
        return nullptr;
    }
    std::shared_ptr<kit::RecordingFileChooser> chooser = std::make_shared<kit::RecordingFileChooser>();
    std::shared_ptr<ToastLog> log = std::make_shared<ToastLog>();
};

TEST_F(TweetShowMediaTest, AGifPlaysInlineOnlyWhereTheSettingsAndNetworkAllow) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    struct Case {
        bool autoPlay, wifiOnly;
        kit::NetworkStatus network;
        bool plays;
    };
    // The last two rows are the ones that do not play: Wi-Fi only while on a mobile network, and
    // the setting switched off although Wi-Fi is there.
    for (const Case& c : std::vector<Case>{{true, false, kit::NetworkStatus::ReachableViaWWAN, true},
                                           {true, true, kit::NetworkStatus::ReachableViaWiFi, true},
                                           {true, true, kit::NetworkStatus::ReachableViaWWAN, false},
                                           {false, false, kit::NetworkStatus::ReachableViaWiFi, false}}) {
        SCOPED_TRACE(std::to_string(c.autoPlay) + std::to_string(c.wifiOnly) + std::to_string(int(c.network)));
        d.setBool(c.autoPlay, "autoPlayGifs");
        d.setBool(c.wifiOnly, "autoPlayWifiOnly");
        QMBRConfiguration::instance().reload();
        // The network has to be set before the detail opens, as the decision between the player
        // and the still is made while the blocks are laid out.
        kit::Reachability::instance().setStatus(c.network);
        auto screen = open(video(true));
        pageLoaded(*screen);
        if (!c.plays) {
            EXPECT_EQ(screen->moviePlayer(), nullptr);
            // The still shows instead; a tap opens the looping player.
            screen->handleSingleTap("https://pbs.example/thumb.jpg");
            const auto* player = lastOpened("video");
            ASSERT_NE(player, nullptr);
            EXPECT_EQ(player->params["url"].toString(), server.url("/movie.mp4"));
            // The full-screen player is told to repeat, because the tweet is a gif. For a video
            // the same parameter is false.
            EXPECT_TRUE(player->params["repeat"].toBool());
            nav->dismissViewControllerAnimated(false);
            kit::RunLoop::main().runUntilIdle();
        } else {
            auto player = screen->moviePlayer();
            ASSERT_NE(player, nullptr);
            EXPECT_EQ(player->currentItemURL(), server.url("/movie.mp4"));
            // The player exists at once but starts later, so it is not yet playing here and is
            // after 1.5 on the virtual clock.
            EXPECT_FALSE(player->isPlaying());
            clock.advance(1.5);
            EXPECT_TRUE(player->isPlaying());
            // It plays its one item over and over.
            player->engineEnded();
            EXPECT_TRUE(player->isPlaying());
            const auto& calls = kit::RecordingMediaEngine::of(*player)->calls();
            // Repeating is done by seeking back to the start in the same player, so one end of the
            // item gives exactly one seek.
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "seek"), 1);
        }
        nav->popViewControllerAnimated(false);
        kit::RunLoop::main().runUntilIdle();
        // The screen is still held by this test, so the player has gone because the detail left
        // the stack and not because the screen was destroyed.
        EXPECT_EQ(screen->moviePlayer(), nullptr);
    }
}

TEST_F(TweetShowMediaTest, AVideoTapPlaysOnceAndAPhotoTapOpensThePicture) {
    auto screen = open(video(false));
    screen->handleSingleTap("https://pbs.example/thumb.jpg");
    ASSERT_NE(lastOpened("video"), nullptr);
    // A video is opened without repeat, unlike the gif above.
    EXPECT_FALSE(lastOpened("video")->params["repeat"].toBool());
    nav->dismissViewControllerAnimated(false);
    kit::RunLoop::main().runUntilIdle();

    auto photo = tweet("ann");
    photo->setMedia({"https://pbs.example/1.jpg"});
    auto second = open(photo);
    std::string picture;
    auto routes = QMBRTweetShowViewController::routes();
    routes.openPicture = [&](kit::ViewController&, const std::string& url) { picture = url; };
    QMBRTweetShowViewController::setRoutes(routes);
    // The tweet has no movie, so the tapped address goes to the picture route as it is.
    second->handleSingleTap("https://pbs.example/1.jpg");
    EXPECT_EQ(picture, "https://pbs.example/1.jpg");
}

TEST_F(TweetShowMediaTest, SaveMovieAsksWhereAndStreamsTheVideoThere) {
    server.route("GET", "/movie.mp4", Reply::text(200, std::string(3000, 'v'), "video/mp4"));
    auto screen = open(video(false));
    screen->actionSheetChoice("Movie", "Save Movie");
    // The suggested file name is made from the status id, 100, and the type.
    ASSERT_EQ(chooser->saveNames(), std::vector<std::string>{"100.mp4"});
    const std::string target = home.path() + "/saved.mp4";
    ASSERT_TRUE(chooser->choose(target, "video/mp4"));
    // Two toasts are expected, one at the start and one at the end, so waiting for the first would
    // check the file too early.
    kit::RunLoop::main().runUntil([&] { return log->lines.size() >= 2; }, 10);
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[0], "success Saving Video: Downloading...");
    EXPECT_EQ(log->lines[1], "success Saving Video: Movie saved to " + target);
    EXPECT_EQ(std::filesystem::file_size(target), 3000u);

    // A cancelled chooser downloads nothing; a tweet without a video offers nothing to save.
    screen->actionSheetChoice("Movie", "Save Movie");
    ASSERT_TRUE(chooser->cancel());
    // With no video in the tweet the chooser is not even shown. The count of two names below is
    // the first save and the cancelled one.
    auto plain = open(tweet("ann"));
    plain->actionSheetChoice("Movie", "Save Movie");
    EXPECT_EQ(chooser->saveNames().size(), 2u);
    const auto requests = server.requests();
    // Three attempts to save, but only the first one downloads.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/movie.mp4"; }), 1);
}

// Held, a video offers Open Movie, which plays it full screen a moment after the sheet has gone, and
// Save Movie, which asks where to save it.
TEST_F(TweetShowMediaTest, TheHeldVideosSheetOpensOrSavesTheMovie) {
    auto screen = open(video(false));
    screen->handleLongPress();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Open Movie", "Save Movie", "Cancel"}));
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Open Movie"));
    // Full-screen playing waits 1.5 after the choice, so at 1.4 nothing may be open yet.
    clock.advance(1.4);
    EXPECT_EQ(lastOpened("video"), nullptr);
    clock.advance(0.1);
    ASSERT_NE(lastOpened("video"), nullptr);
    EXPECT_EQ(lastOpened("video")->params["url"].toString(), server.url("/movie.mp4"));
    EXPECT_TRUE(chooser->saveNames().empty());
    nav->dismissViewControllerAnimated(false);
    kit::RunLoop::main().runUntilIdle();

    screen->handleLongPress();
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Save Movie"));
    EXPECT_EQ(chooser->saveNames(), std::vector<std::string>{"100.mp4"});
    ASSERT_TRUE(chooser->cancel());
    // The clock is moved well past that delay to show that choosing Save Movie does not start a
    // player later on. The one opened screen is the player from before.
    clock.advance(2);
    EXPECT_EQ(CorvanaScreenFactory::opened().size(), 1u);
}

TEST(MovieSaver, OnlyAWholeVideoReplyBecomesTheFile) {
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    corvana::testing::FakeServer server;
    server.route("GET", "/ok", Reply::text(200, std::string(100, 'a'), "video/mp4; codecs=avc1"));
    server.route("GET", "/page", Reply::text(200, "<html></html>", "text/html"));
    server.route("GET", "/big", Reply::text(200, std::string(5000, 'b'), "video/mp4"));
    server.route("GET", "/gone", Reply::text(404, "", "video/mp4"));
    server.route("GET", "/empty", Reply::text(200, "", "video/mp4"));
    // The reply announces 800 bytes and the connection ends after 100, so the body has to be
    // checked for completeness and not only for having arrived.
    Reply cut = Reply::text(200, std::string(800, 'c'), "video/mp4");
    cut.dropAfterBytes = 100;
    server.route("GET", "/cut", cut);
    struct Case {
        std::string path;
        bool saved;
    };
    // The limit given below is 1000 bytes: /ok has 100 and /big has 5000. /ok also shows that a
    // type with parameters is accepted, /page that a text type is not, and /empty that a reply
    // without a body is a failure despite its 200.
    for (const Case& c : std::vector<Case>{{"/ok", true}, {"/page", false}, {"/big", false}, {"/gone", false},
                                           {"/empty", false}, {"/cut", false}}) {
        SCOPED_TRACE(c.path);
        const std::string target = home.path() + "/movie-" + c.path.substr(1) + ".mp4";
        // Two layers: the outer one says whether the callback has run, the inner one holds its
        // error. An outer value with an empty inner one is therefore success.
        std::optional<std::optional<std::string>> result;
        QMBRMovieSaver::save(server.url(c.path), target,
                             [&](const std::string&, const std::optional<std::string>& error) { result = error; }, 1000);
        kit::RunLoop::main().runUntil([&] { return result.has_value(); }, 10);
        ASSERT_TRUE(result);
        EXPECT_EQ(!result->has_value(), c.saved) << result->value_or("");
        // On failure no file may exist at the chosen place, so a file there can be taken as a
        // complete movie.
        EXPECT_EQ(std::filesystem::exists(target), c.saved);
        // Nothing half-written is left beside it.
        for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
            EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(TweetShowMediaTest, ThePreviewShowsTheArticleThroughTheReaderOnlyWhenAskedFor) {
    auto m = tweet("ann");
    // The three texts hold the full address, the shortened one for display and the stored t.co
    // form, as the service delivers them. The preview needs the last two.
    m->setText("read https://news.example/a");
    m->setTextDisplay("read news.example/a");
    m->setTextOriginal("read https://t.co/x");
    kit::deployment::setOverride("corvana.readerBase", "https://reader.example");
    auto screen = open(m);
    pageLoaded(*screen);
    // The previews are off by default, and the tweet has an article link, so the setting alone
    // keeps the preview away.
    EXPECT_EQ(screen->previewView(), nullptr);

    kit::UserDefaults::standardUserDefaults().setBool(true, "showTweetPreviews");
    auto shown = open(m);
    ASSERT_FALSE(shown->links().linksOriginal.empty());
    pageLoaded(*shown);
    ASSERT_NE(shown->previewView(), nullptr);
    const auto urls = kit::RecordingWebEngine::of(*shown->previewView())->loadedUrls();
    ASSERT_FALSE(urls.empty());
    // The address is checked from its start: the configured reader base, then the light theme that
    // goes with the colours of this fixture.
    EXPECT_EQ(urls.back().rfind("https://reader.example/read/index.php?forcetheme=true&theme=light&url=", 0), 0u) << urls.back();
    // The button names just the host of the article, not its full address.
    auto button = drive::findButton(*shown->view(), "View on news.example");
    ASSERT_NE(button, nullptr);
    std::string browsed;
    auto routes = QMBRTweetShowViewController::routes();
    routes.openBrowser = [&](kit::ViewController&, const std::string& url) { browsed = url; };
    QMBRTweetShowViewController::setRoutes(routes);
    shown->viewFullWebPageAction();
    // The full page is opened by its stored address, t.co, not by the text shown in the tweet.
    EXPECT_EQ(browsed, shown->links().linksOriginal.front().url);
}

TEST_F(TweetShowMediaTest, TheLocationBlockIsAStillPinnedMapThatOpensTheLocationScreen) {
    auto m = tweet("ann");
    m->setGeo("52.5 13.4");
    auto screen = open(m);
    pageLoaded(*screen);
    auto map = screen->mapView();
    ASSERT_NE(map, nullptr);
    // Inside the scroll area, below the page, clipped to its block.
    ASSERT_NE(map->superview(), nullptr);
    EXPECT_EQ(map->superview()->className(), "ScrollView");
    // The page starts at 10 and was measured as 100 high, so nothing below it can start before
    // 110.
    EXPECT_GE(map->frame().origin.y, 110);
    EXPECT_EQ(map->frame().size.height, 200);
    EXPECT_TRUE(map->clipsToBounds());
    // Scrolling and zooming are off, so the map behaves like a picture in the page and a tap on it
    // can open the location screen.
    EXPECT_FALSE(map->isScrollEnabled());
    EXPECT_FALSE(map->isZoomEnabled());
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations().front()->coordinate(), (kit::Coordinate2D{52.5, 13.4}));
    // The centre is compared with a small tolerance and the pin exactly, since the centre may have
    // gone through the map's projection.
    EXPECT_NEAR(map->centerCoordinate().latitude, 52.5, 1e-6);
    EXPECT_NEAR(map->centerCoordinate().longitude, 13.4, 1e-6);
    // The wheel over the still map scrolls the page instead.
    EXPECT_FALSE(map->scrollWheel({10, 10}, 0, 48));

    // A second page load moves the same map rather than stacking another.
    pageLoaded(*screen);
    // The map is reused and moved. Counting the map views in the scroll area shows that no older
    // one was left beneath it.
    EXPECT_EQ(screen->mapView(), map);
    int maps = 0;
    for (const auto& v : map->superview()->subviews()) maps += v->className() == "MapView";
    EXPECT_EQ(maps, 1);

    drive::tap(*map, kit::Point{40, 40});
    kit::RunLoop::main().runUntilIdle();
    const auto* location = lastOpened("location");
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->params["location"].toString(), "52.5 13.4");
    EXPECT_EQ(location->params["screen_name"].toString(), "ann");
    // The location screen is given the same message object, not a copy or an id to fetch.
    EXPECT_EQ(location->params["message"].getObject<QMBRMessage>(), m);
}

TEST_F(TweetShowMediaTest, APlaceIsGeocodedOffTheMainThreadAndAFailedLookupShowsNoMap) {
    kit::deployment::setOverride("geocoding.base", server.url(""));
    // pin is what the map must show, or nothing when the service has no result or its answer
    // cannot be read.
    struct Case {
        const char* reply;
        std::optional<kit::Coordinate2D> pin;
    } cases[] = {
        {R"({"results":[{"geometry":{"location":{"lat":52.52,"lng":13.405}}}]})", kit::Coordinate2D{52.52, 13.405}},
        {R"({"results":[]})", std::nullopt},
        {"not json", std::nullopt},
    };
    // The server keeps the requests of all rounds, so the number expected grows by one per case.
    size_t geocoded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        server.route("GET", "/maps/api/geocode/json", Reply::text(200, c.reply, "application/json"));
        auto m = tweet("ann");
        // The tweet has a place but no coordinates, which is what makes a lookup necessary.
        m->setPlaceId("p1");
        m->setPlaceFullName("Mitte, Berlin");
        m->setPlaceCountry("Germany");
        auto screen = open(m);
        pageLoaded(*screen);
        // The name of the place is shown right away, whether or not the lookup will succeed. The
        // map is still missing, since nothing is known of its position.
        ASSERT_NE(drive::findLabel(*screen->view(), "Mitte, Berlin"), nullptr);
        EXPECT_EQ(screen->mapView(), nullptr);
        // The lookup runs in the background; its answer comes back on the main loop and draws the
        // page again, whose load then lays out the blocks.
        kit::dispatch::waitUntilIdle();
        kit::RunLoop::main().runUntilIdle();
        pageLoaded(*screen);
        std::vector<std::string> asked;
        for (const auto& r : server.requests())
            if (r.path == "/maps/api/geocode/json") asked.push_back(r.queryParams().front().second);
        // One lookup per screen: the redrawn page does not ask again.
        ASSERT_FALSE(asked.empty());
        // The query is the full name followed by the country, which tells places of the same name
        // apart.
        EXPECT_EQ(asked.back(), "Mitte, Berlin, Germany");
        geocoded += 1;
        EXPECT_EQ(asked.size(), geocoded);
        if (!c.pin) {
            EXPECT_EQ(screen->mapView(), nullptr);
            continue;
        }
        ASSERT_NE(screen->mapView(), nullptr);
        ASSERT_EQ(screen->mapView()->annotations().size(), 1u);
        EXPECT_EQ(screen->mapView()->annotations().front()->coordinate(), *c.pin);
        screen->goToLocation();
        // For a place the location screen is opened with its name and not with the coordinates
        // that were looked up.
        EXPECT_EQ(lastOpened("location")->params["location"].toString(), "Mitte, Berlin");
    }
}

TEST_F(TweetShowMediaTest, AShakeOrItsKeyOpensThePreviewFullScreenOnlyWhileThereIsOne) {
    // Registers the real browser screens, because the test goes on to look at the controller that
    // was presented and not just at the record of the request.
    corvanaRegisterBrowserScreens();
    auto m = tweet("ann");
    m->setText("read https://news.example/a");
    m->setTextDisplay("read news.example/a");
    m->setTextOriginal("read https://t.co/x");
    const uint32_t shakeKey = kit::KeyModifierCommand | kit::KeyModifierShift;

    // No preview: the key does nothing.
    auto plain = open(m);
    pageLoaded(*plain);
    ASSERT_EQ(plain->previewView(), nullptr);
    // The key is reported as handled although there is nothing to open, so the checks that follow
    // are the ones that matter.
    EXPECT_TRUE(window->handleKeyCommand("z", shakeKey));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(lastOpened("shared.browser"), nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    kit::UserDefaults::standardUserDefaults().setBool(true, "showTweetPreviews");
    auto screen = open(m);
    pageLoaded(*screen);
    auto preview = screen->previewView();
    ASSERT_NE(preview, nullptr);
    // While shown the screen hears the shake sensor.
    EXPECT_EQ(QMBRAccelerometerSensor::sharedInstance().delegate().get(), screen.get());
    EXPECT_TRUE(window->handleKeyCommand("z", shakeKey));
    kit::RunLoop::main().runUntilIdle();
    const auto* opened = lastOpened("shared.browser");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->params["status_id"].toString(), "100");
    auto presented = std::dynamic_pointer_cast<kit::NavigationController>(nav->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto browser = std::dynamic_pointer_cast<QMBRSharedBrowserViewController>(presented->topViewController());
    ASSERT_NE(browser, nullptr);
    // The page shows full screen in the preview's own web view, not loaded again.
    EXPECT_EQ(browser->webView(), preview);
    // A view has one parent at a time, so the preview has left the detail's scroll area while the
    // browser shows it.
    EXPECT_EQ(preview->superview(), browser->view());
    // The sensor has a single delegate. The browser takes it over while it is shown, so a shake
    // cannot reach the detail behind it.
    EXPECT_EQ(QMBRAccelerometerSensor::sharedInstance().delegate().get(), browser.get());

    // Close: the detail shows again, hears the shakes again and puts the preview back below its page.
    browser->close();
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(QMBRAccelerometerSensor::sharedInstance().delegate().get(), screen.get());
    // Laying out the blocks is what puts the preview back, so the page has to finish loading once
    // more before its parent and width are checked.
    pageLoaded(*screen);
    ASSERT_NE(preview->superview(), nullptr);
    EXPECT_EQ(preview->superview()->className(), "ScrollView");
    EXPECT_EQ(preview->frame().size.width, preview->superview()->bounds().size.width);
}

TEST_F(TweetShowMediaTest, ShareOffersTheTextItsArticleAndItsPictureAtTheShareButton) {
    corvanaRegisterDetailScreens();
    // The first address of the text goes along, unless it only points at the tweet's picture.
    auto photoFirst = tweet("ann");
    // The picture's address comes first and is not shared as a link. The later t.co address is not
    // used in its place: only the first address counts.
    photoFirst->setTextOriginal("look https://pic.twitter.com/p1 https://t.co/a");
    EXPECT_FALSE(open(photoFirst)->shareItems().contains("url"));
    auto m = tweet("ann");
    m->setTextOriginal("look https://t.co/a https://pic.twitter.com/p1");
    auto screen = open(m);
    screen->shareButtonAction();
    kit::RunLoop::main().runUntilIdle();
    const auto* share = lastOpened("share");
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->params["text"].toString(), m->textOriginal());
    // Here the same two addresses are in the other order, and the article's goes along.
    EXPECT_EQ(share->params["url"].toString(), "https://t.co/a");
    // The button itself is passed as a parameter, and the share sheet uses it as the place to hang
    // from.
    auto anchor = share->params["view"].getObject<kit::View>();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->accessibilityLabel(), "Share tweet and/or images");
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Copy", "Copy Link", "E-mail", "Open in Browser", "Cancel"}));
    // The sheet hangs from the share button, not the middle of the screen.
    auto alert = drive::presentedAlert(*window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->popoverPresentation().sourceView.lock(), anchor);
}

TEST(ShareSheet, EachEntryHandsItsItemsOn) {
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    // Builds the dictionary in which a share request carries its items, so a case can leave some
    // of them out.
    auto items = [](std::initializer_list<std::pair<const std::string, kit::Value>> entries) {
        return kit::Value(kit::Value::Dictionary(entries));
    };
    // The entries depend on what is being shared: nothing gives none, an address alone has no
    // separate "Copy Link", and "Open in Browser" needs an address of the web and not the app's
    // own scheme.
    EXPECT_TRUE(QMBRShareSheet::entries(items({})).empty());
    EXPECT_EQ(QMBRShareSheet::entries(items({{"url", "https://a.example/"}})),
              (std::vector<std::string>{"Copy", "E-mail", "Open in Browser"}));
    EXPECT_EQ(QMBRShareSheet::entries(items({{"url", "corvana:///post"}})), (std::vector<std::string>{"Copy", "E-mail"}));

    const auto tweet = items({{"text", "a & b?"}, {"url", "https://a.example/x?y=1"}, {"subject", "@ann"}});
    auto& board = kit::Pasteboard::generalPasteboard();
    QMBRShareSheet::perform(tweet, "Copy");
    // Copy puts the text and the address on separate lines, while Copy Link takes just the
    // address.
    EXPECT_EQ(board.string(), "a & b?\nhttps://a.example/x?y=1");
    QMBRShareSheet::perform(tweet, "Copy Link");
    EXPECT_EQ(board.string(), "https://a.example/x?y=1");
    auto& app = kit::Application::sharedApplication();
    // Addresses opened earlier in the same process are still in this list, so the test looks at
    // the entries after them.
    const size_t before = app.openedURLs().size();
    QMBRShareSheet::perform(tweet, "E-mail");
    QMBRShareSheet::perform(tweet, "Open in Browser");
    kit::RunLoop::main().runUntilIdle();
    ASSERT_EQ(app.openedURLs().size(), before + 2);
    // Each value is encoded once: "&" and "?" in the body never start a new field.
    EXPECT_EQ(app.openedURLs()[before], "mailto:?subject=%40ann&body=a%20%26%20b%3F%0A%0Ahttps%3A%2F%2Fa.example%2Fx%3Fy%3D1");
    EXPECT_EQ(app.openedURLs()[before + 1], "https://a.example/x?y=1");
}

TEST_F(TweetShowScreenTest, TheAvatarPreviewsTheAuthorsProfileAndChoosingItPushesTheProfile) {
    // The factory is emptied and given the profile previews only, so the previewed screen comes
    // from this registration.
    CorvanaScreenFactory::reset();
    corvanaRegisterProfilePreviews();
    auto screen = open(tweet("ann"));
    ASSERT_TRUE(screen->avatarView());
    ASSERT_TRUE(screen->previewingContext());
    const auto& avatar = *screen->avatarView();
    // Beside the avatar the header previews nothing.
    EXPECT_FALSE(kit::PreviewingContext::forcePress(*window, avatar.convertPointToView({avatar.bounds().maxX() + 20, 10}, nullptr)));

    // The press is given in window coordinates, so the centre of the avatar is converted first.
    ASSERT_TRUE(kit::PreviewingContext::forcePress(*window, avatar.convertPointToView(avatar.bounds().center(), nullptr)));
    clock.runUntilIdle();
    auto profile = std::dynamic_pointer_cast<QMBRUserViewController>(screen->previewingContext()->previewedViewController());
    ASSERT_TRUE(profile);
    // While it is a preview the profile has peek set, and choosing it clears the flag. The screen
    // pushed is the previewed one itself, not a second profile.
    EXPECT_TRUE(profile->peek());
    EXPECT_EQ(profile->message()->screenName(), "ann");
    EXPECT_DOUBLE_EQ(profile->preferredContentSize().height, 350);
    // Checked before the run loop turns: the profile's own lookup, answered by the fake server,
    // may take it away again.
    screen->previewingContext()->commit();
    EXPECT_EQ(nav->topViewController(), profile);
    EXPECT_FALSE(profile->peek());
    clock.runUntilIdle();

    // A detail shown as a preview offers no preview of its own until it is opened.
    auto previewed = QMBRTweetShowViewController::init();
    previewed->setMessage(tweet("bob"));
    // peek has to be set before view() builds the screen, since the button bar and the previewing
    // context are left out at that point.
    previewed->setPeek(true);
    previewed->view();
    EXPECT_FALSE(previewed->previewingContext());
    EXPECT_FALSE(previewed->buttonBar());
    // Opening the preview for good adds what was left out, without making a new screen.
    previewed->loadPop();
    EXPECT_TRUE(previewed->previewingContext());
    EXPECT_TRUE(previewed->buttonBar());
    CorvanaScreenFactory::reset();
}

TEST_F(TweetShowScreenTest, ThePageFitsTheScreensOwnViewWhenThatIsNarrowerThanTheWindow) {
    auto screen = open(tweet("ann"));
    ASSERT_TRUE(screen->webView());
    // The page keeps a margin of 10 on either side, so it is 20 narrower than its screen.
    EXPECT_DOUBLE_EQ(screen->webView()->frame().size.width, 1024 - 20);

    // A preview card shows the detail narrower than the window: its page stays inside the card.
    auto previewed = QMBRTweetShowViewController::init();
    previewed->setMessage(tweet("bob"));
    previewed->setPeek(true);
    previewed->view()->setFrame(kit::Rect(0, 0, 640, 576));
    window->addSubview(previewed->view());
    // The card is not shown by a navigation controller here, so the test itself sends the
    // appearance calls that a container would send.
    previewed->beginAppearanceTransition(true, false);
    previewed->endAppearanceTransition();
    ASSERT_TRUE(previewed->webView());
    EXPECT_DOUBLE_EQ(previewed->webView()->frame().size.width, 640 - 20);
    // The window would otherwise keep the view after the screen that made it is gone.
    previewed->view()->removeFromSuperview();
}

// An engine worth keeping, as the real one is; it records like the stand-in.
class KeptEngine final : public kit::RecordingWebEngine {
public:
    using kit::RecordingWebEngine::RecordingWebEngine;
    // The page view store asks the engine this before keeping a view. The plain recording engine
    // is not kept, as the last part of the next test shows.
    bool worthKeeping() const override { return true; }
};

TEST_F(TweetShowScreenTest, AClosedDetailsPageViewServesTheNextDetailBlankAndCutFromTheOldScreen) {
    // Restores the engine factory and empties the store also when an ASSERT leaves the test early.
    // It is declared first and so destroyed last, after the screens of the test have let go of
    // their views.
    struct Restore {
        ~Restore() {
            kit::WebView::setEngineFactory({});
            QMBRTweetShowPageViews::reset();
        }
    } restore;
    kit::WebView::setEngineFactory([](kit::WebView& v) { return std::make_unique<KeptEngine>(v); });
    // A view kept by an earlier test would otherwise be taken by the first detail here.
    QMBRTweetShowPageViews::reset();
    auto first = open(tweet("ann"));
    const auto view = first->webView();
    ASSERT_TRUE(view);
    nav->popViewControllerAnimated(false);
    // Popping is not enough: this test also holds the screen, and the view is put in the store
    // once the screen is gone.
    first.reset();
    kit::RunLoop::main().runUntilIdle();
    ASSERT_EQ(QMBRTweetShowPageViews::kept(), view);
    // Without a parent and without a delegate, the kept view can neither be seen nor call into the
    // closed screen.
    EXPECT_FALSE(view->superview());
    EXPECT_FALSE(view->navigationDelegate());
    // Until the next document arrives it shows nothing, not the closed detail's tweet; emptied by a
    // script, not a load, whose start and end would reach the next screen.
    const auto& calls = kit::RecordingWebEngine::of(*view)->calls();
    // The last two calls are ann's document and then the script that empties it. A load in place
    // of the script would show here as another "html".
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].kind, "html");
    EXPECT_EQ(calls.back().kind, "script");
    EXPECT_NE(calls.back().text.find("remove()"), std::string::npos);

    auto bob = tweet("bob");
    bob->setText("bob's own words");
    bob->setTextDisplay("bob's own words");
    auto second = open(bob);
    EXPECT_EQ(second->webView(), view);
    // The store hands the view over and keeps no reference, so a second detail opened meanwhile
    // cannot get the same one.
    EXPECT_FALSE(QMBRTweetShowPageViews::kept());
    EXPECT_EQ(view->navigationDelegate().get(), static_cast<kit::WebNavigationDelegate*>(second.get()));
    // The new document has been written into the old view, with the apostrophe escaped as &#39;.
    EXPECT_NE(kit::RecordingWebEngine::of(*view)->calls().back().text.find("bob&#39;s own words"), std::string::npos);
    // Taps in the page reach the screen that shows it now.
    EXPECT_EQ(kit::RecordingWebEngine::of(*view)->navigate("http://CorvanaParser/User/carl"), kit::NavigationPolicy::Cancel);
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(opened, std::vector<std::string>{"user carl"});

    // A detail over a detail has a view of its own; closing both keeps one.
    auto third = open(tweet("carl"));
    EXPECT_NE(third->webView(), view);
    const auto thirdView = third->webView();
    nav->popToRootViewControllerAnimated(false);
    second.reset();
    third.reset();
    kit::RunLoop::main().runUntilIdle();
    // Two views come back and one is kept. Which of the two depends on the order in which the
    // screens go, so either is accepted.
    EXPECT_TRUE(QMBRTweetShowPageViews::kept() == view || QMBRTweetShowPageViews::kept() == thirdView);

    // The stand-in is not kept: every screen's record starts empty.
    kit::WebView::setEngineFactory({});
    QMBRTweetShowPageViews::reset();
    // With the usual recording engine back, the closed detail's view is dropped. A test that reads
    // an engine's calls can rely on finding its own only.
    auto plain = open(tweet("dora"));
    nav->popViewControllerAnimated(false);
    plain.reset();
    kit::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(QMBRTweetShowPageViews::kept());
}

TEST_F(TweetShowScreenTest, HeaderAvatarIsTheAuthorsPictureOnceLoadedAndRoundedByTheSetting) {
    // A picture of one solid colour, so a single pixel read back from the avatar is enough to tell
    // it from the silhouette.
    auto picture = kit::Image::blank(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) picture->setPixel(x, y, 0xFFCC2200);
    const auto png = picture->pngData();
    server.route("GET", "/ann_normal.png", Reply::text(200, std::string(png.begin(), png.end()), "image/png"));
    // Style 0 gives corners of 5 and no border. Style 1 gives a radius of 24 and a border of 2,
    // and 24 is half of 48, the side of a picture of this size.
    for (int64_t style : {0, 1}) {
        kit::UserDefaults::standardUserDefaults().setInteger(style, "avatarStyles");
        QMBRConfiguration::instance().reload();
        auto m = tweet("ann");
        m->setProfile_image_url(server.url("/ann_normal.png"));
        auto screen = open(m);
        auto avatar = screen->avatarView();
        ASSERT_TRUE(avatar);
        // The silhouette until the picture is in; the second time it comes from memory at once.
        if (style == 0) {
            EXPECT_EQ(avatar->image(), QMBRIconRepository::defaultIcon());
        }
        // The pointer is compared with the default icon, since the avatar has an image from the
        // start and a check for null would end the wait at once.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return avatar->image() && avatar->image() != QMBRIconRepository::defaultIcon(); }, 20));
        EXPECT_EQ(avatar->image()->pixelAt(24, 24), 0xFFCC2200u);
        EXPECT_DOUBLE_EQ(avatar->cornerRadius(), style == 1 ? 24 : 5);
        EXPECT_DOUBLE_EQ(avatar->borderWidth(), style == 1 ? 2 : 0);
        nav->popViewControllerAnimated(false);
        kit::RunLoop::main().runUntilIdle();
    }
}

// A page view that showed one tweet must not show it under the next: a kept view taken by a new
// detail, and the screen's own view when it steps to another tweet, stay hidden until the new page
// is in.
TEST_F(TweetShowScreenTest, AReusedPageViewShowsNothingOfTheLastTweetUntilTheNewPageIsIn) {
    // Destroyed after the screens of the test, and also on an early exit, so neither the special
    // engine nor a kept view reaches the next test.
    struct Restore {
        ~Restore() {
            kit::WebView::setEngineFactory({});
            QMBRTweetShowPageViews::reset();
        }
    } restore;
    kit::WebView::setEngineFactory([](kit::WebView& v) { return std::make_unique<KeptEngine>(v); });
    QMBRTweetShowPageViews::reset();
    auto first = open(tweet("ann"));
    const auto view = first->webView();
    ASSERT_TRUE(view);
    // Ends ann's load, after which the view is visible. This shows that the hidden state further
    // down belongs to the reuse and is not how the view always is.
    view->engineDidFinish("");
    EXPECT_FALSE(view->isHidden());
    nav->popViewControllerAnimated(false);
    first.reset();
    kit::RunLoop::main().runUntilIdle();
    ASSERT_EQ(QMBRTweetShowPageViews::kept(), view);

    auto bob = tweet("bob");
    bob->setStatusId("101");
    auto second = open(bob);
    ASSERT_EQ(second->webView(), view);
    EXPECT_TRUE(view->isHidden()) << "the kept view would show ann's page until bob's is written";
    // The page tells its height as soon as it is parsed: then it shows.
    view->engineScriptMessage(QMBRTweetShowViewController::kPageMessages, R"({"height": 120})");
    // The height report is enough to show the view again: the end of the load is not needed, so
    // the reader does not wait for the pictures in the page.
    EXPECT_FALSE(view->isHidden());
}

}  // namespace

// ---- Gestures, follow button and preview actions ----

namespace {

TEST_F(TweetShowScreenTest, SwipesAcrossTheScreenStepThroughTheNeighbours) {
    std::vector<std::shared_ptr<QMBRMessage>> rows = {tweet("ann"), tweet("bob")};
    rows[1]->setStatusId("101");
    auto first = std::static_pointer_cast<QMBRTweetShowViewController>(makeTweetShowScreen(rows[0], rows, 0));
    nav->pushViewController(first, false);
    kit::RunLoop::main().runUntilIdle();
    // Across the header, clear of the follow button.
    ASSERT_TRUE(drive::drag(*first->view(), {600, 40}, {800, 40}));
    // A drag of 200 to the right is the gesture form of handleSwipeRight and ends at the same
    // alert for the first tweet.
    ASSERT_NE(drive::presentedAlert(*window), nullptr);
    EXPECT_EQ(drive::presentedAlert(*window)->message(), "You are already at the first message");
    ASSERT_TRUE(drive::chooseAlertAction(*window, "OK"));
    // Too short, or too steep, is no swipe.
    ASSERT_TRUE(drive::drag(*first->view(), {800, 40}, {770, 40}));
    // This drag goes 100 to the left but 160 down, so it is meant as scrolling. The one before it
    // was level but only 30 long.
    ASSERT_TRUE(drive::drag(*first->view(), {800, 40}, {700, 200}));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(nav->topViewController(), first);

    // 200 to the left at the same height is long and level enough, and opens the next tweet.
    ASSERT_TRUE(drive::drag(*first->view(), {800, 40}, {600, 40}));
    kit::RunLoop::main().runUntilIdle();
    auto second = std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->message()->statusId(), "101");
}

TEST_F(TweetShowScreenTest, APinchOpensTheConversationOfAReplyOnceItHasComeFarEnough) {
    // Registers the list screens so that the conversation can be created and looked at on the
    // stack.
    corvanaRegisterDetailListScreens();
    auto root = tweet("ann");
    auto reply = tweet("bob");
    reply->setStatusId("101");
    reply->setIn_reply_to_status_id("100");
    // The same pinch is tried on a tweet that answers nothing and on a reply. Only the reply has a
    // conversation to open.
    for (const auto& [m, opens] : {std::pair{root, false}, std::pair{reply, true}}) {
        SCOPED_TRACE(m->statusId());
        auto screen = open(m);
        auto scroll = std::dynamic_pointer_cast<kit::ScrollView>(screen->webView()->superview());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->scrollDelegate().get(), static_cast<kit::ScrollViewDelegate*>(static_cast<kit::TableViewDelegate*>(screen.get())));
        // A pinch that has only begun opens nothing.
        EXPECT_TRUE(screen->magnifyScrollViewAboutPoint(*scroll, 1.1, {100, 100}));
        EXPECT_EQ(nav->topViewController(), screen);
        // The factors add up over calls: one step of 1.1 is too little, and the second brings it
        // to about 1.21, which is far enough. The call returns true for the root tweet as well, so
        // the scroll view does not zoom either way.
        EXPECT_TRUE(screen->magnifyScrollViewAboutPoint(*scroll, 1.1, {100, 100}));
        kit::RunLoop::main().runUntilIdle();
        auto conversation = std::dynamic_pointer_cast<QMBRConversationViewController>(nav->topViewController());
        EXPECT_EQ(conversation != nullptr, opens);
        if (conversation) {
            EXPECT_EQ(conversation->rootMessage(), reply);
        }
        nav->popToRootViewControllerAnimated(false);
    }
}

TEST_F(TweetShowScreenTest, TheFollowButtonFollowsThenUnfollowsAndAFailureChangesNothingButSaysSo) {
    const std::string user = R"({"id":5,"id_str":"5","name":"Ann","screen_name":"ann"})";
    server.route("POST", "/1.1/friendships/create.json", Reply::json(user), true);
    server.route("POST", "/1.1/friendships/destroy.json", Reply::json(user), true);
    // For the user's own tweet the button is not created at all, so code that uses followButton()
    // has to expect null.
    EXPECT_EQ(open(tweet("me"))->followButton(), nullptr) << "no following oneself";

    auto screen = open(tweet("ann"));
    auto button = screen->followButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibilityLabel(), "Follow @ann");
    // A tap only sends the request. The label and the following flag change with the answer, so
    // they are read after the user clients are idle again.
    auto settle = [&] {
        kit::RunLoop::main().runUntil(
            [] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterUserClient::kPoolType) == 0; }, 20);
    };
    ASSERT_TRUE(drive::tap(*button));
    settle();
    EXPECT_EQ(button->accessibilityLabel(), "Unfollow @ann");
    EXPECT_TRUE(screen->message()->following());
    ASSERT_TRUE(drive::tap(*button));
    settle();
    EXPECT_EQ(button->accessibilityLabel(), "Follow @ann");
    // The same button sends create first and destroy second, going by the state that the first
    // answer left.
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /1.1/friendships/create.json", "POST /1.1/friendships/destroy.json"}));

    server.route("POST", "/1.1/friendships/create.json",
                 Reply::json(R"({"errors":[{"code":161,"message":"You are unable to follow more people at this time."}]})", 403), true);
    // The refusal comes as a 403 with a message. The label and the flag must stay as they were, or
    // the button would offer to unfollow someone who was never followed.
    ASSERT_TRUE(drive::tap(*button));
    settle();
    EXPECT_EQ(button->accessibilityLabel(), "Follow @ann");
    EXPECT_FALSE(screen->message()->following());
    ASSERT_EQ(toasts->errors.size(), 1u) << "a refused follow is reported, in the service's words";
    EXPECT_EQ(toasts->errors[0].second, "You are unable to follow more people at this time.");
}

TEST_F(TweetShowScreenTest, PreviewActionsActOnTheTweetAndADirectMessageHasNone) {
    server.route("POST", "/1.1/favorites/create.json", Reply::json(R"({"id":100,"id_str":"100","favorited":true})"), true);
    // A direct message can be neither retweeted nor liked, and its preview offers no actions at
    // all.
    EXPECT_TRUE(open(tweet("ann", QMBRMessage::ReplyTypeDirectMessage))->previewActionItems().empty());
    auto screen = open(tweet("ann"));
    auto actions = screen->previewActionItems();
    EXPECT_EQ(actions.titles(), (std::vector<std::string>{"Reply", "Retweet", "Retweet & Comment", "Like"}));
    ASSERT_TRUE(actions.choose("Reply"));
    ASSERT_TRUE(actions.choose("Retweet & Comment"));
    // The kinds 0 and 2 tell a reply from a retweet with comment. The text is empty in both, which
    // leaves the blank at the end of each line.
    EXPECT_EQ(opened, (std::vector<std::string>{"compose 0 ", "compose 2 "}));
    ASSERT_TRUE(actions.choose("Like"));
    kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }, 20);
    // Reply and the comment go to the composer without a request of their own, so the like is the
    // one request sent.
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /1.1/favorites/create.json"}));
}

}  // namespace
