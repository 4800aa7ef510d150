// The compose toolbar order: the stored string, the stale-order reset, moving rows by press and
// drag, and what Save and Cancel announce.
#include <gtest/gtest.h>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "settings/QMBRPostOptionsConfigTableViewController.h"
#include "tests/settings/SettingsTestSupport.h"

// Opens the toolbar order screen as a modal sheet over a plain base screen and checks it from
// three sides: the string in composeToolbar, the options list and the row colours. The stored
// order is read when the sheet is built, so a test that needs one writes it before calling open.
// Saving writes the key and posts composeToolbarChanged, which the fixture counts in announced,
// while cancelling does neither.
class ToolbarOrder : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        token = kit::NotificationCenter::defaultCenter().addObserver(
            this, "composeToolbarChanged", [this](const kit::Notification&) { ++announced; });
    }
    // Presented modally over a plain screen, the way the compose screens open it.
    std::shared_ptr<QMBRPostOptionsConfigTableViewController> open() {
        // The fixture keeps the base so that a test can ask it whether the sheet is still
        // presented.
        base = std::make_shared<kit::ViewController>();
        window->setRootViewController(base);
        sheet = QMBRPostOptionsConfigTableViewController::makeNavigationController();
        base->presentViewController(sheet, false);
        window->layoutIfNeeded();
        clock.runUntilIdle();
        return std::static_pointer_cast<QMBRPostOptionsConfigTableViewController>(sheet->viewControllers().front());
    }
    kit::Color colourOf(QMBRPostOptionsConfigTableViewController& s, int64_t row) {
        // Layout runs first so that the cell shows the current order, which matters after a drag.
        window->layoutIfNeeded();
        return s.tableView()->cellForRowAtIndexPath({0, row})->textLabel()->textColor();
    }
    std::shared_ptr<kit::ViewController> base;
    std::shared_ptr<kit::NavigationController> sheet;
    kit::Token token;
    int announced = 0;
};

TEST_F(ToolbarOrder, SavingUntouchedStoresTheDefaultOrderExactly) {
    auto screen = open();
    EXPECT_EQ(screen->title(), "New Tweet Configuration");
    EXPECT_EQ(screen->options().size(), 14u);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 14);
    screen->saveButtonPushed();
    EXPECT_EQ(defaults().stringForKey("composeToolbar"),
              "@ Button,# Button,Attach Media,Find Gifs,Location,Users & #ff,Shorten Links,Clear Tweet,Drafts,Recent "
              "Hashtags,Tweet #NowPlaying Music,Schedule & Buffer,Audio Tweet,RodozevAdezo");
    EXPECT_EQ(announced, 1);
    // The sheet is checked for only after pending work has run, because the dismissal need not be
    // finished when saveButtonPushed returns.
    clock.runUntilIdle();
    EXPECT_FALSE(base->presentedViewController());
}

TEST_F(ToolbarOrder, StoredOrderIsReadAndAStaleOneIsDropped) {
    struct Case {
        std::string stored;
        std::string first;
        bool kept;
    };
    // What decides is whether the stored list names "RodozevAdezo". The first order has it and is
    // kept, although it names only four tools; the second lacks it and falls back to "@ Button"
    // first.
    const Case cases[] = {
        {"Drafts,RodozevAdezo,Facebook,@ Button", "Drafts", true},
        {"Drafts,Location,@ Button", "@ Button", false},  // from before the newest tool: default order
        {"", "@ Button", true},
    };
    for (const auto& c : cases) {
        defaults().setObject(kit::Value(c.stored), "composeToolbar");
        auto screen = open();
        EXPECT_EQ(screen->options().front(), c.first) << c.stored;
        // A stale order is removed from the defaults as soon as the screen opens, without waiting
        // for Save.
        EXPECT_EQ(defaults().objectForKey("composeToolbar").isNull(), !c.kept) << c.stored;
        base->dismissViewControllerAnimated(false);
    }
    // "Facebook" is not in the default order but can stand in a stored one, so it still needs an
    // icon.
    EXPECT_EQ(QMBRPostOptionsConfigTableViewController::iconNameForTool("Facebook"), "485-facebook");
    EXPECT_EQ(QMBRPostOptionsConfigTableViewController::iconNameForTool("Unknown"), "");
}

TEST_F(ToolbarOrder, DraggingDraftsToTheTopRecoloursTheToolbarAndCancelStoresNothing) {
    auto screen = open();
    auto table = screen->tableView();
    const kit::Color toolbar = kit::Color::rgb8(78, 171, 243);
    ASSERT_EQ(screen->options()[8], "Drafts");
    EXPECT_EQ(colourOf(*screen, 3), toolbar);  // "Find Gifs"
    EXPECT_EQ(colourOf(*screen, 8), kit::Color::blackColor());

    const auto from = table->rectForRowAtIndexPath({0, 8}).center();
    const auto to = table->rectForRowAtIndexPath({0, 0}).center();
    kit::testing::TouchSession touch;
    ASSERT_TRUE(touch.began(*table, from));
    // The finger rests for 0.6 seconds before it moves, since a row is picked up by a press.
    clock.advance(0.6);
    // The finger travels in eight equal steps, so at i = 4 it is halfway between the two row
    // centres.
    for (int i = 1; i <= 8; ++i)
        touch.movedTo(kit::Point{from.x, from.y + (to.y - from.y) * i / 8});
    touch.ended();

    EXPECT_EQ(screen->options()[0], "Drafts");
    // Moving row 8 to row 0 pushes rows 0 to 7 down by one, so "Find Gifs" goes from 3 to 4. Row 3
    // was coloured and row 4 is black, so the toolbar holds the first four rows and colour follows
    // position, not the tool.
    EXPECT_EQ(screen->options()[4], "Find Gifs");
    EXPECT_EQ(colourOf(*screen, 0), toolbar);
    EXPECT_EQ(colourOf(*screen, 4), kit::Color::blackColor());

    screen->closeButtonPushed();
    EXPECT_TRUE(defaults().objectForKey("composeToolbar").isNull());
    EXPECT_EQ(announced, 0);
}
