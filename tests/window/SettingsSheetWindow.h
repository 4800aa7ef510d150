#pragma once
// What the settings window tests share: the app signed in against the sandbox, the settings sheet
// opened from the accounts drawer, where the sheet lies, and waits that name the step that never
// came.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/window/SandboxWindow.h"

namespace corvana::testing {

class SettingsSheetWindow : public SandboxWindow {
protected:
    // The accounts drawer: opened by the button right of the side-bar column; "Settings" is its
    // row under the account and "Add account".
    static constexpr int kAccountsButtonX = kSideBarWidth + 18;
    static constexpr int kDrawerHeader = 58, kAccountRow = 80, kDrawerRow = 50;
    // The settings sheet: 540 by 620, centred; its rows are 44 high below a 44-point bar, each group
    // after a header of 35 points (the first) or a header and the previous group's gap.
    static constexpr int kSheetW = 540, kSheetH = 620;
    static constexpr int kLookAndFeelY = 233;  // in the root: "Look & Feel", the first row of the second group

    // The screen once it is still and `pred` holds; a failure names the line that waited.
    Screenshot settled(const std::function<bool(const Screenshot&)>& pred, int line = __builtin_LINE()) {
        bool ok = false;
        Screenshot shot = session->settled(pred, ok, 30);
        EXPECT_TRUE(ok) << "the wait at line " << line;
        return shot;
    }
    // More than `least` pixels differ from `before` in the window area (ax, ay, aw, ah).
    bool changed(const Screenshot& s, const Screenshot& before, int ax, int ay, int aw, int ah, int64_t least = 200) const {
        return s.differingPixels(before, x + ax, y + ay, aw, ah) > least;
    }
    // The sheet's bar shows another title (or another palette) than in `before`.
    bool barChanged(const Screenshot& s, const Screenshot& before) const {
        return changed(s, before, sheetX + 120, sheetY, kSheetW - 240, 44);
    }
    // A click at a point of the sheet.
    bool clickSheet(int sx, int sy) { return session->click(sheetX + sx, sheetY + sy); }

    // Starts the sandbox and the app, signs in as alice, waits for the home timeline to satisfy
    // `homeShown`, and opens the settings sheet from the drawer. `home` gets the timeline before.
    Screenshot openSettings(bool dark, const std::function<bool(const Screenshot&)>& homeShown, Screenshot* home = nullptr) {
        start(dark);
        if (::testing::Test::HasFatalFailure()) return {};
        EXPECT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();
        sheetX = (w - kSheetW) / 2;
        sheetY = (h - kSheetH) / 2;
        Screenshot timeline = settled(homeShown);
        if (home) *home = timeline;
        EXPECT_TRUE(session->click(kAccountsButtonX, 22));
        Screenshot drawer = settled([&](const Screenshot& s) { return changed(s, timeline, 0, 0, 250, h); });
        EXPECT_TRUE(session->click(140, kDrawerHeader + kAccountRow + kDrawerRow + kDrawerRow / 2));
        return settled([&](const Screenshot& s) { return barChanged(s, drawer); });
    }

    int sheetX = 0, sheetY = 0;
};

}  // namespace corvana::testing
