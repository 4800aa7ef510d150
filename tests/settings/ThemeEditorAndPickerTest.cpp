// The theme editor's rows and actions, the colour picker's controls and the colour maths it uses.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/graphics/CairoContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Switch.h"
#include "model/QMBRAccount.h"
#include "settings/ColorSpaces.h"
#include "settings/QMBRThemeEditViewController.h"
#include "settings/QMBRThemeListViewController.h"
#include "settings/YLColorPicker.h"
#include "tests/settings/SettingsTestSupport.h"

using namespace ColorSpaces;

namespace {

// Records what the picker reports.
struct PickerDelegate : YLColorPickerDelegate {
    // Reports are kept in the order they arrive. An empty optional is a report too: the picker
    // finished without a colour.
    std::vector<std::optional<kit::Color>> finished;
    int cleared = 0;
    void colorPickerDidFinishWithColor(YLColorPicker&, const std::optional<kit::Color>& c) override { finished.push_back(c); }
    void colorPickerViewControllerCleared(YLColorPicker&) override { ++cleared; }
};

// Searches depth first, starting with the root itself, and returns the first field whose current
// text matches exactly, or null. Look a field up before changing its text, as the old text no
// longer finds it afterwards. The views must be owned by shared pointers for shared_from_this to
// work.
std::shared_ptr<kit::TextField> findTextField(kit::View& root, const std::string& text) {
    if (auto f = std::dynamic_pointer_cast<kit::TextField>(root.shared_from_this()); f && f->text() == text) return f;
    for (const auto& v : root.subviews())
        if (auto f = findTextField(*v, text)) return f;
    return nullptr;
}

// Takes a point in the view's own coordinates and stores it in window coordinates, which is what
// converting to a null view means here. The point may lie outside the view, which the drag tests
// rely on.
kit::Touch touchAt(const kit::View& view, kit::Point p, kit::Touch::Phase phase) {
    kit::Touch t;
    t.phase = phase;
    t.locationInWindow = view.convertPointToView(p, nullptr);
    return t;
}

}  // namespace

// Each colour is split into hue, saturation and brightness and then rebuilt from them, so an error
// in either direction shows. Hue is a fraction of the full circle: green at 120 degrees is 1/3.
TEST(ColorSpacesMaths, HueSaturationBrightnessAndWebColours) {
    struct Case { kit::Color color; double hue, saturation, brightness; };
    const Case cases[] = {
        {kit::Color::gray(0.5), 0, 0, 0.5},          // greys: no hue, no saturation
        {kit::Color::blackColor(), 0, 0, 0},         // black: no saturation either
        {kit::Color::rgb(1, 0, 0), 0, 1, 1},
        {kit::Color::rgb(0, 1, 0), 1.0 / 3, 1, 1},
        {kit::Color::rgb(0, 0, 1), 2.0 / 3, 1, 1},
        {kit::Color::rgb(1, 0, 0.5), (360 - 30) / 360.0, 1, 1},  // red maximum, wrapped
        {kit::Color::rgb(0.5, 0.25, 0.25), 0, 0.5, 0.5},
    };
    // For (0.5, 0.25, 0.25) the largest part gives brightness 0.5, and the spread of 0.25 divided
    // by 0.5 gives saturation 0.5. For (1, 0, 0.5) the hue comes to -30 degrees and must wrap to
    // 330/360.
    for (const auto& c : cases) {
        EXPECT_NEAR(yl_hueComponent(c.color), c.hue, 1e-9) << c.color.description();
        EXPECT_NEAR(yl_saturationComponent(c.color), c.saturation, 1e-9) << c.color.description();
        EXPECT_NEAR(yl_brightnessComponent(c.color), c.brightness, 1e-9) << c.color.description();
        // And back: the picker rebuilds the colour from the three.
        EXPECT_TRUE(colorWithHSB(c.hue, c.saturation, c.brightness).looksLike(c.color.toRGB())) << c.color.description();
    }
    // The leading # is optional, surplus ones at either end are dropped, and upper and lower case
    // digits are equal.
    EXPECT_TRUE(yl_colorWithWebColor("#FF8000")->looksLike(kit::Color::rgb8(255, 128, 0)));
    EXPECT_TRUE(yl_colorWithWebColor("##ff8000##")->looksLike(kit::Color::rgb8(255, 128, 0)));
    // The digits are not doubled as in CSS: F becomes 15, not 255.
    EXPECT_TRUE(yl_colorWithWebColor("F80")->looksLike(kit::Color::rgb8(15, 8, 0)));  // one digit: a value over 255
    // After the # signs are gone only three or six hex digits count. Nothing, four digits, seven
    // digits or a letter such as G give an empty result, not a default colour.
    for (const char* bad : {"", "#", "FF80", "GG0000", "#1234567"}) EXPECT_FALSE(yl_colorWithWebColor(bad)) << bad;
    // 0.999 times 255 is 254.745, which is cut to 254 and written FE; rounding would give FF.
    EXPECT_EQ(*yl_webColor(kit::Color::rgb(1, 0.999, 0)), "#FFFE00");  // truncated, not rounded
    EXPECT_EQ(*yl_webColor(kit::Color::gray(1)), "#FFFFFF");
}

using ColorPickerScreen = SettingsTest;

// One picker goes through its fields, wheel, bar and copy and paste in turn. The steps build on
// each other, as each starts from the colour the last one left, so they cannot be reordered
// freely.
TEST_F(ColorPickerScreen, FieldsWheelAndBarDriveTheColour) {
    auto delegate = std::make_shared<PickerDelegate>();
    auto picker = std::make_shared<YLColorPicker>();
    picker->setDelegate(delegate);
    picker->setColor(kit::Color::rgb(1, 0, 0));
    show(picker);
    clock.advance(0);
    EXPECT_EQ(picker->rField()->text(), "255");
    EXPECT_EQ(picker->gField()->text(), "0");

    // Typing: limited to 0-255, applied 0.2 s after the keystroke; an emptied field ends as "0".
    picker->rField()->setText("300");
    picker->gField()->setText("128");
    // Called directly, so the test need not wait out the delay after typing. Red 300 is limited to
    // 255, which makes the colour (255, 128, 0).
    picker->updateColorPositionFromRGB();
    EXPECT_TRUE(picker->color()->looksLike(kit::Color::rgb8(255, 128, 0)));
    picker->rField()->setText("");
    // Ending the edit both writes "0" into the field and applies it: red falls to 0 while green
    // keeps its 128.
    picker->textFieldDidEndEditing(*picker->rField());
    EXPECT_EQ(picker->rField()->text(), "0");
    EXPECT_TRUE(picker->color()->looksLike(kit::Color::rgb8(0, 128, 0)));

    // The wheel: a touch outside the circle is not the wheel's; a drag out of it keeps the hue at
    // full saturation with the marker on the rim.
    auto wheel = picker->wheel();
    // Centre and radius are in the wheel's own coordinates, the same that pointInside and touchAt
    // take.
    const kit::Point c = wheel->center();
    const double r = wheel->radius();
    EXPECT_FALSE(wheel->pointInside({c.x + r + 1, c.y}));
    EXPECT_TRUE(wheel->pointInside({c.x + r / 2, c.y}));
    // Distance from the centre is saturation and the angle is hue, so half a radius straight to
    // the right reads as saturation 0.5 and hue 0.
    wheel->touchesBegan(touchAt(*wheel, {c.x + r / 2, c.y}, kit::Touch::Phase::Began));
    EXPECT_NEAR(wheel->saturation(), 0.5, 1e-9);
    EXPECT_NEAR(wheel->hue(), 0, 1e-9);
    // y grows downwards, so subtracting moves up: a quarter turn, hue 0.25. The distance of two
    // radii is limited to saturation 1, and the marker stops one radius above the centre.
    wheel->touchesMoved(touchAt(*wheel, {c.x, c.y - 2 * r}, kit::Touch::Phase::Moved));  // straight up, outside
    EXPECT_NEAR(wheel->hue(), 0.25, 1e-9);
    EXPECT_EQ(wheel->saturation(), 1);
    EXPECT_NEAR(wheel->markerCenter().x, c.x, 1e-9);
    EXPECT_NEAR(wheel->markerCenter().y, c.y - r, 1e-9);

    // The bar: full brightness at its start, black at its end.
    auto bar = picker->brightnessView();
    // The bar runs along its width in portrait and along its height otherwise. The helper turns a
    // distance along the bar into a point, so the same touches work in both layouts.
    const bool portrait = bar->isPortrait();
    const double length = portrait ? bar->bounds().width() : bar->bounds().height();
    auto along = [portrait](double d) { return portrait ? kit::Point{d, 15} : kit::Point{15, d}; };
    // The touches land 5 points before the start and 5 past the end. Brightness is limited to the
    // range 0 to 1, hence the exact comparisons.
    bar->touchesBegan(touchAt(*bar, along(-5), kit::Touch::Phase::Began));
    EXPECT_EQ(bar->brightness(), 1);
    bar->touchesMoved(touchAt(*bar, along(length + 5), kit::Touch::Phase::Moved));
    EXPECT_EQ(bar->brightness(), 0);
    // At brightness 0 the colour is black whatever the wheel says, and the number fields follow.
    EXPECT_TRUE(picker->color()->looksLike(kit::Color::blackColor()));
    EXPECT_EQ(picker->rField()->text(), "0");

    // Paste before any copy leaves no colour, and "Choose" then reports none, as Cancel does.
    picker->pasteColor();
    // The black set by the bar is gone after the empty paste. As a copied colour outlives its
    // picker, this step needs a process in which nothing has been copied yet.
    picker->choose();
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_FALSE(delegate->finished[0]);
    // Copy survives the picker: another one pastes it.
    picker->setColor(kit::Color::rgb8(10, 20, 30));
    picker->copyColor();
    // This picker is never shown, so pasting and choosing must work without a window. It reports
    // to the same delegate, which makes the newest report the last entry.
    auto other = std::make_shared<YLColorPicker>();
    other->setDelegate(delegate);
    other->pasteColor();
    other->choose();
    ASSERT_TRUE(delegate->finished.back());
    EXPECT_TRUE(delegate->finished.back()->looksLike(kit::Color::rgb8(10, 20, 30)));
}

// Opens the editor the way a user does, from the theme list's add button, so the tests can also
// check what the editor hands back to the list.
class ThemeEditor : public SettingsTest {
protected:
    // The base class goes first because show() needs its window. The screen name is set before any
    // editor opens, since the editor stamps it on the theme as creator.
    void SetUp() override {
        SettingsTest::SetUp();
        QMBRTheme::registerArchiveClass();
        QMBRAccount::sharedInstance().setScreenName("maker");
        list = std::make_shared<QMBRThemeListViewController>();
        show(list);
        clock.advance(0);
    }
    // Returns null if the top screen is not the editor, so callers assert on it first. The layout
    // pass creates the row views that the tests search for.
    std::shared_ptr<QMBRThemeEditViewController> openNew() {
        list->addButton();
        clock.advance(0);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<QMBRThemeEditViewController>(nav->topViewController());
    }
    // Null when nothing is presented or when it is something other than an alert.
    std::shared_ptr<kit::AlertController> alertOn(kit::ViewController& vc) {
        return std::dynamic_pointer_cast<kit::AlertController>(vc.presentedViewController());
    }
    std::shared_ptr<QMBRThemeListViewController> list;
};

// Using an untitled theme must leave the list empty, while duplicating a titled one must store the
// copy and return to the list.
TEST_F(ThemeEditor, NewThemeNeedsATitleAndDuplicatesUnderTheSignedInUser) {
    auto editor = openNew();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(kit::testing::findLabel(*window, "Tweet Background"));
    EXPECT_TRUE(findTextField(*window, "<no name>"));
    EXPECT_EQ(*editor->theme()->creator, "maker");  // stamped once shown
    // "<no name>" is only what the field displays. The theme itself has no title yet, so using it
    // is refused.
    editor->useButton();
    auto refused = alertOn(*editor);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), "You must enter a title for this theme");
    refused->chooseAction("OK");
    clock.advance(0);
    EXPECT_TRUE(list->themes().empty());

    // A foreign creator is set on purpose, so that the copy's "maker" can only come from the
    // signed-in user.
    editor->theme()->title = "Sky";
    editor->theme()->creator = "someone";
    editor->duplicate();
    clock.advance(0);
    // Exactly one theme is stored: the copy, without the edited original.
    ASSERT_EQ(list->themes().size(), 1u);
    EXPECT_EQ(*list->themes()[0]->title, "Sky (copy)");
    EXPECT_EQ(*list->themes()[0]->creator, "maker");
    EXPECT_EQ(nav->topViewController(), list);
}

TEST_F(ThemeEditor, ReturnInTheNameFieldNeedsText) {
    auto editor = openNew();
    ASSERT_TRUE(editor);
    auto field = findTextField(*window, "<no name>");
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setText("");
    // Return on an empty field is refused: the field keeps the focus and the title stays unset
    // instead of becoming an empty string.
    field->pressReturn();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(editor->theme()->title);
    field->insertText("Sky");
    field->pressReturn();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(editor->theme()->title, std::optional<std::string>("Sky"));
}

TEST_F(ThemeEditor, TheNameSitsAtTheRowsEndAndEmptiesFromItsClearButton) {
    auto editor = openNew();
    ASSERT_TRUE(editor);
    auto field = findTextField(*window, "<no name>");
    ASSERT_TRUE(field);
    const kit::Rect b = field->bounds();
    // Draws the field afresh on white and counts the pixels in the given columns whose lowest byte
    // is below 0xC0, which leaves out the background and faint edges. The right-hand column is not
    // included.
    auto inkAt = [&](double fromX, double toX) {
        kit::CairoContext ctx(b.width(), b.height());
        ctx.fillRect(b, kit::Color::whiteColor());
        field->display(ctx);
        int ink = 0;
        for (int y = 0; y < int(b.height()); ++y)
            for (int x = int(fromX); x < int(toX); ++x) ink += (ctx.pixelAt(x, y) & 0xFF) < 0xC0;
        return ink;
    };
    // Right-aligned: the name ends at the field's end and its first third is empty.
    EXPECT_EQ(inkAt(0, b.width() / 3), 0);
    EXPECT_GT(inkAt(b.width() - 20, b.width()), 0);

    // A tap in the middle starts editing and leaves the text alone, whereas one 9 points from the
    // right edge hits the clear button, which empties the field without ending the edit.
    ASSERT_TRUE(kit::testing::tap(*field, kit::Point{b.width() / 2, b.height() / 2}));
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->text(), "<no name>");
    ASSERT_TRUE(kit::testing::tap(*field, kit::Point{b.maxX() - 9, b.height() / 2}));
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->isEditing());
    // Emptied, the name is not kept and the theme still needs one.
    field->pressReturn();
    editor->useButton();
    auto refused = alertOn(*editor);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), "You must enter a title for this theme");
}

TEST_F(ThemeEditor, TheDarkSwitchTurnsTheThemeDarkAndShowsDarkGreyWhenOn) {
    auto editor = openNew();
    ASSERT_TRUE(editor);
    auto row = editor->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(row);
    std::shared_ptr<kit::Switch> dark;
    // The switch is found by its type among the row's views, so its position in the row does not
    // matter.
    for (const auto& v : row->contentView()->subviews())
        if (auto s = std::dynamic_pointer_cast<kit::Switch>(v)) dark = s;
    ASSERT_TRUE(dark);
    ASSERT_FALSE(dark->isOn());
    ASSERT_TRUE(kit::testing::tap(*dark));
    EXPECT_TRUE(editor->theme()->isDark);
    const kit::Rect b = dark->bounds();
    kit::CairoContext ctx(b.width(), b.height());
    ctx.fillRect(b, kit::Color::whiteColor());
    // The switch is drawn after the tap, so this is its look when on. The sample point is 8 points
    // in from the track's left end: in bounds 50 wide, x is 25 - 25 + 8 = 8.
    dark->display(ctx);
    // The track's left end, beside the knob that sits at the right.
    const uint32_t track = ctx.pixelAt(int(b.width() / 2 - 25 + 8), int(b.height() / 2));
    // The mask drops the top byte, leaving the three colour bytes to compare.
    EXPECT_EQ(track & 0xFFFFFF, 0x2D2D2Du) << std::hex << track;
}

TEST_F(ThemeEditor, PickingChangesOnlyItsFieldAndClearOnlyTheBarHighlight) {
    auto editor = openNew();
    ASSERT_TRUE(editor);
    // Kept from before the pick, to show afterwards that the neighbouring colour did not change.
    const auto bottom = editor->theme()->homeColorBottom;
    editor->pickColor(1);  // "Tweet Background"
    clock.advance(0);
    // The picker is presented inside a navigation controller of its own, so it takes two casts to
    // reach it.
    auto pickerNav = std::dynamic_pointer_cast<kit::NavigationController>(editor->presentedViewController());
    ASSERT_TRUE(pickerNav);
    auto picker = std::dynamic_pointer_cast<YLColorPicker>(pickerNav->topViewController());
    ASSERT_TRUE(picker);
    picker->setColor(kit::Color::rgb8(1, 2, 3));
    picker->choose();
    clock.advance(0);
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_TRUE(editor->theme()->homeColorTop->looksLike(kit::Color::rgb8(1, 2, 3)));
    EXPECT_TRUE(editor->theme()->homeColorBottom->looksLike(*bottom));

    // A copy of the colour itself, so that a change to the theme cannot alter what is compared
    // later.
    const auto before = *editor->theme()->linkColor;
    editor->pickColor(11);  // "Links": Clear changes nothing but closes
    clock.advance(0);
    std::dynamic_pointer_cast<YLColorPicker>(
        std::dynamic_pointer_cast<kit::NavigationController>(editor->presentedViewController())->topViewController())
        ->clear();
    clock.advance(0);
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_TRUE(editor->theme()->linkColor->looksLike(before));
    editor->pickColor(0);  // "NavBar Highlight": Clear leaves the bar untinted
    clock.advance(0);
    std::dynamic_pointer_cast<YLColorPicker>(
        std::dynamic_pointer_cast<kit::NavigationController>(editor->presentedViewController())->topViewController())
        ->clear();
    clock.advance(0);
    // The theme holds the shared clear colour here, which differs from having no colour at all.
    EXPECT_TRUE(editor->theme()->navBarColor->isSharedClear());

    // The sample rows step ordinary, mention, own and back.
    for (int expected : {1, 2, 0}) {
        // The sample starts at 0, so three steps give 1, 2 and then 0 again.
        editor->switchSample();
        EXPECT_EQ(editor->shownSample(), expected);
    }
}

// Only the text and time colours are set, each to a value found nowhere else, so a filled colour
// shows which one it was copied from. Names get fixed colours instead.
TEST(ThemeEditorFillIns, AbsentNameTextAndTimeColoursAreFilled) {
    QMBRTheme t;
    t.textColor = kit::Color::rgb8(1, 1, 1);
    t.timeColor = kit::Color::rgb8(2, 2, 2);
    QMBRThemeEditViewController::fillAbsentColors(t);
    EXPECT_TRUE(t.homeNameColor->looksLike(kit::Color::blackColor()));
    EXPECT_TRUE(t.mentionNameColor->looksLike(kit::Color::rgb8(133, 105, 70)));
    EXPECT_TRUE(t.dmNameColor->looksLike(kit::Color::rgb8(39, 74, 120)));
    EXPECT_TRUE(t.textMention->looksLike(*t.textColor));
    EXPECT_TRUE(t.timeDm->looksLike(*t.timeColor));
    EXPECT_FALSE(t.navBarBackground);  // not filled: the palette and the editor show white
}
