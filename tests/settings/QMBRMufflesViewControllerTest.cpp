// The muffled users screens against the real muffle list file in a temporary home.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "net/QMBRTimeline.h"
#include "settings/QMBRMufflesViewController.h"
#include "tests/settings/SettingsTestSupport.h"

// Drives the muffle list and the screen that adds a name to it, then reads the result back with
// loadMuffles. The list is shown first and openCreate goes through its last row to the entry
// screen, so each added name passes from typed text to the stored list and back to a table row.
// The clock has to be advanced after a tap or a button before the navigation stack is read.
class MuffleScreens : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        list = std::make_shared<QMBRMufflesViewController>();
        show(list);
        clock.advance(0);
        window->layoutIfNeeded();
    }
    std::shared_ptr<QMBRMuffleCreateViewController> openCreate() {
        // The "Muffle a user" row follows the names, so its index equals their count: row 0 with
        // no names, row 1 once "bob" is stored.
        list->tableView()->userSelectRowAtIndexPath({0, static_cast<int64_t>(list->filter().size())});
        clock.advance(0);
        // The cast gives null when another screen is on top, so callers assert the result before
        // using it.
        return std::dynamic_pointer_cast<QMBRMuffleCreateViewController>(nav->topViewController());
    }
    std::shared_ptr<QMBRMufflesViewController> list;
};

TEST_F(MuffleScreens, AddsLowerCasedOnceAndDeletingTheLastKeepsAnEmptyFile) {
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);  // only "Muffle a user"
    auto create = openCreate();
    ASSERT_TRUE(create);
    create->doneButton();  // nothing typed
    clock.advance(0);
    auto refused = std::dynamic_pointer_cast<kit::AlertController>(create->presentedViewController());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), "Please enter a screen name to muffle first");
    refused->chooseAction("OK");
    clock.advance(0);

    create->wordEntry()->setText("BoB");
    create->doneButton();
    clock.advance(0);
    EXPECT_EQ(QMBRMufflesViewController::loadMuffles(), std::vector<std::string>{"bob"});
    EXPECT_EQ(nav->topViewController(), list);
    window->layoutIfNeeded();
    EXPECT_TRUE(kit::testing::findLabel(*window, "@bob"));

    // Again: refused quietly, the screen stays and the file is unchanged.
    create = openCreate();
    ASSERT_TRUE(create);
    create->wordEntry()->setText("bob");
    create->doneButton();
    clock.advance(0);
    EXPECT_EQ(nav->topViewController(), create);
    EXPECT_EQ(QMBRMufflesViewController::loadMuffles(), std::vector<std::string>{"bob"});
    // Typed as the service shows it, it is the same name.
    create->wordEntry()->setText(" @Bob ");
    create->doneButton();
    clock.advance(0);
    EXPECT_EQ(QMBRMufflesViewController::loadMuffles(), std::vector<std::string>{"bob"});
    // A refused name leaves the entry screen up, so it has to be popped before openCreate can use
    // the list again.
    goBack();
    create = openCreate();
    ASSERT_TRUE(create);
    create->wordEntry()->setText("@carol");
    create->doneButton();
    clock.advance(0);
    EXPECT_EQ(QMBRMufflesViewController::loadMuffles(), (std::vector<std::string>{"bob", "carol"}));
    // Row 1, "carol", goes first, so "bob" is still at row 0 for the second delete.
    list->tableViewCommitEditingStyleForRowAtIndexPath(*list->tableView(), kit::TableViewCellEditingStyle::Delete, {0, 1});

    list->tableViewCommitEditingStyleForRowAtIndexPath(*list->tableView(), kit::TableViewCellEditingStyle::Delete, {0, 0});
    // Deleting the last name must write an empty list and not remove the file.
    EXPECT_TRUE(std::filesystem::exists(QMBRTimeline::mufflesFilePath()));
    EXPECT_TRUE(QMBRMufflesViewController::loadMuffles().empty());
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(MuffleScreens, RetweetSwitchStoresTheSetting) {
    list->setSwitch(true);
    EXPECT_TRUE(defaults().boolForKey("muffleRetweets"));
    list->setSwitch(false);
    EXPECT_FALSE(defaults().boolForKey("muffleRetweets"));
}
