// The full-screen image viewer on the virtual clock: presentation out of the thumbnail, the fitted
// geometry, double-tap zoom and the dimming that follows it, tap and fling dismissal, Back and Next,
// failed downloads, and the blur and edge colour behind it.
#include <gtest/gtest.h>

#include "browser/KWEImageEffects.h"
#include "browser/KWEImageViewController.h"
#include "kit/ui/TextView.h"
#include "net/KWESimpleImageDownloader.h"
#include "kit/graphics/CairoContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/MagnifyTarget.h"
#include "kit/ui/ProgressView.h"
#include "model/QMBRMessage.h"
#include "tests/browser/BrowserTestSupport.h"

namespace {

// Fills the blank picture pixel by pixel with one ARGB value, such as 0xFF336699 for an opaque
// blue.
std::shared_ptr<kit::Image> solid(int w, int h, uint32_t argb) {
    auto image = kit::Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->setPixel(x, y, argb);
    return image;
}

// Gives the tests one way to open a viewer over the root controller on the virtual clock. Each
// viewer opened through open() reports its dismissal to the same counter, so a test that opens
// several must reset the counter or take the earlier closings into account.
class Viewer : public BrowserTest {
protected:
    // Photos and index are used only together with a message; without one they are dropped.
    // Message, list and callback are all set before the viewer is shown, and the small clock step
    // afterwards is enough for the viewer to count as presented, as the first test checks.
    std::shared_ptr<KWEImageViewController> open(KWEImageInfo info, std::shared_ptr<QMBRMessage> message = nullptr,
                                                 std::vector<std::string> photos = {}, int32_t index = 0) {
        auto v = KWEImageViewController::initWithImageInfo(std::move(info), 0, 3);
        if (message) {
            v->setMessage(message);
            v->setImageArray(std::move(photos));
            v->setIndex(index);
        }
        v->setDidDismiss([this](KWEImageViewController&) { ++dismissals; });
        v->showFromViewController(*root, 0);
        clock.advance(0.01);
        return v;
    }
    // A 200 x 400 image from a thumbnail at (100, 100, 50, 100) with radius 6.
    KWEImageInfo thumbnailInfo() {
        // The tile is a direct subview of the root view, so its frame is already in the
        // coordinates of referenceView and can serve as referenceRect unchanged. Each call adds
        // another tile and points the member at the newest; the earlier ones stay in the root
        // view.
        tile = kit::ImageView::make(nullptr, kit::Rect(100, 100, 50, 100));
        root->view()->addSubview(tile);
        KWEImageInfo info;
        info.image = solid(200, 400, 0xFF336699);
        info.referenceView = root->view();
        info.referenceRect = tile->frame();
        info.referenceCornerRadius = 6;
        return info;
    }
    std::shared_ptr<kit::ImageView> tile;
    // Runs on across all viewers of one test. Loops that check for exactly one dismissal per case
    // set it back to 0 first.
    int dismissals = 0;
};

TEST_F(Viewer, GrowsFromTheThumbnailAndFitsTheImage) {
    auto v = open(thumbnailInfo());
    ASSERT_TRUE(v->isPresented());
    EXPECT_EQ(v->startingReferenceFrameForThumbnail(), root->view()->convertRectToView(tile->frame(), nullptr));
    EXPECT_EQ(v->imageView()->superview(), v->scrollView());
    // 200 x 400 in 1024 x 768: 384 x 768, centred by the side insets.
    EXPECT_EQ(v->imageView()->frame(), kit::Rect(0, 0, 384, 768));
    // The scale is 768 / 400 = 1.92, which makes the picture 200 * 1.92 = 384 wide. The width left
    // over is 1024 - 384 = 640, half of it on each side, while the height is filled and needs no
    // inset.
    EXPECT_EQ(v->scrollView()->contentInset(), (kit::EdgeInsets{0, 320, 0, 320}));
    EXPECT_DOUBLE_EQ(v->backdrop()->alpha(), 0.85);
    EXPECT_DOUBLE_EQ(v->imageView()->cornerRadius(), 0);
    ASSERT_TRUE(v->snapshotView());
    // 1024 * 0.94 is 962.56, so the tolerance of 0.5 accepts a width rounded to 963 but not one
    // cut down to 962.
    EXPECT_NEAR(v->snapshotView()->frame().width(), 1024 * 0.94, 0.5);  // on whole points
    EXPECT_DOUBLE_EQ(v->blurredSnapshotView()->alpha(), 1);
    // A thumbnail's image never shows the download indicator.
    EXPECT_DOUBLE_EQ(v->progressContainer()->alpha(), 0);
}

TEST_F(Viewer, DoubleTapZoomsToThreeAndBack) {
    auto v = open(thumbnailInfo());
    const kit::Point tap{512, 300};
    // The clock does not move between the two taps, so they count as one double tap. The half
    // second that follows lets the zoom animation finish before the final values are read.
    kit::testing::tap(*v->view(), tap);
    kit::testing::tap(*v->view(), tap);
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(v->zoomScale(), 3);
    EXPECT_DOUBLE_EQ(v->backdrop()->alpha(), 1);
    EXPECT_EQ(v->imageView()->frame().size, (kit::Size{384 * 3, 768 * 3}));
    EXPECT_TRUE(v->scrollView()->isScrollEnabled());
    EXPECT_EQ(v->scrollViewAccessibilityHint(), v->accessibilityHintZoomedIn());
    EXPECT_TRUE(v->view()->isUserInteractionEnabled());

    // The same double tap on a zoomed picture goes back to the fitted scale, and the dimming, the
    // insets and the scroll lock must all return with it.
    kit::testing::tap(*v->view(), tap);
    kit::testing::tap(*v->view(), tap);
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(v->zoomScale(), 1);
    EXPECT_DOUBLE_EQ(v->backdrop()->alpha(), 0.85);
    EXPECT_EQ(v->scrollView()->contentInset(), (kit::EdgeInsets{0, 320, 0, 320}));
    EXPECT_FALSE(v->scrollView()->isScrollEnabled());
    // Neither pair of taps may also be taken for the single tap that closes the viewer.
    EXPECT_EQ(dismissals, 0);
}

// A pinch (or Ctrl+wheel) from the window arrives in steps; the picture point under the fingers
// stays under them, and the scale stays between fitted and the maximum.
TEST_F(Viewer, PinchStepsZoomAboutTheFingers) {
    auto v = open(thumbnailInfo());
    auto sv = v->scrollView();
    auto* delegate = dynamic_cast<kit::MagnifyTarget*>(sv->scrollDelegate().get());
    ASSERT_TRUE(delegate);
    // Once the picture is wider than the screen, no centring or edge holds it back.
    const kit::Point fingers{512, 200};
    // Gives the picture point under p as a fraction of the picture's width and height, so that
    // values taken at different zoom scales can be compared. At the fitted scale, (512, 200) falls
    // at x = (512 - 320) / 384 = 0.5 and y = 200 / 768, about 0.26.
    auto pictureUnder = [&](kit::Point p) {
        const kit::Point local = v->imageView()->convertPointFromView(p, v->view().get());
        return kit::Point{local.x / v->imageView()->frame().width(), local.y / v->imageView()->frame().height()};
    };
    const kit::Point before = pictureUnder(fingers);
    // The steps multiply to 1.2 * 1.25 * 2 = 3. The picture is 460.8, then 576, then 1152 points
    // wide, so it is centred on the 1024-point screen until the last step. Centring cannot move
    // the point sideways here because the fingers are at the horizontal middle, x = 512.
    for (double step : {1.2, 1.25, 2.0}) {
        EXPECT_TRUE(delegate->magnifyScrollViewAboutPoint(*sv, step, sv->convertPointFromView(fingers, v->view().get())));
    }
    EXPECT_NEAR(v->zoomScale(), 3, 1e-9);
    const kit::Point after = pictureUnder(fingers);
    EXPECT_NEAR(after.x, before.x, 1e-6);
    EXPECT_NEAR(after.y, before.y, 1e-6);
    EXPECT_TRUE(sv->isScrollEnabled());
    // Both ends of the range are tested with factors far beyond it: 3 * 100 is held at the
    // maximum, and the tiny factor after it is held at 1, where scrolling is switched off again.
    delegate->magnifyScrollViewAboutPoint(*sv, 100, sv->convertPointFromView(fingers, v->view().get()));
    EXPECT_DOUBLE_EQ(v->zoomScale(), KWEImageViewController::kMaximumZoomScale);
    delegate->magnifyScrollViewAboutPoint(*sv, 0.001, sv->convertPointFromView(fingers, v->view().get()));
    EXPECT_DOUBLE_EQ(v->zoomScale(), 1);
    EXPECT_FALSE(sv->isScrollEnabled());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(Viewer, ATapCollapsesIntoTheThumbnailOnce) {
    auto v = open(thumbnailInfo());
    // Read before the tap, so that the collapsed picture is compared with the place it started
    // from.
    const kit::Rect thumb = v->startingReferenceFrameForThumbnail();
    kit::testing::tap(*v->view(), kit::Point{512, 300});
    // A single tap takes effect only when a second one can no longer follow, so the clock has to
    // pass the multiple-tap interval. The direct dismiss() then arrives while the viewer is
    // already closing, and the counter must still end at 1.
    clock.advance(kit::TapGestureRecognizer::kMultipleTapInterval + 0.01);
    v->dismiss();  // a second request while closing is ignored
    clock.advance(1);
    EXPECT_TRUE(v->isDismissing());
    EXPECT_EQ(v->imageView()->frame(), thumb);
    EXPECT_DOUBLE_EQ(v->imageView()->cornerRadius(), 6);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(root->presentedViewController());
}

// Two things decide the outcome: the speed at release, which holding still before letting go
// brings down, and whether the drag began on the picture. The fitted picture covers x from 320 to
// 704, so a drag starting at x = 100 is beside it and closes the viewer without throwing the
// picture.
TEST_F(Viewer, ReleasingADrag) {
    struct Case {
        const char* name;
        kit::Point from, to;
        bool holdBeforeRelease;
        bool dismissed, flicked;
    } cases[] = {
        {"slow release springs back", {512, 384}, {512, 484}, true, false, false},
        {"fast release on the image flies off", {512, 384}, {512, 584}, false, true, true},
        {"fast swipe beside the image closes without a flick", {100, 384}, {100, 584}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dismissals = 0;
        auto v = open(thumbnailInfo());
        const kit::Point rest = v->imageView()->center();
        kit::testing::drag(*v->view(), c.from, c.to, 4, c.holdBeforeRelease);
        clock.advance(3);
        EXPECT_EQ(dismissals, c.dismissed ? 1 : 0);
        EXPECT_EQ(v->imageIsFlickingAwayForDismissal(), c.flicked);
        if (c.flicked) {
            // A picture that was flung away is taken out of the view tree, whereas the other ways
            // of closing do not count as a flick.
            EXPECT_FALSE(v->imageView()->superview());
        }
        if (!c.dismissed) {
            EXPECT_EQ(v->imageView()->center(), rest);
            EXPECT_FALSE(v->isDraggingImage());
            // A viewer that sprang back is still presented on the root, so it is closed here
            // before the next case opens its own.
            v->dismiss();
            clock.advance(1);
        }
    }
}

TEST_F(Viewer, TouchesAreIgnoredWhenTheScreenSaysSo) {
    // Built by hand instead of through open(), because the interactions must be in place before
    // the viewer is shown.
    auto v = KWEImageViewController::initWithImageInfo(thumbnailInfo(), 0, 3);
    KWEImageViewControllerInteractions interactions;
    interactions.shouldTemporarilyIgnoreTouches = [](KWEImageViewController&) { return true; };
    v->setInteractions(interactions);
    v->setDidDismiss([this](KWEImageViewController&) { ++dismissals; });
    v->showFromViewController(*root, 0);
    clock.advance(0.01);
    kit::testing::tap(*v->view(), kit::Point{512, 300});
    kit::testing::drag(*v->view(), {512, 384}, {512, 684}, 3);
    clock.advance(2);
    EXPECT_EQ(dismissals, 0);
    EXPECT_DOUBLE_EQ(v->zoomScale(), 1);
    // Touches cannot close this viewer, so the test closes it by a direct call.
    v->dismiss();
    clock.advance(1);
}

// With a single photo both buttons are hidden, and the two enabled values in that row are then not
// checked. With three photos Back is off at index 0, Next is off at index 2, and both work at
// index 1.
TEST_F(Viewer, BackAndNextFollowThePhotoList) {
    auto tweet = QMBRMessage::init();
    const std::vector<std::string> three = {"a", "b", "c"};
    struct Case {
        std::vector<std::string> photos;
        int32_t index;
        bool visible, backEnabled, nextEnabled;
    } cases[] = {
        {{"a"}, 0, false, false, true},
        {three, 0, true, false, true},
        {three, 1, true, true, true},
        {three, 2, true, true, false},
    };
    for (const auto& c : cases) {
        auto v = open(thumbnailInfo(), tweet, c.photos, c.index);
        EXPECT_EQ(v->backButton()->alpha() > 0, c.visible);
        EXPECT_EQ(v->nextButton()->alpha() > 0, c.visible);
        if (c.visible) {
            EXPECT_EQ(v->backButton()->isEnabled(), c.backEnabled);
            EXPECT_EQ(v->nextButton()->isEnabled(), c.nextEnabled);
        }
        v->dismiss();
        clock.advance(1);
    }
    // Next hands over the current index; the screen decides the step.
    auto v = KWEImageViewController::initWithImageInfo(thumbnailInfo(), 0, 3);
    v->setMessage(tweet);
    v->setImageArray(three);
    v->setIndex(1);
    // Starts at a value no photo index has, so a handler that is never called fails the check
    // below.
    int32_t passed = -1;
    KWEImageViewControllerInteractions interactions;
    interactions.didPressNext = [&](KWEImageViewController&, const std::shared_ptr<QMBRMessage>& m,
                                    const std::vector<std::string>& images, int32_t index) {
        EXPECT_EQ(m, tweet);
        EXPECT_EQ(images, three);
        passed = index;
    };
    v->setInteractions(interactions);
    v->showFromViewController(*root, 0);
    clock.advance(0.01);
    kit::testing::tap(*v->nextButton());
    EXPECT_EQ(passed, 1);
    v->dismiss();
    clock.advance(1);
}

TEST_F(Viewer, AFailedDownloadWithoutPlaceholderClosesAfterPresenting) {
    KWEImageInfo info;
    info.imageURL = "file://" + home.path() + "/missing.jpg";
    auto v = open(info);
    // The download runs on the real run loop and not on the virtual clock, so the test first waits
    // for its result, up to the limit of 10, and then advances the clock to let the closing
    // animation finish.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return dismissals == 1 || v->imageDownloadFailed(); }, 10));
    clock.advance(1);
    EXPECT_TRUE(v->imageDownloadFailed());
    EXPECT_EQ(dismissals, 1);
    // Without a thumbnail it expands away rather than collapsing into nothing.
    EXPECT_DOUBLE_EQ(v->scrollView()->alpha(), 0);

    dismissals = 0;
    KWEImageInfo withPlaceholder = thumbnailInfo();
    // The picture is handed to the placeholder before image is cleared; in the other order both
    // would be null. With no image but an address, the viewer starts a download that fails like
    // the first one.
    withPlaceholder.placeholderImage = withPlaceholder.image;
    withPlaceholder.image = nullptr;
    withPlaceholder.imageURL = info.imageURL;
    auto kept = open(withPlaceholder);
    clock.advance(0.5);
    kit::RunLoop::main().runUntil([&] { return kept->downloadTask() == nullptr; }, 1);
    clock.advance(0.5);
    // With a placeholder to show, a failed download neither sets the failure flag nor closes the
    // viewer, and the placeholder stays as the picture, compared here by pointer.
    EXPECT_FALSE(kept->imageDownloadFailed());
    EXPECT_TRUE(kept->isPresented());
    EXPECT_EQ(kept->image(), withPlaceholder.placeholderImage);
    kept->dismiss();
    clock.advance(1);
}

// `view` drawn over `ground`.
std::shared_ptr<kit::Image> viewerDrawn(kit::View& view, kit::Color ground) {
    const kit::Size size = view.bounds().size;
    kit::CairoContext ctx(size.width, size.height);
    // The ground is painted first, so wherever the view is transparent the result shows this
    // colour. Black makes light parts stand out, white makes shadows stand out.
    ctx.fillRect(kit::Rect(0, 0, size.width, size.height), ground);
    view.display(ctx);
    return ctx.makeImage();
}

// Bounds are cut to whole pixels, and the right and bottom edges are left out. The area is in the
// picture's own pixels, so for a picture from viewerDrawn it is given in the coordinates of the
// drawn view.
int viewerCountPixels(const kit::Image& image, kit::Rect area, const std::function<bool(uint32_t)>& match) {
    int n = 0;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y)
        for (int x = int(area.minX()); x < int(area.maxX()); ++x) n += match(image.pixelAt(x, y)) ? 1 : 0;
    return n;
}

// Looks only at blue and green, which is enough for the greys drawn here; pure red would count as
// dark. Values from 0x80 to 0xC0 are neither light nor dark, so a mid grey matches neither test.
bool viewerIsLight(uint32_t argb) { return (argb & 0xFF) > 0xC0 && ((argb >> 8) & 0xFF) > 0xC0; }
bool viewerIsDark(uint32_t argb) { return (argb & 0xFF) < 0x80 && ((argb >> 8) & 0xFF) < 0x80; }

TEST_F(Viewer, WithoutAThumbnailTheDownloadIndicatorIsSeen) {
    // No address: nothing is downloaded, and the spinner turns until the user closes the viewer.
    auto v = open(KWEImageInfo{});
    clock.advance(1);
    ASSERT_TRUE(v->isPresented());
    ASSERT_DOUBLE_EQ(v->progressContainer()->alpha(), 1);
    EXPECT_EQ(v->progressContainer()->center(), v->view()->bounds().center());
    auto& box = *v->progressContainer();
    // A frame inside the container, which is also what viewerDrawn draws, so it can be used
    // directly as a pixel area in both pictures.
    const kit::Rect spinnerArea = v->spinner()->frame();
    EXPECT_EQ(spinnerArea.center(), (kit::Point{64, 64}));
    auto first = viewerDrawn(box, kit::Color::blackColor());
    EXPECT_GT(viewerCountPixels(*first, spinnerArea, viewerIsLight), 20);
    // It turns while on screen.
    clock.advance(0.25);
    auto later = viewerDrawn(box, kit::Color::blackColor());
    int changed = 0;
    for (int y = int(spinnerArea.minY()); y < int(spinnerArea.maxY()); ++y)
        for (int x = int(spinnerArea.minX()); x < int(spinnerArea.maxX()); ++x) changed += first->pixelAt(x, y) != later->pixelAt(x, y);
    EXPECT_GT(changed, 0);

    // The bar that takes over once the size is known: white for what has come, a dark track for the rest.
    v->spinner()->setAlpha(0);
    v->progressView()->setAlpha(1);
    v->progressView()->setProgress(0.5f);
    auto bar = viewerDrawn(box, kit::Color::blackColor());
    const double y = v->progressView()->frame().center().y;
    EXPECT_TRUE(viewerIsLight(bar->pixelAt(20, int(y))));
    const uint32_t track = bar->pixelAt(108, int(y));
    EXPECT_FALSE(viewerIsLight(track));
    // The mask removes alpha, so only the colour is compared with the black ground.
    EXPECT_NE(track & 0xFFFFFF, 0u) << "the rest of the bar is drawn, not left black";
    v->dismiss();
    clock.advance(1);
}

TEST_F(Viewer, BackAndNextStayVisibleOverAWhitePhoto) {
    auto v = open(thumbnailInfo(), QMBRMessage::init(), {"a", "b"}, 0);
    // White arrows over white: only their shadow shows them.
    auto drawn = viewerDrawn(*v->nextButton(), kit::Color::whiteColor());
    EXPECT_GT(viewerCountPixels(*drawn, v->nextButton()->bounds(), viewerIsDark), 5);
    v->dismiss();
    clock.advance(1);
}

TEST_F(Viewer, AWindowResizeEndsTheDragAndKeepsTheScreenBehindCentred) {
    auto v = open(thumbnailInfo());
    // Touches are sent one by one because the finger has to stay down while the window changes
    // size. Four moves of 15 points take it from y = 384 to 444, which is enough to start a drag.
    window->sendTouch(kit::Touch::Phase::Began, {512, 384});
    for (int i = 1; i <= 4; ++i) window->sendTouch(kit::Touch::Phase::Moved, {512, 384 + 15.0 * i});
    ASSERT_TRUE(v->isDraggingImage());
    // (192, 384) is the centre of the fitted 384 x 768 picture, so any other value shows that it
    // has followed the finger.
    ASSERT_NE(v->imageView()->center(), (kit::Point{192, 384}));

    window->setFrame(kit::Rect(0, 0, 1280, 900));
    // Forces the layout at once, so that the checks below see the new geometry while the touch is
    // still down.
    window->layoutIfNeeded();
    EXPECT_FALSE(v->isDraggingImage());
    // 200 x 400 in 1280 x 900: 450 x 900, back in the middle.
    EXPECT_EQ(v->imageView()->frame(), kit::Rect(0, 0, 450, 900));
    // The scale is now 900 / 400 = 2.25, and the insets are (1280 - 450) / 2 = 415.
    EXPECT_EQ(v->scrollView()->contentInset(), (kit::EdgeInsets{0, 415, 0, 415}));
    const kit::Point behind = v->snapshotView()->frame().center();
    EXPECT_NEAR(behind.x, 640, 1);
    EXPECT_NEAR(behind.y, 450, 1);
    EXPECT_DOUBLE_EQ(v->backdrop()->alpha(), 0.85);
    // A slow release after the resize: the image stays where the new layout put it.
    window->sendTouch(kit::Touch::Phase::Moved, {512, 444});
    window->sendTouch(kit::Touch::Phase::Moved, {512, 444});
    window->sendTouch(kit::Touch::Phase::Ended, {512, 444});
    clock.advance(1);
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(v->imageView()->frame(), kit::Rect(0, 0, 450, 900));
    v->dismiss();
    clock.advance(1);
}

TEST(ImageEffects, EdgeColourAndBlur) {
    // Top twentieth red, the rest blue: the top edge is red.
    auto image = kit::Image::blank(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) image->setPixel(x, y, y < 5 ? 0xFFFF0000 : 0xFF0000FF);
    const Colour top = KWEImageEffects::colourForEdge(*image, 0);
    // Exact values: not even a trace of the blue rows, which begin at y = 5, may be mixed into the
    // top colour.
    EXPECT_EQ(top.r, 255);
    EXPECT_EQ(top.g, 0);
    EXPECT_EQ(top.b, 0);
    const Colour bottom = KWEImageEffects::colourForEdge(*image, 2);
    EXPECT_EQ(bottom.b, 255);
    EXPECT_EQ(bottom.r, 0);
    const Colour clear = KWEImageEffects::colourForEdge(*kit::Image::blank(10, 10), 0);
    EXPECT_EQ(clear.r + clear.g + clear.b, 0);

    // A sharp black/white edge blurs into greys, symmetric about the edge; the far sides stay put.
    auto edge = kit::Image::blank(40, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) edge->setPixel(x, y, x < 20 ? 0xFF000000 : 0xFFFFFFFF);
    auto blurred = KWEImageEffects::applyBlur(*edge, 3, std::nullopt, 1);
    ASSERT_TRUE(blurred);
    // Columns 19 and 20 are the last black and the first white one. The picture is grey, so the
    // lowest byte stands for all three channels. A symmetric blur raises one side as much as it
    // lowers the other, so they add up to 255, give or take rounding.
    const int left = blurred->pixelAt(19, 5) & 0xFF, right = blurred->pixelAt(20, 5) & 0xFF;
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 255);
    EXPECT_NEAR(left + right, 255, 2);
    // The outer columns are far beyond the reach of a radius of 3. That they keep full alpha and
    // colour also shows that the blur does not mix in transparency from outside the picture.
    EXPECT_EQ(blurred->pixelAt(0, 5), 0xFF000000u);
    EXPECT_EQ(blurred->pixelAt(39, 5), 0xFFFFFFFFu);

    // No blur and no saturation change draws the image again unchanged; nothing to draw gives null.
    auto same = KWEImageEffects::applyBlur(*edge, 0, std::nullopt, 1);
    ASSERT_TRUE(same);
    // The sampled columns 0, 7, 14, 21, 28 and 35 cover both the black and the white side.
    for (int x = 0; x < 40; x += 7) EXPECT_EQ(same->pixelAt(x, 3), edge->pixelAt(x, 3));
    EXPECT_FALSE(KWEImageEffects::applyBlur(*edge, 2, std::nullopt, 1, edge.get(), /*maskHasPixels=*/false));

    // Saturation 0 turns pure red grey.
    auto red = kit::Image::blank(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) red->setPixel(x, y, 0xFFFF0000);
    auto desaturated = KWEImageEffects::applyBlur(*red, 0, std::nullopt, 0);
    const uint32_t p = desaturated->pixelAt(1, 1);
    EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
}

}  // namespace

namespace {

TEST(QuickPicture, ALargeJpegComesFirstAtTheReductionThatCoversTheScreen) {
    auto big = kit::Image::blank(1600, 1200);
    // Setting one pixel in sixteen is enough, because the checks look only at sizes and not at the
    // contents.
    for (int y = 0; y < 1200; y += 4)
        for (int x = 0; x < 1600; x += 4) big->setPixel(x, y, 0xFF808080);
    const auto data = big->jpegData(0.8);
    const std::string bytes(data.begin(), data.end());
    // The reductions of 1600 x 1200 are 800 x 600, 400 x 300 and 200 x 150, and the smallest that
    // covers both sides is taken. For 1000 x 700 even 800 x 600 is too small, so there is no quick
    // picture. The last row passes the same JPEG bytes, so the address alone rules it out.
    struct Case {
        int width, height;
        std::string url;
        int expectedWidth;  // 0: no quick picture
    } cases[] = {
        {400, 300, "https://x/a.jpg", 400},   // 1/4 covers exactly
        {300, 200, "https://x/a.jpg", 400},   // 1/8 (200 x 150) would not cover: 1/4
        {100, 100, "https://x/a.jpg", 200},   // the decoder reduces at most to 1/8
        {1000, 700, "https://x/a.jpg", 0},    // only the full size covers: nothing to gain
        {400, 300, "https://x/a.gif", 0},     // a GIF address goes straight to the GIF decoder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.url);
        auto quick = KWESimpleImageDownloader::previewFromData(bytes, c.url, "", c.width, c.height);
        if (c.expectedWidth == 0) {
            EXPECT_FALSE(quick);
        } else {
            ASSERT_TRUE(quick);
            EXPECT_EQ(quick->image()->pixelWidth(), c.expectedWidth);
            // Checks the 4:3 shape in whole numbers: 400 * 3 equals 300 * 4.
            EXPECT_EQ(quick->image()->pixelWidth() * 3, quick->image()->pixelHeight() * 4);
        }
    }
    // PNG bytes have no quick path.
    const auto png = big->pngData();
    // The size is one for which the JPEG does give a quick picture, so it cannot be the reason for
    // the null result.
    EXPECT_FALSE(KWESimpleImageDownloader::previewFromData(std::string(png.begin(), png.end()), "https://x/a.png", "", 400, 300));
}

}  // namespace

namespace alt_text_card_test {

class AltTextCard : public BrowserTest {};

TEST_F(AltTextCard, ShowsTheTitleElseTheAltTextCentredAndATapClosesIt) {
    struct Case {
        std::string title, altText, shown;
    } cases[] = {
        {"A title", "A description", "A title"},
        {"", "A description", "A description"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        KWEImageInfo info;
        info.title = c.title;
        info.altText = c.altText;
        auto v = KWEImageViewController::initWithImageInfo(std::move(info), KWEImageViewController::ModeAltText, 3);
        int dismissed = 0;
        v->setDidDismiss([&](KWEImageViewController&) { ++dismissed; });
        v->showFromViewController(*root, 0);
        // The card is not yet presented when the call returns; it counts as presented only after
        // the clock has moved on.
        EXPECT_FALSE(v->isPresented());
        clock.advance(0.5);
        ASSERT_TRUE(v->isPresented());
        auto text = v->altTextView();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), c.shown);
        EXPECT_FALSE(text->isHidden());
        EXPECT_EQ(text->superview(), v->view());
        EXPECT_FALSE(text->isEditable());
        EXPECT_EQ(text->textAlignment(), kit::TextAlignment::Center);
        EXPECT_DOUBLE_EQ(text->font().pointSize(), 21);
        EXPECT_EQ(text->frame(), v->view()->bounds().insetBy(80, 0));
        // One short line sits in the middle of the card.
        EXPECT_GT(text->textContainerInset().top, 300);
        EXPECT_DOUBLE_EQ(v->backdrop()->alpha(), 0.85);
        // The growing-in picture is gone once the card is up.
        EXPECT_EQ(v->view()->subviews().back(), text);
        // The card has no scroll view, so code that also runs in this mode must cope with a null
        // one.
        EXPECT_FALSE(v->scrollView());

        kit::testing::tap(*text, text->bounds().center());
        clock.advance(0.5);
        EXPECT_EQ(dismissed, 1);
        EXPECT_FALSE(v->isPresented());
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_FALSE(v->altTextView());
    }
}

TEST_F(AltTextCard, TakesTheOptionsFontAndAccent) {
    KWEImageInfo info;
    info.altText = "Described";
    auto v = KWEImageViewController::initWithImageInfo(std::move(info), KWEImageViewController::ModeAltText, 0);
    KWEImageViewControllerOptions options;
    options.fontForAltText = [](KWEImageViewController&) { return std::optional<kit::Font>(kit::Font::systemFont(30)); };
    options.accentColorForAltText = [](KWEImageViewController&) { return std::optional<kit::Color>(kit::Color::redColor()); };
    // Set before showing, so that the card is built with the given font and accent in place of the
    // 21-point default seen in the test above.
    v->setOptions(options);
    v->showFromViewController(*root, 0);
    clock.advance(0.5);
    ASSERT_TRUE(v->altTextView());
    EXPECT_DOUBLE_EQ(v->altTextView()->font().pointSize(), 30);
    EXPECT_EQ(v->altTextView()->tintColor(), kit::Color::redColor());
    // Escape closes the card too; the zoom keys have nothing to zoom.
    for (const auto& k : v->keyCommands())
        if (k.input == "+") k.action();
    for (const auto& k : v->keyCommands())
        if (k.input == kit::kKeyInputEscape) k.action();
    clock.advance(0.5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace alt_text_card_test
