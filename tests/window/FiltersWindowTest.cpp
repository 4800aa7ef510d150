// The mute filters in the real window against the sandbox: Settings, "Mute Filters", "Add new
// filter", "Mute User"; the name typed straight away (the field has the keyboard) and Return adds
// the filter, which shows with the user picture and mutes the user at the sandbox. Light and dark
// screenshots are kept.
#include <gtest/gtest.h>

#include "tests/window/SettingsSheetWindow.h"

namespace filters_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kMuteFiltersY = 524;  // in the root: "Mute Filters", under the Notifications footer
constexpr int kAddFilterY = 76;     // in Filters: "Add new filter", the last row of the first group
// The "Add Filter" sheet hangs from the window's middle: its title, then 44-point buttons;
// "Mute User" is the second.
constexpr int kMuteUserBelowMiddle = 40 + 44 + 22;

class FiltersWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SettingsSheetWindow {
protected:
    // Whether alice mutes this user in the sandbox's own database.
    bool mutedAtSandbox(const std::string& name) {
        sqlite3* db = nullptr;
        bool muted = false;
        const std::string path = home.path() + "/sandbox-data/sandbox.sqlite";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            const char* sql =
                "SELECT COUNT(*) FROM mutes m JOIN users s ON s.id = m.src JOIN users d ON d.id = m.dst "
                "WHERE s.screen_name = 'alice' AND d.screen_name = ?";
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
                muted = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return muted;
    }
};

TEST_P(FiltersWindowTest, UserFilterAddedFromSettingsMutesAtTheSandbox) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    Screenshot root = openSettings(dark, [&](const Screenshot& s) { return colours(s, 100) > 100; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(mutedAtSandbox("bob"));

    ASSERT_TRUE(clickSheet(100, kMuteFiltersY));
    Screenshot filters = settled([&](const Screenshot& s) { return barChanged(s, root); });
    save(filters, "filters-" + theme + "-empty");

    ASSERT_TRUE(clickSheet(100, kAddFilterY));
    Screenshot menu = settled([&](const Screenshot& s) { return changed(s, filters, w / 2 - 135, h / 2, 270, 216); });
    save(menu, "filters-" + theme + "-kinds");
    ASSERT_TRUE(session->click(w / 2, h / 2 + kMuteUserBelowMiddle));
    Screenshot create = settled([&](const Screenshot& s) { return barChanged(s, menu); });

    // No click into the field: it has the keyboard as soon as the screen shows.
    ASSERT_TRUE(session->type("@bob"));
    Screenshot typed = settled([&](const Screenshot& s) { return changed(s, create, sheetX, sheetY + 44, kSheetW, 200, 50); });
    save(typed, "filters-" + theme + "-new-user-filter");
    ASSERT_TRUE(session->key("Return"));
    Screenshot listed = settled([&](const Screenshot& s) { return barChanged(s, typed); });
    save(listed, "filters-" + theme + "-user-filter");
    // The new row pushes "Add new filter" down by one row.
    EXPECT_TRUE(changed(listed, filters, sheetX, sheetY + 54, kSheetW, 88)) << session->output();

    EXPECT_TRUE(WindowSession::waitUntil([&] { return mutedAtSandbox("bob"); }, 20)) << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, FiltersWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace filters_window_test
