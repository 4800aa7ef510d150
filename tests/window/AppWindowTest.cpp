// The app in a real window on a private X display against the sandbox server, driven with real X
// input: sign in on the authorize page, the side bar and its sections, the compact tab bar, and a
// second account in the drawer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "kit/foundation/Singletons.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccountsTable.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace app_window_test {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

// The side-bar column is 90 points wide and its rows 84 points high; the section screens fill the
// rest of the window. The drawer is 280 points wide below a 58-point header, account rows 80 high.
constexpr int kColumnWidth = 90;
constexpr int kRowHeight = 84;
constexpr int kDrawerHeader = 58;
constexpr int kAccountRow = 80;
// The Home screen's avatar button (left of its bar) opens the drawer.
constexpr int kAccountsButtonX = kColumnWidth + 18;
class AppWindowTest : public ::testing::Test, protected corvana::testing::SandboxWindow {
protected:
    bool geometry() { return session->windowGeometry(x, y, w, h); }

    void signIn(const std::string& user, const std::string& prefix) {
        const std::string error = session->signInOnAuthorizePage(
            user, "sandbox", [&](const Screenshot& shot, const std::string& name) { save(shot, prefix + "-" + name); });
        ASSERT_EQ(error, "") << session->output();
    }

    // Ink in the side-bar column: its texture and icons, not one flat colour.
    int64_t columnInk(const Screenshot& shot) const {
        return shot.pixelsOtherThan(shot.at(x + 1, y + h / 2), x, y, kColumnWidth, h);
    }
    // The side bar's dark texture at the window's left edge (the compact layout is light there).
    bool sideBarShown(const Screenshot& shot) const {
        const uint32_t p = shot.at(x + 4, y + h / 2);
        return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 0x80 && columnInk(shot) > 1000;
    }
    // Home shows its rows: the section area below the bar is far from one flat colour.
    bool homeRowsShown(const Screenshot& s) const {
        const int left = x + kColumnWidth + 10, top = y + 70;
        return s.pixelsOtherThan(s.at(left, top), left, top, w - kColumnWidth - 20, h - 80) > 5000;
    }
    Screenshot settled(const std::function<bool(const Screenshot&)>& pred, int line = __builtin_LINE()) {
        bool ok = false;
        Screenshot shot = session->settled(pred, ok);
        EXPECT_TRUE(ok) << "the wait at line " << line;
        return shot;
    }
    // The drawer is closed when the side-bar column is back where it was at `reference`: the column
    // stays put while the Home rows beside it load and change, and moves aside while the drawer is open.
    bool drawerClosed(const Screenshot& shot, const Screenshot& reference) const {
        // Only the column's foot, below its entries: unread badges and the selected entry's glow come
        // and go on the entries themselves.
        return shot.differingPixels(reference, x, y + h - 10, kColumnWidth - 6, 10) < 20;
    }

    // Waits for the screen to settle into something different from `before` in the given area.
    Screenshot waitForChange(const Screenshot& before, int ax, int ay, int aw, int ah, int64_t atLeast = 50) {
        Screenshot now;
        EXPECT_TRUE(WindowSession::waitUntil(
            [&] {
                now = session->screenshot();
                return now.differingPixels(before, x + ax, y + ay, aw, ah) > atLeast;
            },
            15));
        return now;
    }
};

TEST_F(AppWindowTest, SignInSectionsCompactLayoutAndASecondAccount) {
    start(false);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // The window gets the app's icon from its theme folder (after its first frame) at the sizes there.
    std::vector<std::pair<int, int>> icons;
    EXPECT_TRUE(WindowSession::waitUntil([&] { return !(icons = session->windowIconSizes()).empty(); }, 20));
    EXPECT_NE(std::find(icons.begin(), icons.end(), std::pair{128, 128}), icons.end());
    EXPECT_NE(std::find(icons.begin(), icons.end(), std::pair{48, 48}), icons.end());
    signIn("alice", "light");
    auto rows = QMBRAccountsTable::load();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].screenName, "alice");

    Screenshot home0;
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            home0 = session->screenshot();
            return sideBarShown(home0);
        },
        20));
    // The timeline fills in (rows, then avatars): compare against it once nothing changes any more.
    home0 = settled([&](const Screenshot& s) { return sideBarShown(s) && homeRowsShown(s); });
    save(home0, "light-home");

    // A click on the second row shows Mentions: the section area changes.
    ASSERT_TRUE(session->click(kColumnWidth / 2, kRowHeight + kRowHeight / 2));
    waitForChange(home0, kColumnWidth + 10, 0, w - kColumnWidth - 10, h);
    // Mentions is shown once its bar's title has changed too (rows alone can change on their own).
    Screenshot mentions = settled([&](const Screenshot& s) {
        return s.differingPixels(home0, x + kColumnWidth + 10, y, w - kColumnWidth - 10, h) > 50 &&
               s.differingPixels(home0, x + kColumnWidth + 80, y, w - kColumnWidth - 160, 44) > 50;
    });
    save(mentions, "light-click-mentions");

    // Ctrl+1 goes back to Home, Ctrl+2 to Mentions again.
    ASSERT_TRUE(session->key("ctrl+1"));
    // Home's rows can change on their own (new tweets, time labels, read state): its bar's title tells
    // it (the avatar button at the bar's left fills in when the account's picture arrives).
    Screenshot back = settled([&](const Screenshot& s) {
        return s.differingPixels(home0, x + kColumnWidth + 80, y, w - kColumnWidth - 160, 44) == 0;
    });
    EXPECT_GT(back.differingPixels(mentions, x + kColumnWidth + 10, y, w - kColumnWidth - 10, h), 1000);
    ASSERT_TRUE(session->key("ctrl+2"));
    // Mentions lists rows whose avatars arrive on their own: its bar's title tells it (not the avatar
    // button at the bar's left, which may have got its picture meanwhile).
    Screenshot again = settled([&](const Screenshot& s) {
        return s.differingPixels(mentions, x + kColumnWidth + 80, y, w - kColumnWidth - 160, 44) == 0;
    });
    EXPECT_GT(again.differingPixels(back, x + kColumnWidth + 10, y, w - kColumnWidth - 10, h), 1000);
    save(again, "light-ctrl2-mentions");

    // Below 320 points wide the compact tab bar takes the side bar's place.
    ASSERT_TRUE(session->resize(300, 600));
    ASSERT_TRUE(WindowSession::waitUntil([&] { return geometry() && w == 300; }, 10));
    Screenshot compact;
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            compact = session->screenshot();
            return !sideBarShown(compact);
        },
        15));
    save(compact, "light-compact");

    // Wide again: the side bar is back.
    ASSERT_TRUE(session->resize(1024, 768));
    ASSERT_TRUE(WindowSession::waitUntil([&] { return geometry() && w == 1024; }, 10));
    Screenshot wide;
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            wide = session->screenshot();
            return sideBarShown(wide);
        },
        15));

    // The drawer: "Accounts" on the section's bar, then "Add account" below the one account.
    ASSERT_TRUE(session->click(kAccountsButtonX, 22));
    Screenshot drawer = settled([&](const Screenshot& s) { return !drawerClosed(s, wide); });
    save(drawer, "light-drawer");
    ASSERT_TRUE(session->click(140, kDrawerHeader + kAccountRow + 25));
    signIn("bob", "light-second");
    rows = QMBRAccountsTable::load();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].screenName, "bob");

    // Back from the sign-in, the drawer is still open and lists both accounts, bob checked; a tap on
    // alice's row makes her current again.
    Screenshot two = settled([&](const Screenshot& s) { return !drawerClosed(s, wide); });
    save(two, "light-drawer-two-accounts");
    // The app refuses to switch accounts while a timeline is still loading ("Timelines Active"), and
    // bob's are, just after his sign-in: his rows are awaited beside the open drawer first, and a
    // refusal all the same is dismissed (its OK lies just below the middle of the window) and the
    // tap made again, as a person would.
    constexpr int kDrawerWidth = 280;
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            const Screenshot s = session->screenshot();
            const int left = x + kDrawerWidth + kColumnWidth + 10, top = y + 70;
            return s.pixelsOtherThan(s.at(left, top), left, top, w - kDrawerWidth - kColumnWidth - 20, h - 80) > 5000;
        },
        45))
        << "bob's home never showed its rows";
    auto switchedToAlice = [&] {
        kit::singletons::resetAll();
        return kit::UserDefaults::standardUserDefaults().stringForKey("accountId") == std::to_string(rows[0].id);
    };
    bool tookAlice = false;
    for (int attempt = 0; attempt < 4 && !tookAlice; ++attempt) {
        if (attempt > 0) {
            save(session->screenshot(), "light-switch-refused-" + std::to_string(attempt));
            ASSERT_TRUE(session->click(w / 2, h / 2 + 47));
            // The alert gone and the screen still again before the next tap.
            bool still = false;
            session->settled([](const Screenshot&) { return true; }, still, 10);
        }
        ASSERT_TRUE(session->click(140, kDrawerHeader + kAccountRow / 2));
        tookAlice = WindowSession::waitUntil(switchedToAlice, 10);
    }
    EXPECT_TRUE(tookAlice);
    // The drawer closes after the switch; opened again it shows the checkmark on alice's row.
    // Home reloads for alice meanwhile, so the screen need not be still: only the drawer is watched.
    Screenshot closedAgain;
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            closedAgain = session->screenshot();
            return drawerClosed(closedAgain, wide);
        },
        15));
    save(closedAgain, "light-switched-closed");
    ASSERT_TRUE(session->click(kAccountsButtonX, 22));
    Screenshot switched = settled([&](const Screenshot& s) { return !drawerClosed(s, wide); });
    EXPECT_GT(switched.differingPixels(two, x + 200, y + kDrawerHeader, 80, 2 * kAccountRow), 50);
    save(switched, "light-switched");
    EXPECT_TRUE(session->appRunning());
}

TEST_F(AppWindowTest, DarkThemeScreens) {
    start(true);
    signIn("carol", "dark");
    // Home with its rows loaded and still: the drawer checks below compare against this screen.
    Screenshot home0 = settled([&](const Screenshot& s) { return sideBarShown(s) && homeRowsShown(s); });
    save(home0, "dark-home");
    ASSERT_TRUE(session->click(kAccountsButtonX, 22));
    Screenshot drawer = settled([&](const Screenshot& s) { return !drawerClosed(s, home0); });
    save(drawer, "dark-drawer");
    // A tap on the uncovered part of the sections closes the drawer.
    ASSERT_TRUE(session->click(w - 100, h / 2));
    Screenshot closed = settled([&](const Screenshot& s) { return drawerClosed(s, home0); });
    ASSERT_TRUE(session->click(kColumnWidth / 2, 6 * kRowHeight + kRowHeight / 2));
    save(waitForChange(closed, kColumnWidth + 10, 0, w - kColumnWidth - 10, h), "dark-profiles");
    EXPECT_TRUE(session->appRunning());
}

// Two runs as ./dev run makes them: the same home folder, and the sandbox (its data kept) on a new
// port each time. The second run opens on the sections, signed in, without the authorize page.
TEST_F(AppWindowTest, ASecondRunKeepsTheSignInThoughTheSandboxMoved) {
    start(false);
    signIn("alice", "rerun");
    save(settled([&](const Screenshot& s) { return sideBarShown(s) && homeRowsShown(s); }), "rerun-first");
    const std::string firstBase = sandbox->base();
    EXPECT_GE(session->terminateApp(60), 0) << "the first run did not end on its own";
    session.reset();
    sandbox.reset();

    ASSERT_NO_FATAL_FAILURE(startSandbox());
    ASSERT_NE(sandbox->base(), firstBase) << "the second sandbox took the first one's port";
    // With streaming on, only a signed-in app opens the user stream.
    ASSERT_NO_FATAL_FAILURE(startApp(false, [](kit::UserDefaults& d) { d.setBool(true, "useStreaming"); }));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return streams() >= 1; }, 60)) << session->output();
    save(settled([&](const Screenshot& s) { return sideBarShown(s) && homeRowsShown(s); }), "rerun-second");
    EXPECT_TRUE(session->appRunning());
}

}  // namespace app_window_test
