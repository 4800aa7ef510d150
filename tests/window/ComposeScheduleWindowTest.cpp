// Scheduling a tweet with a photo, in the real window against the sandbox: the photo goes to Twitter,
// which the scheduling service cannot take, so Send with a schedule set is refused with the reason,
// and nothing is uploaded, scheduled or posted; the composer still holds the text and the photo.
// With the schedule removed, the same tweet goes out at once with its photo. Light and dark
// screenshots are kept.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "model/QMBRAccountsTable.h"
#include "tests/window/SandboxWindow.h"

namespace compose_schedule_window {

using corvana::testing::ColorBox;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kSheetTitle = 40, kSheetEntry = 44;
// The composer's toolbar, under its navigation bar: the third item attaches media, the fourth is
// the schedule menu (the toolbar setting below puts it there).
constexpr int kToolbarY = 66, kScheduleX = 579;
// The schedule picker's sheet: its bar's "Schedule", and the step above the day.
constexpr int kPickerBarY = 96, kPickerScheduleX = 731, kPickerDayX = 377, kPickerUpY = 470;
constexpr int kStripTop = 88, kStripBottom = 188;

// The picture's orange (the strip's thumbnail of it).
bool orange(uint32_t c) {
    const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    return r > 200 && g > 110 && g < 170 && b < 60;
}

class ComposeScheduleWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void TearDown() override { ::unsetenv("CORVANA_FILECHOOSER_SCRIPTEDPATH"); }
    std::string query(const std::string& sql) { return sandboxQuery(sql); }
    // What the sandbox holds that a send could have changed.
    struct Holdings {
        int64_t uploads = 0, scheduled = 0, tweets = 0;
        bool operator==(const Holdings&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Holdings& hd) {
            return os << hd.uploads << " uploads, " << hd.scheduled << " scheduled, " << hd.tweets << " tweets";
        }
    };
    Holdings holdings() {
        auto count = [&](const std::string& sql) {
            const std::string n = query(sql);
            return n.empty() ? int64_t(-1) : std::stoll(n);
        };
        return {count("SELECT count(*) FROM uploads"),
                count("SELECT count(*) FROM service_state WHERE service = 'schedule'"),
                count("SELECT count(*) FROM tweets")};
    }
    std::string newestTweet(const char* column) {
        return query(std::string("SELECT ") + column + " FROM tweets ORDER BY id DESC LIMIT 1");
    }
    std::string writePicture() { return writeTestPicture("later.png"); }
    int64_t orangeInStrip(const Screenshot& s) const {
        int64_t n = 0;
        for (int yy = y + kStripTop; yy < y + kStripBottom; ++yy)
            for (int xx = x; xx < x + w; ++xx) n += orange(s.at(xx, yy));
        return n;
    }
    // Where two shots differ: the columns and rows with a run of changed pixels (a sheet or alert
    // coming up over the composer, drawn in nearly the composer's own grey).
    ColorBox changedBox(const Screenshot& a, const Screenshot& b) const {
        auto differs = [&](int xx, int yy) { return a.at(x + xx, y + yy) != b.at(x + xx, y + yy); };
        int left = -1, right = -1, top = -1, bottom = -1;
        for (int xx = 0; xx < w; ++xx) {
            int n = 0;
            for (int yy = 0; yy < h; ++yy) n += differs(xx, yy);
            if (n > 100) {
                if (left < 0) left = xx;
                right = xx;
            }
        }
        for (int yy = 0; yy < h; ++yy) {
            int n = 0;
            for (int xx = 0; xx < w; ++xx) n += differs(xx, yy);
            if (n > 100) {
                if (top < 0) top = yy;
                bottom = yy;
            }
        }
        if (left < 0 || top < 0) return {};
        return {left, top, right - left + 1, bottom - top + 1, int64_t(right - left + 1) * (bottom - top + 1)};
    }
    // Clicks a point and waits for the sheet or alert (270 points wide) it opens; its box.
    ColorBox openSheet(int px, int py, const std::string& name) {
        bool ok = false;
        const Screenshot before = session->settled([](const Screenshot&) { return true; }, ok, 10);
        if (!session->click(px, py)) return {};
        const Screenshot shown = session->settled(
            [&](const Screenshot& s) {
                const ColorBox box = changedBox(before, s);
                return box.w >= 260 && box.w <= 280 && box.h > 80;
            },
            ok, 20);
        save(shown, name);
        return ok ? changedBox(before, shown) : ColorBox{};
    }
};

TEST_P(ComposeScheduleWindowTest, APhotoWithAScheduleIsRefusedAndKept) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    const std::string picturePath = writePicture();
    ASSERT_FALSE(picturePath.empty());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) {
        defaults.setObject(kit::Value(std::string("@ Button,# Button,Attach Media,Schedule & Buffer,Find Gifs,RodozevAdezo")), "composeToolbar");
    }));
    ASSERT_TRUE(WindowSession::waitUntil([] { return !QMBRAccountsTable::load().empty(); }, 20));
    session.reset();
    ::setenv("CORVANA_FILECHOOSER_SCRIPTEDPATH", picturePath.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(launch({"corvana:///post"}));
    bool ok = false;
    // The composer drawn over the whole window (the window is black until its first frame).
    Screenshot opened = session->settled(
        [&](const Screenshot& s) { return s.pixelsOtherThan(0x000000, x, y, w, h) > int64_t(w) * h * 9 / 10; }, ok, 30);
    save(opened, "compose-schedule-" + theme + "-opened");
    ASSERT_TRUE(ok) << session->output();

    // The photo: the media item's menu, its first entry (the chooser answers with the picture).
    ColorBox box = openSheet(w * 398 / 1024, kToolbarY, "compose-schedule-" + theme + "-media");
    ASSERT_GT(box.count, 0) << session->output();
    ASSERT_TRUE(session->click(w / 2, box.y + kSheetTitle + kSheetEntry / 2));
    Screenshot attached = session->settled([&](const Screenshot& s) { return orangeInStrip(s) > 3000; }, ok, 45);
    ASSERT_TRUE(ok) << "the strip never showed the photo\n" << session->output();
    ASSERT_TRUE(session->click(w / 2, 300));
    ASSERT_TRUE(session->type("Later with a photo"));
    const Screenshot typed = session->settled([&](const Screenshot& s) { return s.differingPixels(attached, x, y, w, h) > 200; }, ok, 20);
    save(typed, "compose-schedule-" + theme + "-typed");

    // A schedule: the schedule menu's first entry opens the picker; a day on, then "Schedule".
    box = openSheet(kScheduleX, kToolbarY, "compose-schedule-" + theme + "-menu");
    ASSERT_GT(box.count, 0) << session->output();
    const Screenshot menu = session->screenshot();
    ASSERT_TRUE(session->click(box.x + box.w / 2, box.y + kSheetTitle + kSheetEntry / 2));
    Screenshot picker = session->settled([&](const Screenshot& s) { return s.differingPixels(menu, x, y, w, h) > 50000; }, ok, 20);
    save(picker, "compose-schedule-" + theme + "-picker");
    ASSERT_TRUE(ok) << session->output();
    ASSERT_TRUE(session->click(kPickerDayX, kPickerUpY));
    Screenshot tomorrow = session->settled([&](const Screenshot& s) { return s.differingPixels(picker, x, y, w, h) > 50; }, ok, 20);
    save(tomorrow, "compose-schedule-" + theme + "-tomorrow");
    ASSERT_TRUE(ok) << "the picker's day did not move";
    ASSERT_TRUE(session->click(kPickerScheduleX, kPickerBarY));
    Screenshot scheduled = session->settled([&](const Screenshot& s) { return s.differingPixels(typed, x, y, w, h) < 2000; }, ok, 20);
    ASSERT_TRUE(ok) << "the picker did not close\n" << session->output();

    // Send: refused with the reason, and nothing reaches the sandbox.
    const Holdings held = holdings();
    ASSERT_TRUE(session->click(w / 2, 300));
    box = {};
    {
        const Screenshot before = session->settled([](const Screenshot&) { return true; }, ok, 10);
        ASSERT_TRUE(session->key("ctrl+Return"));
        Screenshot refused = session->settled(
            [&](const Screenshot& s) {
                const ColorBox b = changedBox(before, s);
                return b.w >= 260 && b.w <= 280 && b.h > 80;
            },
            ok, 20);
        save(refused, "compose-schedule-" + theme + "-refused");
        ASSERT_TRUE(ok) << "no alert came up\n" << session->output();
        box = changedBox(before, refused);
    }
    EXPECT_EQ(holdings(), held);
    // Its one button, "OK", at its foot.
    ASSERT_TRUE(session->click(box.x + box.w / 2, box.y + box.h - kSheetEntry / 2));
    Screenshot kept = session->settled([&](const Screenshot& s) { return changedBox(scheduled, s).count < 5000; }, ok, 20);
    save(kept, "compose-schedule-" + theme + "-kept");
    EXPECT_TRUE(ok) << "the composer changed after the alert";
    EXPECT_GT(orangeInStrip(kept), 3000) << "the photo left the strip";

    // Without the schedule the same tweet goes out at once with its photo.
    box = openSheet(kScheduleX, kToolbarY, "compose-schedule-" + theme + "-remove");
    ASSERT_GT(box.count, 0) << session->output();
    ASSERT_TRUE(session->click(box.x + box.w / 2, box.y + kSheetTitle + kSheetEntry / 2));
    session->settled([&](const Screenshot& s) { return changedBox(scheduled, s).count < 5000; }, ok, 20);
    ASSERT_TRUE(session->click(w / 2, 300));
    ASSERT_TRUE(session->key("ctrl+Return"));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return newestTweet("text").starts_with("Later with a photo"); }, 45))
        << holdings() << "\n" << session->output();
    // One upload and one tweet more than before the refused send, and nothing scheduled: the refusal
    // let nothing through.
    EXPECT_TRUE(WindowSession::waitUntil([&] { return newestTweet("media").starts_with("upload:"); }, 10));
    const Holdings now = holdings();
    EXPECT_EQ(now, (Holdings{held.uploads + 1, 0, held.tweets + 1})) << "before: " << held;
    Screenshot sent = session->settled([&](const Screenshot& s) { return orangeInStrip(s) < 100; }, ok, 20);
    save(sent, "compose-schedule-" + theme + "-sent");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ComposeScheduleWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace compose_schedule_window
