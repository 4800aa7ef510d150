// What the routes the screens ask for open: the held link menu's reading forms, the picture page of
// an older photo host's link, and the share sheet a long press in the image viewer offers, through
// the screen kinds the app registers.
#include <gtest/gtest.h>

#include "browser/KWEImageViewController.h"
#include "browser/QMBRBrowserUtils.h"
#include "browser/QMBRImageViewController.h"
#include "browser/QMBRReadabilityViewController.h"
#include "browser/QMBRSafariViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "detail/DetailScreens.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TextView.h"
#include "kit/web/WebView.h"
#include "model/QMBRMessage.h"
#include "tests/browser/BrowserTestSupport.h"

namespace link_routes_test {

class LinkRoutes : public BrowserTest {
protected:
    // What a screen shows: "browser" (pushed), "page", "page+reader", "reader", or "other".
    std::string shownAs(const std::shared_ptr<kit::ViewController>& shown) {
        clock.runUntilIdle();
        if (auto page = std::dynamic_pointer_cast<QMBRSafariViewController>(shown))
            return page->entersReaderIfAvailable() ? "page+reader" : "page";
        if (auto reader = std::dynamic_pointer_cast<QMBRReadabilityViewController>(shown))
            return reader->navigationController() && reader->navigationController()->presentingViewController() ? "reader"
                                                                                                                 : "reader (not shown)";
        if (auto b = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(shown))
            return nav->topViewController() == b ? "browser " + b->statusId() : "browser (not pushed)";
        return shown ? "other" : "nothing";
    }
    static std::shared_ptr<kit::Image> solid(int w, int h) {
        auto image = kit::Image::blank(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image->setPixel(x, y, 0xFF884422);
        return image;
    }
};

// The held link menu asks for the browser with the reading form it offers ("Safari Reader" 1,
// "Corvana Reader" 2); a plain request keeps pushing the in-app browser.
TEST_F(LinkRoutes, TheBrowserKindHonoursTheReadingFormItIsGiven) {
    const std::string link = "https://news.example/story";
    struct Case {
        int64_t browserMode;
        std::optional<int64_t> mobilizer;
        std::string expected;
    } cases[] = {
        {0, 2, "reader"}, {3, 2, "reader"}, {3, 1, "page+reader"}, {0, 1, "browser 77"},
        {3, 0, "page"},   {0, {}, "browser 77"}, {3, {}, "browser 77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("browserMode " + std::to_string(c.browserMode) + " mobilizer " +
                     (c.mobilizer ? std::to_string(*c.mobilizer) : "none"));
        TearDown();
        kit::Application::sharedApplication().reset();
        SetUp();
        defaults().setInteger(c.browserMode, "browserMode");
        defaults().setInteger(0, "mobilizerBrowserMode");
        kit::Value::Dictionary p{{"url", kit::Value(link)}, {"status_id", kit::Value("77")}};
        if (c.mobilizer) p["mobilizer"] = kit::Value(*c.mobilizer);
        EXPECT_EQ(shownAs(CorvanaScreenFactory::push(*root, "browser", kit::Value(std::move(p)))), c.expected);
    }
}

TEST_F(LinkRoutes, APictureLinkThatAsksForThePageGetsItWithSaveToLibrary) {
    auto tweet = std::make_shared<QMBRMessage>();
    tweet->setText("Look http://yfrog.com/abc");
    auto shown = CorvanaScreenFactory::present(
        *root, "viewer",
        kit::Value(kit::Value::Dictionary{{"url", kit::Value("http://yfrog.com/abc")},
                                          {"page", kit::Value(true)},
                                          {"message", kit::Value::object(tweet)}}));
    clock.advance(0.5);
    auto page = std::dynamic_pointer_cast<QMBRImageViewController>(shown);
    ASSERT_TRUE(page) << "the route showed no picture page";
    auto* pageNav = page->navigationController();
    ASSERT_TRUE(pageNav);
    EXPECT_TRUE(pageNav->presentingViewController());
    EXPECT_EQ(pageNav->navigationBar()->barStyle(), kit::BarStyle::Black);
    EXPECT_TRUE(pageNav->navigationBar()->isTranslucent());
    EXPECT_EQ(page->url(), "http://yfrog.com/abc");
    EXPECT_EQ(page->fixedUrl(), "http://yfrog.com/abc:iphone");
    EXPECT_EQ(page->captionView()->text(), "Look http://yfrog.com/abc");

    // The action button's sheet keeps the full picture: it asks the page which one that is.
    auto action = page->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(action);
    action->sendAction();
    clock.advance(0.5);
    auto sheet = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Hide frame", "Save to library", "Open in Browser", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Save to library"));
    auto& engine = *kit::RecordingWebEngine::of(*page->webView());
    EXPECT_EQ(engine.calls().back().text, "document.getElementById('imageToDownload').src");
    root->dismissViewControllerAnimated(false);
    clock.advance(0.5);
}

// Every road into the viewer from a screen answers a long press with the share sheet for the
// picture shown, from the viewer, and lets the picture be copied.
TEST_F(LinkRoutes, ALongPressInTheViewerOffersThePictureToShare) {
    corvanaRegisterDetailScreens();
    auto picture = solid(300, 200);
    auto tweet = std::make_shared<QMBRMessage>();
    tweet->setText("photo");
    tweet->setMedia({"https://pbs.twimg.com/media/a.jpg"});
    const std::vector<std::function<std::shared_ptr<kit::ViewController>()>> roads = {
        [&] {
            KWEImageInfo info;
            info.image = picture;
            return CorvanaScreenFactory::present(*root, "viewer",
                                                 kit::Value(kit::Value::Dictionary{{"info", kit::Value::object(
                                                                                                std::make_shared<KWEImageInfo>(info))}}));
        },
        // A picture of the composer's attachments, held in memory only.
        [&] {
            return CorvanaScreenFactory::present(*root, "viewer",
                                                 kit::Value(kit::Value::Dictionary{{"image", kit::Value::object(picture)}}));
        },
        [&] {
            auto tile = kit::ImageView::make(picture, kit::Rect(10, 10, 60, 40));
            root->view()->addSubview(tile);
            // The tapped tile's picture stands in while the photo is fetched.
            auto shown = QMBRBrowserUtils::goToPageLinkImageView(*root, tweet, "https://pbs.twimg.com/media/a.jpg", tile.get());
            return shown;
        },
    };
    for (size_t i = 0; i < roads.size(); ++i) {
        SCOPED_TRACE("road " + std::to_string(i));
        kit::Pasteboard::generalPasteboard().setString("");
        auto viewer = std::dynamic_pointer_cast<KWEImageViewController>(roads[i]());
        ASSERT_TRUE(viewer);
        clock.advance(1);
        ASSERT_TRUE(viewer->isPresented());
        ASSERT_EQ(viewer->image(), picture);
        const size_t before = CorvanaScreenFactory::opened().size();
        ASSERT_TRUE(kit::testing::longPress(*viewer->view(), clock, 1.0, kit::Point{400, 300}));
        clock.runUntilIdle();
        const auto& opened = CorvanaScreenFactory::opened();
        ASSERT_EQ(opened.size(), before + 1);
        EXPECT_EQ(opened.back().kind, "share");
        EXPECT_EQ(opened.back().params["image"].getObject<kit::Image>(), picture);
        EXPECT_FALSE(opened.back().params.contains("url"));
        EXPECT_TRUE(viewer->presentedViewController()) << "the sheet is not shown over the viewer";
        EXPECT_EQ(kit::Pasteboard::generalPasteboard().image(), picture);
        viewer->dismissViewControllerAnimated(false);
        viewer->dismiss(false);
        clock.advance(1);
    }
}

// A tweet's photos opened through the route step with Back and Next: the viewer closes and the
// neighbour opens through the route again, half a second later.
TEST_F(LinkRoutes, TheViewerRouteStepsThroughATweetsPhotos) {
    auto tweet = std::make_shared<QMBRMessage>();
    tweet->setText("three photos");
    auto info = std::make_shared<KWEImageInfo>();
    info->image = solid(300, 200);
    info->imageURL = "https://pbs.twimg.com/media/b.jpg";
    kit::Value::Array photos{kit::Value("https://pbs.twimg.com/media/a.jpg"), kit::Value("https://pbs.twimg.com/media/b.jpg"),
                             kit::Value("https://pbs.twimg.com/media/c.jpg")};
    auto shown = std::dynamic_pointer_cast<KWEImageViewController>(CorvanaScreenFactory::present(
        *root, "viewer",
        kit::Value(kit::Value::Dictionary{{"info", kit::Value::object(info)},
                                          {"message", kit::Value::object(tweet)},
                                          {"images", kit::Value(photos)},
                                          {"index", kit::Value(int64_t(1))}})));
    ASSERT_TRUE(shown);
    clock.advance(1);
    ASSERT_GT(shown->nextButton()->alpha(), 0) << "no Back and Next for the tweet's photos";
    EXPECT_TRUE(shown->backButton()->isEnabled());
    ASSERT_TRUE(kit::testing::tap(*shown->nextButton()));
    clock.advance(0.4);
    EXPECT_FALSE(shown->isPresented());
    clock.advance(0.2);
    // The neighbour's request: its photo, its place in the list, the same tweet.
    const auto& again = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(again.kind, "viewer");
    auto nextInfo = again.params["info"].getObject<KWEImageInfo>();
    ASSERT_TRUE(nextInfo);
    EXPECT_EQ(nextInfo->imageURL, "https://pbs.twimg.com/media/c.jpg");
    EXPECT_EQ(nextInfo->altText, "three photos");
    EXPECT_EQ(again.params["index"].toInt(), 2);
    EXPECT_EQ(again.params["images"].array().size(), 3u);
    EXPECT_EQ(again.params["message"].getObject<QMBRMessage>(), tweet);
    if (auto next = std::dynamic_pointer_cast<KWEImageViewController>(again.screen.lock())) {
        EXPECT_EQ(next->selectedIndex(), 2);
        next->dismiss(false);
    }
    clock.advance(1);
}

}  // namespace link_routes_test
