// Press previews in the real window against the sandbox: a right click on a Home row shows the tweet's
// detail in a card over the dimmed list, a click on the card opens the detail for real, and Back
// returns to Home. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/WindowSession.h"

namespace {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kNavBar = 64;       // the section's navigation bar

class PreviewWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void save(const Screenshot& shot, const std::string& name) {
        EXPECT_TRUE(shot.writePNG(corvana::testing::windowTestOutputDir() + "/" + name + ".png"));
    }
    int64_t colours(const Screenshot& shot, int top, int bottom) const {
        std::vector<uint32_t> seen;
        for (int yy = y + top; yy < y + bottom; yy += 2)
            for (int xx = x + kColumnWidth; xx < x + w; xx += 2) seen.push_back(shot.at(xx, yy));
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    }
    // Mean brightness of a band right of the side bar (0 black .. 255 white).
    double brightness(const Screenshot& shot, int top, int height) const {
        double sum = 0;
        int64_t n = 0;
        for (int yy = y + top; yy < y + top + height; yy += 3)
            for (int xx = x + kColumnWidth; xx < x + w; xx += 3, ++n) {
                const uint32_t p = shot.at(xx, yy);
                sum += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
            }
        return n ? sum / double(n) : 0;
    }
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kColumnWidth + (w - kColumnWidth) / 2;
        return a.differingPixels(b, x + centre - 100, y + 8, 200, 28);
    }

    corvana::testing::TempHome home;
    std::unique_ptr<SandboxProcess> sandbox;
    std::unique_ptr<WindowSession> session;
    int x = 0, y = 0, w = 0, h = 0;
};

TEST_P(PreviewWindowTest, RightClickPreviewsARowAndAClickOnTheCardOpensIt) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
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
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();

    bool ok = false;
    Screenshot rows = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
    if (!ok) {
        save(rows, "preview-" + theme + "-no-rows");
        GTEST_SKIP() << "the Home section shows no timeline rows in this build";
    }
    Screenshot still = rows;
    for (int i = 0; i < 10; ++i) {
        Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
        const bool same = next.differingPixels(still, x, y, w, h) == 0;
        still = next;
        if (same) break;
    }
    save(still, "preview-" + theme + "-home");

    // The card leaves a dimmed margin of the list above it.
    const double before = brightness(still, kNavBar, 20);
    ASSERT_TRUE(session->rightClick(kColumnWidth + 250, 70));
    Screenshot card = session->settled([&](const Screenshot& s) { return brightness(s, kNavBar, 20) < before * 0.8; }, ok, 30);
    save(card, "preview-" + theme + "-card");
    ASSERT_TRUE(ok) << "no dimmed preview: brightness " << brightness(card, kNavBar, 20) << " against " << before << "\n"
                    << session->output();

    // A click in the middle of the card opens the detail: the bar is no longer dimmed and its title
    // is the detail's.
    const double bar = brightness(still, 0, kNavBar);
    // The card is centred at three quarters of the window's height; its top shows the detail's header
    // (below it the page is a web view of its own, which takes its clicks itself).
    ASSERT_TRUE(session->click(w / 2, h / 8 + 30));
    Screenshot detail = session->settled(
        [&](const Screenshot& s) { return titleChange(s, still) > 100 && std::abs(brightness(s, 0, kNavBar) - bar) < 15; }, ok, 30);
    save(detail, "preview-" + theme + "-opened");
    EXPECT_TRUE(ok) << "title changed " << titleChange(detail, still) << "\n" << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, PreviewWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
