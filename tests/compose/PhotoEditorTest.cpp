// The built-in photo editor: what each edit does to the pixels, and the road from a queued photo's
// "Edit Photo" through the editor's toolbar back into the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <memory>
#include <string>
#include <vector>

#include "compose/ComposeAttachScreens.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeAttachments.h"
#include "compose/QMBRPhotoEditor.h"
#include "compose/QMBRPhotoEditorViewController.h"
#include "compose/QMBRPhotoEdits.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Image.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRColors.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRDatabase.h"
#include "services/CorvanaScreenFactory.h"
#include "tests/compose/ComposeTestSupport.h"
#include "tests/support/TempHome.h"

namespace {

// Checks photo editing at two levels: the edits applied directly to small images, and the editor
// screen reached from a queued photo in the composer. The direct tests follow known pixels through
// turns, crops and tone changes. The screen tests queue the same small photo, open its editor,
// press toolbar items and then finish with Done or Cancel, after which they read the photo back
// from the attachments. Colours are packed with red in bits 16 to 23, green in bits 8 to 15 and
// blue in the lowest eight, which the shifts and masks below rely on.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0xFF808080;

// 6 x 4: red top-left corner pixel, green top-right, blue bottom-left, grey elsewhere.
std::shared_ptr<kit::Image> cornered() {
    // The sides differ so that a quarter turn shows in the size, and three corners have colours of
    // their own so that a mirrored result cannot pass for a turned one.
    auto image = kit::Image::blank(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) image->setPixel(x, y, kGrey);
    image->setPixel(0, 0, kRed);
    image->setPixel(5, 0, kGreen);
    image->setPixel(0, 3, kBlue);
    return image;
}

TEST(PhotoEdits, TurnsCropsAndTonesAnUprightCopy) {
    auto photo = cornered();
    // A quarter turn right takes (x, y) to (3 - y, x) in this 6 x 4 photo: red goes from (0, 0) to
    // (3, 0), green from (5, 0) to (3, 5) and blue from (0, 3) to (0, 0). A turn left is written
    // as three turns right. The square crop keeps columns 1 to 4, so the coloured corners fall
    // away; a crop flush with the left edge would still have red at (0, 0).
    const struct {
        const char* what;
        QMBRPhotoEdits edits;
        int width, height;
        std::vector<std::pair<std::pair<int, int>, uint32_t>> pixels;  // (x, y) -> colour
    } cases[] = {
        {"unchanged", {}, 6, 4, {{{0, 0}, kRed}, {{5, 0}, kGreen}, {{0, 3}, kBlue}}},
        {"a quarter right", {.quarterTurns = 1}, 4, 6, {{{0, 0}, kBlue}, {{3, 0}, kRed}, {{3, 5}, kGreen}}},
        {"a quarter left", {.quarterTurns = 3}, 4, 6, {{{0, 0}, kGreen}, {{0, 5}, kRed}, {{3, 5}, kBlue}}},
        {"half a turn", {.quarterTurns = 2}, 6, 4, {{{5, 3}, kRed}, {{0, 3}, kGreen}, {{5, 0}, kBlue}}},
        {"square, centred", {.crop = QMBRPhotoEdits::Crop::Square}, 4, 4, {{{0, 0}, kGrey}, {{3, 3}, kGrey}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = c.edits.apply(*photo);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixelWidth(), c.width);
        EXPECT_EQ(out->pixelHeight(), c.height);
        for (const auto& [at, colour] : c.pixels) EXPECT_EQ(out->pixelAt(at.first, at.second), colour) << at.first << "," << at.second;
    }
    // With saturation at 0 the three channels of a pixel must come out equal. The red corner is
    // the telling pixel, since it starts as FF, 00, 00, where a grey one would pass without any
    // change.
    QMBRPhotoEdits grey;
    grey.saturation = 0;
    const uint32_t red = grey.apply(*photo)->pixelAt(0, 0);
    EXPECT_EQ((red >> 16) & 0xFF, (red >> 8) & 0xFF);
    EXPECT_EQ((red >> 8) & 0xFF, red & 0xFF);
    QMBRPhotoEdits brighter;
    brighter.changeBrightness(0.2);
    // Pixel (2, 2) is plain grey, so comparing one channel with its starting value of 128 is
    // enough to see it get lighter.
    EXPECT_GT(brighter.apply(*photo)->pixelAt(2, 2) & 0xFF, kGrey & 0xFF);
    EXPECT_EQ(photo->pixelAt(0, 0), kRed) << "the photo itself is never changed";
}

// The largest region of the wanted shape is taken and the rest is split evenly between both sides.
// 600 x 400 gives a 400 square with (600 - 400) / 2 = 100 cut from the left. 1600 x 1200 at 16:9
// gives a height of 1600 * 9 / 16 = 900 and a top of 150. For the tall 400 x 900 photo 3:2 is read
// as 2:3, so the height is 400 * 3 / 2 = 600, again from 150.
TEST(PhotoEdits, CropKeepsTheCentredPartWithTheAspectUprightForATallPhoto) {
    using R = QMBRPhotoEdits::Region;
    EXPECT_EQ(QMBRPhotoEdits::cropRegion(QMBRPhotoEdits::Crop::Square, 600, 400), (R{100, 0, 400, 400}));
    EXPECT_EQ(QMBRPhotoEdits::cropRegion(QMBRPhotoEdits::Crop::SixteenByNine, 1600, 1200), (R{0, 150, 1600, 900}));
    EXPECT_EQ(QMBRPhotoEdits::cropRegion(QMBRPhotoEdits::Crop::ThreeByTwo, 400, 900), (R{0, 150, 400, 600}));
    EXPECT_EQ(QMBRPhotoEdits::cropRegion(QMBRPhotoEdits::Crop::Original, 7, 5), (R{0, 0, 7, 5}));
}

// Puts a composer on screen with one described photo in its queue, at index 0, which is the index
// the helpers and tests use throughout.
class PhotoEditorScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        CorvanaScreenFactory::reset();
        corvanaRegisterComposeAttachScreens();
        QMBRPhotoEditor::setShared(nullptr);  // the app's own editor
        window = kit::Window::make(kit::Rect(0, 0, 800, 700));
        window->setRootViewController(makeComposeScreen({}));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        screen = QMBRTweetPostViewController::current();
        ASSERT_TRUE(screen);
        auto attachments = screen->attach()->attachments();
        ASSERT_TRUE(attachments->addPhoto(cornered()));
        attachments->setDescription(0, "corners");
        // The photo and its description went straight into the attachments, so the view is told to
        // catch up before a test opens the photo's menu.
        screen->attach()->updateAttachmentView();
    }
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
        CorvanaScreenFactory::reset();
    }
    // The editor the photo's "Edit Photo" opened, with its toolbar item of that title tapped.
    std::shared_ptr<QMBRPhotoEditorViewController> openEditor() {
        screen->attach()->showOptionMenu(0);
        EXPECT_TRUE(kit::testing::chooseAlertAction(*window, "Edit Photo"));
        // The editor is looked for after half a second of virtual time and an idle run loop, so
        // the test spends no real time waiting for it to appear.
        clock.advance(0.5);
        kit::RunLoop::main().runUntilIdle();
        auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(screen->presentedViewController());
        if (!navigation) return nullptr;
        // The editor sits inside a navigation controller, which is what the composer presents, so
        // it is fetched as the top of that stack.
        return std::dynamic_pointer_cast<QMBRPhotoEditorViewController>(navigation->topViewController());
    }
    // Taps the first toolbar item whose title matches exactly and then drains the run loop, so the
    // edit has been handled on return. The ASSERT here ends this helper, not the calling test,
    // which carries on with the failure recorded.
    void press(QMBRPhotoEditorViewController& editor, const std::string& title) {
        for (const auto& item : editor.toolbarItems()) {
            if (item->title() == title) {
                ASSERT_TRUE(item->view() && kit::testing::tap(*item->view())) << title;
                kit::RunLoop::main().runUntilIdle();
                return;
            }
        }
        ADD_FAILURE() << "no toolbar item " << title;
    }
    // Members are built in this order and destroyed in reverse, so the home directory and the
    // clock exist before SetUp runs and outlast the window and the composer.
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<QMBRTweetPostViewController> screen;
};

TEST_F(PhotoEditorScreenTest, DoneHandsTheEditedPhotoBackInItsPlaceWithItsDescription) {
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), "Edit Photo");
    press(*editor, "Rotate Right");
    press(*editor, "Adjust");
    // Adjust opens a sheet of choices instead of changing the photo itself, so the edit takes a
    // second step.
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Black & White"));
    clock.advance(0.5);
    kit::RunLoop::main().runUntilIdle();
    // The photo was 6 wide and 4 high, so a width of 4 means the preview has taken the turn before
    // Done is sent.
    EXPECT_EQ(editor->preview()->image()->pixelWidth(), 4) << "the preview shows each change";
    editor->navigationItem().rightBarButtonItem()->sendAction();
    kit::RunLoop::main().runUntilIdle();
    const auto& photo = screen->attach()->attachments()->photos().at(0);
    EXPECT_EQ(photo.image->pixelWidth(), 4);
    EXPECT_EQ(photo.image->pixelHeight(), 6);
    // A quarter turn right carries the red corner to (3, 0). Had the colour been kept, the red and
    // blue bytes would be FF and 00.
    const uint32_t corner = photo.image->pixelAt(3, 0);  // the red corner, turned and without colour
    EXPECT_EQ((corner >> 16) & 0xFF, corner & 0xFF);
    EXPECT_EQ(photo.description, "corners");
    EXPECT_FALSE(screen->presentedViewController()) << "the editor has gone";
}

TEST_F(PhotoEditorScreenTest, CancelLeavesThePhotoAsItWas) {
    // Keeps hold of the queued image itself, so the check after Cancel is that the very same image
    // is in the queue, not a copy that looks alike.
    auto before = screen->attach()->attachments()->photos().at(0).image;
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    press(*editor, "Rotate Left");
    editor->navigationItem().leftBarButtonItem()->sendAction();
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(screen->attach()->attachments()->photos().at(0).image, before);
    EXPECT_FALSE(screen->presentedViewController());
}

// The editor on screen in both themes, its toolbar in reach and the preview turned: a photo red on
// its left half and blue on its right stands red over blue after a quarter turn right.
TEST_F(PhotoEditorScreenTest, EditorScreenshotsShowTheTurnedPreviewInLightAndDark) {
    auto halves = kit::Image::blank(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) halves->setPixel(x, y, x < 150 ? kRed : kBlue);
    // Replaced once, ahead of the loop. Both rounds start from this wide photo because each ends
    // in Cancel; with Done, the second turn would start from a tall photo and make it wide again.
    screen->attach()->attachments()->replacePhoto(0, halves);
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        // The theme is stored first and the colours are reset afterwards, so the editor opened
        // next is built with this round's palette.
        QMBRColors::resetInstance();
        auto editor = openEditor();
        ASSERT_TRUE(editor);
        press(*editor, "Rotate Right");
        // The canvas has the window's size, so positions in window coordinates can be used
        // directly as pixel positions below.
        kit::CairoContext ctx(800, 700);
        window->layoutIfNeeded();
        window->display(ctx);
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        const std::string name = theme == QMBRColors::Light ? "compose-photo-editor-light.png" : "compose-photo-editor-dark.png";
        EXPECT_TRUE(ctx.writePNG((folder / name).string()));
        auto texts = kit::testing::visibleTexts(*window);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Edit Photo"), texts.end()) << name;
        for (const char* want : {"Rotate Left", "Rotate Right", "Crop", "Adjust", "Reset", "Done"}) {
            EXPECT_TRUE(kit::testing::findButton(*window, want)) << want << " in " << name;
        }
        // The image's own rectangle within the view is measured, converted to window coordinates,
        // because the view may have empty space around a photo of another shape.
        const kit::Rect shown = editor->preview()->convertRectToView(editor->preview()->imageRect(), nullptr);
        EXPECT_LT(shown.width(), shown.height()) << "a wide photo turned stands tall";
        const kit::Rect sheet = editor->navigationController()->view()->convertRectToView(editor->navigationController()->view()->bounds(), nullptr);
        for (const auto& item : editor->toolbarItems()) {
            // Toolbar items without a title are not buttons this check is about, so they are
            // passed over.
            if (item->title().empty()) continue;
            const kit::Rect r = item->view()->convertRectToView(item->view()->bounds(), nullptr);
            EXPECT_TRUE(r.minX() >= sheet.minX() && r.maxX() <= sheet.maxX()) << item->title() << " lies inside the sheet";
        }
        // A turn right makes the old column the new row, so the left, red half ends on top.
        // Sampling at one quarter and three quarters of the height keeps well away from the seam
        // in the middle.
        const uint32_t top = ctx.pixelAt(int(shown.center().x), int(shown.minY() + shown.height() / 4));
        const uint32_t bottom = ctx.pixelAt(int(shown.center().x), int(shown.minY() + shown.height() * 3 / 4));
        // The limits leave room for small shifts in colour from scaling the photo, while red and
        // blue still cannot be mistaken for each other.
        EXPECT_GT((top >> 16) & 0xFF, 200u) << name;
        EXPECT_LT(top & 0xFF, 60u) << name;
        EXPECT_GT(bottom & 0xFF, 200u) << name;
        EXPECT_LT((bottom >> 16) & 0xFF, 60u) << name;
        editor->cancel();
        kit::RunLoop::main().runUntilIdle();
    }
}

}  // namespace
