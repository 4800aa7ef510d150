#pragma once
// What the window tests against the sandbox share: a home folder, the sandbox process, the app in its
// window (light or dark), the window's geometry, and measures of the section area right of the side
// bar. A test fixture derives from its gtest base and from this.
#include <gtest/gtest.h>
#include <cairo.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Singletons.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRDatabase.h"
#include "tests/support/TempHome.h"
#include "tests/window/WindowSession.h"

namespace corvana::testing {

class SandboxWindow {
public:
    // The test is over: the app and the server are not asked to quit in order (the home they wrote
    // into goes next).
    ~SandboxWindow() {
        if (session) session->killApp();
        if (sandbox) sandbox->kill();
    }
    static constexpr int kSideBarWidth = 90;  // the side-bar column; sections fill the rest
    // Rows of the search tab (seed 1): Nearby lies under Moments and Trends.
    static constexpr int kSearchNearbyRowY = 453, kSearchWhoToFollowY = 575;

protected:
    void save(const Screenshot& shot, const std::string& name) {
        EXPECT_TRUE(shot.writePNG(windowTestOutputDir() + "/" + name + ".png"));
    }

    void startSandbox() {
        sandbox = std::make_unique<SandboxProcess>(home.path(), home.path() + "/sandbox-data");
        ASSERT_EQ(sandbox->error(), "");
    }
    // Starts the app signed out and waits for its first frame. `prepare` sets the user defaults the
    // test needs before launch; the dark theme is set here.
    void startApp(bool dark, const std::function<void(kit::UserDefaults&)>& prepare = {},
                  std::vector<std::string> extraArgs = {}) {
        // Read what an earlier launch saved (its account, its token) before writing: a stale copy
        // written back would undo that launch's sign-in.
        kit::UserDefaults::resetAll();
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        if (dark) defaults.setObject(kit::Value(int64_t(8)), "uiTheme");
        // A GIF looping in a row keeps the screen from ever holding still, and the seeded Home shows
        // one on its first screen: tests that want them playing turn this back on.
        defaults.setBool(false, "autoPlayGifs");
        if (prepare) prepare(defaults);
        defaults.synchronize();
        launch(std::move(extraArgs));
    }
    // Starts the app (again, after `session.reset()`) with the defaults it left on disk.
    void launch(std::vector<std::string> extraArgs = {}) {
        std::vector<std::string> args{"--first-frame"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        session = std::make_unique<WindowSession>(home.path(), args, 1280, 900, appLeakCheck);
        ASSERT_EQ(session->error(), "");
        ASSERT_FALSE(session->waitForWindow().empty()) << session->output();
        ASSERT_TRUE(session->waitForOutput("first-frame", 120)) << session->output();
        ASSERT_TRUE(session->windowGeometry(x, y, w, h));
    }
    void start(bool dark, const std::function<void(kit::UserDefaults&)>& prepare = {}) {
        ASSERT_NO_FATAL_FAILURE(startSandbox());
        ASSERT_NO_FATAL_FAILURE(startApp(dark, prepare));
    }
    // Started with `user` already signed in, so the app opens on Home. Tests about signing in go
    // through the authorize page instead (WindowSession::signInOnAuthorizePage).
    void startSignedIn(bool dark, const std::function<void(kit::UserDefaults&)>& prepare = {},
                       const std::string& user = "alice") {
        ASSERT_NO_FATAL_FAILURE(startSandbox());
        ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch(user));
        ASSERT_NO_FATAL_FAILURE(startApp(dark, prepare));
    }
    // What the authorize page's end leaves behind, without the page: the sandbox issues `user` an
    // access token, and the app's own account storage keeps it in this home folder (the token's key
    // in the defaults, its secret in the keychain, the account's row in the database).
    void signInBeforeLaunch(const std::string& user) {
        httplib::Client control(sandbox->base());
        auto reply = control.Post("/sandbox/token", httplib::Params{{"screen_name", user}});
        ASSERT_TRUE(reply && reply->status == 200) << "the sandbox issued no token for " << user;
        const auto field = [&](const std::string& name) {
            const std::string key = "\"" + name + "\":";
            auto at = reply->body.find(key);
            if (at == std::string::npos) return std::string();
            at += key.size();
            const bool quoted = reply->body[at] == '"';
            const auto end = reply->body.find_first_of(quoted ? "\"" : ",}", at + (quoted ? 1 : 0));
            return reply->body.substr(at + (quoted ? 1 : 0), end - at - (quoted ? 1 : 0));
        };
        const kit::OAuthToken token{field("oauth_token"), field("oauth_token_secret")};
        const std::string userId = field("user_id");
        ASSERT_FALSE(token.key.empty() || token.secret.empty() || userId.empty()) << reply->body;
        // Everything this process read of an earlier home is dropped first.
        kit::singletons::resetAll();
        kit::UserDefaults::resetAll();
        // The database as a first launch leaves it, then the account as the page's end stores it.
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        auto& account = QMBRAccount::sharedInstance();
        ASSERT_TRUE(account.setUserToken(token));
        account.setScreenName(user);
        account.setUserId(userId);
        const auto row = QMBRAccountsTable::storeSignedIn(user, userId, token);
        ASSERT_TRUE(row.has_value());
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        defaults.setObject(kit::Value(std::to_string(*row)), "accountId");
        QMBRConfiguration::syncSettingsToSharedDefaults();
        defaults.synchronize();
    }

    // The search tab (seed 1, 1024 wide): its scope control shows the selected segment ("Tweets") in
    // the system blue, and its rows are in their places once the saved searches above them have come
    // (the chevron of "Who to Follow" shows at its row).
    bool searchTabShown(const Screenshot& shot) const {
        const uint32_t c = shot.at(x + kSideBarWidth + 150, y + 108);
        return (c & 0xff) > 0xc0 && ((c >> 16) & 0xff) < 0x60;
    }
    bool searchRowsInPlace(const Screenshot& shot) const {
        const int row = y + kSearchWhoToFollowY;
        const uint32_t background = shot.at(x + w - 60, row);
        int n = 0;
        for (int yy = row - 8; yy <= row + 8; ++yy)
            for (int xx = x + w - 24; xx < x + w - 12; ++xx) {
                const uint32_t c = shot.at(xx, yy);
                int diff = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    diff = std::max(diff, std::abs(int((c >> shift) & 0xff) - int((background >> shift) & 0xff)));
                n += diff > 40;
            }
        return n > 5;
    }

    // Pixels of the map pins' heads (red, green, purple) below a bar of `navBar` points.
    int64_t mapPinPixels(const Screenshot& shot, int navBar) const {
        int64_t n = 0;
        for (int yy = y + navBar; yy < y + h; ++yy)
            for (int xx = x + kSideBarWidth; xx < x + w; ++xx) {
                const uint32_t c = shot.at(xx, yy) & 0xffffff;
                n += c == 0xe63c32 || c == 0x3cb44b || c == 0x9646c8;
            }
        return n;
    }

    // A count from the sandbox's status ("tweets", "streams"); -1 when it does not answer.
    int64_t sandboxCount(const std::string& name) {
        httplib::Client control(sandbox->base());
        auto status = control.Get("/sandbox/status");
        if (!status || status->status != 200) return -1;
        const std::string key = "\"" + name + "\":";
        const auto at = status->body.find(key);
        return at == std::string::npos ? -1 : std::stoll(status->body.substr(at + key.size()));
    }
    // The number of tweets the sandbox holds; -1 when it does not answer.
    int64_t sandboxTweets() { return sandboxCount("tweets"); }
    // The streams open on the sandbox: the app's launch opens its stream once its window is shown.
    int64_t streams() { return sandboxCount("streams"); }
    // The first column of the first row a query of the sandbox's own database answers; "" when none.
    std::string sandboxQuery(const std::string& sql) {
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
    // A picture of an orange ground with a blue disc (easy to find in a shot) written as PNG under the
    // test's home as `name`; its path, or "" when it could not be written.
    std::string writeTestPicture(const std::string& name) {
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
        if (!picture) return {};
        const std::string path = home.path() + "/" + name;
        auto png = picture->pngData();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return out.flush() ? path : std::string();
    }
    // The newest tweet's text in the sandbox's own database.
    std::string newestTweetText() { return sandboxQuery("SELECT text FROM tweets ORDER BY id DESC LIMIT 1"); }

    // Distinct colours in the band [top, bottom) of the section area (every other pixel; bottom 0 is
    // the window's foot): rows of text, avatars and photos give hundreds, a plain screen a handful.
    int64_t colours(const Screenshot& shot, int top, int bottom = 0) const {
        std::vector<uint32_t> seen;
        for (int yy = y + top; yy < y + (bottom > 0 ? bottom : h); yy += 2)
            for (int xx = x + kSideBarWidth; xx < x + w; xx += 2) seen.push_back(shot.at(xx, yy));
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    }
    // Pixels that differ in the band [top, top + height) of the section area.
    int64_t areaChange(const Screenshot& a, const Screenshot& b, int top, int height) const {
        return a.differingPixels(b, x + kSideBarWidth, y + top, w - kSideBarWidth, height);
    }

    TempHome home;
    // Set by a test that reads how the app ended.
    WindowSession::LeakCheck appLeakCheck = WindowSession::LeakCheck::Off;
    std::unique_ptr<SandboxProcess> sandbox;
    std::unique_ptr<WindowSession> session;
    int x = 0, y = 0, w = 0, h = 0;
};

}  // namespace corvana::testing
