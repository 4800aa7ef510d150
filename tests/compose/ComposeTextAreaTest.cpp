// The compose screen's text area, its quoted-tweet preview, its toolbar and overflow menu, and link
// shortening against a fake shortener.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "services/CorvanaScreenFactory.h"
#include "cells/PreviewImageView.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Image.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeAttachments.h"
#include "compose/QMBRDraftsViewController.h"
#include "compose/QMBRHashtagViewController.h"
#include "compose/QMBRTweetPostView.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTweetQuoteView.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "tests/compose/ComposeTestSupport.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

// Drives the compose screen in a 540 by 620 window, with a fake server in place of the network
// services. A test builds a message and a request, opens the screen through the fixture, then
// works it by typing, pushing buttons or choosing menu entries. It checks the visible views, the
// shared compose state, the recorded screen openings and the requests sent. Compose state, user
// defaults and recorded openings outlive a single screen, so tests that open several reset what
// would carry over.
std::shared_ptr<QMBRMessage> tweet(const std::string& author, const std::string& text,
                                   std::vector<std::string> media = {}) {
    auto m = std::make_shared<QMBRMessage>();
    m->setStatusId("42");
    m->setScreenName(author);
    m->setText(text);
    m->setTextDisplay(text);
    m->setMedia(std::move(media));
    return m;
}

class ComposeTextAreaTest : public TwitterClientTest {
protected:
    // What the screen sent for the tweet: its own profile and contacts look-ups aside.
    std::vector<RecordedRequest> sent() const { return requestsBesideComposerLookups(server); }
    // The base class goes first, because the shortener override needs the address of its server.
    // With the override in place, link shortening reaches the fake server, where a test can route
    // the answers.
    void SetUp() override {
        TwitterClientTest::SetUp();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
        kit::deployment::setOverride("shortener.tinyurlBase", server.url(""));
        CorvanaScreenFactory::reset();
    }
    // Undoes the setup from the screen outwards: the composer is dismissed while its window still
    // exists, then the window and the shared state go, and the base class comes last.
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
        kit::deployment::clearOverrides();
        CorvanaScreenFactory::reset();
        TwitterClientTest::TearDown();
    }
    // Shows the screen in a new window and lets the run loop go idle, so that work queued while
    // appearing is done before a test looks. The composer is fetched through current(), since the
    // factory's result is used only as the window's root. A second call replaces the fixture's
    // previous window.
    std::shared_ptr<QMBRTweetPostViewController> open(const QMBRComposeRequest& request = {}) {
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen(request));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        return QMBRTweetPostViewController::current();
    }
    // Opens a reply or a quote of the message. A reply starts with the author's name as its text,
    // "@ann" for a tweet by ann, and a quote starts empty. The message is moved into the request
    // first, so the name has to be read from the request afterwards.
    std::shared_ptr<QMBRTweetPostViewController> reply(std::shared_ptr<QMBRMessage> message, bool quote = false) {
        QMBRComposeRequest request;
        request.mode = quote ? QMBRComposeRequest::Mode::Quote : QMBRComposeRequest::Mode::Reply;
        request.message = std::move(message);
        request.text = quote ? "" : "@" + request.message->screenName();
        return open(request);
    }
    // The toolbar as names: a feature's accessibility label, "|" for a flexible space, "More", "counter".
    std::vector<std::string> toolbar(const QMBRTweetPostViewController& screen) {
        // The order of the checks matters. Spaces, the More button and the counter are recognised
        // before the general cases, so the counter gives a fixed name and not its changing number.
        // A custom label, such as a direct message's recipient, gives its own text.
        std::vector<std::string> out;
        for (const auto& item : screen.toolbarItems()) {
            if (item->systemItem() == kit::BarButtonSystemItem::FlexibleSpace) {
                out.push_back("|");
            } else if (item == screen.moreBigButton()) {
                out.push_back("More");
            } else if (item->customView() == screen.textLengthView()) {
                out.push_back("counter");
            } else if (auto label = std::dynamic_pointer_cast<kit::Label>(item->customView())) {
                out.push_back(label->text());
            } else {
                out.push_back(item->view()->accessibilityLabel());
            }
        }
        return out;
    }
    // Gives the button titles of the alert or menu now on screen, in their order, and an empty
    // list when none is presented.
    std::vector<std::string> sheetTitles() {
        std::vector<std::string> out;
        if (auto a = kit::testing::presentedAlert(*window)) {
            for (const auto& action : a->actions()) out.push_back(action.title);
        }
        return out;
    }

    std::shared_ptr<kit::Window> window;
};

// ---- Title line ----

TEST_F(ComposeTextAreaTest, TitleLineNamesTheAuthorAndCountsTheOthersMentioned) {
    QMBRAccount::sharedInstance().setScreenName("me");
    // Three names are mentioned, but "@me" is the account's own, so the title counts two others
    // besides the author.
    auto screen = reply(tweet("ann", "@bob @cat hello @me"));
    auto area = screen->tweetPostView();
    ASSERT_TRUE(area->replyTitle());
    EXPECT_EQ(area->replyTitle()->text(), "Replying to @ann and 2 others");
    // The argument is taken away from the number of others: 2 less 1 leaves "1 other". With 5 the
    // result stops at zero and the title names the author alone.
    area->updateReplyCount(1);
    EXPECT_EQ(area->replyTitle()->text(), "Replying to @ann and 1 other");
    area->updateReplyCount(5);  // never below nobody
    EXPECT_EQ(area->replyTitle()->text(), "Replying to @ann");
}

TEST_F(ComposeTextAreaTest, TitleLineForEditsQuotesAndNewTweets) {
    struct Case {
        QMBRComposeRequest::Mode mode;
        std::string text;
        std::string title;  // empty: no title line at all
    };
    // An edit counts the people mentioned and drops the count at zero, with "person" for one and
    // "people" for two. A quote names its author and ignores the mention of bob.
    const Case cases[] = {
        {QMBRComposeRequest::Mode::Edit, "nobody mentioned", "Editing Tweet"},
        {QMBRComposeRequest::Mode::Edit, "hi @bob", "Editing Tweet to 1 person"},
        {QMBRComposeRequest::Mode::Edit, "hi @bob and @cat", "Editing Tweet to 2 people"},
        {QMBRComposeRequest::Mode::Quote, "@bob look", "Commenting on Tweet from @ann"},
        {QMBRComposeRequest::Mode::New, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The compose state is shared between screens, so without this reset a case would open on
        // what the one before it left.
        QMBRTwitterPost::resetSharedInstance();
        QMBRComposeRequest request;
        request.mode = c.mode;
        if (c.mode != QMBRComposeRequest::Mode::New) request.message = tweet("ann", c.text);
        auto screen = open(request);
        auto title = screen->tweetPostView()->replyTitle();
        if (c.title.empty()) {
            EXPECT_FALSE(title);
        } else {
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), c.title);
        }
    }
}

// ---- Layout ----

TEST_F(ComposeTextAreaTest, PreviewSitsBelowTheTextAndLeavesWhenTheReplyIsCleared) {
    auto screen = reply(tweet("ann", "a photo of the sea", {"http://127.0.0.1:1/sea.jpg"}));
    auto area = screen->tweetPostView();
    auto quote = area->quoteView();
    ASSERT_TRUE(quote);
    const kit::Rect text = area->textView()->frame();
    EXPECT_EQ(text.minX(), 53);
    EXPECT_EQ(text.minY(), 45);  // under the title line
    // The title starts at 53 and is 65 narrower than the area, which leaves a margin of 12 at the
    // right.
    EXPECT_EQ(area->replyTitle()->frame(), kit::Rect(53, 20, area->bounds().width() - 65, 25));
    // The text starts at 45 and so ends at its height plus 45. The preview starts at the height
    // plus 49, four points below it.
    EXPECT_EQ(quote->frame().minY(), text.height() - 16 + 65);
    EXPECT_EQ(quote->frame().width(), area->bounds().width());
    EXPECT_TRUE(area->isScrollEnabled());

    // Clearing drops the replied-to tweet from the compose state. The explicit update then takes
    // the preview away, as there is no quoted tweet left to show.
    screen->clearButtonPushed();
    area->updateQuoteView();
    EXPECT_FALSE(area->quoteView());
}

TEST_F(ComposeTextAreaTest, ANewTweetFillsTheAreaRightOfTheAvatarAndShowsThePlaceholder) {
    auto screen = open();
    auto area = screen->tweetPostView();
    // With no title line the text moves up to 20, where the title would otherwise start. It runs
    // to the right and bottom edges, so there is nothing to scroll to.
    EXPECT_EQ(area->textView()->frame(),
              kit::Rect(53, 20, area->bounds().width() - 53, area->bounds().height() - 20));
    EXPECT_FALSE(area->isScrollEnabled());
    // Collects the visible texts again on each call, so the same check works before and after
    // typing.
    auto shown = [&] {
        const auto texts = kit::testing::visibleTexts(*screen->view());
        return std::find(texts.begin(), texts.end(), QMBRTweetPostView::kPlaceholder) != texts.end();
    };
    EXPECT_TRUE(shown());
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "x"));
    EXPECT_FALSE(shown());
}

// "Auto-capitalization": a letter typed where a sentence starts goes in as a capital; what is pasted
// keeps its case, and with the setting off nothing changes.
TEST_F(ComposeTextAreaTest, AutoCapitalizationCapitalizesTypedSentenceStartsOnlyWhenOn) {
    // The expected text covers the edges of the rule. Two spaces after "?" still start a sentence,
    // and so does a line break. "@ann" and "#ok" stay as they are, and the "g" in "e.g." has no
    // space before it. The space after "e.g." does count as a sentence start, which gives "This".
    const struct {
        bool on;
        const char* expected;
    } cases[] = {
        {true, "Hello there. Again?  Yes! @ann #ok\nNext, e.g. This. pasted words"},
        {false, "hello there. again?  yes! @ann #ok\nnext, e.g. this. pasted words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on ? "on" : "off");
        kit::UserDefaults::standardUserDefaults().setBool(c.on, "autoCapital");
        QMBRTwitterPost::resetSharedInstance();
        auto screen = open();
        ASSERT_TRUE(kit::testing::type(*screen->textView(), "hello there. again?  yes! @ann #ok\nnext, e.g. this. "));
        // The insertion comes right after "this. ", a place where a typed letter would become a
        // capital. The small "p" therefore shows that inserted text is exempt.
        screen->textView()->insertText("pasted words");
        EXPECT_EQ(screen->textView()->text(), c.expected);
        EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), c.expected) << "the compose state follows the text";
        QMBRTweetPostViewController::dismiss();
    }
}

TEST_F(ComposeTextAreaTest, MentionTipShowsOnceEver) {
    auto screen = reply(tweet("ann", "@bob hi"));
    EXPECT_TRUE(screen->tweetPostView()->popTip());
    EXPECT_TRUE(kit::UserDefaults::standardUserDefaults().boolForKey("tipMentionManage"));
    QMBRTweetPostViewController::dismiss();
    // Screen and compose state are both fresh for the second reply to the same tweet. What keeps
    // the tip away is the stored tipMentionManage flag.
    QMBRTwitterPost::resetSharedInstance();
    auto again = reply(tweet("ann", "@bob hi"));
    EXPECT_FALSE(again->tweetPostView()->popTip());
}

// ---- Quoted tweet preview ----

TEST_F(ComposeTextAreaTest, PreviewShowsThePhotoOrTheAvatarAndStartsTheTextsBesideIt) {
    struct Case {
        std::vector<std::string> media;
        bool photo;
        double x;
    };
    // The texts start 7 points right of the picture: a photo at 5 with width 64 ends at 69 and
    // gives 76, an avatar at 5 with width 32 ends at 37 and gives 44.
    for (const auto& c : {Case{{"http://127.0.0.1:1/p.jpg"}, true, 76}, Case{{}, false, 44}}) {
        // The frame comes in with height 0, and the view works out its own height from the
        // contents, which the check for more than 80 relies on. The author's name has 66
        // characters, meant to overflow a width of 400.
        auto quote = QMBRTweetQuoteView::initWithFrameWithMessage(kit::Rect(0, 0, 400, 0),
                                                                  tweet("a_rather_long_screen_name_" + std::string(40, 'x'),
                                                                        "the quoted text", c.media));
        EXPECT_GT(quote->frame().height(), 80);
        if (c.photo) {
            ASSERT_TRUE(quote->previewView());
            EXPECT_FALSE(quote->iconView());
            EXPECT_EQ(quote->previewView()->frame(), kit::Rect(5, 5, 64, 64));
            EXPECT_EQ(quote->previewView()->cornerRadius(), 5);
        } else {
            ASSERT_TRUE(quote->iconView());
            EXPECT_FALSE(quote->previewView());
            EXPECT_EQ(quote->iconView()->frame(), kit::Rect(5, 5, 32, 32));
        }
        kit::RecordingContext context;
        quote->drawRect(context, quote->bounds());
        // Only the beginning of the name is searched for, because the drawn string may have been
        // shortened to fit.
        const auto* name = context.findText("@a_rather_long");
        const auto* text = context.findText("the quoted text");
        ASSERT_TRUE(name && text);
        EXPECT_EQ(name->rect.minX(), c.x);
        EXPECT_EQ(text->rect.minX(), c.x);
        EXPECT_LE(name->rect.maxX(), 400);  // a long name is cut at the right edge
    }
}

TEST_F(ComposeTextAreaTest, PreviewColoursFollowTheTheme) {
    const auto& colors = QMBRColors::instance();
    struct Case {
        int32_t theme;
        kit::Color name, text;
    };
    const kit::Color grey77 = kit::Color::rgb8(77, 77, 77), grey157 = kit::Color::rgb8(157, 157, 157);
    // Light and Dark share two fixed greys. Dusk and PitchBlack take the name's colour from the
    // theme's time text but keep the fixed grey for the body. Custom uses its own name colour, or
    // the ordinary text colour when none is set.
    const Case cases[] = {
        {QMBRColors::Light, grey77, grey157},
        {QMBRColors::Dark, grey77, grey157},
        {QMBRColors::Dusk, colors.textTimeForeground(), grey157},
        {QMBRColors::PitchBlack, colors.textTimeForeground(), grey157},
        {QMBRColors::Custom, colors.nameColor().value_or(colors.textForground()), colors.textForground()},
    };
    auto m = tweet("ann", "words");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        kit::RecordingContext context;
        // The theme is handed in as an argument, so the loop can go through the five without
        // changing the stored setting or building a view.
        QMBRTweetQuoteView::drawTexts(context, *m, kit::Rect(0, 0, 300, 100), false, false, c.theme);
        ASSERT_TRUE(context.findText("@ann") && context.findText("words"));
        EXPECT_EQ(context.findText("@ann")->color, c.name);
        EXPECT_EQ(context.findText("words")->color, c.text);
    }
}

// ---- Toolbar ----

TEST_F(ComposeTextAreaTest, ToolbarFollowsTheSettingAndDropsAnOutdatedOne) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    struct Case {
        std::optional<std::string> setting;
        std::vector<std::string> shown;
        std::optional<std::string> settingAfter;
    };
    // These are accessibility labels, which differ from the names used in the setting: "Drafts" is
    // shown as "Draft Tweets", for example.
    const std::vector<std::string> byDefault = {"Insert @ character", "|", "Insert # character", "|",
                                                "Attach a photo or video", "|", "Find Gifs", "|",
                                                "More", "|", "counter"};
    // The toolbar has four feature places, followed by More and the counter. In the last case
    // "Nonsense" takes a place without giving a button, so two spaces stand side by side. Location
    // and Clear Tweet come fifth and sixth and are not shown, yet the stored setting is left as it
    // was.
    const Case cases[] = {
        {std::nullopt, byDefault, std::nullopt},
        {"Location,Drafts", byDefault, std::nullopt},  // predates the newer items: removed
        {"Location,Drafts,RodozevAdezo,Find Gifs",
         {"Location", "|", "Draft Tweets", "|", "RodozevAdezo Mode", "|", "Find Gifs", "|", "More", "|", "counter"},
         "Location,Drafts,RodozevAdezo,Find Gifs"},
        {"Drafts,Nonsense,Find Gifs,RodozevAdezo,Location,Clear Tweet",
         {"Draft Tweets", "|", "|", "Find Gifs", "|", "RodozevAdezo Mode", "|", "More", "|", "counter"},
         "Drafts,Nonsense,Find Gifs,RodozevAdezo,Location,Clear Tweet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(none)"));
        // The first case needs the key to be absent, which an empty string would not give. Writing
        // or removing it before opening matters, because the toolbar is built from it.
        if (c.setting) defaults.setObject(kit::Value(*c.setting), "composeToolbar");
        else defaults.removeObjectForKey("composeToolbar");
        auto screen = open();
        EXPECT_EQ(toolbar(*screen), c.shown);
        EXPECT_EQ(defaults.stringForKey("composeToolbar"), c.settingAfter);
        QMBRTweetPostViewController::dismiss();
    }
}

TEST_F(ComposeTextAreaTest, ToolbarIsRebuiltWhenTheSettingChanges) {
    auto screen = open();
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(std::string("Drafts,Clear Tweet,RodozevAdezo,Find Gifs")), "composeToolbar");
    // The new setting is stored before the notification goes out, because the rebuild reads it.
    // The check follows without a turn of the run loop, so the screen has to rebuild while the
    // notification is being delivered.
    kit::NotificationCenter::defaultCenter().post(QMBRTweetPostViewController::kComposeToolbarChanged);
    EXPECT_EQ(toolbar(*screen).front(), "Draft Tweets");
}

TEST_F(ComposeTextAreaTest, ADirectMessageShowsItsRecipientAndDisablesWhatItCannotCarry) {
    QMBRComposeRequest request;
    request.mode = QMBRComposeRequest::Mode::DM;
    request.screenName = "bob";
    auto screen = open(request);
    EXPECT_EQ(toolbar(*screen), (std::vector<std::string>{"DM to bob", "|", "|", "counter"}));
    // The counter keeps its place in the toolbar but is fully transparent for a direct message.
    EXPECT_EQ(screen->textLengthView()->alpha(), 0);
    // Feature items can be asked for by name even when the toolbar does not show them, as here,
    // where it holds just the recipient and the counter.
    for (const char* name : {"Drafts", "Schedule & Buffer", "Find Gifs", "Location"}) {
        EXPECT_FALSE(screen->featureItem(name)->isEnabled()) << name;
    }
    screen->moreButtonPushed();
    // Compared with the menu of a new tweet, the features a direct message cannot carry are left
    // out rather than listed as disabled.
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Shorten Links", "Clear", "Configure...", "Cancel"}));
}

TEST_F(ComposeTextAreaTest, HoldingTheMediaOrLinkButtonOpensItsSettingsInsteadOfItsAction) {
    // Shorten Links is not in the default toolbar. Both buttons have to be in the window, because
    // the test holds them down with simulated touches.
    kit::UserDefaults::standardUserDefaults().setObject(
        kit::Value(std::string("Attach Media,Shorten Links,RodozevAdezo,Find Gifs")), "composeToolbar");
    auto screen = open();
    kit::testing::VirtualClock clock;
    const struct {
        const char* item;
        const char* settings;
    } cases[] = {{"Attach Media", "settings.media"}, {"Shorten Links", "settings.link"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Forgets the openings of the previous case, so that the count of one below covers this
        // hold alone.
        CorvanaScreenFactory::reset();
        auto button = screen->featureItem(c.item)->view();
        ASSERT_TRUE(button->window());
        ASSERT_TRUE(kit::testing::longPress(*button, clock, 1.0));
        // A further second of virtual time lets delayed work run, so a tap action that came late
        // would show up in the count as well.
        clock.advance(1);
        // Only the settings: the hold must not also run the tap's action (the media picker).
        ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u);
        EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, c.settings);
        EXPECT_FALSE(screen->textView()->isFirstResponder());
        // The settings screen was pushed over the composer. Going back without animation puts the
        // toolbar in the window again for the next button.
        if (auto* nav = screen->navigationController()) nav->popToViewController(screen, false);
        clock.advance(1);
    }
}

TEST_F(ComposeTextAreaTest, MoreMenuOffersWhatTheToolbarDoesNotShow) {
    auto screen = open();
    screen->moreButtonPushed();
    // The default toolbar already shows the @ and # buttons, Attach Media and Find Gifs, so these
    // four are missing here. Several entries have shorter names than in the setting: "Schedule &
    // Buffer" is "Schedule", and "Recent Hashtags" is "Hashtags".
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Location", "Users & #ff", "Shorten Links", "Clear", "Drafts",
                                                       "Hashtags", "Tweet Music", "Schedule", "Audio",
                                                       "RodozevAdezo Mode", "Configure...", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Location"));
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, QMBRTweetPostViewController::kLocationScreen);
}

// The menu names what is attached: "Find Gifs" goes while a photo, a video or a GIF is queued, and
// a recorded clip turns "Audio" into "Remove Audio", which takes the clip off again.
TEST_F(ComposeTextAreaTest, MoreMenuNamesWhatIsAttached) {
    // The first four features fill the toolbar, which leaves Find Gifs and Audio Tweet for the
    // menu. Features that the setting does not name, such as Drafts, are not offered in either
    // place, and this keeps the expected lists short.
    kit::UserDefaults::standardUserDefaults().setObject(
        kit::Value(std::string("@ Button,# Button,RodozevAdezo,Location,Find Gifs,Audio Tweet")), "composeToolbar");
    using Attachments = QMBRComposeAttachments;
    // The GIF signature and sixteen zero bytes, 22 bytes in all, are passed as the file's data
    // beside a blank still image.
    const auto gif = std::string("GIF89a") + std::string(16, '\0');
    const struct {
        const char* queued;
        std::function<void(Attachments&)> attach;
        std::vector<std::string> menu;
    } cases[] = {
        {"nothing", [](Attachments&) {}, {"Find Gifs", "Audio", "Configure...", "Cancel"}},
        {"a photo", [](Attachments& a) { a.addPhoto(kit::Image::blank(4, 4)); }, {"Audio", "Configure...", "Cancel"}},
        {"a video", [](Attachments& a) { a.addVideo("video bytes"); }, {"Audio", "Configure...", "Cancel"}},
        {"a GIF", [&](Attachments& a) { a.addGif(kit::Image::blank(4, 4), gif); }, {"Audio", "Configure...", "Cancel"}},
        {"a clip", [](Attachments& a) { a.setSelectedAudio(true); },
         {"Find Gifs", "Remove Audio", "Configure...", "Cancel"}},
    };
    auto screen = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued);
        // One screen serves the whole loop, so its own attachments are changed through a reference
        // and emptied before each case. Otherwise a photo from one case would still hide Find Gifs
        // in the next.
        auto& attachments = *screen->attach()->attachments();
        attachments.clear();
        c.attach(attachments);
        screen->moreButtonPushed();
        EXPECT_EQ(sheetTitles(), c.menu);
        // The menu has to be closed before the next case, which looks for a newly presented one.
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Cancel"));
    }
    // Continues from the last case, whose clip is still attached, so "Remove Audio" is on offer.
    // The order of the table matters for this step.
    screen->moreButtonPushed();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Remove Audio"));
    // Lets queued work run, so that a recorder opened late would be caught by the check below.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(screen->attach()->attachments()->selectedAudio());
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "taking the clip off opens no recorder";
}

// Every entry of the More menu runs its own action, with every feature moved off the toolbar into the
// menu: the feature screens open by kind, the rest are known by what they leave behind.
TEST_F(ComposeTextAreaTest, EveryMoreMenuEntryRunsItsOwnAction) {
    // The @ and # buttons and two "none" entries use up the four toolbar places, which pushes the
    // other twelve features into the menu.
    kit::UserDefaults::standardUserDefaults().setObject(
        kit::Value(std::string("@ Button,# Button,none,none,Location,Attach Media,Users & #ff,RodozevAdezo,Find Gifs,"
                               "Shorten Links,Clear Tweet,Drafts,Recent Hashtags,Tweet #NowPlaying Music,"
                               "Schedule & Buffer,Audio Tweet")),
        "composeToolbar");
    using Screen = QMBRTweetPostViewController;
    // Lives through the whole loop, since the schedule menu appears after a delay and the test
    // moves that time on by hand.
    kit::testing::VirtualClock clock;
    const struct {
        const char* entry;
        const char* opens;  // the feature screen's kind, or null when `check` tells
        std::function<void(Screen&)> check;
    } cases[] = {
        {"Location", Screen::kLocationScreen, {}},
        {"Attach Media", Screen::kMediaScreen, {}},
        {"Users & #ff", Screen::kPeopleScreen, {}},
        {"Find Gifs", Screen::kGifScreen, {}},
        {"Tweet Music", Screen::kMusicScreen, {}},
        {"Audio", Screen::kAudioScreen, {}},
        {"Configure...", Screen::kToolbarConfigScreen, {}},
        {"Clear", nullptr, [](Screen& s) { EXPECT_EQ(s.textView()->text(), ""); }},
        {"Shorten Links", nullptr,
         [&](Screen&) {
             // The typed "hello" contains no link, so the action ends at once in its alert and
             // needs no answer from the server.
             auto a = kit::testing::presentedAlert(*window);
             ASSERT_TRUE(a);
             EXPECT_EQ(a->title(), "Shorten URLs");
         }},
        {"Drafts", nullptr,
         [](Screen& s) {
             // The drafts list comes inside a navigation controller, so the test looks at the top
             // of its stack. The hashtag list is presented directly.
             auto nav = std::dynamic_pointer_cast<kit::NavigationController>(s.presentedViewController());
             ASSERT_TRUE(nav);
             EXPECT_TRUE(std::dynamic_pointer_cast<QMBRDraftsViewController>(nav->topViewController()));
         }},
        {"Hashtags", nullptr,
         [](Screen& s) { EXPECT_TRUE(std::dynamic_pointer_cast<QMBRHashtagViewController>(s.presentedViewController())); }},
        {"Schedule", nullptr,
         [&](Screen&) {
             // The schedule menu waits for the More menu to go.
             EXPECT_FALSE(kit::testing::presentedAlert(*window));
             // Half a second of virtual time is enough for the delayed menu to appear. The check
             // before it shows that it was not there yet.
             clock.advance(0.5);
             auto a = kit::testing::presentedAlert(*window);
             ASSERT_TRUE(a);
             EXPECT_EQ(a->title(), "Schedule Tweets");
         }},
        {"RodozevAdezo Mode", nullptr, [](Screen& s) { EXPECT_TRUE(s.rodozevAdezoMode()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        CorvanaScreenFactory::reset();
        QMBRTwitterPost::resetSharedInstance();  // the composer keeps its text across openings
        auto screen = open();
        // Gives Clear something to remove, and lets the other branch show that opening a feature
        // screen leaves the text alone.
        ASSERT_TRUE(kit::testing::type(*screen->textView(), "hello"));
        screen->moreButtonPushed();
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, c.entry));
        if (c.opens) {
            ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u);
            EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, c.opens);
            EXPECT_EQ(screen->textView()->text(), "hello");
        } else {
            // An entry without a screen kind must not open a feature screen, which also catches
            // entries wired to the wrong action.
            EXPECT_TRUE(CorvanaScreenFactory::opened().empty());
            c.check(*screen);
        }
        QMBRTweetPostViewController::dismiss();
    }
}

TEST_F(ComposeTextAreaTest, AtAndHashButtonsInsertAtTheCursorAndCount) {
    auto screen = open();
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "hi "));
    // The two signs go in at the cursor, which typing left behind "hi ". The compose state has to
    // follow, as it does for typed text.
    screen->featureItem("@ Button")->sendAction();
    screen->featureItem("# Button")->sendAction();
    EXPECT_EQ(screen->textView()->text(), "hi @#");
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "hi @#");
    // "hi @#" has five characters, and 140 less 5 leaves 135.
    EXPECT_EQ(screen->textLengthView()->text(), "135");
}

TEST_F(ComposeTextAreaTest, ATextStartingWithDAndASpaceIsColouredAsADirectMessage) {
    kit::UserDefaults::standardUserDefaults().setInteger(QMBRColors::Light, QMBRColors::kThemeUseKey);
    auto screen = open();
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "d bob"));
    EXPECT_EQ(screen->view()->backgroundColor(), kit::Color::rgb(0.8, 0.8, 1.0));
    screen->textView()->setText("bob");
    // The text was set from code and not typed, so the change callback is called by hand to make
    // the screen look at the first characters again and restore the plain background.
    screen->textViewDidChange(*screen->textView());
    EXPECT_EQ(screen->view()->backgroundColor(), kit::Color::gray(252.0 / 255));
}

// ---- Threads ----

TEST_F(ComposeTextAreaTest, AThreadPrimesEachNextTweetAsAReplyAndStaysOpen) {
    // Both posts get the same answer, so 900 is the id of the first tweet and also what the second
    // one has to reply to.
    server.route("POST", "/1.1/statuses/update.json", Reply::json(tweetJson("900")));
    auto screen = open();
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "first"));
    screen->featureItem("RodozevAdezo")->sendAction();
    EXPECT_TRUE(screen->rodozevAdezoMode());
    // Turning the mode on puts "1/" in front of the text that was already there.
    EXPECT_EQ(screen->textView()->text(), "1/first");

    screen->sendButtonPushed();
    // The count goes up once the server's answer has been handled, so it serves as the signal that
    // the first tweet is out. The wait gives up after 20 seconds.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->rodozevAdezoCount() == 2; }, 20));
    EXPECT_TRUE(QMBRTweetPostViewController::active());
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_EQ(screen->textView()->text(), "2/");
    // The id from the answer is kept, as it becomes the reply target of the next tweet.
    EXPECT_EQ(screen->rodozevAdezoIds(), std::vector<std::string>{"900"});

    // The typed word follows the number already filled in, so the second tweet reads "2/second".
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "second"));
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->rodozevAdezoCount() == 3; }, 20));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 2u);
    // The body is form-encoded, so the slash of "1/first" appears as %2F. The first tweet of a
    // thread must carry no reply id, while the second one names 900.
    EXPECT_NE(requests[0].body.find("status=1%2Ffirst"), std::string::npos) << requests[0].body;
    EXPECT_EQ(requests[0].body.find("in_reply_to_status_id"), std::string::npos);
    EXPECT_NE(requests[1].body.find("in_reply_to_status_id=900"), std::string::npos) << requests[1].body;

    // A split is not offered inside a thread, and turning the mode off empties the composer.
    screen->textView()->setText(std::string(150, 'a'));
    // Setting the text from code is followed by an explicit recount, so that sending sees 150
    // characters, ten over the limit.
    screen->updateTextLengthView();
    screen->sendButtonPushed();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Post with Twitlonger", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Cancel"));
    screen->moreButtonPushed();
    // While the mode is on, its menu entry reads "Disable RodozevAdezo" instead of "RodozevAdezo
    // Mode".
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Disable RodozevAdezo"));
    EXPECT_FALSE(screen->rodozevAdezoMode());
    EXPECT_EQ(screen->textView()->text(), "");
    // The reply id has to go along with the mode, or the next ordinary tweet would be attached to
    // the thread.
    EXPECT_TRUE(QMBRTwitterPost::shardInstance()->getReplyId().empty());
}

// ---- Shortening links ----

TEST_F(ComposeTextAreaTest, LongLinksAreCollectedHttpFirstAndKnownShortHostsSkipped) {
    EXPECT_EQ(QMBRTweetPostViewController::longLinks(
                  "a https://example.org/x b http://example.com/y http://bit.ly/abc https://t.co/zz http:// c"),
              (std::vector<std::string>{"http://example.com/y", "https://example.org/x"}));
}

TEST_F(ComposeTextAreaTest, TheServicesShortLinksAreSkippedWhereverTheDeploymentPutsThem) {
    kit::deployment::setOverride("twitter.shortLinkBase", "http://127.0.0.1:8080/short");
    // Both links have the same host and port, so the host alone cannot decide. Only the one below
    // the configured "/short" path is skipped.
    EXPECT_EQ(QMBRTweetPostViewController::longLinks("a http://127.0.0.1:8080/short/L5 b http://127.0.0.1:8080/web/article/5"),
              (std::vector<std::string>{"http://127.0.0.1:8080/web/article/5"}));
}

TEST_F(ComposeTextAreaTest, ShortLinksReplaceEveryOccurrenceOnlyWhenTheReplyIsOneUrl) {
    // Answers by the link asked about. One reply is a link followed by a line break, which must
    // not end up in the tweet, and the other is an HTML page. Both have status 200, so the body
    // has to decide whether the shortening worked.
    server.route("GET", "/api-create.php", [](const RecordedRequest& r) {
        for (const auto& [k, v] : r.queryParams()) {
            if (k == "url" && v == "http://example.com/long") return Reply::text(200, "https://tinyurl.com/ab\n");
        }
        return Reply::text(200, "<html>Error: rate limited</html>");
    });
    auto screen = open();
    // Two different links in three places: the repeated one must change in both places, and the
    // failing one must stay as typed.
    screen->textView()->setText("see http://example.com/long and http://example.com/long also http://example.org/x");
    screen->linkButtonPushed();
    // The progress display is up as soon as the button is pushed, and it goes away only when the
    // work is over, so the wait below can use it as the end signal.
    EXPECT_TRUE(screen->isHudShown());
    EXPECT_EQ(screen->hudText(), "Shortening links...");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isHudShown(); }, 20));
    EXPECT_EQ(screen->textView()->text(),
              "see https://tinyurl.com/ab and https://tinyurl.com/ab also http://example.org/x");
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), screen->textView()->text());
    // The link answered with a page instead of a link stays long, and the user is told.
    auto a = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title(), "Shorten URLs");
    EXPECT_NE(a->message().find("http://example.org/x"), std::string::npos);
}

TEST_F(ComposeTextAreaTest, ShorteningWithNoLongLinkAsksNothing) {
    auto screen = open();
    screen->textView()->setText("only https://t.co/abc here");
    screen->linkButtonPushed();
    auto a = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->message(), "No long URLs were found");
    // The composer's own look-ups are already taken out of this list, so zero means the shortener
    // was not asked.
    EXPECT_EQ(sent().size(), 0u);
    EXPECT_FALSE(screen->isHudShown());
}

// ---- Pictures ----

// A made-up photo (sky over sea) handed out for every picture the preview asks for.
class PaintedPhotos final : public PreviewImageLoader {
public:
    // Notes the address and paints a 128 by 128 picture, with sky down to 70 and sea over the
    // remaining 58. The callback runs before this returns, so a preview has its picture without
    // any network.
    void loadImage(const std::string& url, std::function<void(std::shared_ptr<kit::Image>, bool)> done) override {
        asked.push_back(url);
        kit::CairoContext ctx(128, 128);
        ctx.drawLinearGradient(kit::Gradient::between(kit::Color::rgb8(120, 180, 240), kit::Color::rgb8(250, 220, 170)),
                               kit::Point(0, 0), kit::Point(0, 70));
        ctx.fillRect(kit::Rect(0, 70, 128, 58), kit::Color::rgb8(20, 90, 140));
        done(ctx.makeImage(), false);
    }
    void downloadImage(const std::string&, const std::string&, std::function<void(std::shared_ptr<kit::Image>)>) override {}
    std::vector<std::string> asked;
};

// Written next to the test binary for people to look at; never compared.
TEST_F(ComposeTextAreaTest, ScreenshotsOfAReplyToATweetWithAPhoto) {
    auto photos = std::make_shared<PaintedPhotos>();
    // The loader is shared by all preview views, so it is replaced before the first screen opens
    // and taken out again at the end of the test.
    PreviewImageView::setImageLoader(photos);
    kit::UserDefaults::standardUserDefaults().setBool(true, "tipMentionManage");  // the tip would cover the text
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        // The colours object is dropped after the theme is stored, so that the next use builds it
        // for the new theme.
        QMBRColors::resetInstance();
        QMBRTweetPostViewController::dismiss();
        QMBRTwitterPost::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName("alice");
        auto screen = reply(tweet("ann", "Evening at the harbour with @bob and @cat, the light was unreal",
                                  {"http://127.0.0.1:1/harbour.jpg"}));
        // The reply already begins with "@ann", so the typed text starts with a space. It ends in
        // a four-byte UTF-8 character, which puts an emoji into the picture.
        ASSERT_TRUE(kit::testing::type(*screen->textView(), " that looks lovely \xF0\x9F\x8C\x85"));
        kit::RunLoop::main().runUntilIdle();
        // Stops here if the photo did not arrive, since a picture without it would show the wrong
        // thing.
        ASSERT_TRUE(screen->tweetPostView()->quoteView()->previewView()->image());
        kit::CairoContext ctx(540, 620);
        // Layout has to be finished before drawing, or the picture could show views at old
        // positions.
        window->layoutIfNeeded();
        window->display(ctx);
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        // The CORVANA_SCREENSHOTS variable names the folder. Without it, a "screenshots" folder
        // under the working directory is used, and missing folders are created.
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        const std::string name = theme == QMBRColors::Light ? "compose-reply-light.png" : "compose-reply-dark.png";
        EXPECT_TRUE(ctx.writePNG((folder / name).string()));
        // The preview's box: light grey in the light theme, the theme's odd row colour in the dark one.
        const kit::Rect box = screen->tweetPostView()->quoteView()->frame();
        // Samples a point 10 in from the right and bottom edges of the box, away from the photo at
        // its left. The frame is relative to the text area, and the added 44 brings it to the
        // window's coordinates. The picture has the window's size, so one point is one pixel.
        const uint32_t boxPixel = ctx.pixelAt(int(box.maxX()) - 10, int(box.minY() + 44 + box.height()) - 10);
        EXPECT_EQ(boxPixel, (theme == QMBRColors::Light ? kit::Color::rgb8(244, 244, 244)
                                                        : QMBRColors::instance().oddBackground())
                                .argb())
            << name;
    }
    // One photo is asked for per theme, so two themes make two requests; more would mean that a
    // preview loaded its picture twice.
    EXPECT_EQ(photos->asked.size(), 2u);
    PreviewImageView::setImageLoader(nullptr);
}

}  // namespace
