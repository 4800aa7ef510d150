// "Edit Photo" in the real window: a picture dropped on the composer, its thumbnail's menu, the
// editor's "Rotate Right" and "Done" clicked with the pointer; the strip shows the turned photo and
// the sandbox receives it turned (taller than wide). Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/QMBRAccountsTable.h"
#include "tests/window/SandboxWindow.h"
#include "tests/window/XdndSource.h"

namespace compose_edit_photo_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

class ComposeEditPhotoWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Pixels of the test picture's orange in a band of the window.
    int64_t orange(const Screenshot& s, int top, int bottom, int left, int right) const {
        int64_t n = 0;
        for (int yy = y + top; yy < y + bottom; ++yy)
            for (int xx = x + left; xx < x + right; ++xx) {
                const uint32_t c = s.at(xx, yy);
                const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
                n += r > 200 && g > 110 && g < 170 && b < 60;
            }
        return n;
    }
    // The orange's bounding box in a band: its width and height.
    std::pair<int, int> orangeBox(const Screenshot& s, int top, int bottom, int left, int right) const {
        int x0 = right, x1 = left, y0 = bottom, y1 = top;
        for (int yy = top; yy < bottom; ++yy)
            for (int xx = left; xx < right; ++xx) {
                const uint32_t c = s.at(x + xx, y + yy);
                const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
                if (r > 200 && g > 110 && g < 170 && b < 60) {
                    x0 = std::min(x0, xx), x1 = std::max(x1, xx), y0 = std::min(y0, yy), y1 = std::max(y1, yy);
                }
            }
        return {std::max(0, x1 - x0 + 1), std::max(0, y1 - y0 + 1)};
    }
};

TEST_P(ComposeEditPhotoWindowTest, RotatedInTheEditorTheTurnedPhotoIsShownAndSent) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    const std::string picturePath = writeTestPicture("edited.png");  // 320 x 200, orange around a blue disc
    ASSERT_FALSE(picturePath.empty());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark));
    ASSERT_TRUE(WindowSession::waitUntil([] { return !QMBRAccountsTable::load().empty(); }, 20));
    session.reset();
    ASSERT_NO_FATAL_FAILURE(launch({"corvana:///post"}));
    bool ok = false;
    session->settled([](const Screenshot&) { return true; }, ok, 20);
    const std::string window = session->waitForWindow(5);
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(corvana::testing::dragFilesOnto(session->display(), std::stoul(window), w / 2, 300, {picturePath}), "")
        << session->output();
    const Screenshot attached = session->settled([&](const Screenshot& s) { return orange(s, 88, 188, 0, w) > 3000; }, ok, 20);
    ASSERT_TRUE(ok) << "the strip never showed the picture " << session->output();
    const auto before = orangeBox(attached, 88, 188, 0, 200);
    save(attached, "compose-edit-photo-" + theme + "-attached");
    EXPECT_GT(before.first, before.second) << "the wide picture lies wide in the strip";

    // The thumbnail's menu, then its "Edit Photo" entry.
    ASSERT_TRUE(session->click(100, 138));
    const Screenshot menu = session->settled([&](const Screenshot& s) { return s.differingPixels(attached, x, y + 200, w, h - 200) > 3000; }, ok, 20);
    ASSERT_TRUE(ok) << "no menu";
    save(menu, "compose-edit-photo-" + theme + "-menu");
    ASSERT_TRUE(session->click(w / 2, h / 2 + 149));
    // The editor: a 540 x 620 sheet in the middle, the photo on a dark ground, tools along its foot.
    const Screenshot editor = session->settled(
        [&](const Screenshot& s) { return orange(s, h / 2 - 200, h / 2 + 200, w / 2 - 250, w / 2 + 250) > 20000; }, ok, 20);
    ASSERT_TRUE(ok) << "the editor never showed the photo " << session->output();
    const auto wide = orangeBox(editor, h / 2 - 260, h / 2 + 260, w / 2 - 260, w / 2 + 260);
    EXPECT_GT(wide.first, wide.second);
    ASSERT_TRUE(session->click(w / 2 - 75, h / 2 + 288));  // "Rotate Right"
    const Screenshot turned = session->settled(
        [&](const Screenshot& s) {
            const auto box = orangeBox(s, h / 2 - 260, h / 2 + 260, w / 2 - 260, w / 2 + 260);
            return box.second > box.first;
        },
        ok, 20);
    EXPECT_TRUE(ok) << "the preview never turned";
    save(turned, "compose-edit-photo-" + theme + "-editor");
    ASSERT_TRUE(session->click(w / 2 + 232, h / 2 - 288));  // "Done"
    // Back in the composer, the strip's thumbnail (filled, so cut to its shape) shows the turned
    // photo: the middle band of a tall picture is mostly the disc.
    const int64_t orangeBefore = orange(attached, 88, 188, 0, 250);
    const Screenshot edited = session->settled(
        [&](const Screenshot& s) {
            return orange(s, h / 2 - 200, h / 2 + 200, w / 2 - 250, w / 2 + 250) < 1000 &&
                   orange(s, 88, 188, 0, 250) < orangeBefore * 2 / 3;
        },
        ok, 20);
    EXPECT_TRUE(ok) << "the strip kept the photo as it was";
    save(edited, "compose-edit-photo-" + theme + "-edited");

    ASSERT_TRUE(session->click(w / 2, 300));
    ASSERT_TRUE(session->type("An edited photo"));
    const std::string uploadsBefore = sandboxQuery("SELECT count(*) FROM uploads");
    ASSERT_TRUE(session->key("ctrl+Return"));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return newestTweetText().starts_with("An edited photo"); }, 30))
        << session->output();
    EXPECT_EQ(std::stoll(sandboxQuery("SELECT count(*) FROM uploads")), std::stoll(uploadsBefore.empty() ? "0" : uploadsBefore) + 1);
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ComposeEditPhotoWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace compose_edit_photo_window_test
