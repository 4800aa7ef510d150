/*
 * Drives PreviewImageView against a fake loader that stores requests, so a test picks the moment
 * and content of an answer and can look at the view before, between and after. The usual path is
 * to set the flags, call createView, then setUrl or setUrlBlur, then call a stored completion and
 * read the image view, the overlays or the animation log. The loader, the authorization source and
 * the screen scale are shared beyond a single view, so the fixture sets them before a preview is
 * made and clears the first two afterwards. Later tests add the window, the run loop and
 * background work, on which keeping, dropping and scaling a picture depend.
 */
#include <gtest/gtest.h>

#include "cells/PreviewImageView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/system/DeviceInfo.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRConfiguration.h"
#include "tests/kit/UITestSupport.h"

namespace {

// Records the requests and answers them when the test says so.
class FakeLoader : public PreviewImageLoader {
public:
    // One of the two callbacks is filled, depending on the loader method that was called:
    // loadImage fills cached, downloadImage fills header and plain. Calling the empty one throws
    // std::bad_function_call, so a test must know which way its URL went.
    struct Request {
        std::string url, header;
        std::function<void(std::shared_ptr<kit::Image>, bool)> cached;
        std::function<void(std::shared_ptr<kit::Image>)> plain;
    };
    std::vector<Request> requests;
    // The same instance is handed out for each blur, so a test can tell by pointer that the view
    // shows the blurred copy and not the picture it was given.
    std::shared_ptr<kit::Image> blurred = kit::Image::blank(4, 4);
    double blurRadius = 0;

    void loadImage(const std::string& url,
                   std::function<void(std::shared_ptr<kit::Image>, bool)> completion) override {
        requests.push_back({url, {}, std::move(completion), {}});
    }
    void downloadImage(const std::string& url, const std::string& header,
                       std::function<void(std::shared_ptr<kit::Image>)> completion) override {
        requests.push_back({url, header, {}, std::move(completion)});
    }
    std::shared_ptr<kit::Image> blurredImage(const std::shared_ptr<kit::Image>&, double radius) override {
        blurRadius = radius;
        return blurred;
    }
};

class PreviewTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The scale must be set before a preview is created, because the factor checked in the
        // modes test follows from it. Setting it here also undoes the 1x screen which that test
        // leaves behind.
        kit::DeviceInfo::current().setScreenScale(2);
        loader = std::make_shared<FakeLoader>();
        PreviewImageView::setImageLoader(loader);
        // The header repeats the URL, so a test sees both that a request was signed and that it
        // was signed for its own address.
        PreviewImageView::setAuthorizationSource([](const std::string& url) { return "OAuth for " + url; });
    }
    void TearDown() override {
        // Both hooks are static. Left in place, they would carry this test's loader into whatever
        // runs next.
        PreviewImageView::setImageLoader(nullptr);
        PreviewImageView::setAuthorizationSource({});
        UITest::TearDown();
    }
    // The overlay and image frames expected below are worked out from this 200 x 120 default.
    std::shared_ptr<PreviewImageView> make(kit::Rect frame = kit::Rect(0, 0, 200, 120)) {
        return PreviewImageView::initWithFrame(frame);
    }
    std::shared_ptr<FakeLoader> loader;
};

TEST_F(PreviewTest, OverlaysForOneToFourMedia) {
    struct Case {
        const char* name;
        bool video, gif, small;
        int32_t count;
        int64_t duration;
        bool icon;
        std::string label;  // empty: no label
    };
    // Durations are in milliseconds: 3725000 is 3725 s, or 62 min 5 s, and the minutes wrap at 60,
    // which gives 02:05. A small tile counts the media beyond the one it shows, so three give +2,
    // and that count takes the place of GIF. A large tile shows no count.
    const std::vector<Case> cases = {
        {"long video drops the hour", true, false, false, 1, 3725000, true, "02:05"},
        {"video without a length", true, false, false, 1, 0, true, ""},
        {"small gif alone", false, true, true, 1, 0, true, ""},
        {"small gif of three", false, true, true, 3, 0, true, "+2"},
        {"large gif of three", false, true, false, 3, 0, true, "GIF"},
        {"small photo of two", false, false, true, 2, 0, false, "+1"},
        {"small photo of four", false, false, true, 4, 0, false, "+3"},
        {"large photo of four", false, false, false, 4, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = make();
        p->isVideo = c.video;
        p->isGif = c.gif;
        p->isSmall = c.small;
        p->mediaCount = c.count;
        p->videoDuration = c.duration;
        p->createView();
        // No request is answered in this loop, so icon and label have to be there before the
        // picture arrives.
        p->setUrl("https://pbs.example/a.jpg");
        EXPECT_EQ(static_cast<bool>(p->playButtonView()), c.icon);
        // A missing label and an empty one both read as an empty string here. The frame and colour
        // checks further down are skipped for such cases, since there may be no label to ask.
        EXPECT_EQ(p->overlayText() ? p->overlayText()->text() : std::string(), c.label);
        if (c.icon) {
            const auto& icon = p->playButtonView();
            EXPECT_EQ(icon->accessibilityLabel(), "Play video");
            EXPECT_FALSE(icon->isUserInteractionEnabled());
            EXPECT_EQ(icon->frame(), kit::Rect(0, 0, 200, 120));
            // The icon is tinted white wherever it is drawn.
            const auto& image = icon->image();
            ASSERT_TRUE(image);
            int opaque = 0;
            for (int y = 0; y < image->pixelHeight(); ++y)
                for (int x = 0; x < image->pixelWidth(); ++x) {
                    const uint32_t px = image->pixelAt(x, y);
                    // The top byte is alpha. Fully transparent pixels are skipped because their
                    // colour shows nowhere; a partly covered edge pixel is held to full white like
                    // the rest.
                    if (px >> 24) {
                        ++opaque;
                        EXPECT_EQ(px & 0xffffff, 0xffffffu);
                    }
                }
            // Without this an icon with nothing drawn in it would pass, as the colour check would
            // never run.
            EXPECT_GT(opaque, 0);
        }
        if (!c.label.empty()) {
            // A small tile's label starts 30 above the bottom edge but is 44 high, so it reaches
            // from 90 to 134, past the tile's 120. A large tile's label runs from 76 to 120 and
            // ends flush with the edge.
            EXPECT_EQ(p->overlayText()->frame(),
                      c.small ? kit::Rect(3, 120 - 30, 195, 44) : kit::Rect(5, 120 - 44, 100, 44));
            EXPECT_EQ(p->overlayText()->textColor(), kit::Color::whiteColor());
        }
    }
    // Part seconds are cut off, not rounded: 59999 ms stays at 59 s and does not become 01:00.
    EXPECT_EQ(PreviewImageView::timeFormatted(59999), "00:59");
    EXPECT_EQ(PreviewImageView::timeFormatted(600000), "10:00");
}

TEST_F(PreviewTest, ReusingAGifPreviewForAPhotoRemovesIconAndLabel) {
    auto p = make();
    p->isGif = true;
    p->createView();
    p->setUrl("https://pbs.example/g.jpg");
    ASSERT_TRUE(p->playButtonView());
    ASSERT_EQ(p->overlayText()->text(), "GIF");
    // Holding the label keeps it alive after the preview drops it, so its superview can still be
    // checked at the end.
    auto label = p->overlayText();

    // A second moving medium keeps the icon and label it has.
    p->isGif = false;
    p->isVideo = true;
    p->videoDuration = 5000;
    // An existing label is neither rebuilt nor rewritten, so it still says GIF although 5000 ms
    // would be 00:05 on a fresh preview.
    p->setUrl("https://pbs.example/v.jpg");
    EXPECT_EQ(p->overlayText(), label);
    EXPECT_EQ(p->overlayText()->text(), "GIF");

    p->isVideo = false;
    p->setUrl("https://pbs.example/p.jpg");
    EXPECT_FALSE(p->playButtonView());
    EXPECT_FALSE(p->overlayText());
    // Forgetting the label is not enough: it must also leave the view tree, or a reused row would
    // go on drawing it.
    EXPECT_FALSE(label->superview());
    EXPECT_TRUE(kit::testing::visibleTexts(*p).empty());
}

TEST_F(PreviewTest, ModesBuildTheirImageViewsAndFollowTheListOffset) {
    auto parallax = make();
    parallax->addParallax = true;
    parallax->addInsetShadow = true;
    parallax->createView();
    // The image overhangs the tile by 20 on all four sides: 200 + 40 by 120 + 40. The motion
    // effects below use the same 20 as their range, with opposite signs for the two axes.
    EXPECT_EQ(parallax->imageView()->frame(), kit::Rect(-20, -20, 240, 160));
    EXPECT_EQ(parallax->imageView()->contentMode(), kit::ContentMode::ScaleAspectFill);
    ASSERT_EQ(parallax->motionEffects().size(), 2u);
    EXPECT_EQ(parallax->motionEffects()[0].keyPath, "center.x");
    EXPECT_EQ(parallax->motionEffects()[0].minimumRelativeValue, 20);
    EXPECT_EQ(parallax->motionEffects()[1].keyPath, "center.y");
    EXPECT_EQ(parallax->motionEffects()[1].minimumRelativeValue, -20);
    // This overlay comes from addInsetShadow; the scrolling parallax preview below does not set it
    // and has none. It takes no touches, so it cannot swallow a tap meant for the tile.
    ASSERT_TRUE(parallax->overlayView());
    EXPECT_FALSE(parallax->overlayView()->isUserInteractionEnabled());
    parallax->updateOffsets(100);  // no scroll view: nothing moves
    EXPECT_EQ(parallax->imageView()->frame(), kit::Rect(-20, -20, 240, 160));

    auto scrollingParallax = make();
    scrollingParallax->addScrollingParallax = true;
    scrollingParallax->createView();
    EXPECT_EQ(scrollingParallax->scale, 4);  // a 2x screen
    // The scroll view is 200 taller than the tile, 120 + 200 = 320, and starts 100 above it, so
    // the surplus is split evenly over top and bottom.
    EXPECT_EQ(scrollingParallax->scrollView()->frame(), kit::Rect(0, -100, 200, 320));
    EXPECT_EQ(scrollingParallax->imageView()->frame(), kit::Rect(0, 50, 200, 320));
    EXPECT_FALSE(scrollingParallax->overlayView());
    scrollingParallax->updateOffsets(100);
    // The list offset is divided by scale: 100 / 4 = 25. In the plain scrolling mode below it is
    // passed on whole.
    EXPECT_EQ(scrollingParallax->scrollView()->contentOffset(), kit::Point(0, 25));

    auto scrolling = make();
    scrolling->addScrolling = true;
    scrolling->createView();
    ASSERT_TRUE(scrolling->overlayView()) << "the scrolling mode always has its overlay";
    EXPECT_EQ(scrolling->overlayView()->frame(), scrolling->scrollView()->frame());
    scrolling->updateOffsets(100);
    EXPECT_EQ(scrolling->scrollView()->contentOffset(), kit::Point(0, 100));
    // A preview resized before its image comes keeps its scroll view as wide as itself.
    scrolling->setFrame(kit::Rect(0, 0, 300, 120));
    scrolling->setUrl("https://pbs.example/a.jpg");
    EXPECT_EQ(scrolling->scrollView()->frame().width(), 300);
    EXPECT_EQ(scrolling->imageView()->frame().width(), 300);

    // The scale is changed last, so that the previews above are all built for a 2x screen.
    kit::DeviceInfo::current().setScreenScale(1);
    auto oneX = make();
    oneX->addScrollingParallax = true;
    oneX->createView();
    EXPECT_EQ(oneX->scale, 3);
}

TEST_F(PreviewTest, ImagesFadeInUnlessCachedAndProtectedMediaAreSigned) {
    auto p = make();
    p->createView();
    auto image = kit::Image::blank(8, 8);

    p->setUrl("https://pbs.example/cached.jpg");
    ASSERT_EQ(loader->requests.size(), 1u);
    // The second argument says whether the picture came from the cache. With true it appears at
    // once at full alpha and no animation is recorded.
    loader->requests[0].cached(image, true);
    EXPECT_EQ(p->imageView()->image(), image);
    EXPECT_EQ(p->imageView()->alpha(), 1);
    EXPECT_TRUE(kit::AnimationLog::records().empty());

    p->setUrl("https://pbs.example/new.jpg");
    loader->requests[1].cached(nullptr, false);  // a failed download still fades the white back in
    ASSERT_EQ(kit::AnimationLog::records().size(), 1u);
    EXPECT_EQ(kit::AnimationLog::records()[0].duration, 0.3);
    EXPECT_EQ(p->imageView()->alpha(), 1);
    EXPECT_EQ(p->url(), "https://pbs.example/new.jpg");

    p->setUrl("https://ton.twitter.com/1.1/ton/data/dm/1/2/x.jpg");
    ASSERT_EQ(loader->requests.size(), 3u);
    EXPECT_EQ(loader->requests[2].header, "OAuth for https://ton.twitter.com/1.1/ton/data/dm/1/2/x.jpg");
    // The protected address must have gone through downloadImage. Stopping here avoids calling an
    // empty callback on the next lines.
    ASSERT_TRUE(loader->requests[2].plain);
    auto secret = kit::Image::blank(2, 2);
    loader->requests[2].plain(secret);
    EXPECT_EQ(p->imageView()->image(), secret);
    // The same callback is answered again, now with no image, to show that the picture already on
    // screen survives.
    loader->requests[2].plain(nullptr);
    EXPECT_EQ(p->imageView()->image(), secret) << "a failed protected download sets no image";

    // The log still holds the earlier fades. Clearing it makes the single record below belong to
    // the blurred picture, whose fade lasts 0.6 instead of 0.3.
    kit::AnimationLog::clear();
    p->setUrlBlur("https://pbs.example/blur.jpg", true);
    loader->requests[3].cached(image, false);
    EXPECT_EQ(p->imageView()->image(), loader->blurred);
    EXPECT_EQ(loader->blurRadius, 20);
    ASSERT_EQ(kit::AnimationLog::records().size(), 1u);
    EXPECT_EQ(kit::AnimationLog::records()[0].duration, 0.6);

    // A preview that went away ignores a late answer.
    auto gone = make();
    gone->createView();
    gone->setUrl("https://pbs.example/late.jpg");
    // The callback is copied out and called once the test has given up its reference to the
    // preview. There is nothing to assert: the call has to return without touching a destroyed
    // view.
    auto late = loader->requests.back().cached;
    gone.reset();
    late(image, false);
}

// Rows waiting for reuse and sections not shown are out of the window: their pictures, which the
// cache keeps within its limit, must not be held there beyond it.
TEST_F(PreviewTest, OutOfTheWindowACachedPictureIsLetGoAndComesBackWhenShown) {
    auto image = kit::Image::blank(8, 8);
    auto p = make();
    p->createView();
    window->addSubview(p);
    p->setUrl("https://pbs.example/a.jpg");
    loader->requests.back().cached(image, false);
    ASSERT_EQ(p->imageView()->image(), image);

    p->removeFromSuperview();
    EXPECT_EQ(p->imageView()->image(), nullptr);
    // Counting before the view returns shows that coming back asks exactly once more, without a
    // new setUrl.
    const size_t asked = loader->requests.size();
    window->addSubview(p);
    ASSERT_EQ(loader->requests.size(), asked + 1);
    EXPECT_EQ(loader->requests.back().url, "https://pbs.example/a.jpg");
    loader->requests.back().cached(image, true);
    EXPECT_EQ(p->imageView()->image(), image);
    EXPECT_EQ(p->imageView()->alpha(), 1);

    // Given another picture while out of the window (a reused row), it loads that one once.
    p->removeFromSuperview();
    p->setUrl("https://pbs.example/b.jpg");
    window->addSubview(p);
    // Two more than before: one for the first return and one for b.jpg. Had both setUrl and the
    // return to the window loaded it, there would be three.
    EXPECT_EQ(loader->requests.size(), asked + 2);
    EXPECT_EQ(loader->requests.back().url, "https://pbs.example/b.jpg");

    // A picture that arrives in a tree out of the window (a hidden section's list taking rows) goes
    // on the next turn; one whose view reached a window by then stays.
    auto hidden = kit::View::make(kit::Rect(0, 0, 300, 300));
    auto r = make();
    r->createView();
    hidden->addSubview(r);
    r->setUrl("https://pbs.example/c.jpg");
    loader->requests.back().cached(image, true);
    EXPECT_EQ(r->imageView()->image(), image);
    // The picture is still there right after the answer. Letting it go waits for a turn of the run
    // loop, which gives the tree time to reach a window first.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(r->imageView()->image(), nullptr);
    // The parent is added here, not the preview, so the preview has to notice the window through
    // its ancestors.
    window->addSubview(hidden);
    EXPECT_EQ(loader->requests.back().url, "https://pbs.example/c.jpg");
    loader->requests.back().cached(image, true);
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(r->imageView()->image(), image);

    // Pictures no cache keeps stay: a protected one and a blurred copy.
    struct Case {
        const char* url;
        bool blur;
    };
    for (const Case& c : {Case{"https://ton.twitter.com/1.1/ton/data/dm/1/2/x.jpg", false}, Case{"https://pbs.example/s.jpg", true}}) {
        auto q = make();
        q->createView();
        window->addSubview(q);
        if (c.blur) {
            q->setUrlBlur(c.url, true);
            loader->requests.back().cached(image, false);
        } else {
            q->setUrl(c.url);
            loader->requests.back().plain(image);
        }
        // What is shown is remembered instead of comparing with image, since the blurred case
        // shows the loader's own copy.
        const auto shown = q->imageView()->image();
        ASSERT_NE(shown, nullptr) << c.url;
        const size_t before = loader->requests.size();
        q->removeFromSuperview();
        EXPECT_EQ(q->imageView()->image(), shown) << c.url;
        window->addSubview(q);
        // As the picture was kept, coming back to the window must not ask for it again.
        EXPECT_EQ(loader->requests.size(), before) << c.url;
    }
}

// A photo arrives at its own size and shows filling the tile: it is scaled to the tile's device
// size away from the main thread, at the scale the tile was last drawn at (a window may draw at
// another scale than the screen says), so that the frame that shows it only copies the pixels.
TEST_F(PreviewTest, AnArrivingPhotoIsScaledAheadToTheSizeTheTileDrawsIt) {
    for (const double drawnScale : {1.0, 2.0}) {
        SCOPED_TRACE(drawnScale);
        auto p = make(kit::Rect(0, 0, 200, 120));
        p->createView();
        window->addSubview(p);
        // The context's scale is what counts. In the 1.0 round it differs from the 2x that the
        // fixture sets for the screen.
        kit::CairoContext frame(200, 120, drawnScale);
        // This draw must come before the answer, since it tells the tile the scale to prepare for.
        p->display(frame);  // the empty tile, before its picture comes
        p->setUrl("https://pbs.example/photo.jpg");
        auto photo = kit::Image::blank(300, 200);
        loader->requests.back().cached(photo, false);
        // Scaling runs on a background queue, so checking for the prepared copy without waiting
        // would be a race.
        kit::dispatch::waitUntilIdle();
        // Filled: 300 x 200 to 200 x 133.3 points, on the device at the drawn scale.
        const int width = int(std::lround(200 * drawnScale)), height = int(std::lround(200.0 * 200 / 300 * drawnScale));
        EXPECT_TRUE(photo->hasPreparedScaled(width, height));
        // An empty cache means that no scaled copy from earlier can serve this draw, so a count of
        // zero points to the prepared one.
        kit::CairoContext::clearScaledImageCache();
        p->display(frame);
        EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().made, 0u) << "the prepared copy is what the frame draws";
    }
}

}  // namespace
