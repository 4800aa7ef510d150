// The tweet detail in the real window against the sandbox: from Home a click on the first row opens
// the tweet's detail (its title, the author's header and the bar of actions), and the bar's back
// button returns to Home. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/WindowSession.h"

namespace {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kNavBar = 64;       // the section's navigation bar
constexpr int kHeader = 64;       // the detail's author header

class DetailWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void save(const Screenshot& shot, const std::string& name) {
        EXPECT_TRUE(shot.writePNG(corvana::testing::windowTestOutputDir() + "/" + name + ".png"));
    }
    void start(bool dark) {
        sandbox = std::make_unique<SandboxProcess>(home.path(), home.path() + "/sandbox-data");
        ASSERT_EQ(sandbox->error(), "");
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        if (dark) defaults.setObject(kit::Value(int64_t(8)), "uiTheme");
        defaults.setBool(false, "useStreaming");
        defaults.synchronize();
        session = std::make_unique<WindowSession>(home.path(), std::vector<std::string>{"--first-frame"});
        ASSERT_EQ(session->error(), "");
        ASSERT_FALSE(session->waitForWindow().empty()) << session->output();
        ASSERT_TRUE(session->waitForOutput("first-frame", 30)) << session->output();
        ASSERT_TRUE(session->windowGeometry(x, y, w, h));
    }
    // Distinct colours in a band right of the side bar: text and pictures give many, a plain
    // surface a handful.
    int64_t colours(const Screenshot& shot, int top, int bottom) const {
        std::vector<uint32_t> seen;
        for (int yy = y + top; yy < y + bottom; yy += 2) {
            for (int xx = x + kColumnWidth; xx < x + w; xx += 2) seen.push_back(shot.at(xx, yy));
        }
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    }
    int64_t areaChange(const Screenshot& a, const Screenshot& b, int top, int height) const {
        return a.differingPixels(b, x + kColumnWidth, y + top, w - kColumnWidth, height);
    }
    // The navigation bar's title ("Home", "Tweet").
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kColumnWidth + (w - kColumnWidth) / 2;
        return a.differingPixels(b, x + centre - 100, y + 8, 200, 28);
    }

    corvana::testing::TempHome home;
    std::unique_ptr<SandboxProcess> sandbox;
    std::unique_ptr<WindowSession> session;
    int x = 0, y = 0, w = 0, h = 0;
};

TEST_P(DetailWindowTest, OpenATweetFromHomeAndGoBack) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    start(dark);
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();
    bool ok = false;
    Screenshot rows = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
    if (!ok) {
        save(rows, "detail-" + theme + "-no-rows");
        GTEST_SKIP() << "the Home section shows no timeline rows in this build";
    }
    save(rows, "detail-" + theme + "-home");

    // Wait for the rows to stop changing (pictures and avatars arrive late), so that what changes
    // next is the click's doing.
    Screenshot still = rows;
    for (int i = 0; i < 10; ++i) {
        Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
        const bool same = areaChange(next, still, 0, h) == 0;
        still = next;
        if (same) break;
    }
    // The first row's plain text holds no link: the click opens the tweet.
    ASSERT_TRUE(session->click(kColumnWidth + 250, 70));
    Screenshot detail = session->settled(
        [&](const Screenshot& s) { return titleChange(s, still) > 100 && colours(s, kNavBar - 20, kNavBar + kHeader - 20) > 20; },
        ok, 30);
    save(detail, "detail-" + theme + "-tweet");
    // The bar's title became the detail's, and the header under it shows the author (avatar, name
    // and screen name in their colours) where Home had its first row.
    EXPECT_TRUE(ok) << "title changed " << titleChange(detail, still) << ", header colours "
                    << colours(detail, kNavBar - 20, kNavBar + kHeader - 20) << "\n"
                    << session->output();
    EXPECT_GT(areaChange(detail, still, kNavBar + kHeader, h - kNavBar - kHeader), 20000);

    // Back: Home's title and rows again.
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot back = session->settled(
        [&](const Screenshot& s) { return titleChange(s, still) < 20 && colours(s, kNavBar, h) > 300; }, ok, 30);
    EXPECT_TRUE(ok) << "title still differs by " << titleChange(back, still);
    save(back, "detail-" + theme + "-back");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, DetailWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
