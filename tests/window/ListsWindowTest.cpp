// The Lists section in the real window against the sandbox: the Lists tab shows the account's lists,
// the add button's form creates one, and a tap on a list opens its timeline. Light and dark
// screenshots are kept.
#include <gtest/gtest.h>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace lists_window_test {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kRowHeight = 84;    // a side-bar row
constexpr int kNavBar = 44;       // the section's navigation bar
constexpr int kListRow = 44;

class ListsWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    Screenshot settled(const std::function<bool(const Screenshot&)>& pred) {
        bool ok = false;
        Screenshot shot = session->settled(pred, ok, 20);
        EXPECT_TRUE(ok);
        return shot;
    }
};

TEST_P(ListsWindowTest, OpenTheListsTabCreateAListAndOpenIt) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    Screenshot home0 = settled([&](const Screenshot&) { return true; });

    // The sixth side-bar row is Lists; its rows fill in from the sandbox.
    ASSERT_TRUE(session->click(kColumnWidth / 2, 5 * kRowHeight + kRowHeight / 2));
    Screenshot tab = settled([&](const Screenshot& s) { return areaChange(s, home0, kNavBar, 3 * kListRow) > 500; });
    save(tab, theme + "-lists-tab");

    // The add button at the right of the bar opens the create form; the name field has the keyboard.
    ASSERT_TRUE(session->click(w - 25, kNavBar / 2));
    Screenshot form = settled([&](const Screenshot& s) { return areaChange(s, tab, 0, h) > 500; });
    save(form, theme + "-lists-create-form");
    // A click into the name field, the name typed, then "Create" on the form's bar.
    ASSERT_TRUE(session->click(w / 2, h / 2 + 76));
    ASSERT_TRUE(session->type("Window Watchers"));
    Screenshot typed = settled([&](const Screenshot& s) { return areaChange(s, form, 0, h) > 50; });
    save(typed, theme + "-lists-create-typed");
    ASSERT_TRUE(session->click(w / 2 + 119, h / 2 + 21));
    // The form closes and the tab reloads: the new list is the third row (rows sort by name).
    Screenshot created = settled([&](const Screenshot& s) {
        return areaChange(s, tab, kNavBar + 2 * kListRow, kListRow) > 200 && areaChange(s, typed, h / 2, 60) > 200;
    });
    save(created, theme + "-lists-created");

    // A tap on the new row opens the list's timeline.
    ASSERT_TRUE(session->click(kColumnWidth + 150, kNavBar + 2 * kListRow + kListRow / 2));
    Screenshot timeline = settled([&](const Screenshot& s) { return areaChange(s, created, 0, kNavBar) > 200; });
    save(timeline, theme + "-list-timeline-new");

    // Back, and a list with members: its tweets fill the timeline.
    ASSERT_TRUE(session->click(kColumnWidth + 30, kNavBar / 2));
    Screenshot back = settled([&](const Screenshot& s) { return areaChange(s, created, 0, h) < 200; });
    ASSERT_TRUE(session->click(kColumnWidth + 150, kNavBar + kListRow / 2));
    Screenshot tweets = settled([&](const Screenshot& s) {
        return areaChange(s, back, 0, kNavBar) > 200 && areaChange(s, timeline, kNavBar, 300) > 2000;
    });
    save(tweets, theme + "-list-timeline");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ListsWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace lists_window_test
