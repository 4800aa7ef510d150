// Roads between screens in the real window against the sandbox, one launch for several:
// a row's avatar opens the author's profile, whose "Add @bob to a list" row offers alice's lists in a
// popover and adds bob to the one clicked; the Messages section's new-message button finds a person
// and opens the conversation, where a typed message is sent; an animated GIF in a Home row opens the
// full-screen player for its loop. Light and dark screenshots of every screen are kept.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace roads_more_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;                   // the side-bar column
constexpr int kHomeNavBar = 64;                    // Home's navigation bar
constexpr int kAvatarX = 112, kFirstAvatarY = 76;  // the centre of the first row's avatar
constexpr int kGifTileY = 234;                     // the middle of the first row's media tile
constexpr uint32_t kFollowBlue = 0x288CDC;
constexpr uint32_t kUnfollowRed = 0xD74646;

class RoadsMoreWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // One number from the sandbox's own database; -1 when it cannot be read.
    int64_t sandboxCount(const std::string& sql) {
        sqlite3* db = nullptr;
        int64_t n = -1;
        const std::string path = home.path() + "/sandbox-data/sandbox.sqlite";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
    // Distinct colours across the whole window width in the band [top, bottom): sheets over the
    // whole window start at its left edge, not right of the side bar.
    int64_t coloursAcross(const Screenshot& shot, int top, int bottom) const {
        std::vector<uint32_t> seen;
        for (int yy = y + top; yy < y + bottom; yy += 2)
            for (int xx = x; xx < x + w; xx += 2) seen.push_back(shot.at(xx, yy));
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    }
    // Pixels of the own bubbles' light grey in the thread, between its bars.
    int64_t ownBubble(const Screenshot& shot) const {
        auto near = [](uint32_t p, int r, int g, int b) {
            return std::abs(int((p >> 16) & 0xff) - r) <= 3 && std::abs(int((p >> 8) & 0xff) - g) <= 3 &&
                   std::abs(int(p & 0xff) - b) <= 3;
        };
        int64_t n = 0;
        for (int yy = y + 44; yy < y + h - 44; ++yy)
            for (int xx = x + kColumnWidth; xx < x + w; ++xx) n += near(shot.at(xx, yy), 230, 230, 235);
        return n;
    }
    // The full-screen player's controls: the white titles of Done (top left) and the play control
    // (bottom middle) over its black.
    bool hasPlayerControls(const Screenshot& shot) const {
        auto white = [&](int left, int top, int width, int height) {
            int64_t n = 0;
            for (int yy = y + top; yy < y + top + height; ++yy)
                for (int xx = x + left; xx < x + left + width; ++xx) n += (shot.at(xx, yy) & 0xE0E0E0) == 0xE0E0E0;
            return n;
        };
        return white(12, 12, 64, 32) > 20 && white(w / 2 - 40, h - 56, 80, 40) > 20;
    }
    // The picture area between the player's bars.
    int64_t pictureChange(const Screenshot& a, const Screenshot& b) const {
        return a.differingPixels(b, x, y + 64, w, h - 128);
    }
    Screenshot settle(const std::function<bool(const Screenshot&)>& pred, const std::string& what, double seconds = 20) {
        bool ok = false;
        Screenshot shot = session->settled(pred, ok, seconds);
        EXPECT_TRUE(ok) << what;
        return shot;
    }
    void keep(const Screenshot& shot, const std::string& name) { save(shot, "roads-more-" + theme + "-" + name); }

    std::string theme;
};

TEST_P(RoadsMoreWindowTest, AddToListFromAProfileNewMessageAndGifPlayer) {
    theme = GetParam() ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    // bob's newest tweet heads alice's Home.
    httplib::Client control(sandbox->base());
    auto posted = control.Post("/sandbox/tweet",
                               httplib::Params{{"as", "bob"}, {"status", "Back from the hills, a loop of the view"}, {"media", "gif"}});
    ASSERT_TRUE(posted && posted->status == 200);
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(GetParam(), [](kit::UserDefaults& d) { d.setBool(false, "useStreaming"); }));

    Screenshot rows = settle([&](const Screenshot& s) { return colours(s, kHomeNavBar, h) > 300; }, "no Home rows", 30);
    keep(rows, "home");

    // Road 3: the GIF's still under bob's text opens the full-screen player over the whole window:
    // black, with Done at the top left and the play control (showing Pause: playback was asked for)
    // at the bottom middle.
    ASSERT_TRUE(session->click(w / 2 + 40, kGifTileY));
    // The loop never holds still once it plays, so these waits poll rather than settle.
    Screenshot player;
    ASSERT_TRUE(WindowSession::waitUntil(
        [&] {
            player = session->screenshot();
            return hasPlayerControls(player);
        },
        30))
        << "no player\n" << session->output();
    // It plays: frames fill the picture and keep changing.
    Screenshot frame;
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            frame = session->screenshot();
            return colours(frame, 64, h - 64) > 20;
        },
        30))
        << "the video never showed\n" << session->output();
    keep(frame, "gif-player");
    EXPECT_TRUE(WindowSession::waitUntil([&] { return pictureChange(session->screenshot(), frame) > 2000; }, 15))
        << "the picture does not move";
    // Done closes the player. It hides its controls while it plays (a click on the picture brings
    // them back), and a busy machine may take the click while they fade: then it is clicked again.
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        if (!WindowSession::waitUntil([&] { return hasPlayerControls(session->screenshot()); }, 1)) {
            ASSERT_TRUE(session->click(w / 2, h / 2));
            WindowSession::waitUntil([&] { return hasPlayerControls(session->screenshot()); }, 10);
        }
        ASSERT_TRUE(session->click(44, 28));  // Done
        closed = WindowSession::waitUntil(
            [&] {
                const Screenshot s = session->screenshot();
                return !hasPlayerControls(s) && colours(s, kHomeNavBar, h) > 300;
            },
            10);
    }
    EXPECT_TRUE(closed) << "the player stayed";
    settle([&](const Screenshot& s) { return colours(s, kHomeNavBar, h) > 300; }, "Home did not come back");

    // Road 1: bob's avatar, his profile, "Add @bob to a list", a list.
    ASSERT_TRUE(session->click(kAvatarX, kFirstAvatarY));
    Screenshot profile = settle(
        [&](const Screenshot& s) {
            return session->findColor(s, kFollowBlue).count > 300 || session->findColor(s, kUnfollowRed).count > 300;
        },
        "no profile", 30);
    keep(profile, "profile");
    // The wheel takes the profile to its end, where the last row above the bottom bar is the add row:
    // turned until two turns in a row leave the page where it was (a busy app may still be taking
    // in the clicks of one turn when the screen first holds still).
    Screenshot bottom = profile;
    for (int turn = 0, still = 0; turn < 12 && still < 2; ++turn) {
        ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, 30));
        Screenshot now = settle([](const Screenshot&) { return true; }, "no scroll");
        still = areaChange(now, bottom, 100, h - 200) == 0 ? still + 1 : 0;
        bottom = now;
    }
    EXPECT_GT(areaChange(bottom, profile, 100, h - 200), 20000) << "no scroll";
    keep(bottom, "profile-end");
    const std::string bobOnLinuxPeople =
        "SELECT COUNT(*) FROM list_members m, lists l, users o, users b WHERE m.list_id = l.id AND l.owner = o.id AND "
        "o.screen_name = 'alice' AND l.slug = 'linux-people' AND m.user_id = b.id AND b.screen_name = 'bob'";
    ASSERT_EQ(sandboxCount(bobOnLinuxPeople), 0);
    ASSERT_TRUE(session->click(kColumnWidth + 200, h - 76));
    // The picker: a 320 x 300 popover above the row, alice's two lists under its bar.
    const int popoverTop = h - 98 - 300, popoverLeft = w / 2 + 25 - 160;
    auto inPopover = [&](const Screenshot& a, const Screenshot& b) {
        return a.differingPixels(b, x + popoverLeft, y + popoverTop, 320, 132);
    };
    Screenshot picker = settle([&](const Screenshot& s) { return inPopover(s, bottom) > 3000; }, "no picker");
    keep(picker, "add-to-list");
    ASSERT_TRUE(session->click(w / 2 + 25, popoverTop + 44 + 44 + 22));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return sandboxCount(bobOnLinuxPeople) == 1; }, 20)) << session->output();
    Screenshot added = settle([&](const Screenshot& s) { return inPopover(s, bottom) < 200; }, "the picker stayed");
    keep(added, "added-to-list");

    // Road 2: the Messages section's new-message button.
    ASSERT_TRUE(session->key("ctrl+3"));
    Screenshot messages = settle([&](const Screenshot& s) { return areaChange(s, added, 0, h) > 20000; }, "no Messages");
    keep(messages, "messages");
    ASSERT_TRUE(session->click(w - 30, 22));
    // The people menu is a sheet over the whole window, side bar included (measured left of the
    // section's edge).
    auto sideBarChange = [&](const Screenshot& a, const Screenshot& b) { return a.differingPixels(b, x, y, kColumnWidth - 10, h); };
    Screenshot people = settle([&](const Screenshot& s) { return sideBarChange(s, messages) > 20000; }, "no people menu");
    keep(people, "find-people");
    ASSERT_TRUE(session->click(w / 2, 106));
    Screenshot following = settle([&](const Screenshot& s) { return coloursAcross(s, 140, h) > 100; }, "no people rows", 30);
    keep(following, "following");
    ASSERT_TRUE(session->type("bob"));
    // One row is left, bob's, under the search bar; nothing below it.
    Screenshot filtered = settle([&](const Screenshot& s) { return coloursAcross(s, 88, 132) > 20 && coloursAcross(s, 140, h) < 4; },
                                 "no filter");
    keep(filtered, "following-bob");
    ASSERT_TRUE(session->click(w / 2, 110));
    // The sheet goes and the conversation is pushed over the list, beside the side bar.
    Screenshot thread = settle(
        [&](const Screenshot& s) { return sideBarChange(s, messages) < 500 && areaChange(s, messages, 100, h - 200) > 5000; },
        "no thread", 30);
    keep(thread, "thread");
    // Typed into the input bar and sent: the service has it, and the thread shows it as an own bubble.
    const std::string sentToBob =
        "SELECT COUNT(*) FROM dms d, users a, users b WHERE d.sender = a.id AND a.screen_name = 'alice' AND "
        "d.recipient = b.id AND b.screen_name = 'bob' AND d.text = 'Lunch on Friday?'";
    ASSERT_EQ(sandboxCount(sentToBob), 0);
    ASSERT_TRUE(session->click(kColumnWidth + 200, h - 22));
    ASSERT_TRUE(session->type("Lunch on Friday?"));
    ASSERT_TRUE(session->click(w - 34, h - 22));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return sandboxCount(sentToBob) == 1; }, 30)) << session->output();
    Screenshot sent = settle([&](const Screenshot& s) { return ownBubble(s) > 1000; }, "no bubble", 30);
    keep(sent, "sent");
}

INSTANTIATE_TEST_SUITE_P(Themes, RoadsMoreWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace roads_more_window_test
