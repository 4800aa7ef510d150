#include <gtest/gtest.h>

#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusMuffledCell.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/graphics/TextFrame.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRSelectedCellBackgroundView.h"
#include "model/QMBRStatus.h"
#include "tests/kit/UITestSupport.h"

namespace drive = kit::testing;

namespace {

// Text and display text are kept apart because a muffled row picks one or the other according to
// the hidden metadata setting.
std::shared_ptr<QMBRStatus> row(const std::string& screenName, const std::string& text, const std::string& display) {
    auto m = QMBRMessage::init();
    m->setStatusId("100");
    m->setScreenName(screenName);
    m->setText(text);
    m->setTextDisplay(display);
    return QMBRStatus::initWithMessage(m);
}

// A list with a gap row and a muffled row, recording selections and VoiceOver focus.
class List : public kit::TableViewDataSource, public kit::TableViewDelegate, public QMBRRowFocusListener {
public:
    std::shared_ptr<QMBRGapCell> gap;
    std::shared_ptr<QMBRStatusMuffledCell> muffled;
    std::vector<int64_t> selected;
    std::vector<int32_t> focused;

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return 2; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&,
                                                                       const kit::IndexPath& p) override {
        // The list hands back the cells the test made instead of dequeuing, so the test can look
        // at the very objects on screen.
        if (p.row == 0) return gap;
        return muffled;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return 44;
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override {
        // The row number is stored, so the order of the taps can be checked as well as their
        // targets.
        selected.push_back(p.row);
    }
    void voiceOverFocusedIndex(int32_t index) override { focused.push_back(index); }
};

class StandInRowsTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // An empty source leaves the muffled cell to its own metrics. It is static, so a source
        // set elsewhere would otherwise change the fonts and widths measured here.
        QMBRStatusMuffledCell::setRowMetricsSource({});
        // Fixes the window at 1024 x 768, so that widths taken from the configuration do not
        // depend on the machine running the test.
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size(1024, 768); });
    }
    void TearDown() override {
        QMBRConfiguration::setWindowSizeSource({});
        UITest::TearDown();
    }
};

TEST_F(StandInRowsTest, GapRowDrawsItsStripeAndSwitchesIconAndSpinner) {
    auto& colors = QMBRColors::instance();
    // The cell picks its spinner style while it is being made, so the colours have to come first.
    // With 7 the spinner is gray, with 8, in the next test, it is white.
    colors.setupColors(7);
    auto cell = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, "gap");
    EXPECT_FALSE(cell->activityViewIsWhite());
    EXPECT_EQ(cell->activityView()->activityIndicatorViewStyle(), kit::ActivityIndicatorView::Style::Gray);
    EXPECT_TRUE(cell->activityView()->isHidden());
    EXPECT_FALSE(cell->activityView()->isAnimating());
    EXPECT_FALSE(cell->reloadIcon()->isHidden());
    // A new row is 320 x 44, so the 24 x 26 icon sits at (148, 9) and the 20 x 20 spinner at (150,
    // 12), both around the point (160, 22).
    EXPECT_EQ(cell->reloadIcon()->frame(), kit::Rect(320 / 2 - 12, 44 / 2 - 13, 24, 26));
    EXPECT_EQ(cell->activityView()->frame(), kit::Rect(150, 12, 20, 20));
    // Both keep to the middle when the row widens.
    cell->setFrame(kit::Rect(0, 0, 940, 44));
    EXPECT_EQ(cell->reloadIcon()->frame().center().x, 470);
    EXPECT_EQ(cell->activityView()->frame().center().x, 470);

    auto status = row("GAP", "this is hte GAP", "this is hte GAP");
    // The second argument chooses the stripe: true gives the even background, false, further down,
    // the odd one.
    cell->updateFull(status, true);
    EXPECT_EQ(cell->status(), status);
    EXPECT_EQ(cell->accessibilityLabel(), "Load timeline gap");
    kit::RecordingContext even;
    cell->display(even);
    EXPECT_FALSE(even.fillsOfColor(colors.evenBackground()).empty());
    ASSERT_EQ(even.images().size(), 1u) << "the refresh icon";
    // The icon is painted by the row's own display, at 470 - 12 = 458 and 22 - 13 = 9 in the
    // widened row.
    EXPECT_EQ(even.images()[0].rect, kit::Rect(458, 9, 24, 26));

    cell->update(status, false);
    kit::RecordingContext odd;
    cell->display(odd);
    EXPECT_EQ(*cell->bgcolor(), colors.oddBackground());

    // Loading: the screen hides the icon and starts the spinner; binding again changes neither.
    cell->reloadIcon()->setHidden(true);
    cell->activityView()->startAnimating();
    // Binding must leave the loading state alone, or a refresh of the list during a load would
    // bring the icon back beside the spinner.
    cell->updateFull(status, true);
    EXPECT_TRUE(cell->reloadIcon()->isHidden());
    EXPECT_TRUE(cell->activityView()->isAnimating());
    kit::RecordingContext loading;
    cell->display(loading);
    // As display paints the icon, it also has to respect its hidden flag, which the empty image
    // list shows.
    EXPECT_TRUE(loading.images().empty());
}

TEST_F(StandInRowsTest, DarkGapRowHasAWhiteIconAndSpinnerOnTheOddBackground) {
    auto& colors = QMBRColors::instance();
    colors.setupColors(8);
    auto cell = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, "gap");
    EXPECT_TRUE(cell->activityViewIsWhite());
    EXPECT_EQ(cell->activityView()->activityIndicatorViewStyle(), kit::ActivityIndicatorView::Style::White);
    // No status has been bound yet: both backgrounds are in place from creation, on the cell and
    // on its content view.
    EXPECT_EQ(cell->backgroundColor(), colors.oddBackground());
    EXPECT_EQ(cell->contentView()->backgroundColor(), colors.oddBackground());
    const auto& icon = cell->reloadIcon()->image();
    ASSERT_TRUE(icon);
    int opaque = 0;
    for (int y = 0; y < icon->pixelHeight(); ++y)
        for (int x = 0; x < icon->pixelWidth(); ++x)
            if (icon->pixelAt(x, y) >> 24) {
                ++opaque;
                EXPECT_EQ(icon->pixelAt(x, y) & 0xffffff, 0xffffffu);
            }
    EXPECT_GT(opaque, 0);
}

TEST_F(StandInRowsTest, MuffledRowShowsNameThenTextOnOneLine) {
    auto& colors = QMBRColors::instance();
    colors.setupColors(7);
    auto cell = QMBRStatusMuffledCell::initWithStyle(kit::TableViewCellStyle::Default, "muffled");
    EXPECT_EQ(cell->statusLabel()->numberOfLines(), 1);
    EXPECT_EQ(cell->statusLabel()->lineBreakMode(), kit::LineBreakMode::TruncateTail);
    EXPECT_EQ(cell->statusLabel()->textColor(), colors.textForground());

    // With hidden metadata off the row shows the display text, so the link is left out.
    cell->updateFull(row("anna", "full text https://t.co/x", "full text"), false);
    EXPECT_EQ(cell->screenNameLabel()->text(), "@anna");
    EXPECT_EQ(cell->statusLabel()->text(), "full text");
    EXPECT_EQ(cell->accessibilityLabel(), "Muffled tweet for @anna");
    const auto metrics = QMBRStatusMuffledCell::rowMetrics();
    EXPECT_EQ(cell->screenNameLabel()->font(), QMBRStatusAltCell::nameFont()) << "lined up with the tweet rows";
    EXPECT_EQ(cell->statusLabel()->font(), QMBRStatusAltCell::metaFont());
    // The text starts 7 pt after the name and runs to 20 pt short of the screen's right edge.
    const double w = kit::TextFrame::sizeOfText("@anna", metrics.nameFont).width;
    EXPECT_EQ(cell->screenNameLabel()->frame(), kit::Rect(8, 0, w + 7, 44));
    // The width is worked out from the configured screen width, not from the row, which is still
    // at its initial size here.
    EXPECT_EQ(cell->statusLabel()->frame(), kit::Rect(8 + w + 7, 0, QMBRConfiguration::getScreenWidth() - (w + 7) - 8 - 7 - 20, 44));

    cell->setFrame(kit::Rect(0, 0, 940, 44));
    kit::RecordingContext drawing;
    cell->display(drawing);
    EXPECT_FALSE(drawing.fillsOfColor(colors.oddBackground()).empty());
    const auto* name = drawing.findText("@anna");
    const auto* text = drawing.findText("full text");
    ASSERT_TRUE(name && text);
    // Half a point of slack allows for rounding of the text edges. The name has to end where the
    // text begins, without overlap.
    EXPECT_LT(name->rect.maxX(), text->rect.minX() + 0.5) << "name first, text after it on the same line";
    // The two labels use different fonts, so their middles may differ slightly on the same line; 3
    // points are allowed.
    EXPECT_NEAR(name->rect.center().y, text->rect.center().y, 3);

    kit::UserDefaults::standardUserDefaults().setBool(true, "showHiddenMetadata");
    // Writing the default is not enough: the configuration takes the new value over in reload. The
    // assertion after it stops the test if that did not happen, before the label is blamed.
    QMBRConfiguration::instance().reload();
    ASSERT_TRUE(QMBRConfiguration::instance().showHiddenMetadata());
    cell->updateFull(row("anna", "full text https://t.co/x", "full text"), true);
    EXPECT_EQ(cell->statusLabel()->text(), "full text https://t.co/x");
}

TEST_F(StandInRowsTest, RowsInAListAreTappedAndReportVoiceOverFocus) {
    QMBRColors::instance().setupColors(7);
    auto list = std::make_shared<List>();
    list->gap = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, "gap");
    list->gap->updateFull(row("GAP", "this is hte GAP", "this is hte GAP"), true);
    list->muffled = QMBRStatusMuffledCell::initWithStyle(kit::TableViewCellStyle::Default, "muffled");
    list->muffled->updateFull(row("bob", "hello", "hello"), false);
    auto table = kit::TableView::make(kit::Rect(0, 0, 600, 400));
    table->setDataSource(list);
    table->setDelegate(list);
    window->makeKeyAndVisible();
    window->addSubview(table);
    // Layout makes the table ask for its rows and place them. Until then the cells are in no
    // window and a tap has nothing to hit.
    table->layoutIfNeeded();

    // A tap on the icon or on the labels reaches the row.
    ASSERT_TRUE(drive::tap(*list->gap, list->gap->reloadIcon()->frame().center()));
    ASSERT_TRUE(drive::tap(*list->muffled, list->muffled->statusLabel()->frame().center()));
    EXPECT_EQ(list->selected, (std::vector<int64_t>{0, 1}));
    // The gap row adds no text of its own, so the muffled row's two labels are the whole list.
    EXPECT_EQ(drive::visibleTexts(*table), (std::vector<std::string>{"@bob", "hello"}));

    // The numbers differ from the table rows 0 and 1 on purpose: what is reported on focus is the
    // cell's index field, not its position.
    list->gap->index = 4;
    list->muffled->index = 5;
    list->gap->accessibilityElementDidBecomeFocused();
    list->muffled->accessibilityElementDidBecomeFocused();
    // Focus may arrive before a row has an owner, and must then pass without a call.
    EXPECT_TRUE(list->focused.empty()) << "no owning screen, nobody to tell";
    list->gap->root = list;
    list->muffled->root = list;
    list->gap->accessibilityElementDidBecomeFocused();
    list->muffled->accessibilityElementDidBecomeFocused();
    EXPECT_EQ(list->focused, (std::vector<int32_t>{4, 5}));
}

TEST_F(StandInRowsTest, SelectingTheRowsShowsTheirSelectedBackgroundsOverTheStripe) {
    QMBRColors::instance().setupColors(7);
    auto list = std::make_shared<List>();
    list->gap = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, "gap");
    list->gap->updateFull(row("GAP", "gap", "gap"), true);
    list->muffled = QMBRStatusMuffledCell::initWithStyle(kit::TableViewCellStyle::Default, "muffled");
    list->muffled->updateFull(row("bob", "hello", "hello"), false);
    EXPECT_EQ(list->gap->cellType(), 0);
    EXPECT_EQ(list->muffled->cellType(), 0);
    auto table = kit::TableView::make(kit::Rect(0, 0, 600, 400));
    table->setDataSource(list);
    table->setDelegate(list);
    window->makeKeyAndVisible();
    window->addSubview(table);
    table->layoutIfNeeded();

    auto selected = std::dynamic_pointer_cast<QMBRSelectedCellBackgroundView>(list->muffled->selectedBackgroundView());
    ASSERT_TRUE(selected) << "the tweet rows' selected background";
    EXPECT_EQ(selected->theme(), QMBRConfiguration::instance().theme());
    // The background exists before any selection but is not in the tree yet. The tap puts it into
    // the cell and sizes it to the cell's bounds.
    EXPECT_FALSE(selected->superview());
    ASSERT_TRUE(drive::tap(*list->muffled, list->muffled->statusLabel()->frame().center()));
    EXPECT_EQ(selected->superview().get(), list->muffled.get());
    EXPECT_EQ(selected->frame(), list->muffled->bounds());

    // The gap row's selected background is the base cell's, which paints nothing at type 0.
    ASSERT_TRUE(list->gap->selectedBackgroundView());
    // Selected directly, without a tap, as the question here is what the background paints and not
    // how it gets there.
    list->gap->setSelected(true);
    kit::RecordingContext picked;
    list->gap->selectedBackgroundView()->display(picked);
    EXPECT_TRUE(picked.fillsOfColor(QMBRColors::instance().evenBackground()).empty());
    EXPECT_TRUE(picked.images().empty());
}

TEST(QMBRStatusMuffledCellSizes, SelectedBackgroundTextSizeByTextSizeSetting) {
    // Settings 0 to 4 go up by one point from 12 to 16, and 5 to 7 by two from 18 to 22. A setting
    // outside 0 to 7, here 8 and -1, falls back to 14, the same size as setting 2.
    const std::vector<std::pair<int32_t, double>> cases = {{0, 12}, {1, 13}, {2, 14}, {3, 15}, {4, 16},
                                                           {5, 18}, {6, 20}, {7, 22}, {8, 14}, {-1, 14}};
    for (const auto& [setting, points] : cases)
        EXPECT_EQ(QMBRStatusMuffledCell::selectedFontSizeForTextSize(setting), points) << setting;
}

}  // namespace
