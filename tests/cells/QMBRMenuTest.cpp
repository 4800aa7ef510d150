// A menu built as a table of titles and actions: the sheet lists the entries in order with Cancel last
// (or, in its other form, no Cancel at all), a tap on an entry runs that entry's action only, and
// choosing by title finds the entry or says none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/QMBRMenu.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

TEST(QMBRMenuTable, TheSheetRunsTheChosenEntrysOwnActionOnly) {
    std::vector<std::string> ran;
    QMBRMenu menu;
    // Calls to add can be chained and keep their order. The actions capture ran by reference, so
    // it is declared before the menu and outlives it.
    menu.add("Reply", [&] { ran.push_back("reply"); })
        .add("Reply All", [&] { ran.push_back("reply all"); })
        .add("Delete", [&] { ran.push_back("delete"); }, kit::AlertActionStyle::Destructive);
    EXPECT_EQ(menu.titles(), (std::vector<std::string>{"Reply", "Reply All", "Delete"}));

    auto root = kit::ViewController::make();
    auto window = kit::Window::make({0, 0, 1024, 768});
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto sheet = menu.present(*root, "", root->view().get());
    ASSERT_EQ(root->presentedViewController(), sheet);
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    // Cancel is added while presenting: titles() above lists the three entries without it.
    EXPECT_EQ(titles, (std::vector<std::string>{"Reply", "Reply All", "Delete", "Cancel"}));
    EXPECT_EQ(sheet->actions()[2].style, kit::AlertActionStyle::Destructive);
    EXPECT_EQ(sheet->actions()[3].style, kit::AlertActionStyle::Cancel);
    // "Reply" comes first and is the beginning of this title, so a match on the prefix would run
    // the wrong action.
    ASSERT_TRUE(sheet->chooseAction("Reply All"));
    EXPECT_EQ(ran, (std::vector<std::string>{"reply all"}));
    window->setRootViewController(nullptr);
}

TEST(QMBRMenuTable, ChoosingByTitleRunsThatEntryOrFindsNone) {
    int replies = 0, likes = 0;
    QMBRMenu menu;
    // An entry may have no action. Choosing it still returns true, because the result says whether
    // the title was found and not whether something ran.
    menu.add("Reply", [&] { ++replies; }).add("Like", [&] { ++likes; }).add("Nothing", nullptr);
    EXPECT_TRUE(menu.choose("Like"));
    EXPECT_TRUE(menu.choose("Nothing"));
    EXPECT_FALSE(menu.choose("Retweet"));
    // Titles are compared with case, so "like" does not find "Like" and the counter stays at 1.
    EXPECT_FALSE(menu.choose("like"));
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(likes, 1);
}

TEST(QMBRMenuTable, ASheetWithoutCancelListsTheEntriesAloneAndPointsFromItsAnchor) {
    std::vector<std::string> ran;
    QMBRMenu menu;
    menu.add("@ann", [&] { ran.push_back("ann"); }).add("@bob", [&] { ran.push_back("bob"); });
    auto root = kit::ViewController::make();
    auto window = kit::Window::make({0, 0, 1024, 768});
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto anchor = kit::View::make({10, 20, 80, 30});
    root->view()->addSubview(anchor);
    // Unlike present, this builds the sheet and leaves showing it to the caller, so title, style
    // and anchor can be checked first.
    auto sheet = menu.sheetWithoutCancel("Follow as", anchor.get());
    EXPECT_EQ(sheet->title(), "Follow as");
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"@ann", "@bob"}));
    EXPECT_EQ(sheet->modalPresentationStyle(), kit::ModalPresentationStyle::Popover);
    // The sheet refers to its anchor weakly and does not keep it alive; the test's own reference
    // and the view tree do that.
    EXPECT_EQ(sheet->popoverPresentation().sourceView.lock(), anchor);

    root->presentViewController(sheet, false);
    // Asking for a missing title returns false and leaves the sheet usable, as the next choice
    // shows.
    EXPECT_FALSE(sheet->chooseAction("Cancel"));
    ASSERT_TRUE(sheet->chooseAction("@bob"));
    EXPECT_EQ(ran, (std::vector<std::string>{"bob"}));

    // A tap outside leaves it without running any entry.
    auto again = menu.sheetWithoutCancel("Follow as", anchor.get());
    root->presentViewController(again, false);
    ASSERT_EQ(root->presentedViewController(), again);
    again->dismissPopoverFromOutsideTap();
    EXPECT_FALSE(root->presentedViewController());
    // Still the one entry from the first sheet, so dismissing added nothing.
    EXPECT_EQ(ran, (std::vector<std::string>{"bob"}));
    window->setRootViewController(nullptr);
}
