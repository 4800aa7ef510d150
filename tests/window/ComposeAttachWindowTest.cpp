// Attaching a photo in the real window: the composer's media button asks the file chooser (scripted
// to answer with a picture, as a native dialog cannot be driven here), the strip shows the photo,
// and the tweet goes to the sandbox with the uploaded photo. Light and dark screenshots are kept.
#include <gtest/gtest.h>
#include <cairo.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "model/QMBRAccountsTable.h"
#include "tests/support/TempHome.h"
#include "tests/window/WindowSession.h"

namespace {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

class ComposeAttachWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { ::unsetenv("CORVANA_FILECHOOSER_SCRIPTEDPATH"); }
    void save(const Screenshot& shot, const std::string& name) {
        EXPECT_TRUE(shot.writePNG(corvana::testing::windowTestOutputDir() + "/" + name + ".png"));
    }
    std::unique_ptr<WindowSession> launch(std::vector<std::string> args) {
        auto session = std::make_unique<WindowSession>(home.path(), std::move(args));
        EXPECT_EQ(session->error(), "");
        EXPECT_FALSE(session->waitForWindow().empty()) << session->output();
        EXPECT_TRUE(session->waitForOutput("first-frame", 30)) << session->output();
        return session;
    }
    // One column of the sandbox's newest tweet, and how many uploads it holds.
    std::string newestTweet(const char* column) { return query(std::string("SELECT ") + column + " FROM tweets ORDER BY id DESC LIMIT 1"); }
    std::string query(const std::string& sql) {
        sqlite3* db = nullptr;
        std::string out;
        const std::string path = home.path() + "/sandbox-data/sandbox.sqlite";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
                sqlite3_column_text(st, 0)) {
                out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }

    corvana::testing::TempHome home;
    std::unique_ptr<SandboxProcess> sandbox;
};

TEST_P(ComposeAttachWindowTest, APhotoPickedThroughTheChooserIsPostedWithTheTweet) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    sandbox = std::make_unique<SandboxProcess>(home.path(), home.path() + "/sandbox-data");
    ASSERT_EQ(sandbox->error(), "");
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    if (dark) defaults.setObject(kit::Value(int64_t(8)), "uiTheme");
    defaults.synchronize();

    // A picture with a shape in it, so the thumbnail is easy to see.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 200);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.55, 0.1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.35, 0.8);
    cairo_arc(cr, 160, 100, 70, 0, 6.2832);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto picture = kit::Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    ASSERT_TRUE(picture);
    const std::string picturePath = home.path() + "/picked.png";
    {
        auto png = picture->pngData();
        std::ofstream(picturePath, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    {
        auto first = launch({"--first-frame"});
        ASSERT_EQ(first->error(), "");
        ASSERT_EQ(first->signInOnAuthorizePage("alice", "sandbox"), "") << first->output();
        ASSERT_TRUE(WindowSession::waitUntil([] { return !QMBRAccountsTable::load().empty(); }, 20));
    }
    ::setenv("CORVANA_FILECHOOSER_SCRIPTEDPATH", picturePath.c_str(), 1);
    auto session = launch({"--first-frame", "corvana:///post"});
    ASSERT_EQ(session->error(), "");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(session->windowGeometry(x, y, w, h));
    bool ok = false;
    Screenshot opened = session->settled([](const Screenshot&) { return true; }, ok, 20);
    EXPECT_TRUE(ok);

    // The toolbar's third item, "Media", under the navigation bar, opens the menu in the middle; its
    // first entry, "Choose from Library", is 62 points below the centre. The composer may still be
    // coming in when the first click lands, so the two clicks are tried again until the strip shows.
    Screenshot menu, attached;
    ok = false;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        const Screenshot before = session->settled([](const Screenshot&) { return true; }, ok, 10);
        ASSERT_TRUE(session->click(w * 398 / 1024, 66));
        menu = session->settled(
            [&](const Screenshot& s) { return s.differingPixels(before, x + w / 2 - 130, y + h / 2, 260, 170) > 1000; }, ok, 10);
        if (!ok) continue;
        ASSERT_TRUE(session->click(w / 2, h / 2 + 62));
        attached = session->settled(
            [&](const Screenshot& s) { return s.differingPixels(menu, x, y + 88, w, 100) > 2000 && s.differingPixels(menu, x + w / 2 - 130, y + h / 2, 260, 170) > 1000; }, ok, 10);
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

INSTANTIATE_TEST_SUITE_P(Themes, ComposeAttachWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
