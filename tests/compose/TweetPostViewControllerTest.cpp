// The compose screen in a window: its counter, its send checks, and the posting sequences over
// several accounts and split parts against a fake Twitter.
#include <gtest/gtest.h>

#include <filesystem>

#include "compose/QMBRDraftsViewController.h"
#include "compose/QMBRHashtagViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/media/SystemSound.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "settings/QMBRPostOptionsConfigTableViewController.h"
#include "tests/compose/ComposeTestSupport.h"
#include "tests/compose/ComposeToolbarPictures.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

// Drives the compose screen in a window against a fake server and compares what the user sees with
// what goes over the wire. SetUp stores a current account and a default reply, open() builds the
// window and hands back the live composer, a test enters text and presses send, and settle() runs
// the main loop until the requests are out and the clients are back. The current composer and the
// shared post state are reached through statics, so one screen's state can pass to the next within
// a test unless it is reset.
class ComposeScreenTest : public TwitterClientTest {
protected:
    // What the screen sent for the tweet: its own profile and contacts look-ups aside.
    std::vector<RecordedRequest> sent() const { return requestsBesideComposerLookups(server); }
    // The base fixture goes first because the server it provides gets its route here. Account 1 is
    // made current, and the posting route answers with id 900 whatever is posted, so a later part
    // of a split is expected to reply to 900. Tests that need a failure replace this route.
    void SetUp() override {
        TwitterClientTest::SetUp();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
        server.route("POST", "/1.1/statuses/update.json", Reply::json(tweetJson("900")));
    }
    // Takes things down from the screen inwards: the composer, its window, the shared post state,
    // then the server and the rest of the base fixture. The shared state is dropped so that text
    // or a reply target left by one test is not found by the next.
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
        TwitterClientTest::TearDown();
    }
    // Replaces the window on each call, so a second open() in one test stands for opening another
    // composer. The returned screen is the one registered as current, not the root controller, and
    // it is handed over after the main loop has run idle.
    std::shared_ptr<QMBRTweetPostViewController> open(const QMBRComposeRequest& request = {}) {
        // The screenshot test draws into a context of this same 540 by 620 size and samples a
        // pixel near the lower right corner, so a change here has to be made there too.
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen(request));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        return QMBRTweetPostViewController::current();
    }
    void type(QMBRTweetPostViewController& screen, const std::string& text) {
        // A fatal assertion in a helper leaves the helper, not the test that called it, so a test
        // goes on after a failed type().
        ASSERT_TRUE(kit::testing::type(*screen.textView(), text));
    }
    // The count is a running total since the start of the test, not the number of new requests:
    // the failure test waits for 2, then 4, then 5. Waiting for lent() to reach 0 as well means
    // the answers have been dealt with, not just that the requests have arrived.
    bool settle(size_t requests) {
        return kit::RunLoop::main().runUntil([&] { return sent().size() >= requests && lent() == 0; }, 20);
    }
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& r : sent()) out.push_back(r.body);
        return out;
    }
    std::shared_ptr<kit::AlertController> alert() { return kit::testing::presentedAlert(*window); }
    // Gives an empty list when no alert is shown, so a comparison with the expected titles fails
    // plainly instead of reading through a null alert.
    std::vector<std::string> actionTitles() {
        std::vector<std::string> out;
        if (auto a = alert()) {
            for (const auto& action : a->actions()) out.push_back(action.title);
        }
        return out;
    }

    std::shared_ptr<kit::Window> window;
};

TEST_F(ComposeScreenTest, CounterShowsWhatIsLeftAndEnablesSendOnlyWithText) {
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->textLengthView()->text(), "140");
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    EXPECT_EQ(screen->progressBar()->progress(), 0.0f);

    // The address is 51 characters long but is charged as one https link of 23, which leaves 140 -
    // 23 = 117.
    type(*screen, "https://example.com/a/long/path/beyond/twenty/three");
    EXPECT_EQ(screen->textLengthView()->text(), "117");
    EXPECT_TRUE(screen->sendButton()->isEnabled());

    // The text is set directly here instead of being typed, so the counter is refreshed by hand
    // before it is read.
    screen->textView()->setText(std::string(140, 'a'));
    screen->updateTextLengthView();
    EXPECT_EQ(screen->textLengthView()->text(), "0");
    // Exactly 140 characters is still within the limit: the count stays grey at 0 and the bar is
    // full. Red starts below zero, as with 145 characters and -5.
    EXPECT_EQ(screen->textLengthView()->textColor(), kit::Color::grayColor());
    EXPECT_EQ(screen->progressBar()->progress(), 1.0f);

    screen->textView()->setText(std::string(145, 'a'));
    screen->updateTextLengthView();
    EXPECT_EQ(screen->textLengthView()->text(), "-5");
    EXPECT_EQ(screen->textLengthView()->textColor(), kit::Color::rgb(1, 0, 0));
}

TEST_F(ComposeScreenTest, AFooterLowersTheLimitExceptForDirectMessages) {
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("via app"), "footer");
    auto screen = open();
    // The footer takes its 7 characters and the space that joins it to the text, so 140 - 8 = 132.
    EXPECT_EQ(screen->textLengthView()->text(), "132");
    // The text now opens like a direct message, so the footer's 8 characters are given back while
    // the 8 typed ones are charged. The counter therefore reads 132 again; with the footer still
    // counted it would read 124.
    type(*screen, "d bob hi");
    EXPECT_EQ(screen->textLengthView()->text(), std::to_string(140 - 8));
    QMBRComposeRequest dm;
    dm.mode = QMBRComposeRequest::Mode::DM;
    dm.screenName = "bob";
    auto dmScreen = open(dm);
    EXPECT_EQ(dmScreen->textLengthView()->text(), "140");
    // On the direct message screen the counter keeps its text but is fully transparent, so a check
    // of the text alone would not show that it is hidden.
    EXPECT_EQ(dmScreen->textLengthView()->alpha(), 0.0);
    EXPECT_EQ(dmScreen->title(), "Direct Message");
}

TEST_F(ComposeScreenTest, TooLongOffersSplitOnlyForTheCurrentAccountAndQuotesAreRefused) {
    auto screen = open();
    // One character over the limit is enough to bring up the choice instead of a post.
    screen->textView()->setText(std::string(141, 'a'));
    screen->updateTextLengthView();
    screen->sendButtonPushed();
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Post with Twitlonger", "Split Tweets", "Cancel"}));
    // The alert is closed without choosing an action, and the loop runs idle so that the next
    // actionTitles() reads a new alert and not this one.
    alert()->dismissViewControllerAnimated(false);
    kit::RunLoop::main().runUntilIdle();

    // With two accounts chosen the split choice goes away. A split chains replies through the id
    // of the part before, while a list of accounts is worked through one account at a time.
    screen->setUserArray({"1", "2"});
    screen->sendButtonPushed();
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Post with Twitlonger", "Cancel"}));
    alert()->dismissViewControllerAnimated(false);
    kit::RunLoop::main().runUntilIdle();

    // The 141 characters and both accounts are still in place. The hidden link alone changes the
    // outcome from a choice to a plain refusal, and after all three presses nothing has been sent.
    screen->setHiddenLink("https://twitter.com/ann/status/4");
    screen->sendButtonPushed();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "Retweets with comments must be 140 characters in length or less");
    EXPECT_EQ(sent().size(), 0u);
}

TEST_F(ComposeScreenTest, ThreeAccountsPostInTurnAndOnlyTheLastReports) {
    // Makes credentials out of the row id, so the Authorization header of a request shows which
    // account signed it: row 2 gives token-2.
    QMBROAuthClient::setTokenSource({{}, [](const std::string& rowId) {
                                         return kit::OAuthToken{"token-" + rowId, "secret-" + rowId};
                                     }});
    auto screen = open();
    type(*screen, "hello #all");
    screen->setUserArray({"1", "2", "3"});
    std::vector<std::string> huds, sounds;
    kit::UserDefaults::standardUserDefaults().setBool(true, "soundSent");
    // The player writes into a local vector, so it is taken off again further down before that
    // vector goes out of scope.
    kit::SystemSound::setPlayer([&](const std::string& path) { sounds.push_back(path); });
    screen->sendButtonPushed();
    huds.push_back(screen->hudText());
    // Waits for the second request without waiting for idle clients, because the overlay has to be
    // read in the middle of the sequence. By then one of the three posts is done and the text has
    // gone from 3 to 2.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sent().size() >= 2; }, 20));
    huds.push_back(screen->hudText());
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(huds, (std::vector<std::string>{"Sending tweets 3", "Sending tweets 2"}));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 3u);
    // The bodies are the same for all three accounts, so the order can be seen in the signatures
    // alone: request 0 carries token-1, request 1 token-2 and request 2 token-3.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].body, "status=hello%20%23all");
        EXPECT_NE(requests[i].header("Authorization").value_or("").find("token-" + std::to_string(i + 1)), std::string::npos)
            << "post " << i + 1 << " signed by its account";
    }
    EXPECT_EQ(toasts->others, 1) << "one \"Tweet sent\"";
    kit::SystemSound::setPlayer(nullptr);
    EXPECT_EQ(sounds, std::vector<std::string>{kit::SystemSound::resourcePath("woosh")}) << "one whoosh";
    EXPECT_FALSE(QMBRTweetPostViewController::active());
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_EQ(screen->textView()->text(), "") << "the sent notification clears the composer";
}

// No account row is current (none stored yet, or the setting was lost) while a token is signed in:
// the post goes out signed with that token, not for a made-up account with no token at all.
TEST_F(ComposeScreenTest, WithNoCurrentAccountThePostIsSignedWithTheTokenInUse) {
    // Undoes the account that SetUp made current, while the fixture's signed-in token stays in
    // use.
    kit::UserDefaults::standardUserDefaults().removeObjectForKey("accountId");
    auto screen = open();
    type(*screen, "hello");
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(1));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/1.1/statuses/update.json");
    const std::string authorization = requests[0].header("Authorization").value_or("");
    EXPECT_NE(authorization.find(std::string("oauth_token=\"") + SignedInFixture::kToken + "\""), std::string::npos)
        << authorization;
    EXPECT_TRUE(toasts->errors.empty());
}

TEST_F(ComposeScreenTest, AFailedChainedPostTakesTheOverlayDownAndKeepsTheAccountFirst) {
    Reply dropped = Reply::json(tweetJson("900"));
    // The connection ends before any byte of the answer, so the client cannot tell whether the
    // tweet was stored. That doubt is what leads to the timeline request.
    dropped.dropAfterBytes = 0;
    server.route("POST", "/1.1/statuses/update.json", dropped);
    server.route("GET", "/1.1/statuses/user_timeline.json", Reply::json("[]"));  // not posted after all
    auto screen = open();
    type(*screen, "hello");
    screen->setUserArray({"1", "2"});
    screen->sendButtonPushed();
    EXPECT_TRUE(screen->isHudShown());
    // The two requests are the post and the timeline lookup, both for account 1. The chain stops
    // there, so account 2 has posted nothing and both accounts stay in the list for another try.
    ASSERT_TRUE(settle(2));
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_EQ(screen->userArray(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(toasts->errors, (std::vector<std::pair<std::string, std::string>>{{"Error", "Tweet failed to send"}}));
    EXPECT_TRUE(QMBRTweetPostViewController::active());

    // An error status only ends the request: the overlay comes down too, after a server error once
    // the timeline shows the tweet was not stored after all.
    server.route("POST", "/1.1/statuses/update.json", Reply::text(503, "{}"));
    screen->sendButtonPushed();
    // The total rises from 2 to 4 because the 503 is followed by a lookup as well. The 403 below
    // adds one request and brings it to 5, since a refusal leaves no doubt about the outcome.
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(sent().back().path, "/1.1/statuses/user_timeline.json");
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_EQ(screen->userArray(), (std::vector<std::string>{"1", "2"}));
    server.route("POST", "/1.1/statuses/update.json", Reply::text(403, "{}"));
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(5));
    EXPECT_EQ(sent().back().path, "/1.1/statuses/update.json") << "a refusal needs no lookup";
    EXPECT_FALSE(screen->isHudShown());
}

TEST_F(ComposeScreenTest, SplitTextGoesOutAsNumberedRepliesToThePartBefore) {
    kit::UserDefaults::standardUserDefaults().setInteger(1, "splitFormat");
    auto screen = open();
    std::string text;
    // Builds worda, wordb and so on, starting over after wordz. That is 60 * 5 letters and 59
    // spaces, or 359 characters, which fills two parts of at most 140 and runs into a third.
    for (int i = 0; i < 60; ++i) text += (i ? " " : "") + std::string("word") + char('a' + i % 26);
    screen->textView()->setText(text);  // 60 words of 5: 359 characters
    screen->updateTextLengthView();
    screen->sendButtonPushed();
    ASSERT_EQ(actionTitles().at(1), "Split Tweets");
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Split Tweets"));
    ASSERT_TRUE(settle(3));
    const auto all = bodies();
    ASSERT_EQ(all.size(), 3u);
    // With this format a part opens with its number and a slash, and %2F is the encoded slash. The
    // first part starts the chain, so it names no tweet to reply to.
    EXPECT_TRUE(all[0].starts_with("status=1%2Fworda%20")) << all[0];
    EXPECT_EQ(all[0].find("in_reply_to_status_id"), std::string::npos);
    EXPECT_TRUE(all[1].starts_with("status=2%2F")) << all[1];
    EXPECT_NE(all[1].find("&in_reply_to_status_id=900"), std::string::npos);
    EXPECT_TRUE(all[2].starts_with("status=3%2F")) << all[2];
    // Three requests went out, but the user is told once that the tweet was sent.
    EXPECT_EQ(toasts->others, 1);
    EXPECT_FALSE(QMBRTweetPostViewController::active());
}

// A text that opens with a mention repeats the mentions the length counter finds (not the words
// that merely start with "@", punctuation and all) at the start of every later part.
TEST_F(ComposeScreenTest, SplitPartsRepeatTheMentionsOfATextThatOpensWithOne) {
    kit::UserDefaults::standardUserDefaults().setInteger(1, "splitFormat");
    auto screen = open();
    // The comma is there to tell a mention from a word: the repeated prefix must be "@ann @bob",
    // without the comma. The opening is 28 characters and the 50 words add 300, so 328 characters
    // need three parts.
    std::string text = "@ann, look at this with @bob";
    for (int i = 0; i < 50; ++i) text += std::string(" word") + char('a' + i % 26);
    screen->textView()->setText(text);
    screen->updateTextLengthView();
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Split Tweets"));
    ASSERT_TRUE(settle(3));
    const auto all = bodies();
    ASSERT_GE(all.size(), 3u);
    // The first part keeps the user's own opening, comma included, and gets no extra mentions. The
    // later parts carry "@ann @bob " between their number and the text.
    EXPECT_TRUE(all[0].starts_with("status=1%2F%40ann%2C%20look%20")) << all[0];
    EXPECT_TRUE(all[1].starts_with("status=2%2F%40ann%20%40bob%20word")) << all[1];
    EXPECT_TRUE(all[2].starts_with("status=3%2F%40ann%20%40bob%20word")) << all[2];
}

TEST_F(ComposeScreenTest, OpeningAnotherComposerClosesTheFirstAndHoldsTheStream) {
    std::vector<std::string> posted;
    kit::Token a = kit::NotificationCenter::defaultCenter().addObserver(
        this, "streamSuspend", [&](const kit::Notification&) { posted.push_back("suspend"); });
    kit::Token b = kit::NotificationCenter::defaultCenter().addObserver(
        this, "streamResume", [&](const kit::Notification&) { posted.push_back("resume"); });
    open();
    auto reply = std::make_shared<QMBRMessage>();
    reply->setStatusId("42");
    QMBRComposeRequest request;
    request.mode = QMBRComposeRequest::Mode::Reply;
    request.message = reply;
    request.text = "@ann";
    auto second = open(request);
    // Opening posts a resume before its suspend even when no composer was open, so two openings
    // give the pair twice. The last word is suspend, which keeps the stream held while the second
    // composer is up.
    EXPECT_EQ(posted, (std::vector<std::string>{"resume", "suspend", "resume", "suspend"}));
    EXPECT_EQ(second->title(), "Reply");
    EXPECT_EQ(second->textView()->text(), "@ann ");
    QMBRTweetPostViewController::dismiss();
    EXPECT_EQ(posted.back(), "resume");
    EXPECT_FALSE(QMBRTweetPostViewController::active());
}

TEST_F(ComposeScreenTest, SentHashtagsAreRemembered) {
    auto screen = open();
    type(*screen, "#one and #two and #one");
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(1));
    auto store = QMBRHashtagViewController::initWithStyle(kit::TableViewStyle::Plain);
    // The newest tag comes first. The second #one neither adds an entry nor moves the first one: a
    // list that moved repeats to the front would read one, two.
    EXPECT_EQ(store->getRecentHashTags(), (std::vector<std::string>{"two", "one"}));
}

TEST_F(ComposeScreenTest, ARetweetStyleTextGetsRoomInFrontAndOthersKeepTheirForm) {
    QMBRComposeRequest request;
    request.text = "RT @ann: hello";
    auto screen = open(request);
    // The space in front and the cursor at position 0 let the user type a remark before the RT.
    // The shared state must hold the same text as the view, since that is what gets posted.
    EXPECT_EQ(screen->textView()->text(), " RT @ann: hello");
    EXPECT_EQ(screen->textView()->selectedRange().location, 0u);
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), " RT @ann: hello");
    request.text = "plain";
    EXPECT_EQ(open(request)->textView()->text(), "plain");
}

TEST_F(ComposeScreenTest, ClosingAsksOnlyWhenThereIsSomethingToLoseAndCanSaveADraft) {
    auto screen = open();
    screen->closeButtonPushed();
    EXPECT_FALSE(QMBRTweetPostViewController::active()) << "an empty composer closes without a question";

    QMBRComposeRequest quote;
    quote.mode = QMBRComposeRequest::Mode::Quote;
    quote.message = std::make_shared<QMBRMessage>();
    quote.message->setStatusId("4");
    quote.quoteLink = "https://twitter.com/ann/status/4";
    screen = open(quote);
    // Typed words give the screen something to lose, so closing now asks.
    type(*screen, "worth reading");
    screen->closeButtonPushed();
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Save Draft", "Clear Tweet", "Don't Save", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Save Draft"));
    EXPECT_FALSE(QMBRTweetPostViewController::active());
    auto drafts = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
    drafts->getDrafts();
    EXPECT_EQ(drafts->draftTitle(), (std::vector<std::string>{"worth reading"}));
    // The link is not part of the visible text, so the draft has to store it separately. Titles
    // and links are parallel lists in which one index stands for one draft.
    EXPECT_EQ(drafts->draftHiddenLink(), (std::vector<std::string>{"https://twitter.com/ann/status/4"}));
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "");

    QMBRComposeRequest dm;
    dm.mode = QMBRComposeRequest::Mode::DM;
    dm.screenName = "bob";
    screen = open(dm);
    // Nothing was typed, yet a direct message still asks before closing. It offers no draft, and
    // leaving it must clear the direct message state so that the next composer starts as a tweet.
    screen->closeButtonPushed();
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Close & Don't Save", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Close & Don't Save"));
    EXPECT_FALSE(QMBRTwitterPost::shardInstance()->isDM());
}

TEST_F(ComposeScreenTest, ANewTweetKeepsTheUnsentTextButNotAnOldReply) {
    auto state = QMBRTwitterPost::shardInstance();
    auto old = std::make_shared<QMBRMessage>();
    old->setStatusId("42");
    state->createReplyPostWithReplyMessage("@ann", old);
    // The text is set after the reply is created because creating the reply writes its own prefix
    // into the text.
    state->updateText("@ann unsent words");
    auto screen = open();
    EXPECT_EQ(screen->textView()->text(), "@ann unsent words");
    // The words survive but the reply target does not; otherwise a new tweet would go out as an
    // answer to tweet 42.
    EXPECT_EQ(state->getReplyId(), "");
    EXPECT_EQ(screen->title(), "Compose");
}

// Every tool on the toolbar shows the picture the toolbar settings list shows for it, from the set of
// the system the app runs on (the lighter older set before 11), and the More button comes from the
// same set.
TEST_F(ComposeScreenTest, ToolbarPicturesComeFromTheSystemsSetLikeTheSettingsList) {
    ComposeSystemVersion system;
    for (const auto& [version, more] : {std::pair{"14.4", "1535-more"}, std::pair{"10.3", "727-more-toolbar"}}) {
        SCOPED_TRACE(version);
        // The version is set before the screen is opened, so the whole toolbar is built under it.
        system.set(version);
        auto screen = open();
        ASSERT_TRUE(screen);
        std::string tools = QMBRPostOptionsConfigTableViewController::defaultOrder();
        // Walks a comma-separated list. At the last entry find() gives npos, which min() cuts to
        // the length, so start ends one past the end and the loop stops: for "a,b" it goes 0, 2,
        // 4.
        for (size_t start = 0; start < tools.size();) {
            const size_t comma = std::min(tools.find(',', start), tools.size());
            const std::string tool = tools.substr(start, comma - start);
            start = comma + 1;
            const auto name = QMBRPostOptionsConfigTableViewController::iconNameForTool(tool);
            EXPECT_TRUE(composeToolSameShape(composeToolShown(*screen, tool), kit::imageNamed(name)))
                << tool << " should show " << name;
        }
        EXPECT_TRUE(composeToolSameShape(composeToolShown(*screen, "More"), kit::imageNamed(more)));
        QMBRTweetPostViewController::dismiss();
        window.reset();
    }
}

// The tools stand out from the bar: dark grey on the light themes' bar, white on the dark themes'
// (dark grey there would all but vanish); a tool in use is blue on both.
TEST_F(ComposeScreenTest, ToolbarToolsAreInkedForTheThemesBar) {
    const uint32_t grey = kit::Color::darkGrayColor().argb(), white = kit::Color::whiteColor().argb();
    const uint32_t blue = kit::Color::rgb8(78, 171, 243).argb();
    const std::pair<int64_t, uint32_t> cases[] = {{QMBRColors::Light, grey}, {QMBRColors::Dark, white},
                                                  {QMBRColors::PitchBlack, white}};
    for (const auto& [theme, ink] : cases) {
        SCOPED_TRACE(theme);
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        // The colours are held in a shared instance, so it is reset after the setting changes and
        // before the screen is built.
        QMBRColors::resetInstance();
        auto screen = open();
        ASSERT_TRUE(screen);
        for (const char* tool : {"Attach Media", "Drafts", "Clear Tweet"})
            EXPECT_EQ(composeToolInk(composeToolShown(*screen, tool)), ink) << tool;
        // The button is a toggle: one press turns the tool blue, a second gives it back the ink of
        // the theme.
        screen->rodozevAdezoPushed();
        EXPECT_EQ(composeToolInk(composeToolShown(*screen, "RodozevAdezo")), blue);
        screen->rodozevAdezoPushed();
        EXPECT_EQ(composeToolInk(composeToolShown(*screen, "RodozevAdezo")), ink);
        QMBRTweetPostViewController::dismiss();
        window.reset();
    }
}

TEST_F(ComposeScreenTest, ComposeFontSizeSetting) {
    // Settings 8 and -1 lie outside the list of sizes and fall back to 16, so a bad stored value
    // still gives a readable font.
    const std::pair<int64_t, double> cases[] = {{0, 12}, {5, 18}, {7, 22}, {8, 16}, {-1, 16}};
    for (const auto& [setting, size] : cases) {
        kit::UserDefaults::standardUserDefaults().setInteger(setting, "composeFontSize");
        EXPECT_EQ(QMBRTweetPostViewController::textFontSize(), size) << setting;
    }
}

// Written next to the test binary for people to look at; never compared.
TEST_F(ComposeScreenTest, ScreenshotsInLightAndDarkThemes) {
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        QMBRColors::resetInstance();
        // Each theme starts from an empty composer, not the text the last one kept.
        QMBRTweetPostViewController::dismiss();
        QMBRTwitterPost::resetSharedInstance();
        auto screen = open();
        type(*screen, "Composing a tweet with a link https://example.com/page and an emoji \xF0\x9F\x8E\x89");
        kit::RunLoop::main().runUntilIdle();
        kit::CairoContext ctx(540, 620);
        window->layoutIfNeeded();
        window->display(ctx);
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        // The folder comes from the environment variable when it is set, otherwise it is
        // "screenshots" under the working directory.
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        const std::string name = theme == QMBRColors::Light ? "compose-light.png" : "compose-dark.png";
        EXPECT_TRUE(ctx.writePNG((folder / name).string()));
        // The text area takes the theme's background: light in the light theme, dark in the dark one.
        const uint32_t inside = ctx.pixelAt(520, 600);
        // Adds the three colour channels, so the sum runs from 0 to 765. The light theme must pass
        // 3 * 208 = 624 and the dark one stay under 3 * 80 = 240, which leaves room for small
        // changes of shade.
        const int brightness = int((inside >> 16) & 0xff) + int((inside >> 8) & 0xff) + int(inside & 0xff);
        if (theme == QMBRColors::Light) {
            EXPECT_GT(brightness, 3 * 0xd0) << name;
        } else {
            EXPECT_LT(brightness, 3 * 0x50) << name;
        }
    }
}

}  // namespace
