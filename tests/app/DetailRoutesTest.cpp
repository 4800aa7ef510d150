// What a tap in the tweet detail opens in the app: the screens its page links, header, menu
// choices and pictures reach through the routes and screen makers the app installs at launch,
// for a tweet served by the sandbox; and the block and spam requests of its menu, checked on the
// sandbox's side.
#include <gtest/gtest.h>

#include "net/BufferClient.h"

#include <functional>

#include "app/CorvanaScreenMakers.h"
#include "browser/KWEImageViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "messages/QMBRDMThreadViewController.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/TextView.h"
#include "kit/web/WebView.h"
#include "model/QMBRMessage.h"
#include "people/QMBRListTimelineViewController.h"
#include "people/QMBRRetweetsOfTweetViewController.h"
#include "people/QMBRUserLookupViewController.h"
#include "search/QMBRSearchViewController.h"
#include "tests/people/ProfileTestSupport.h"
#include "timelines/QMBRUserTimelineViewController.h"

using namespace corvana::testing;

namespace {

// The routes are static, shared by every detail screen in the process, so the fixture puts back on
// the way out what it replaced on the way in. Tests push a detail through CorvanaScreenFactory,
// act on it, and read the outcome from top() or from the sandbox's tables.
class DetailRoutes : public ProfileSandboxTest {
protected:
    void SetUp() override {
        ProfileSandboxTest::SetUp();
        // Read before the install call, which sets the app's own routes; read after it, TearDown
        // would restore the wrong ones.
        saved = QMBRTweetShowViewController::routes();
        corvanaInstallScreenMakers();
        showWindow();
    }
    // Undoes the process-wide state a test can leave, before the base class takes its sandbox
    // down. It runs after a failed ASSERT too, so a test that stops halfway leaves neither an open
    // composer nor a changed browser setting to the next one.
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        kit::UserDefaults::standardUserDefaults().setInteger(0, "browserMode");
        QMBRTweetShowViewController::setRoutes(saved);
        ProfileSandboxTest::TearDown();
    }

    // Bob's tweet mentioning carol and bob's list, with a hashtag, a web link and three photos,
    // opened by id as a link to it would.
    std::shared_ptr<QMBRTweetShowViewController> openTweet() {
        auto& store = sb->store();
        sandbox::Tweet t;
        t.id = store.nextTweetId();
        t.userId = userId("bob");
        t.text = "@carol try #coffee with @bob/friends https://news.example/story https://t.co/M" + std::to_string(t.id);
        t.createdAt = kit::Clock::current().now() - 60;
        t.media = "photo:3";
        store.insertTweet(t);
        statusId = std::to_string(t.id);
        // The cast gives null when the factory makes no screen or one of another class.
        auto screen = std::dynamic_pointer_cast<QMBRTweetShowViewController>(
            CorvanaScreenFactory::push(*root, "detail", kit::Value(kit::Value::Dictionary{{"status_id", kit::Value(statusId)}})));
        EXPECT_TRUE(screen);
        // An ASSERT cannot be used in a function that returns a value, so failure is recorded by
        // EXPECT and passed on as null. Callers must ASSERT the result before using it.
        if (!screen) return nullptr;
        // The screen is pushed with only an id, so its message and header arrive later. Waiting
        // for the avatar as well matters to the case that taps it. A timeout is recorded as a
        // failure, but the screen is still returned.
        EXPECT_TRUE(waitFor([&] { return screen->message() && screen->avatarView() && idle(); }));
        return screen;
    }
    // A tweet of `author` with `text`, stored in the sandbox; its id.
    std::string insertTweet(const std::string& author, const std::string& text) {
        // statusId is left alone here, unlike in openTweet, so the caller has to keep the returned
        // id.
        auto& store = sb->store();
        sandbox::Tweet t;
        t.id = store.nextTweetId();
        t.userId = userId(author);
        t.text = text;
        t.createdAt = kit::Clock::current().now() - 60;
        store.insertTweet(t);
        return std::to_string(t.id);
    }
    // Follows the same steps as openTweet for a tweet already in the sandbox: null if no detail
    // was made, otherwise the screen once its message and avatar are there.
    std::shared_ptr<QMBRTweetShowViewController> openById(const std::string& id) {
        auto screen = std::dynamic_pointer_cast<QMBRTweetShowViewController>(
            CorvanaScreenFactory::push(*root, "detail", kit::Value(kit::Value::Dictionary{{"status_id", kit::Value(id)}})));
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        EXPECT_TRUE(waitFor([&] { return screen->message() && screen->avatarView() && idle(); }));
        return screen;
    }
    // The composer on top, once the sheet's choice has run.
    std::shared_ptr<QMBRTweetPostViewController> composer() {
        // A sheet's choice runs only after a delay, so the test clock has to move past it before
        // the top screen is read. The result is null when something other than a composer is on
        // top.
        clock.advance(0.6);
        settle();
        return std::dynamic_pointer_cast<QMBRTweetPostViewController>(top());
    }
    // Drops trailing spaces: "@bob " has its last other character at 3, so four characters are
    // kept. For empty or all-blank text the search gives npos, and npos + 1 wraps to 0, which
    // yields an empty string.
    static std::string trimmedText(const std::string& text) {
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // What the user sees on top: a presented screen, else the navigation stack's top.
    std::shared_ptr<kit::ViewController> top() {
        // Presented screens cover the navigation stack, so the chain of presentations is followed
        // to its end first. Only that last controller is unwrapped, so a composer presented inside
        // a navigation controller comes back as the composer itself.
        std::shared_ptr<kit::ViewController> vc = nav;
        while (vc->presentedViewController()) vc = vc->presentedViewController();
        if (auto n = std::dynamic_pointer_cast<kit::NavigationController>(vc)) return n->topViewController();
        return vc;
    }

    // The routes in force before SetUp, handed back in TearDown.
    QMBRTweetShowRoutes saved;
    // The id of the tweet openTweet stored last. It is empty until then, so expectations built
    // from it must come after that call.
    std::string statusId;
};

// The screen a case expects, described by one field: empty when the top screen is of another class.
template <class Screen>
std::function<std::string(kit::ViewController*)> field(std::function<std::string(Screen&)> get) {
    // The getter is captured by value because the returned function outlives this call. A null
    // screen or one of another class gives "<another screen>", which equals no expected text in
    // the table, so a wrong screen shows up as a plain mismatch.
    return [get](kit::ViewController* vc) {
        auto* s = dynamic_cast<Screen*>(vc);
        return s ? get(*s) : std::string("<another screen>");
    };
}

// Puts a comma before each name but the first: bob and carol give "bob,carol", and an empty list
// gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

// All cases share one detail screen. Each acts on it, compares one text read from the screen that
// opened, and pops back, so the next case starts from the same place.
TEST_F(DetailRoutes, PageLinksHeaderAndMenuChoicesOpenTheirScreens) {
    struct Case {
        const char* what;
        std::function<void(QMBRTweetShowViewController&)> tap;
        std::function<std::string(kit::ViewController*)> shown;
        std::string expected;
    };
    // Makes the page's web engine navigate, as following a link in the page would. The url is
    // captured by value since the tap runs later, in the loop. The hashtag case sends %23coffee
    // and expects the decoded #coffee, while the MentionedUsers link carries no names, so the
    // screen has to take them from its tweet.
    auto link = [](std::string url) {
        return [url](QMBRTweetShowViewController& s) { kit::RecordingWebEngine::of(*s.webView())->navigate(url); };
    };
    // Hands the choice straight to the screen under its sheet's title, without showing a sheet, so
    // both texts must match the ones the screen handles.
    auto menu = [](std::string sheet, std::string choice) {
        return [sheet, choice](QMBRTweetShowViewController& s) { s.actionSheetChoice(sheet, choice); };
    };
    const auto search = field<QMBRSearchViewController>([](auto& s) { return s.keyword(); });
    const auto profile = field<QMBRUserViewController>([](auto& s) { return s.chosenScreenName(); });
    const auto list = field<QMBRListTimelineViewController>([](auto& s) { return s.screenName() + "/" + s.listName(); });
    const auto mentioned = field<QMBRUserLookupViewController>([](auto& s) { return joined(s.lookupScreenNames()); });
    // This class serves one user or several. An empty list means the single name counts, so Recent
    // Tweets reads "bob" and Merged Timelines reads "bob,carol".
    const auto timeline = field<QMBRUserTimelineViewController>([](auto& s) {
        return s.screenNames().empty() ? s.screenName() : joined(s.screenNames());
    });
    const auto retweeters = field<QMBRRetweetsOfTweetViewController>([](auto& s) { return s.statusId(); });
    // The status id is read along with the url to check that the browser was told which tweet the
    // link came from.
    const auto browser = field<QMBRWebKitBrowserViewController>([](auto& s) { return s.url() + " " + s.statusId(); });

    // Opened before the table is built, because the table copies statusId into its expectations.
    auto screen = openTweet();
    ASSERT_TRUE(screen);
    const Case cases[] = {
        {"#hashtag", link("http://CorvanaParser/Hash/%23coffee"), search, "#coffee"},
        {"@mention", link("http://CorvanaParser/User/carol"), profile, "carol"},
        {"list", link("http://CorvanaParser/List/bob/friends"), list, "bob/friends"},
        {"in reply to line", link("http://CorvanaParser/MentionedUsers/"), mentioned, "carol,bob"},
        {"web link", link("https://news.example/story"), browser, "https://news.example/story " + statusId},
        {"avatar", [](QMBRTweetShowViewController& s) { kit::testing::tap(*s.avatarView()); }, profile, "bob"},
        {"Recent Tweets", menu("Tweet Options", "Recent Tweets"), timeline, "bob"},
        {"Merged Timelines", menu("Merged Timelines", "@carol"), timeline, "bob,carol"},
        {"Find Retweets", menu("Tweet Options", "Find Retweets"), retweeters, statusId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.tap(*screen);
        settle();
        clock.advance(0.6);  // menu choices run after the sheet has gone
        settle();
        auto shown = top();
        // The detail itself still being on top means the tap did nothing. The test stops here, as
        // the remaining checks would only read the wrong screen.
        ASSERT_TRUE(shown.get() != screen.get()) << "nothing opened";
        EXPECT_EQ(c.shown(shown.get()), c.expected);
        // Brings the detail back to the top for the next case, then lets requests begun by the
        // closed screen settle so they don't run into it.
        nav->popToViewController(screen, false);
        settleNetwork();
    }
}

TEST_F(DetailRoutes, APictureOpensTheViewerAmongTheTweetsPhotos) {
    auto screen = openTweet();
    ASSERT_TRUE(screen);
    const auto media = screen->message()->media();
    ASSERT_EQ(media.size(), 3u);
    // The middle picture is used on purpose: its index 1 differs from a default of 0, and a third
    // picture remains for the next button.
    screen->handleSingleTap(media[1]);
    settle();
    auto viewer = std::dynamic_pointer_cast<KWEImageViewController>(top());
    ASSERT_TRUE(viewer) << media[1] << " " << (top() ? top()->className() : "-");
    EXPECT_EQ(viewer->imageInfo().imageURL, media[1]);
    // The viewer gets the whole list and not just the tapped picture; stepping depends on it.
    EXPECT_EQ(viewer->photoArray(), media);
    EXPECT_EQ(viewer->selectedIndex(), 1);
    EXPECT_EQ(viewer->message(), screen->message());
    ASSERT_TRUE(viewer->nextButton());
    EXPECT_TRUE(viewer->nextButton()->isEnabled());

    // Next closes this viewer and, half a second later, shows the third photo.
    kit::testing::tap(*viewer->nextButton());
    settle();
    clock.advance(0.6);
    settle();
    auto third = std::dynamic_pointer_cast<KWEImageViewController>(top());
    ASSERT_TRUE(third);
    // A new viewer is expected, not the old one with another picture. The old one is still held
    // here, so its address cannot be reused and the comparison means what it says.
    ASSERT_NE(third, viewer);
    EXPECT_EQ(third->imageInfo().imageURL, media[2]);
    EXPECT_EQ(third->selectedIndex(), 2);
    settleNetwork();
}

TEST_F(DetailRoutes, WebLinksFollowTheBrowserSetting) {
    auto screen = openTweet();
    ASSERT_TRUE(screen);
    // Mode 1 sends web links out of the app; TearDown sets the mode back to 0.
    kit::UserDefaults::standardUserDefaults().setInteger(1, "browserMode");
    auto& app = kit::Application::sharedApplication();
    // The application object is shared by the tests in this process, so its list may already hold
    // links. Only growth by one is checked.
    const size_t before = app.openedURLs().size();
    kit::RecordingWebEngine::of(*screen->webView())->navigate("https://news.example/story");
    settle();
    // Runs what is still queued on the main loop, so that a late opening, inside or outside the
    // app, is seen by the checks below.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(top().get() == screen.get()) << "the link opened in the app";
    ASSERT_EQ(app.openedURLs().size(), before + 1);
    EXPECT_EQ(app.openedURLs().back(), "https://news.example/story");
}

// Both choices must end in a block of bob by alice; the spam report must also leave its own record
// naming bob.
TEST_F(DetailRoutes, BlockAndSpamChoicesReachTheService) {
    struct Case {
        const char* choice;
        const char* recorded;  // the sandbox's record of the request, or null
    };
    for (const Case& c : {Case{"Block @bob", nullptr}, Case{"Report for Spam", "report_spam"}}) {
        SCOPED_TRACE(c.choice);
        // Both cases wait for the same row. Left over from the first, it would end the second's
        // wait before its request had done anything.
        sb->store().exec("DELETE FROM blocks");
        auto screen = openTweet();
        ASSERT_TRUE(screen);
        screen->actionSheetChoice("Block, mute or report tweet", c.choice);
        ASSERT_TRUE(waitFor([&] { return inTable("blocks", "alice", "bob") && idle(); }));
        if (c.recorded) {
            EXPECT_FALSE(sb->store().rows("SELECT 1 FROM recorded WHERE service = ? AND body = ?", {std::string(c.recorded), std::string("bob")}).empty());
        }
        // openTweet pushes a new detail each time round, so the old one is removed first.
        nav->popToRootViewControllerAnimated(false);
        settleNetwork();
    }
}

// The sheet depends on who is mentioned besides the signed-in account, alice. In the first case
// Reply All puts the author first, then the mentions in order: alice is left out and carol, named
// twice, stays twice, giving "@bob @carol @carol". In the last case alice is the only mention, so
// no sheet appears.
TEST_F(DetailRoutes, HeldReplyOffersReplyOrReplyAllOnlyWhenOthersAreMentioned) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> sheet;  // empty: no sheet, the reply opens at once
        std::string choice;
        std::string expected;
    };
    const Case cases[] = {
        {"reply all", "@carol and @alice, see @carol", {"Reply", "Reply All", "Cancel"}, "Reply All", "@bob @carol @carol"},
        {"reply to the author", "@carol hello", {"Reply", "Reply All", "Cancel"}, "Reply", "@bob"},
        {"only the current account", "@alice hello", {}, "", "@bob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QMBRTwitterPost::shardInstance()->updateText("");  // no draft left from the case before
        auto screen = openById(insertTweet("bob", c.text));
        ASSERT_TRUE(screen && screen->replyButton());
        ASSERT_TRUE(kit::testing::longPress(*screen->replyButton(), clock, 1.0));
        settle();
        if (!c.sheet.empty()) {
            EXPECT_EQ(alertTitles(), c.sheet);
            ASSERT_TRUE(choose(c.choice));
        }
        // composer() moves the clock past the sheet's delay; without a sheet the extra time does
        // no harm.
        auto compose = composer();
        ASSERT_TRUE(compose) << "no composer on top";
        auto state = QMBRTwitterPost::shardInstance();
        // Compared without trailing spaces, since only the names and their order matter here.
        EXPECT_EQ(trimmedText(compose->textView()->text()), c.expected);
        EXPECT_EQ(state->replyMessage(), screen->message());
        // The text names whom the reply goes to: the service adds no one.
        EXPECT_FALSE(state->getAutoPopulateReplyMetadata());
        // The composer is closed before the stack is popped, as the next case opens a detail and
        // expects it uncovered.
        QMBRTweetPostViewController::dismiss();
        settle();
        nav->popToRootViewControllerAnimated(false);
        settleNetwork();
    }
}

// With a second account stored, holding a button asks which one should act. Each action is checked
// twice: the chosen account has the row, and the current one, alice, has none.
TEST_F(DetailRoutes, HeldRetweetAndLikeActAsTheChosenAccount) {
    const auto carol = sb.signIn("carol");
    // The account needs both steps: the sandbox issues carol's key and secret, and the app's
    // database must hold them for her to be offered in the sheet.
    ASSERT_TRUE(QMBRDatabase::insertAccount("carol", {carol.key, carol.secret}));
    const std::string id = insertTweet("bob", "a tweet to pass on");
    auto screen = openById(id);
    ASSERT_TRUE(screen && screen->retweetButton() && screen->likeButton());
    const int64_t tweet = std::stoll(id);

    ASSERT_TRUE(kit::testing::longPress(*screen->retweetButton(), clock, 1.0));
    settle();
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"@alice", "@carol", "Cancel"}));
    ASSERT_TRUE(choose("@carol"));
    ASSERT_TRUE(waitFor([&] {
        return !sb->store().rows("SELECT 1 FROM tweets WHERE user_id = ? AND retweeted_id = ?", {userId("carol"), tweet}).empty() && idle();
    }));
    // Read only after carol's row has arrived and the network is idle, so an extra retweet by
    // alice would already be visible.
    EXPECT_TRUE(sb->store().rows("SELECT 1 FROM tweets WHERE user_id = ? AND retweeted_id = ?", {userId("alice"), tweet}).empty());

    // Held shorter than the like's 0.8 s, nothing; then the same menu likes as the chosen account.
    ASSERT_TRUE(kit::testing::longPress(*screen->likeButton(), clock, 0.5));
    settle();
    EXPECT_FALSE(alert());
    ASSERT_TRUE(kit::testing::longPress(*screen->likeButton(), clock, 1.0));
    settle();
    ASSERT_TRUE(choose("@carol"));
    ASSERT_TRUE(waitFor([&] {
        return !sb->store().rows("SELECT 1 FROM likes WHERE user_id = ? AND tweet_id = ?", {userId("carol"), tweet}).empty() && idle();
    }));
    EXPECT_TRUE(sb->store().rows("SELECT 1 FROM likes WHERE user_id = ? AND tweet_id = ?", {userId("alice"), tweet}).empty());
}

// The detail gets the list as "neighbours" and its own place in it as "neighbour_index". With two
// tweets, each end is one step from the other, so both alerts and both directions can be reached.
TEST_F(DetailRoutes, PreviousAndNextStepThroughTheListTheTweetCameFrom) {
    std::vector<std::shared_ptr<QMBRMessage>> rows;
    kit::Value::Array neighbours;
    for (const char* text : {"first of the list", "second of the list"}) {
        auto m = QMBRMessage::init();
        // Each row is stored in the sandbox too, so its id belongs to a tweet the service knows.
        m->setStatusId(insertTweet("bob", text));
        m->setScreenName("bob");
        m->setName("Bob");
        m->setText(text);
        m->setTextDisplay(text);
        rows.push_back(m);
        neighbours.push_back(kit::Value::object(m));
    }
    auto first = std::dynamic_pointer_cast<QMBRTweetShowViewController>(CorvanaScreenFactory::push(
        *root, "detail",
        kit::Value(kit::Value::Dictionary{{"message", kit::Value::object(rows[0])},
                                          {"neighbours", kit::Value(neighbours)},
                                          {"neighbour_index", kit::Value(int64_t(0))}})));
    ASSERT_TRUE(first);
    settle();
    auto segments = first->segmentedControl();
    ASSERT_TRUE(segments);
    ASSERT_EQ(first->navigationItem().rightBarButtonItem()->customView(), segments);
    // The two segments show the drawn arrows, not words.
    ASSERT_EQ(segments->numberOfSegments(), 2u);
    // Checked first because two missing images would compare equal in the next line.
    ASSERT_TRUE(segments->imageForSegmentAtIndex(0));
    EXPECT_EQ(segments->imageForSegmentAtIndex(0), kit::imageNamed("nav_previous.png"));
    EXPECT_EQ(segments->imageForSegmentAtIndex(1), kit::imageNamed("nav_next.png"));
    EXPECT_NE(segments->imageForSegmentAtIndex(0), segments->imageForSegmentAtIndex(1));
    EXPECT_EQ(segments->titleForSegmentAtIndex(0), "");

    // Up on the first tweet: it stays, with the alert.
    ASSERT_TRUE(kit::testing::tap(*segments, kit::Point{20, 15}));
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "You are already at the first message");
    ASSERT_TRUE(choose("OK"));
    EXPECT_EQ(top(), first);

    // Down replaces this detail with the next tweet's.
    ASSERT_TRUE(kit::testing::tap(*segments, kit::Point{70, 15}));
    settle();
    auto second = std::dynamic_pointer_cast<QMBRTweetShowViewController>(top());
    ASSERT_TRUE(second && second != first);
    EXPECT_EQ(second->message()->statusId(), rows[1]->statusId());
    // The root and one detail. Had the next tweet been pushed on top of the first, there would be
    // three.
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // The keys: Command-down at the end of the list, Command-up back to the first.
    auto& app = kit::Application::sharedApplication();
    // The second tweet's detail is on top now, so the key goes to the end of the list and raises
    // the other alert.
    ASSERT_TRUE(app.sendKeyCommand(kit::kKeyInputDownArrow, kit::KeyModifierCommand));
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "You are already at the last message");
    ASSERT_TRUE(choose("OK"));
    ASSERT_TRUE(app.sendKeyCommand(kit::kKeyInputUpArrow, kit::KeyModifierCommand));
    settle();
    auto back = std::dynamic_pointer_cast<QMBRTweetShowViewController>(top());
    ASSERT_TRUE(back);
    // Compared by status id, since stepping puts up another detail and the first screen object
    // need not return.
    EXPECT_EQ(back->message()->statusId(), rows[0]->statusId());
    settleNetwork();
}

// The keys act on the detail while it is on top, so every screen, composer or alert that a key
// opens is closed before the next key is sent.
TEST_F(DetailRoutes, KeyCommandsReplyRetweetLikeAndOpenTheProfile) {
    const std::string id = insertTweet("bob", "keys on a tweet");
    auto screen = openById(id);
    ASSERT_TRUE(screen);
    auto& app = kit::Application::sharedApplication();
    const uint32_t cmd = kit::KeyModifierCommand;

    ASSERT_TRUE(app.sendKeyCommand("p", cmd));
    settle();
    auto profile = std::dynamic_pointer_cast<QMBRUserViewController>(top());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->chosenScreenName(), "bob");
    nav->popToViewController(screen, false);
    settleNetwork();

    ASSERT_TRUE(app.sendKeyCommand("r", cmd));
    settle();
    auto compose = std::dynamic_pointer_cast<QMBRTweetPostViewController>(top());
    ASSERT_TRUE(compose);
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->replyMessage(), screen->message());
    QMBRTweetPostViewController::dismiss();
    settle();

    ASSERT_TRUE(app.sendKeyCommand("t", cmd));  // the first-run retweet style asks
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Retweet Type");
    for (const auto& action : alert()->actions()) EXPECT_NE(action.title, "Add to Buffer") << "offered only once Buffer is signed in";
    // Cancelling leaves the tweet unretweeted and clears the sheet, so the same key can ask again
    // below.
    ASSERT_TRUE(choose("Cancel"));

    // Signed in to Buffer: the sheet offers it, and the tweet goes as an "RT" quote into a composer
    // in Buffer mode.
    ASSERT_TRUE(BufferClient::myCustomAuth().saveAccessToken("queue-token"));
    ASSERT_TRUE(app.sendKeyCommand("t", cmd));
    settle();
    ASSERT_TRUE(choose("Add to Buffer"));
    auto buffered = composer();
    ASSERT_TRUE(buffered);
    EXPECT_EQ(buffered->title(), "Add to Buffer");
    EXPECT_TRUE(buffered->bufferMode());
    // With room in front for the user's own words, as every retweet-style text gets.
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), " RT @bob: " + screen->message()->text());
    EXPECT_FALSE(buffered->featureItem("Location")->isEnabled());
    QMBRTweetPostViewController::dismiss();
    settle();
    BufferClient::myCustomAuth().removeAccessToken();

    ASSERT_TRUE(app.sendKeyCommand("l", cmd));
    // The like is sent in the background, so the sandbox is polled until alice's row is there and
    // nothing is pending.
    ASSERT_TRUE(waitFor([&] {
        return !sb->store().rows("SELECT 1 FROM likes WHERE user_id = ? AND tweet_id = ?", {userId("alice"), std::stoll(id)}).empty() && idle();
    }));
}

// The same button leads to two places: a tap opens the conversation with the sender, and a hold
// opens the composer addressed to him.
TEST_F(DetailRoutes, ADirectMessageIsAnsweredInItsConversationOrByANewMessage) {
    auto dm = QMBRMessage::init();
    dm->setStatusId("9001");
    dm->setScreenName("bob");
    dm->setName("Bob");
    // The conversation is opened with the sender's id as well as his name, and both are checked
    // below.
    dm->setUserId(userId("bob"));
    dm->setText("see you at noon");
    dm->setTextDisplay("see you at noon");
    // This type marks the message as a direct one; the reply button would otherwise write a public
    // reply.
    dm->setReplyType(QMBRMessage::ReplyTypeDirectMessage);
    // The message itself is passed, not an id to fetch, since no such tweet is stored in the
    // sandbox.
    auto screen = std::dynamic_pointer_cast<QMBRTweetShowViewController>(
        CorvanaScreenFactory::push(*root, "detail", kit::Value(kit::Value::Dictionary{{"message", kit::Value::object(dm)}})));
    ASSERT_TRUE(screen && screen->replyButton());
    settle();

    ASSERT_TRUE(kit::testing::tap(*screen->replyButton()));
    settle();
    auto thread = std::dynamic_pointer_cast<QMBRDMThreadViewController>(top());
    ASSERT_TRUE(thread) << (top() ? top()->className() : "nothing");
    EXPECT_EQ(thread->passedUser(), "bob");
    EXPECT_EQ(thread->passedUserId(), userId("bob"));
    nav->popToViewController(screen, false);
    settleNetwork();

    // Held: a new message to the sender.
    ASSERT_TRUE(kit::testing::longPress(*screen->replyButton(), clock, 1.0));
    settle();
    auto compose = std::dynamic_pointer_cast<QMBRTweetPostViewController>(top());
    ASSERT_TRUE(compose);
    auto state = QMBRTwitterPost::shardInstance();
    // Both values are needed: the flag makes it a direct message, and the name says who gets it.
    EXPECT_TRUE(state->isDirectMessage());
    EXPECT_EQ(state->messageTo(), "bob");
    settleNetwork();
}

}  // namespace
