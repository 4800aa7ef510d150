// Press previews of timeline rows through the view tree: the desktop's deep press at a part of a row
// previews the screen that part leads to in a card over the list; choosing the card pushes the
// finished screen, a click beside it closes it.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "browser/BrowserScreens.h"
#include "browser/QMBRAVVideoPlayerController.h"
#include "browser/QMBRReadabilityViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "cells/HXTwitterCoreTextView.h"
#include "cells/QMBRStatusAltCell.h"
#include "detail/DetailScreens.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/Label.h"
#include "kit/ui/PreviewingContext.h"
#include "people/PeopleScreens.h"
#include "people/QMBRUserViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "cells/QMBRPreviewScreens.h"
#include "timelines/QMBRTimelinePreviews.h"

using namespace corvana::testing;

namespace {

class TimelinePreviews : public TimelineScreenTest {
protected:
    TimelinePreviews() {
        CorvanaScreenFactory::reset();
        // The previewed screens come from the subsystems that own them, as in the app.
        corvanaRegisterProfilePreviews();
        corvanaRegisterDetailPreviews();
        corvanaRegisterBrowserPreviews();
        routeHome("[]");
        screen = HomeLikeScreen::make("");
        show(screen);
        EXPECT_TRUE(loaded(screen));
    }
    ~TimelinePreviews() override {
        // A card left open at the end holds its screen; it goes with the card.
        if (screen && screen->previewingContext()) screen->previewingContext()->dismissPreview();
        settle();
        // Previewed profiles look their user up; their requests end before the screens go.
        kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 20);
        settle();
        CorvanaScreenFactory::reset();
    }

    std::shared_ptr<QMBRStatusAltCell> row(int32_t i) {
        return std::dynamic_pointer_cast<QMBRStatusAltCell>(screen->tableView()->cellForRowAtIndexPath({0, i}));
    }
    static kit::Point centre(const kit::View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }
    // A point of the row's text that is on a link, in window co-ordinates.
    static std::optional<kit::Point> linkPoint(const HXTwitterCoreTextView& text) {
        for (double y = 2; y < text.bounds().height(); y += 3)
            for (double x = 2; x < text.bounds().width(); x += 3)
                if (text.linkAtPoint({x, y})) return text.convertPointToView({x, y}, nullptr);
        return std::nullopt;
    }
    // The deep press; returns the screen previewed (null when none).
    std::shared_ptr<kit::ViewController> press(kit::Point at) {
        kit::PreviewingContext::forcePress(*window, at);
        settle();
        return screen->previewingContext()->previewedViewController();
    }
    void chooseCard(const std::shared_ptr<kit::ViewController>& previewed) {
        ASSERT_TRUE(kit::testing::tap(*window, centre(*previewed->view())));
        settle();
    }

    std::shared_ptr<HomeLikeScreen> screen;
};

TEST_F(TimelinePreviews, PressingARowPreviewsItsDetailAndChoosingThePreviewPushesIt) {
    auto retweet = message("2", SignedInFixture::kScreenName, "RT @bob: tweet 1");
    retweet->setRtStatusId("1");
    retweet->setRt(message("1", "bob"));
    hold(screen, {message("3"), retweet});
    settle();

    auto preview = press(centre(*row(0)->textView()));
    auto detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(preview);
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->peek());
    EXPECT_EQ(detail->message()->statusId(), "3");
    EXPECT_FALSE(detail->buttonBar()) << "a preview has no button bar";
    EXPECT_EQ(screen->previewingContext()->sourceRect(), row(0)->frame());

    chooseCard(detail);
    EXPECT_EQ(nav->topViewController(), detail);
    EXPECT_FALSE(detail->peek());
    EXPECT_TRUE(detail->buttonBar());
    EXPECT_FALSE(screen->previewingContext()->previewedViewController());

    // A retweet previews the tweet it carries, as the row's tap opens it.
    nav->popViewControllerAnimated(false);
    settle();
    auto second = std::dynamic_pointer_cast<QMBRTweetShowViewController>(press(centre(*row(1)->textView())));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message()->statusId(), "1");
    EXPECT_EQ(second->tweetId(), "2");
    EXPECT_EQ(second->rtScreenName(), SignedInFixture::kScreenName);
    EXPECT_EQ(second->rtTweetId(), "2") << "the signed-in account's own retweet";
}

TEST_F(TimelinePreviews, TheAvatarPreviewsTheAuthorsProfile) {
    auto retweet = message("2", "carl", "RT @bob: tweet 1");
    retweet->setRtStatusId("1");
    retweet->setRt(message("1", "bob"));
    hold(screen, {retweet});
    settle();
    ASSERT_TRUE(row(0)->iconView());
    signedIn.server.route("GET", "/1.1/users/show.json",
                          Reply::json(R"({"id_str":"20","screen_name":"bob","name":"Bob","protected":false})"), true);

    auto profile = std::dynamic_pointer_cast<QMBRUserViewController>(press(centre(*row(0)->iconView())));
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->peek());
    EXPECT_EQ(profile->message()->screenName(), "bob");
    EXPECT_DOUBLE_EQ(profile->preferredContentSize().height, QMBRPreviewScreens::kProfilePreviewHeight);

    // The profile's own look-up ends while the card is open (an unknown user would put up an alert).
    kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 20);
    settle();
    EXPECT_FALSE(screen->presentedViewController() &&
                 std::dynamic_pointer_cast<kit::AlertController>(screen->presentedViewController()));
    screen->previewingContext()->dismissPreview();
    settle();
    EXPECT_FALSE(screen->previewingContext()->previewedViewController());
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_FALSE(screen->presentedViewController());
    // Below the last row nothing is previewed.
    EXPECT_FALSE(press({500, 740}));
}

TEST_F(TimelinePreviews, LinksInTheTextPreviewTheirPageOrTheMentionedProfile) {
    struct Case {
        std::string text;
        int64_t mobilizer;
        std::string expect;  // "browser", "reader" or "profile"
    } cases[] = {
        {"https://example.com/page", 0, "browser"},
        {"https://example.com/page", 2, "reader"},
        {"@bob", 0, "profile"},
    };
    int64_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.mobilizer));
        setSetting("mobilizerBrowserMode", c.mobilizer);
        screen->timeline()->clear();
        hold(screen, {message(std::to_string(++id), "ann", c.text)});
        settle();
        auto at = linkPoint(*row(0)->textView());
        ASSERT_TRUE(at);
        auto preview = press(*at);
        ASSERT_TRUE(preview);
        if (c.expect == "browser") {
            auto browser = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(preview);
            ASSERT_TRUE(browser);
            EXPECT_EQ(browser->url(), c.text);
            ASSERT_TRUE(browser->addressLabel());
            EXPECT_EQ(browser->addressLabel()->text(), "example.com");
            // Escape closes the card; a second press previews the page again and a click opens it.
            EXPECT_TRUE(window->handleKeyCommand(kit::kKeyInputEscape, kit::KeyModifierNone));
            settle();
            EXPECT_FALSE(screen->previewingContext()->previewedViewController());
            browser = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(press(*at));
            ASSERT_TRUE(browser);
            chooseCard(browser);
            EXPECT_EQ(nav->topViewController(), browser);
            EXPECT_FALSE(browser->peek());
            EXPECT_FALSE(browser->addressLabel()) << "the full browser has no address strip";
            EXPECT_DOUBLE_EQ(browser->webView()->frame().minY(), 0);
            nav->popViewControllerAnimated(false);
        } else if (c.expect == "reader") {
            auto reader = std::dynamic_pointer_cast<QMBRReadabilityViewController>(preview);
            ASSERT_TRUE(reader);
            EXPECT_TRUE(reader->peek());
            EXPECT_TRUE(reader->addressStrip());
            // While the card is up the list takes no other press; a click beside the card closes it.
            EXPECT_FALSE(kit::PreviewingContext::forcePress(*window, *at));
            ASSERT_TRUE(kit::testing::tap(*window, kit::Point{5, 5}));
            settle();
            EXPECT_FALSE(screen->previewingContext()->previewedViewController());
        } else {
            auto profile = std::dynamic_pointer_cast<QMBRUserViewController>(preview);
            ASSERT_TRUE(profile);
            EXPECT_EQ(profile->passedName(), "bob");
            screen->previewingContext()->dismissPreview();
        }
        settle();
    }
}

// A chosen player covers the list (presented, not pushed); a screen that has no preview form is
// not shown at all.
TEST_F(TimelinePreviews, AChosenPlayerIsPresentedAndAScreenWithNoPreviewFormIsDropped) {
    auto player = CorvanaScreenFactory::make("video.preview", kit::Value(kit::Value::Dictionary{{"url", "https://v.example/a.mp4"}}));
    ASSERT_TRUE(std::dynamic_pointer_cast<QMBRAVVideoPlayerController>(player));
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRAVVideoPlayerController>(player)->repeats());
    EXPECT_TRUE(QMBRPreviewScreens::commit(*nav, player));
    settle();
    EXPECT_EQ(nav->presentedViewController(), player);
    EXPECT_EQ(nav->topViewController(), screen);
    nav->dismissViewControllerAnimated(false);
    settle();

    EXPECT_FALSE(QMBRPreviewScreens::commit(*nav, kit::ViewController::make()));
    EXPECT_FALSE(QMBRPreviewScreens::commit(*nav, nullptr));
    settle();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_FALSE(nav->presentedViewController());
}

}  // namespace
