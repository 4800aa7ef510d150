/*
 * Checks that the shared alert object shows one message at a time on the key window. A message
 * that arrives while another is up, or when there is no window, is dropped and not queued. Each
 * test lets the virtual clock run until idle before it looks for a presented alert.
 */
#include <gtest/gtest.h>

#include "kit/foundation/RunLoop.h"
#include "kit/testing/VirtualClock.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "model/QMBRAlert.h"
#include "tests/support/TempHome.h"

namespace drive = kit::testing;

class QMBRAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The alert is presented over a root view controller in the key window, so both must exist
        // first.
        window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
        window->setRootViewController(kit::ViewController::make());
        window->makeKeyAndVisible();
    }
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
};

TEST_F(QMBRAlertTest, ShowsOneAlertAtATimeUntilItIsAnswered) {
    auto& alert = QMBRAlert::instance();
    alert.alertWithMessage("XML Error", "Twitter responded with an invalid XML message.");
    clock.runUntilIdle();
    auto shown = drive::presentedAlert(*window);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), "XML Error");
    EXPECT_EQ(shown->message(), "Twitter responded with an invalid XML message.");
    ASSERT_EQ(shown->actions().size(), 1u);
    EXPECT_EQ(shown->actions()[0].title, "OK");
    EXPECT_TRUE(alert.isShown());

    alert.alertWithMessage("Second", "dropped");
    clock.runUntilIdle();
    // The same object is still up, so the second message neither replaced nor rebuilt it.
    EXPECT_EQ(drive::presentedAlert(*window), shown);

    EXPECT_TRUE(drive::chooseAlertAction(*window, "OK"));
    EXPECT_FALSE(alert.isShown());
    // Nothing follows the answered alert, which shows that "Second" was not waiting in a queue.
    EXPECT_EQ(drive::presentedAlert(*window), nullptr);
    alert.alertWithMessage("Third", "shows");
    clock.runUntilIdle();
    ASSERT_TRUE(drive::presentedAlert(*window));
    EXPECT_EQ(drive::presentedAlert(*window)->title(), "Third");
}

TEST_F(QMBRAlertTest, AnAlertTakenAwayWithoutAnAnswerDoesNotBlockTheNextOne) {
    auto& alert = QMBRAlert::instance();
    alert.alertWithMessage("One", "");
    clock.runUntilIdle();
    // Removes the alert without running its OK action, so the shown state can't depend on that
    // action alone to be cleared.
    window->rootViewController()->dismissViewControllerAnimated(false);
    EXPECT_FALSE(alert.isShown());
    alert.alertWithMessage("Two", "");
    clock.runUntilIdle();
    ASSERT_TRUE(drive::presentedAlert(*window));
    EXPECT_EQ(drive::presentedAlert(*window)->title(), "Two");
}

TEST_F(QMBRAlertTest, WithoutAWindowNothingShowsAndNothingIsHeldBack) {
    // Leaves the application without a key window while the fixture still holds the window for
    // later.
    kit::Application::sharedApplication().reset();
    auto& alert = QMBRAlert::instance();
    alert.alertWithMessage("Lost", "");
    // The lost message must not mark an alert as shown, or "Found" would be dropped in its turn.
    EXPECT_FALSE(alert.isShown());
    window->makeKeyAndVisible();
    kit::Application::sharedApplication().setKeyWindow(window);
    alert.alertWithMessage("Found", "");
    clock.runUntilIdle();
    ASSERT_TRUE(drive::presentedAlert(*window));
    EXPECT_EQ(drive::presentedAlert(*window)->title(), "Found");
}
