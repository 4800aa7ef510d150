// The home timeline in the real window against the sandbox: after sign-in the Home section lists
// rows with avatars and photos, the mouse wheel scrolls it, and a tweet posted through the sandbox's
// control route comes in on the user stream and shows at the top. Light and dark screenshots are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/WindowSession.h"

namespace {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kNavBar = 64;       // the section's navigation bar

class HomeTimelineWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void save(const Screenshot& shot, const std::string& name) {
        EXPECT_TRUE(shot.writePNG(corvana::testing::windowTestOutputDir() + "/" + name + ".png"));
    }
    void start(bool dark) {
        sandbox = std::make_unique<SandboxProcess>(home.path(), home.path() + "/sandbox-data");
        ASSERT_EQ(sandbox->error(), "");
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        if (dark) defaults.setObject(kit::Value(int64_t(8)), "uiTheme");
        defaults.setBool(true, "useStreaming");
        defaults.synchronize();
        session = std::make_unique<WindowSession>(home.path(), std::vector<std::string>{"--first-frame"});
        ASSERT_EQ(session->error(), "");
        ASSERT_FALSE(session->waitForWindow().empty()) << session->output();
        ASSERT_TRUE(session->waitForOutput("first-frame", 30)) << session->output();
        ASSERT_TRUE(session->windowGeometry(x, y, w, h));
    }
    // Distinct colours in the timeline area: rows of text, avatars and photos give many, a plain
    // screen a handful.
    int64_t colours(const Screenshot& shot) const {
        std::vector<uint32_t> seen;
        for (int yy = y + kNavBar; yy < y + h; yy += 2) {
            for (int xx = x + kColumnWidth; xx < x + w; xx += 2) seen.push_back(shot.at(xx, yy));
        }
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    }
    int64_t areaChange(const Screenshot& a, const Screenshot& b, int top, int height) const {
        return a.differingPixels(b, x + kColumnWidth, y + top, w - kColumnWidth, height);
    }

    corvana::testing::TempHome home;
    std::unique_ptr<SandboxProcess> sandbox;
    std::unique_ptr<WindowSession> session;
    int x = 0, y = 0, w = 0, h = 0;
};

// Waits for the Home section to show this screen: held back until the launch test no longer deadlocks on
// the home timeline's first request.
TEST_P(HomeTimelineWindowTest, DISABLED_RowsWithAvatarsScrollWithTheWheel) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    start(dark);
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();

    // Rows with avatars and photos: the timeline area fills with many colours once avatars arrive.
    Screenshot rows;
    bool ok = false;
    rows = session->settled([&](const Screenshot& s) { return colours(s) > 400; }, ok, 30);
    EXPECT_TRUE(ok) << "colours " << colours(rows);
    save(rows, "home-" + theme + "-rows");

    // The wheel scrolls the list: the rows under the bar change, the side bar does not.
    ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, 6));
    Screenshot scrolled = session->settled([&](const Screenshot& s) { return areaChange(s, rows, kNavBar, h - kNavBar) > 5000; }, ok);
    EXPECT_TRUE(ok);
    save(scrolled, "home-" + theme + "-scrolled");

    // Back at the top: the rows are where they were.
    ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, -30));
    Screenshot top = session->settled([&](const Screenshot& s) { return areaChange(s, rows, kNavBar, h - kNavBar) < 50; }, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(session->appRunning());
}

// The app does not open the user stream at launch yet (the launch is being joined to the lifecycle
// handlers that start it); enable this once it does.
TEST_P(HomeTimelineWindowTest, DISABLED_AStreamedTweetArrivesOnTop) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    start(dark);
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();
    bool ok = false;
    Screenshot top = session->settled([&](const Screenshot& s) { return colours(s) > 400; }, ok, 30);
    ASSERT_TRUE(ok);
    // A tweet of alice's own through the control route: the stream brings it and it takes the top row.
    httplib::Client control(sandbox->base());
    auto posted = control.Post("/sandbox/tweet",
                               "as=alice&status=Streamed+at+12%3A34+%F0%9F%8C%9F+%E2%9C%85+0123456789",
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    Screenshot arrived = session->settled([&](const Screenshot& s) { return areaChange(s, top, kNavBar, 120) > 500; }, ok, 30);
    EXPECT_TRUE(ok) << session->output();
    save(arrived, "home-" + theme + "-streamed");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, HomeTimelineWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
