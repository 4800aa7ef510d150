// Attaching a photo in the real window: the composer's media button asks the file chooser (scripted
// to answer with a picture, as a native dialog cannot be driven here), the strip shows the photo,
// and the tweet goes to the sandbox with the uploaded photo. A picture dragged from another X client
// onto the composer (XDND) is attached the same way. Light and dark screenshots are kept.
#include <cairo.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "kit/graphics/Image.h"
#include "model/QMBRAccountsTable.h"
#include "tests/window/SandboxWindow.h"
#include "tests/window/XdndSource.h"

namespace compose_attach_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

class ComposeAttachWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void TearDown() override { ::unsetenv("CORVANA_FILECHOOSER_SCRIPTEDPATH"); }
    // One column of the sandbox's newest tweet, and how many uploads it holds.
    std::string newestTweet(const char* column) { return query(std::string("SELECT ") + column + " FROM tweets ORDER BY id DESC LIMIT 1"); }
    std::string query(const std::string& sql) { return sandboxQuery(sql); }
    // A picture with a shape in it, so the thumbnail is easy to see; its path.
    std::string writePicture() { return writeTestPicture("picked.png"); }
};

TEST_P(ComposeAttachWindowTest, APhotoPickedThroughTheChooserIsPostedWithTheTweet) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    const std::string picturePath = writePicture();
    ASSERT_FALSE(picturePath.empty());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark));
    ASSERT_TRUE(WindowSession::waitUntil([] { return !QMBRAccountsTable::load().empty(); }, 20));
    session.reset();
    // Signed in: the app again, straight into the composer, with the chooser answering the picture.
    ::setenv("CORVANA_FILECHOOSER_SCRIPTEDPATH", picturePath.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(launch({"corvana:///post"}));
    bool ok = false;
    Screenshot opened = session->settled([](const Screenshot&) { return true; }, ok, 20);
    EXPECT_TRUE(ok);

    // The toolbar's third item, "Media", under the navigation bar, opens the menu in the middle; its
    // first entry, "Choose from Library", is 62 points below the centre. The composer may still be
    // coming in when the first click lands, so the attach button is tried again until the menu shows.
    // Once the menu has been chosen from, nothing is clicked again: under load the strip may take a
    // while, and a second choice would attach a second photo.
    Screenshot menu, attached;
    ok = false;
    // The menu's entries are text: hundreds of shades where the composer's own background has a few
    // (a composer still coming in also changes that area, but shows no text there).
    auto menuShown = [&](const Screenshot& s) {
        std::vector<uint32_t> seen;
        for (int yy = y + h / 2; yy < y + h / 2 + 170; yy += 2)
            for (int xx = x + w / 2 - 130; xx < x + w / 2 + 130; xx += 2) seen.push_back(s.at(xx, yy));
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin() > 30;
    };
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        const Screenshot before = session->settled([](const Screenshot&) { return true; }, ok, 10);
        ASSERT_TRUE(session->click(w * 398 / 1024, 66));
        menu = session->settled(
            [&](const Screenshot& s) {
                return s.differingPixels(before, x + w / 2 - 130, y + h / 2, 260, 170) > 1000 && menuShown(s);
            },
            ok, 20);
    }
    if (ok) {
        ASSERT_TRUE(session->click(w / 2, h / 2 + 62));
        attached = session->settled(
            [&](const Screenshot& s) { return s.differingPixels(menu, x, y + 88, w, 100) > 2000 && s.differingPixels(menu, x + w / 2 - 130, y + h / 2, 260, 170) > 1000; }, ok, 45);
    }
    EXPECT_TRUE(ok) << "the strip never showed " << session->output();
    save(menu, "compose-attach-" + theme + "-menu");
    save(attached, "compose-attach-" + theme + "-photo");

    // The menu took the keyboard from the text: a click in the text area gives it back.
    ASSERT_TRUE(session->click(w / 2, 300));
    ASSERT_TRUE(session->type("A photo from the window"));
    const std::string uploadsBefore = query("SELECT count(*) FROM uploads");
    ASSERT_TRUE(session->key("ctrl+Return"));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return newestTweet("text").starts_with("A photo from the window"); }, 30))
        << session->output();
    EXPECT_EQ(std::stoll(query("SELECT count(*) FROM uploads")), std::stoll(uploadsBefore.empty() ? "0" : uploadsBefore) + 1);
    const std::string media = newestTweet("media");
    EXPECT_TRUE(media.starts_with("upload:")) << media;
    EXPECT_EQ(query("SELECT media_type FROM uploads ORDER BY id DESC LIMIT 1"), "image/jpeg");
    Screenshot sent = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(attached, x, y, w, h) > 2000; }, ok, 20);
    EXPECT_TRUE(ok) << "the composer stayed on screen";
    save(sent, "compose-attach-" + theme + "-sent");
    EXPECT_TRUE(session->appRunning());
}

TEST_P(ComposeAttachWindowTest, APictureDraggedFromAnotherWindowIsPostedWithTheTweet) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    const std::string picturePath = writePicture();
    ASSERT_FALSE(picturePath.empty());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark));
    ASSERT_TRUE(WindowSession::waitUntil([] { return !QMBRAccountsTable::load().empty(); }, 20));
    session.reset();
    ASSERT_NO_FATAL_FAILURE(launch({"corvana:///post"}));
    bool ok = false;
    const Screenshot opened = session->settled([](const Screenshot&) { return true; }, ok, 20);
    EXPECT_TRUE(ok);

    // Dropped over the text, as a file manager would: the strip shows the picture.
    const std::string window = session->waitForWindow(5);
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(corvana::testing::dragFilesOnto(session->display(), std::stoul(window), w / 2, 300, {picturePath}), "")
        << session->output();
    // The picture's orange, in the strip under the toolbar.
    auto orangeInStrip = [&](const Screenshot& s) {
        int64_t n = 0;
        for (int yy = y + 88; yy < y + 188; ++yy)
            for (int xx = x; xx < x + w; ++xx) {
                const uint32_t c = s.at(xx, yy);
                const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
                n += r > 200 && g > 110 && g < 170 && b < 60;
            }
        return n;
    };
    EXPECT_EQ(orangeInStrip(opened), 0);
    const Screenshot attached = session->settled([&](const Screenshot& s) { return orangeInStrip(s) > 3000; }, ok, 20);
    EXPECT_TRUE(ok) << "the strip never showed the picture " << session->output();
    save(attached, "compose-drop-" + theme + "-photo");

    ASSERT_TRUE(session->click(w / 2, 300));
    ASSERT_TRUE(session->type("A dropped photo"));
    const std::string uploadsBefore = query("SELECT count(*) FROM uploads");
    ASSERT_TRUE(session->key("ctrl+Return"));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return newestTweet("text").starts_with("A dropped photo"); }, 30))
        << session->output();
    EXPECT_EQ(std::stoll(query("SELECT count(*) FROM uploads")), std::stoll(uploadsBefore.empty() ? "0" : uploadsBefore) + 1);
    EXPECT_TRUE(newestTweet("media").starts_with("upload:")) << newestTweet("media");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ComposeAttachWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace compose_attach_window_test
