// Direct messages in the real window against the sandbox: a five-message conversation made through the
// sandbox's control route opens from the Messages section as chat bubbles, a message typed into the
// input bar and sent with the Send button shows up as a new own bubble, and a photo attached through
// the file chooser (scripted to answer with a picture) shows in the input bar, goes to the service and
// then shows in the sent message's bubble.
// Light and dark screenshots of the thread are kept.
#include <cairo.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace messages_window_test {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kNavBar = 64;       // the section's navigation bar
constexpr int kInputBar = 44;     // the thread's input bar
constexpr int kSearchBar = 44;    // the list's search bar above its rows

// The bubble colours: own messages light grey, the partner's green (Cairo's rounding allowed for).
bool near(uint32_t p, int r, int g, int b) {
    return std::abs(int((p >> 16) & 0xff) - r) <= 3 && std::abs(int((p >> 8) & 0xff) - g) <= 3 &&
           std::abs(int(p & 0xff) - b) <= 3;
}

class MessagesWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void TearDown() override { ::unsetenv("CORVANA_FILECHOOSER_SCRIPTEDPATH"); }
    // An orange picture the file chooser answers with; its path.
    std::string writePicture() {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 200);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.95, 0.55, 0.1);
        cairo_paint(cr);
        cairo_destroy(cr);
        auto picture = kit::Image::fromSurface(surface);
        cairo_surface_destroy(surface);
        if (!picture) return {};
        const std::string path = home.path() + "/dm-photo.png";
        auto png = picture->pngData();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return path;
    }
    // The media of alice's newest message on the service.
    std::string newestSentMedia() {
        sqlite3* db = nullptr;
        std::string media;
        if (sqlite3_open_v2((home.path() + "/sandbox-data/sandbox.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            const char* sql = "SELECT d.media FROM dms d, users a WHERE a.screen_name = 'alice' AND d.sender = a.id "
                              "ORDER BY d.id DESC LIMIT 1";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
                sqlite3_column_text(st, 0)) {
                media = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return media;
    }
    // A user who has no messages with alice yet, read from the sandbox's own database.
    std::string freshPartner() {
        sqlite3* db = nullptr;
        std::string name;
        if (sqlite3_open_v2((home.path() + "/sandbox-data/sandbox.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            const char* sql =
                "SELECT screen_name FROM users u WHERE screen_name != 'alice' AND NOT EXISTS (SELECT 1 FROM dms d, users a "
                "WHERE a.screen_name = 'alice' AND ((d.sender = a.id AND d.recipient = u.id) OR (d.sender = u.id AND "
                "d.recipient = a.id))) ORDER BY id LIMIT 1";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return name;
    }
    void message(httplib::Client& control, const std::string& from, const std::string& to, const std::string& text) {
        httplib::Params form{{"as", from}, {"screen_name", to}, {"text", text}};
        auto r = control.Post("/sandbox/dm", form);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }
    // Pixels of a bubble colour in the thread's area.
    int64_t count(const Screenshot& s, int r, int g, int b) const {
        int64_t n = 0;
        for (int yy = y + kNavBar; yy < y + h - kInputBar; ++yy)
            for (int xx = x + kColumnWidth; xx < x + w; ++xx) n += near(s.at(xx, yy), r, g, b);
        return n;
    }
    int64_t grey(const Screenshot& s) const { return count(s, 230, 230, 235); }
    int64_t green(const Screenshot& s) const { return count(s, 69, 214, 93); }
};

TEST_P(MessagesWindowTest, OpenAConversationSendAMessageAndSeeItInTheThread) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    const std::string partner = freshPartner();
    ASSERT_FALSE(partner.empty());
    httplib::Client control(sandbox->base());
    message(control, partner, "alice", "Hi Alice, are you around?");
    message(control, "alice", partner, "Yes, just got back.");
    message(control, partner, "alice", "Lunch tomorrow?");
    message(control, "alice", partner, "Sounds good \xF0\x9F\x8D\x9C");
    message(control, partner, "alice", "Great, 12:30 at the usual place then.");

    const std::string picture = writePicture();
    ASSERT_FALSE(picture.empty());
    ::setenv("CORVANA_FILECHOOSER_SCRIPTEDPATH", picture.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark));

    // The Messages section: its list fills once both folders have loaded.
    bool ok = false;
    Screenshot before = session->screenshot();
    ASSERT_TRUE(session->key("ctrl+3"));
    Screenshot list = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(before, x + kColumnWidth, y + kNavBar, w - kColumnWidth, 200) > 2000; },
        ok, 30);
    EXPECT_TRUE(ok) << session->output();
    // The rows' avatars arrive after the rows: wait for their colours before keeping the picture.
    auto colours = [&](const Screenshot& s) {
        std::vector<uint32_t> seen;
        for (int yy = y + kNavBar; yy < y + kNavBar + 320; yy += 2)
            for (int xx = x + kColumnWidth; xx < x + kColumnWidth + 60; ++xx) seen.push_back(s.at(xx, yy));
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    };
    list = session->settled([&](const Screenshot& s) { return colours(s) > 150; }, ok, 20);
    EXPECT_TRUE(ok) << "avatar colours " << colours(list);
    save(list, "messages-" + theme + "-list");

    // The newest conversation is the first row, below the search bar and the "Conversations" header.
    ASSERT_TRUE(session->click(kColumnWidth + (w - kColumnWidth) / 2, kNavBar + kSearchBar + 40));
    Screenshot thread = session->settled([&](const Screenshot& s) { return green(s) > 3000 && grey(s) > 2000; }, ok, 30);
    EXPECT_TRUE(ok) << "green " << green(thread) << " grey " << grey(thread);
    save(thread, "messages-" + theme + "-thread");

    // Type into the input bar and press Send: a new own bubble.
    const int64_t greyBefore = grey(thread);
    ASSERT_TRUE(session->click(kColumnWidth + 200, h - kInputBar / 2));
    ASSERT_TRUE(session->type("Sent from the window"));
    ASSERT_TRUE(session->click(w - 34, h - kInputBar / 2));
    Screenshot sent = session->settled([&](const Screenshot& s) { return grey(s) > greyBefore + 1000; }, ok, 30);
    EXPECT_TRUE(ok) << "grey " << grey(sent) << " before " << greyBefore << "\n" << session->output();
    save(sent, "messages-" + theme + "-sent");

    // The input bar's "+" offers the library; the chooser answers with the picture, which the "+"
    // then shows, and Send takes it to the service with the typed text.
    ok = false;
    Screenshot sheet;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        const Screenshot before = session->screenshot();
        ASSERT_TRUE(session->click(kColumnWidth + 24, h - kInputBar / 2));
        sheet = session->settled(
            [&](const Screenshot& s) { return s.differingPixels(before, x + w / 2 - 130, y + h / 2, 260, 170) > 1000; }, ok, 10);
    }
    ASSERT_TRUE(ok) << "the attach menu never showed";
    save(sheet, "messages-" + theme + "-attach-menu");
    ASSERT_TRUE(session->click(w / 2, h / 2 + 62));
    // The "+" turns into the photo once it is attached.
    Screenshot attached = session->settled([&](const Screenshot& s) {
        int64_t n = 0;
        for (int yy = y + h - kInputBar; yy < y + h; ++yy)
            for (int xx = x + kColumnWidth; xx < x + kColumnWidth + 48; ++xx) n += near(s.at(xx, yy), 242, 140, 26);
        return n > 100;
    }, ok, 20);
    EXPECT_TRUE(ok) << "the attached photo never showed";
    save(attached, "messages-" + theme + "-attached");
    ASSERT_TRUE(session->click(kColumnWidth + 200, h - kInputBar / 2));
    ASSERT_TRUE(session->type("With a photo"));
    ASSERT_TRUE(session->click(w - 34, h - kInputBar / 2));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return !newestSentMedia().empty(); }, 30)) << session->output();
    // The "+" is back once the message is out, and the photo shows in the sent message's bubble.
    auto orangeInBar = [&](const Screenshot& s) {
        int64_t n = 0;
        for (int yy = y + h - kInputBar; yy < y + h; ++yy)
            for (int xx = x + kColumnWidth; xx < x + kColumnWidth + 48; ++xx) n += near(s.at(xx, yy), 242, 140, 26);
        return n;
    };
    const int64_t bubble = 150 * 100;  // most of a photo bubble
    Screenshot photo = session->settled(
        [&](const Screenshot& s) { return orangeInBar(s) == 0 && count(s, 242, 140, 26) > bubble; }, ok, 30);
    EXPECT_TRUE(ok) << "orange in the bar " << orangeInBar(photo) << ", in the thread " << count(photo, 242, 140, 26);
    save(photo, "messages-" + theme + "-photo");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, MessagesWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace messages_window_test
