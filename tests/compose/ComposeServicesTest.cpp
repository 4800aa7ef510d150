// The composer's pickers and the services it reaches: people and the direct-message recipient check,
// the song line, the long-tweet service, the posting queue, and the collection and link tweet that
// close a thread, against a fake Twitter and fake services on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/CorvanaScreenFactory.h"
#include "compose/ComposePickerScreens.h"
#include "compose/QMBRMusicPickerViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Deployment.h"
#include "kit/graphics/CairoContext.h"
#include "model/QMBRColors.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Url.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "net/BufferClient.h"
#include "kit/system/NowPlaying.h"
#include "people/QMBRContactMenuViewController.h"
#include "tests/compose/ComposeTestSupport.h"
#include "tests/compose/ComposeToolbarPictures.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

// Two kinds of waiting are used with this fixture. Delays inside the app, such as a sheet that
// opens a moment later, pass when a test advances the virtual clock; replies from the fake server
// come over a real connection and need the run loop through waitFor or runUntil.
class ComposeServicesTest : public TwitterClientTest {
protected:
    // What the screen sent for the tweet: its own profile and contacts look-ups aside.
    std::vector<RecordedRequest> sent() const { return requestsBesideComposerLookups(server); }
    void SetUp() override {
        TwitterClientTest::SetUp();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
        // This name returns in the expected requests: as the source of the recipient check, and as
        // the owner in the thread link. The posting queue's profile has to match it.
        QMBRAccount::sharedInstance().setScreenName("me");
        CorvanaScreenFactory::reset();
        corvanaRegisterComposePickerScreens();
        // Sends these services to the fake server, where they share one list of requests. That is
        // why the tests can check the order of calls across different services.
        for (const char* key : {"twitlonger.base", "buffer.apiBase", "shortener.tinyurlBase", "twitter.webBase"}) {
            kit::deployment::setOverride(key, server.url(""));
        }
        // Not pointed at the fake server: this address is only written into the song's link, and
        // the tests make no request to it.
        kit::deployment::setOverride("music.searchBase", "https://music.example/search");
        server.route("POST", "/1.1/statuses/update.json", Reply::json(tweetJson("900")));
    }
    // The composer and its window go before the shared post state and the screen factory are
    // reset, and the base fixture goes last.
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
        CorvanaScreenFactory::reset();
        TwitterClientTest::TearDown();
    }
    // Opens a new composer in a new window; without an argument it is an ordinary, empty one.
    // Unlike typing, setText in the tests below sets the text directly.
    std::shared_ptr<QMBRTweetPostViewController> open(const QMBRComposeRequest& request = {}) {
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen(request));
        window->makeKeyAndVisible();
        clock.runUntilIdle();
        return QMBRTweetPostViewController::current();
    }
    // The condition must hold at the same moment as no tweet client is in use. A request the
    // server has recorded may still be waiting for its reply to be handled, so its arrival alone
    // would be too early for checks on the screen.
    bool waitFor(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil([&] { return done() && lent() == 0; }, 20);
    }
    // Null when no alert is up, which the tests use to check that nothing was asked.
    // actionTitles() then gives an empty list.
    std::shared_ptr<kit::AlertController> alert() { return kit::testing::presentedAlert(*window); }
    std::vector<std::string> actionTitles() {
        std::vector<std::string> out;
        if (auto a = alert()) {
            for (const auto& action : a->actions()) out.push_back(action.title);
        }
        return out;
    }
    // The paths of the requests from the `from`th on.
    std::vector<std::string> paths(size_t from = 0) const {
        // A start at or past the end gives an empty list, so comparing paths(from) also shows when
        // nothing was sent since `from` was taken.
        std::vector<std::string> out;
        const auto all = sent();
        for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].path);
        return out;
    }
    // Returns the first body sent to this path, or an empty string if there is none. For a path
    // that is used more than once in a test, take the request from sent() by its index instead.
    std::string bodyOf(const std::string& path) const {
        for (const auto& r : sent())
            if (r.path == path) return r.body;
        return {};
    }
    // Declared before the window and therefore destroyed after it.
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
};

// ---- People ----

TEST_F(ComposeServicesTest, PeopleMenuOpensForMentionsAndDirectMessagesAndMentionsGoInAtTheCursor) {
    auto screen = open();
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "hi "));
    screen->contactFindButtonPushed();
    // The people menu does not open within the button's call, so the clock has to move on before
    // the factory's list is read.
    clock.advance(0.5);
    auto opened = CorvanaScreenFactory::opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back().kind, "compose.people");
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(opened.back().screen.lock());
    ASSERT_TRUE(navigation);
    auto menu = std::dynamic_pointer_cast<QMBRContactMenuViewController>(navigation->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->dmMode());
    // The first menu is put away before the second is opened, so that the composer is free to
    // present again.
    navigation->dismissViewControllerAnimated(false);
    clock.runUntilIdle();

    screen->contactDMButtonPushed();
    navigation = std::dynamic_pointer_cast<kit::NavigationController>(CorvanaScreenFactory::opened().back().screen.lock());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRContactMenuViewController>(navigation->topViewController())->dmMode());

    // Stands for the menu closing with a choice. The name goes in where the typing left the cursor
    // and is followed by a space: "hi " becomes "hi @bob ".
    screen->contactViewControllerDidDisappearIsDM("@bob", false);
    EXPECT_EQ(screen->textView()->text(), "hi @bob ");
    // The text is kept in the text view and in the shared post state, and an insertion has to
    // update both.
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "hi @bob ");
    // An empty name means the menu was closed without a choice and changes nothing, not even by
    // adding a space.
    screen->contactViewControllerDidDisappearIsDM("", false);
    EXPECT_EQ(screen->textView()->text(), "hi @bob ");
    EXPECT_EQ(sent().size(), 0u);
}

TEST_F(ComposeServicesTest, ChosenRecipientIsCheckedAndOnlyAPlainYesAsksNothing) {
    struct Case {
        const char* name;
        const char* reply;
        bool asks;
    };
    // The last row leaves can_dm out of the reply: a missing answer is treated like a no, and the
    // user is asked.
    for (const Case& c : {Case{"can", R"({"relationship":{"source":{"can_dm":true}}})", false},
                          Case{"cannot", R"({"relationship":{"source":{"can_dm":false}}})", true},
                          Case{"missing", R"({"relationship":{"source":{}}})", true}}) {
        SCOPED_TRACE(c.name);
        const size_t from = sent().size();
        server.route("GET", "/1.1/friendships/show.json", Reply::json(c.reply));
        // The previous pass leaves a composer and a post state changed by its recipient. Both are
        // dropped, so that each pass starts as an ordinary tweet.
        QMBRTweetPostViewController::dismiss();
        QMBRTwitterPost::resetSharedInstance();
        auto screen = open();
        ASSERT_TRUE(kit::testing::type(*screen->textView(), "lunch?"));
        screen->contactViewControllerDidDisappearIsDM("bob", true);
        auto state = QMBRTwitterPost::shardInstance();
        EXPECT_TRUE(state->isNewDirectMessage());
        EXPECT_EQ(state->messageTo(), "bob");
        EXPECT_EQ(screen->textView()->text(), "lunch?");  // the text typed so far becomes the message
        EXPECT_EQ(screen->title(), "Direct Message");
        ASSERT_TRUE(waitFor([&] { return sent().size() == from + 1; }));
        // Lets the handling of the reply finish. Without it the "can" row could find no alert
        // merely because it looked too soon.
        kit::RunLoop::main().runUntilIdle();
        EXPECT_EQ(sent()[from].path, "/1.1/friendships/show.json");
        // The direction matters: the account itself is the source and the recipient the target, so
        // can_dm in the reply speaks for messages from "me" to "bob".
        EXPECT_EQ(sent()[from].query, "source_screen_name=me&target_screen_name=bob");
        if (!c.asks) {
            EXPECT_FALSE(alert());
            continue;
        }
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Unable to Send");
        EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Try Anyway", "Public Reply"}));
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Public Reply"));
        kit::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(state->isDirectMessage());
        // "Public Reply" turns the message into an ordinary tweet addressed to the recipient. The
        // typed "lunch?" is replaced by "@bob", in the text view and in the post state alike.
        EXPECT_EQ(screen->textView()->text(), "@bob");
        EXPECT_EQ(state->text(), "@bob");
        EXPECT_EQ(screen->title(), "Compose");
    }
}

// ---- Music ----

TEST_F(ComposeServicesTest, SongsAreNamedByTheirFileNameOrFolder) {
    namespace fs = std::filesystem;
    const std::string root = kit::paths::temporary() + "/music";
    fs::create_directories(root + "/Band/Album");
    // The set covers the three ways a song gets its name, along with two files that are not songs
    // and have to be skipped.
    for (const char* f : {"Nina Simone - Sinnerman.mp3", "Band/Album/Track One.ogg", "Loose.flac", "cover.jpg",
                          "notes.txt"}) {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the folder is read. Its content is no real audio; the names are taken
        // from the path.
        std::ofstream(root + "/" + f) << "x";
    }
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(root), "musicFolder");
    EXPECT_EQ(QMBRMusicPickerViewController::musicFolder(), root);
    std::vector<std::string> found;
    for (const auto& s : QMBRMusicPickerViewController::songsInFolder(root)) found.push_back(s.artist + "|" + s.title);
    // "Nina Simone - Sinnerman" splits at the dash into artist and title. "Track One" has no dash
    // and takes the folder directly around it, "Album" and not "Band", as its artist. "Loose" lies
    // in the root folder and gets "Unknown Artist". The list comes out ordered by artist.
    EXPECT_EQ(found, (std::vector<std::string>{"Album|Track One", "Nina Simone|Sinnerman", "Unknown Artist|Loose"}));
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(QMBRMusicPickerViewController::songsInFolder(root + "/missing").empty());
}

TEST_F(ComposeServicesTest, PickedSongAddsTheNowPlayingLineWithAShortLinkOrTheLongOne) {
    const std::string longLink = "https://music.example/search?term=Sinner%20man";
    EXPECT_EQ(QMBRTweetPostViewController::musicSearchLink("Sinner man"), longLink);
    struct Case {
        const char* name;
        Reply reply;
        std::string link;
    };
    // The short link counts when the request succeeds and the body is a link, whose trailing line
    // break is cut off. An error page sent with status 200 and a link sent with status 503 both
    // lead back to the long search link.
    for (const Case& c : {Case{"short link", Reply::text(200, "https://tiny.example/x1\n"), "https://tiny.example/x1"},
                          Case{"error page", Reply::text(200, "<html>busy</html>"), longLink},
                          Case{"refused", Reply::text(503, "https://tiny.example/x2"), longLink}}) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/api-create.php", c.reply);
        auto screen = open();
        screen->textView()->setText("Listening:");
        screen->nowPlayingWithTitleArtist("Sinner man", "Nina Simone");
        // The overlay is up while the link is being shortened; its going away is what the test
        // waits for, as the line is added by then in all three cases.
        EXPECT_TRUE(screen->isHudShown());
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isHudShown(); }, 20));
        // The line is added straight after the existing text, with no space put in between. One
        // note symbol stands between title and artist, the other before the link.
        const std::string expected = "Listening:#NowPlaying Sinner man \U0001F3B6 Nina Simone \U0001F3B5 " + c.link;
        EXPECT_EQ(screen->textView()->text(), expected);
        EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), expected);
        EXPECT_TRUE(screen->sendButton()->isEnabled());
    }
}

TEST_F(ComposeServicesTest, MusicPickerListsTheFolderAndHandsTheChoiceToTheComposer) {
    const std::string root = kit::paths::temporary() + "/tunes";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/Ann - Song.mp3") << "x";
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(root), "musicFolder");
    server.route("GET", "/api-create.php", Reply::text(200, "https://tiny.example/s"));
    auto screen = open();
    // The picker learns which composer to answer from the "composer" parameter, and later hands
    // its choice straight to that object.
    CorvanaScreenFactory::present(*screen, "compose.music",
                                  kit::Value(kit::Value::Dictionary{{"composer", kit::Value::object(screen)}}));
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(CorvanaScreenFactory::opened().back().screen.lock());
    ASSERT_TRUE(navigation);
    auto picker = std::dynamic_pointer_cast<QMBRMusicPickerViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    // Asking for the view makes sure it is loaded before the songs and the table are used.
    picker->view();
    ASSERT_EQ(picker->songs().size(), 1u);
    // Calls the table's handler directly, as a tap on the first row would. The artist and title
    // then come from the file name: "Ann - Song.mp3" gives "Song" by "Ann".
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), kit::IndexPath{0, 0});
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isHudShown(); }, 20));
    EXPECT_EQ(screen->textView()->text(), "#NowPlaying Song \U0001F3B6 Ann \U0001F3B5 https://tiny.example/s");
}

// The music button asks the desktop's players first: a song playing or paused is offered in a sheet
// named after it; with nothing playing the music folder opens at once, and "Now Playing" chosen
// after the player stopped says so.
TEST_F(ComposeServicesTest, MusicButtonOffersWhatThePlayerPlaysOrTheMusicFolder) {
    // Starts with nothing playing, so the first push of the button has no song to offer and goes
    // to the folder.
    auto players = std::make_shared<kit::ScriptedNowPlaying>();
    kit::NowPlayingSource::setShared(players);
    server.route("GET", "/api-create.php", Reply::text(200, "https://tiny.example/np"));
    auto screen = open();

    screen->musicButtonPushed();
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(CorvanaScreenFactory::opened().back().screen.lock());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRMusicPickerViewController>(navigation->topViewController()));
    // The picker has to be gone before the button is pushed again, or the sheet would have to come
    // up over it.
    navigation->dismissViewControllerAnimated(false);
    clock.runUntilIdle();

    players->item = kit::NowPlayingItem{"Blue", "Ann, Bob"};
    screen->musicButtonPushed();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Now Playing: Blue by Ann, Bob");
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Now Playing", "Pick a Song", "Cancel"}));
    // Set while the sheet is up, which shows that the line is added to the text as it stands when
    // the choice is made.
    screen->textView()->setText("Now:");
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Now Playing"));
    clock.advance(0.5);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isHudShown(); }, 20));
    EXPECT_EQ(screen->textView()->text(), "Now:#NowPlaying Blue \U0001F3B6 Ann, Bob \U0001F3B5 https://tiny.example/np");

    screen->musicButtonPushed();
    players->item.reset();  // the player stops while the sheet is up
    // The player is asked again at this point and the song named in the sheet's title is not
    // reused, so a stopped player leads to the error.
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Now Playing"));
    clock.advance(0.5);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Music Error");
    EXPECT_EQ(alert()->message(), "You must be playing a music track in your music app for this feature to work");
    // The source is shared beyond this test, so the scripted player is taken out again.
    kit::NowPlayingSource::setShared(nullptr);
}

// ---- Long tweets ----

TEST_F(ComposeServicesTest, TooLongTextCanGoThroughTheLongTweetServiceAndItsFailureIsShown) {
    // The service's reply holds the shortened text to tweet in <content>. The tweet expected below
    // is exactly that text and not one put together by the composer.
    const std::string xml =
        "<?xml version=\"1.0\"?><twitlonger><post><id>ab1</id><short>http://tl.gd/ab1</short>"
        "<content>Start of it (cont) http://tl.gd/ab1</content></post></twitlonger>";
    server.route("POST", "/api_post", Reply::text(200, xml, "application/xml"));
    auto screen = open();
    // Text of 200 letters is over the composer's limit, so pushing send brings up the choice
    // between the service and splitting.
    screen->textView()->setText(std::string(200, 'a'));
    screen->updateTextLengthView();
    screen->sendButtonPushed();
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Post with Twitlonger", "Split Tweets", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Post with Twitlonger"));
    clock.advance(0.1);
    EXPECT_EQ(screen->hudText(), "Sending to Twitlonger...");
    ASSERT_TRUE(waitFor([&] { return sent().size() >= 2; }));
    // The order is part of the check: the tweet can go out only after the service has answered,
    // because its text comes from that answer.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api_post", "/1.1/statuses/update.json"}));
    // The content in percent encoding: "(cont)" becomes %28cont%29, and the colon and slashes of
    // the link become %3A and %2F.
    EXPECT_EQ(bodyOf("/1.1/statuses/update.json"), "status=Start%20of%20it%20%28cont%29%20http%3A%2F%2Ftl.gd%2Fab1");

    const size_t from = sent().size();
    server.route("POST", "/api_post", Reply::text(500, "down"));
    screen = open();
    screen->textView()->setText(std::string(200, 'b'));
    screen->updateTextLengthView();
    // Goes to the service directly, without the send button and its sheet.
    screen->updateToTwitLonger();
    EXPECT_TRUE(screen->isHudShown());
    ASSERT_TRUE(waitFor([&] { return !screen->isHudShown(); }));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Network Error");
    // After a failure the long text is still in the composer, so the user can try again, and the
    // list below shows that no tweet went out.
    EXPECT_EQ(screen->textView()->text(), std::string(200, 'b'));
    EXPECT_EQ(paths(from), (std::vector<std::string>{"/api_post"}));
}

// ---- Posting queue ----

TEST_F(ComposeServicesTest, PostingQueueIsOfferedOnlyWhenSignedInAndSendsTheTextThere) {
    // Opens the schedule sheet, notes its entries and closes it again, so it can be called
    // repeatedly on the same composer.
    auto scheduleSheet = [&](QMBRTweetPostViewController& screen) {
        screen.scheduleMenuPushed();
        clock.advance(0.5);
        auto titles = actionTitles();
        if (alert()) alert()->dismissViewControllerAnimated(false);
        clock.runUntilIdle();
        return titles;
    };
    auto screen = open();
    EXPECT_EQ(scheduleSheet(*screen), (std::vector<std::string>{"Schedule with Corvana", "Scheduled Tweets", "Cancel"}));
    // A saved token is what counts as signed in. The composer is the same one as before, so the
    // entries are worked out each time the sheet opens and not once for the screen.
    ASSERT_TRUE(BufferClient::myCustomAuth().saveAccessToken("queue-token"));
    EXPECT_EQ(scheduleSheet(*screen),
              (std::vector<std::string>{"Schedule with Corvana", "Add to Buffer", "Scheduled Tweets", "Cancel"}));
    screen->setBuffer(true);
    EXPECT_EQ(screen->title(), "Add to Buffer");
    EXPECT_EQ(scheduleSheet(*screen),
              (std::vector<std::string>{"Schedule with Corvana", "Remove from Buffer", "Scheduled Tweets", "Cancel"}));

    // The profile's name differs from the account's "me" in case, and the update must go out all
    // the same.
    server.route("GET", "/1/profiles.json", Reply::json(R"([{"id":"p1","service":"twitter","service_username":"ME"}])"));
    server.route("POST", "/1/updates/create.json", Reply::json(R"({"success":true})"));
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "later #news"));
    screen->sendButtonPushed();
    EXPECT_EQ(screen->hudText(), "Adding to Buffer...");
    // Success closes the composer, so the absence of an active one is the sign that the update was
    // accepted.
    ASSERT_TRUE(waitFor([&] { return !QMBRTweetPostViewController::active(); }));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/1/profiles.json", "/1/updates/create.json"}));
    // Searched for in encoded form, with the space as %20 and the hash sign as %23. The body is
    // printed on a failure.
    EXPECT_NE(bodyOf("/1/updates/create.json").find("later%20%23news"), std::string::npos) << bodyOf("/1/updates/create.json");
    EXPECT_EQ(toasts->others, 1);

    // A refused update keeps the composer, its text, and says so.
    server.route("POST", "/1/updates/create.json", Reply::json(R"({"success":false})", 400));
    screen = open();
    // The new composer starts as an ordinary tweet, so it has to be switched to the queue again.
    screen->setBuffer(true);
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "again"));
    screen->sendButtonPushed();
    ASSERT_TRUE(waitFor([&] { return !screen->isHudShown(); }));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Error");
    // The overlay goes away on failure while the composer stays open, so the text can be sent
    // again.
    EXPECT_TRUE(QMBRTweetPostViewController::active());
    EXPECT_EQ(screen->textView()->text(), "again");
}

TEST_F(ComposeServicesTest, PostingQueueIsNotOfferedForRepliesOrDirectMessages) {
    // Signed in, so that a refusal below comes from the kind of post and not from a missing token.
    ASSERT_TRUE(BufferClient::myCustomAuth().saveAccessToken("queue-token"));
    auto reply = std::make_shared<QMBRMessage>();
    reply->setStatusId("42");
    QMBRComposeRequest request;
    request.mode = QMBRComposeRequest::Mode::Reply;
    request.message = reply;
    request.text = "@ann";
    EXPECT_FALSE(open(request)->bufferAvailable(false));
    QMBRComposeRequest dm;
    dm.mode = QMBRComposeRequest::Mode::DM;
    dm.screenName = "bob";
    EXPECT_FALSE(open(dm)->bufferAvailable(false));
    auto screen = open();
    // The argument makes a difference only in the thread mode that the next call switches on: with
    // true the queue is then no longer available, with false it still is.
    EXPECT_TRUE(screen->bufferAvailable(true));
    screen->rodozevAdezoPushed();
    EXPECT_FALSE(screen->bufferAvailable(true));
    EXPECT_TRUE(screen->bufferAvailable(false));
}

// ---- Thread link ----

TEST_F(ComposeServicesTest, ThreadLinkNameIsCutAt115Units) {
    // The "custom-" in front of the collection's id does not belong in the address: "custom-77"
    // leads to /me/timelines/77.
    EXPECT_EQ(QMBRTweetPostViewController::threadLinkText("Trip", "me", "custom-77"), "Trip " + server.url("/me/timelines/77"));
    // Exactly at the limit, so the name is kept whole.
    const std::string exact(115, 'n');
    EXPECT_TRUE(QMBRTweetPostViewController::threadLinkText(exact, "me", "1").starts_with(exact + " "));
    // The emoji counts as two units, so 113 letters and the emoji make 115, and the added "x"
    // makes 116. The cut leaves 112 letters and three dots, 115 units again, without splitting the
    // emoji.
    const std::string longer = std::string(113, 'n') + "\U0001F600";  // 115 units, then one more
    EXPECT_TRUE(QMBRTweetPostViewController::threadLinkText(longer + "x", "me", "1").starts_with(std::string(112, 'n') + "... "));
}

TEST_F(ComposeServicesTest, EndingAThreadCanPostOneLinkTweetToItsCollection) {
    // Gives every posted tweet an id of its own, from 900 upwards, so that the ids gathered for
    // the thread can be told apart and their order checked.
    int next = 900;
    server.route("POST", "/1.1/statuses/update.json", [&](const RecordedRequest&) { return Reply::json(tweetJson(std::to_string(next++))); });
    server.route("POST", "/1.1/collections/create.json", Reply::json(R"({"response":{"timeline_id":"custom-555"}})"));
    server.route("POST", "/1.1/collections/entries/add.json", Reply::json(R"({"response":{"errors":[]}})"));
    auto screen = open();
    const uint32_t grey = kit::Color::darkGrayColor().argb(), blue = kit::Color::rgb8(78, 171, 243).argb();
    EXPECT_EQ(composeToolInk(composeToolShown(*screen, "RodozevAdezo")), grey);
    screen->rodozevAdezoPushed();
    EXPECT_EQ(composeToolInk(composeToolShown(*screen, "RodozevAdezo")), blue) << "the thread tool shows the mode";
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "one"));
    screen->sendButtonPushed();
    // The count names the tweet being written, not those sent: it is 2 once the first has gone out
    // and 3 after the second. Waiting for it makes sure the composer is ready for the next text.
    ASSERT_TRUE(waitFor([&] { return screen->rodozevAdezoCount() == 2; }));
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "two"));
    screen->sendButtonPushed();
    ASSERT_TRUE(waitFor([&] { return screen->rodozevAdezoCount() == 3; }));
    EXPECT_EQ(screen->rodozevAdezoIds(), (std::vector<std::string>{"900", "901"}));

    // The second push ends the thread. The tool changes back at once, while the question comes
    // after a delay, so there is no alert until the clock has moved on.
    screen->rodozevAdezoPushed();
    EXPECT_EQ(composeToolInk(composeToolShown(*screen, "RodozevAdezo")), grey);
    EXPECT_FALSE(alert());
    clock.advance(0.5);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Would you like to post a link to your RodozevAdezo?");
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Post RodozevAdezo Link"));
    clock.advance(0.5);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "RodozevAdezo name");
    ASSERT_EQ(alert()->textFields().size(), 1u);
    alert()->textFields().front()->setText("Weekend trip");
    // Taken after the two thread tweets, so the requests from here on are those that the link
    // causes.
    const size_t from = sent().size();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Post"));
    ASSERT_TRUE(waitFor([&] { return sent().size() == from + 4; }));
    kit::RunLoop::main().runUntilIdle();
    // The collection is created first, as its id is needed for the entries; then each of the two
    // tweets is added with a request of its own, and the link is tweeted last.
    EXPECT_EQ(paths(from), (std::vector<std::string>{"/1.1/collections/create.json", "/1.1/collections/entries/add.json",
                                                 "/1.1/collections/entries/add.json", "/1.1/statuses/update.json"}));
    // The name is found here with a plain space, unlike in the tweet's body below, where it is
    // percent-encoded.
    EXPECT_NE(sent()[from].body.find("Weekend trip"), std::string::npos);
    EXPECT_NE(sent()[from].body.find("curation_reverse_chron"), std::string::npos);
    // The link ends in 555, the id from the reply "custom-555" without its prefix. The expected
    // body is built with the same encoder, since the server's address differs from run to run.
    EXPECT_EQ(sent().back().body,
              "status=" + kit::url::percentEncode("Weekend trip " + server.url("/me/timelines/555"),
                                                  kit::url::CharacterSet::Unreserved));
}

TEST_F(ComposeServicesTest, EndingAThreadBeforeAnyTweetAsksNothing) {
    auto screen = open();
    screen->rodozevAdezoPushed();
    screen->rodozevAdezoPushed();
    // Longer than the half second after which the question appears in the test above, so a late
    // one would show here.
    clock.advance(1);
    EXPECT_FALSE(alert());
    EXPECT_EQ(sent().size(), 0u);
}

}  // namespace

namespace {

TEST_F(ComposeServicesTest, MusicPickerScreenshotsInLightAndDarkThemes) {
    const std::string root = kit::paths::temporary() + "/shots";
    std::filesystem::create_directories(root + "/Quiet Band");
    // Two files carry the artist in their name and the third gets it from its folder, so "Quiet
    // Band" on the screen shows that the folder's name is displayed too.
    for (const char* f : {"Nina Simone - Sinnerman.mp3", "Miles Davis - So What.flac", "Quiet Band/Morning.ogg"}) {
        std::ofstream(root + "/" + f) << "x";
    }
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(root), "musicFolder");
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        // The theme is stored first and the colours' instance reset afterwards, so that the
        // composer opened next is drawn with the new setting.
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        QMBRColors::resetInstance();
        auto screen = open();
        CorvanaScreenFactory::present(*screen, "compose.music",
                                      kit::Value(kit::Value::Dictionary{{"composer", kit::Value::object(screen)}}));
        clock.runUntilIdle();
        // The same size as the window, so the picture shows the whole of it. Layout has to come
        // before drawing, or the rows might not be in place yet.
        kit::CairoContext ctx(540, 620);
        window->layoutIfNeeded();
        window->display(ctx);
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        // The environment variable chooses the folder; without it the pictures go into
        // "screenshots" below the current directory.
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        const std::string name = theme == QMBRColors::Light ? "compose-music-light.png" : "compose-music-dark.png";
        EXPECT_TRUE(ctx.writePNG((folder / name).string()));
        // The pictures are written out for looking at; what the test checks about the rows is the
        // texts that are visible in the window.
        auto texts = kit::testing::visibleTexts(*window);
        for (const char* want : {"Pick a Song", "So What", "Miles Davis", "Morning", "Quiet Band"}) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want << " in " << name;
        }
        // Below the rows the list keeps the theme's background.
        const uint32_t below = ctx.pixelAt(270, 560);
        // Adds up red, green and blue, which gives 0 to 765. The light theme has to be above 576
        // and the dark one below 288, so a medium grey fails in both.
        const int brightness = int((below >> 16) & 0xff) + int((below >> 8) & 0xff) + int(below & 0xff);
        if (theme == QMBRColors::Light) {
            EXPECT_GT(brightness, 3 * 0xc0) << name;
        } else {
            EXPECT_LT(brightness, 3 * 0x60) << name;
        }
        QMBRTweetPostViewController::dismiss();
    }
}

}  // namespace

namespace {

TEST_F(ComposeServicesTest, ComposerOpenedForARecipientAsksOnItsFirstAppearanceOnly) {
    // Set up by hand and not through open(), since the composer has to be presented from another
    // controller here.
    window = kit::Window::make(kit::Rect(0, 0, 540, 620));
    auto root = std::make_shared<kit::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto screen = QMBRTweetPostViewController::presentWithDMPicker(root);
    clock.runUntilIdle();
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u);
    const auto& first = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(first.kind, "compose.people");
    EXPECT_TRUE(first.params["dm"].toBool());
    // Imitates a second appearance, as when a screen above the composer is closed. The count stays
    // at 1, so the recipient is not asked for again.
    screen->viewDidAppear(false);
    EXPECT_EQ(CorvanaScreenFactory::opened().size(), 1u);
    // A composer opened the ordinary way asks nothing.
    QMBRTweetPostViewController::present(root);
    clock.runUntilIdle();
    // The factory's list goes on from before, so an unchanged 1 means that the ordinary composer
    // opened no people menu.
    EXPECT_EQ(CorvanaScreenFactory::opened().size(), 1u);
}

}  // namespace
