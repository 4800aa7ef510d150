// Bar button items once placed on a navigation bar or toolbar: every later change to the item
// shows on the bar's button; a done item reads bold. A navigation item's prompt shows as a line
// above the title, the bar growing by it and the content moving down with it.
#include <gtest/gtest.h>

#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/NavigationController.h"
#include "tests/kit/UITestSupport.h"

namespace baritemsfollow {

using kit::BarButtonItem;
using kit::BarButtonItemStyle;
using kit::Color;
using kit::NavigationBar;
using kit::NavigationController;
using kit::Rect;
using kit::ViewController;
namespace drive = kit::testing;

std::shared_ptr<kit::Image> picture(int side) { return kit::Image::blank(side, side); }

// What a view draws, with its subviews.
std::unique_ptr<kit::RecordingContext> drawingOf(kit::View& view) {
    auto rec = std::make_unique<kit::RecordingContext>(view.bounds());
    view.display(*rec);
    return rec;
}

class BarItemsFollow : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        root = ViewController::make();
        nav = NavigationController::initWithRootViewController(root);
        show(nav);
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(BarItemsFollow, ChangesToAPlacedItemReachTheBarsButtonAndItsNeighboursMove) {
    auto edit = BarButtonItem::withTitle("Edit", BarButtonItemStyle::Plain);
    auto mark = BarButtonItem::withTitle("Mark", BarButtonItemStyle::Plain);
    root->navigationItem().setRightBarButtonItems({edit, mark});
    auto tool = BarButtonItem::withImage(picture(20), BarButtonItemStyle::Plain);
    auto next = BarButtonItem::withTitle("Next", BarButtonItemStyle::Plain);
    root->setToolbarItems({tool, next});
    nav->setToolbarHidden(false);
    auto bar = nav->navigationBar();
    auto toolbar = nav->toolbar();
    auto editButton = std::dynamic_pointer_cast<kit::Button>(edit->view());
    auto toolButton = std::dynamic_pointer_cast<kit::Button>(tool->view());
    ASSERT_TRUE(editButton && toolButton);
    ASSERT_EQ(editButton->superview().get(), bar.get());
    ASSERT_EQ(toolButton->superview().get(), toolbar.get());

    // A new picture, tint, label and enabled state, each after the bars placed the items.
    auto wide = picture(60);
    tool->setImage(wide);
    tool->setTintColor(Color::greenColor());
    tool->setAccessibilityLabel("Attach");
    tool->setEnabled(false);
    EXPECT_EQ(toolButton->currentImage(), wide);
    EXPECT_EQ(toolButton->tintColor(), Color::greenColor());
    EXPECT_EQ(toolButton->accessibilityLabel(), "Attach");
    EXPECT_FALSE(toolButton->isEnabled());
    // The wider picture widens its button, and the item after it moves along.
    EXPECT_GE(toolButton->frame().width(), 60);
    EXPECT_GE(next->view()->frame().minX(), toolButton->frame().maxX());

    // A retitled, tinted item on the navigation bar draws its new word in its new colour, says it,
    // and the item beside it makes room.
    edit->setTitle("Select contacts");
    edit->setTintColor(Color::fromRGB(0xFF8800));
    EXPECT_EQ(editButton->accessibilityLabel(), "Select contacts");
    auto rec = drawingOf(*bar);
    const kit::DrawOp* word = rec->findText("Select contacts");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->color, Color::fromRGB(0xFF8800));
    EXPECT_LE(mark->view()->frame().maxX(), editButton->frame().minX());
}

TEST_F(BarItemsFollow, ADoneItemDrawsBoldAndAPlainOneRegularAlsoAfterSwitching) {
    auto item = BarButtonItem::withTitle("#FF", BarButtonItemStyle::Plain);
    auto done = BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Done);
    root->navigationItem().setRightBarButtonItem(item);
    root->navigationItem().setLeftBarButtonItem(done);
    auto bar = nav->navigationBar();
    auto weightOf = [&](const std::string& text) {
        auto rec = drawingOf(*bar);
        const kit::DrawOp* op = rec->findText(text);
        return op && op->font ? op->font->weight() : kit::FontWeight::UltraLight;
    };
    EXPECT_EQ(weightOf("Done"), kit::FontWeight::Bold);
    EXPECT_EQ(weightOf("#FF"), kit::FontWeight::Regular);
    item->setTitle("Finish");
    item->setStyle(BarButtonItemStyle::Done);
    EXPECT_EQ(weightOf("Finish"), kit::FontWeight::Bold);
    item->setStyle(BarButtonItemStyle::Plain);
    EXPECT_EQ(weightOf("Finish"), kit::FontWeight::Regular);
}

TEST_F(BarItemsFollow, APromptShowsAboveTheTitleAndTheContentMovesDownWhileItShows) {
    root->navigationItem().setTitle("Following");
    root->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Done", BarButtonItemStyle::Done));
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->frame().height(), NavigationBar::kHeight);
    EXPECT_EQ(root->view()->frame().minY(), NavigationBar::kHeight);
    EXPECT_EQ(bar->promptLabel(), nullptr);

    root->navigationItem().setPrompt("Pick some people");
    const double tall = NavigationBar::kHeight + NavigationBar::kPromptHeight;
    EXPECT_EQ(bar->frame().height(), tall);
    auto prompt = bar->promptLabel();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), "Pick some people");
    EXPECT_EQ(prompt->superview().get(), bar.get());
    EXPECT_LT(prompt->font().pointSize(), bar->titleLabel()->font().pointSize());
    // The prompt's line sits above the title and the buttons, which keep their row beneath it.
    EXPECT_EQ(prompt->frame().minY(), 0);
    EXPECT_LE(prompt->frame().maxY(), bar->titleLabel()->frame().minY());
    EXPECT_GE(drive::findButton(*bar, "Done")->frame().minY(), prompt->frame().maxY());
    EXPECT_EQ(bar->titleLabel()->frame().maxY(), tall);
    EXPECT_EQ(root->view()->frame().minY(), tall);
    EXPECT_EQ(root->view()->frame().maxY(), window->bounds().height());

    root->navigationItem().setPrompt("");
    EXPECT_EQ(bar->promptLabel(), nullptr);
    EXPECT_EQ(drive::findLabel(*bar, "Pick some people"), nullptr);
    EXPECT_EQ(bar->frame().height(), NavigationBar::kHeight);
    EXPECT_EQ(root->view()->frame().minY(), NavigationBar::kHeight);
}

}  // namespace baritemsfollow
