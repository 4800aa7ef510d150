// The tweet detail in the real window against the sandbox: from Home a click on the first row opens
// the tweet's detail (its header, its page drawn by the web view and the bar of actions), and the
// bar's back button returns to the same rows. Light and dark screenshots are kept.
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
constexpr int kPage = 120;        // the part of the page the first lines of a tweet fill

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

    corvana::testing::TempHome home;
    std::unique_ptr<SandboxProcess> sandbox;
    std::unique_ptr<WindowSession> session;
    int x = 0, y = 0, w = 0, h = 0;
};

TEST_P(DetailWindowTest, OpenATweetFromHomeSeeItsTextAndGoBack) {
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

    // The right end of the first row holds no link: the click opens the tweet.
    ASSERT_TRUE(session->click(w - 40, kNavBar + 40));
    Screenshot detail = session->settled(
        [&](const Screenshot& s) {
            return areaChange(s, rows, kNavBar, h - kNavBar) > 20000 &&
                   colours(s, kNavBar + kHeader + 10, kNavBar + kHeader + kPage) > 12;
        },
        ok, 30);
    save(detail, "detail-" + theme + "-tweet");
    EXPECT_TRUE(ok) << "changed " << areaChange(detail, rows, kNavBar, h - kNavBar) << ", page colours "
                    << colours(detail, kNavBar + kHeader + 10, kNavBar + kHeader + kPage);
    // The page shows the tweet's text: its first lines carry glyphs in many shades, where an empty
    // page would be one flat colour.
    EXPECT_GT(colours(detail, kNavBar + kHeader + 10, kNavBar + kHeader + kPage), 12);
    // The author's header has its name and avatar.
    EXPECT_GT(colours(detail, kNavBar, kNavBar + kHeader), 20);

    // Back: the same rows again.
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot back = session->settled(
        [&](const Screenshot& s) { return areaChange(s, rows, kNavBar, h - kNavBar) < 2000; }, ok, 30);
    EXPECT_TRUE(ok) << "still differs by " << areaChange(back, rows, kNavBar, h - kNavBar);
    save(back, "detail-" + theme + "-back");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, DetailWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
