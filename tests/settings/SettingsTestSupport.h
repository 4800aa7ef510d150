#pragma once
// What the settings tests share: a fresh home and clock, a key window holding a navigation
// controller, and helpers to tap rows and read what a screen shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "settings/UICTableViewController.h"
#include "tests/support/TempHome.h"

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        QMBRColors::resetInstance();
        QMBRConfiguration::resetInstance();
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

    // Shows the screen as the root of a navigation controller in the window.
    std::shared_ptr<kit::NavigationController> show(const std::shared_ptr<kit::ViewController>& screen) {
        nav = kit::NavigationController::initWithRootViewController(screen);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
        return nav;
    }
    std::shared_ptr<UICTableViewController> top() const {
        return std::dynamic_pointer_cast<UICTableViewController>(nav->topViewController());
    }
    // A user's tap on the row that shows this title in the top screen.
    void tapRow(const std::string& title) {
        auto screen = top();
        ASSERT_TRUE(screen);
        auto table = screen->tableView();
        for (int64_t s = 0; s < table->numberOfSections(); ++s)
            for (int64_t r = 0; r < table->numberOfRowsInSection(s); ++r)
                if (auto p = screen->prototypeAt({s, r}); p && p->title() == title) {
                    table->userSelectRowAtIndexPath({s, r});
                    return;
                }
        FAIL() << "no row " << title;
    }
    // The row view the top screen's table shows for this title.
    std::shared_ptr<kit::TableViewCell> cellFor(const std::string& title) {
        window->layoutIfNeeded();
        auto screen = top();
        auto table = screen->tableView();
        for (int64_t s = 0; s < table->numberOfSections(); ++s)
            for (int64_t r = 0; r < table->numberOfRowsInSection(s); ++r)
                if (auto p = screen->prototypeAt({s, r}); p && p->title() == title)
                    return table->cellForRowAtIndexPath({s, r});
        return nullptr;
    }
    void goBack() {
        nav->popViewControllerAnimated(false);
        clock.advance(0);
    }

    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::NavigationController> nav;
};
