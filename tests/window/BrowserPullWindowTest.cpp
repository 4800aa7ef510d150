// The in-app browser's pull to refresh in the real window, on the real WebKit view: Alice's tweet at
// the head of Home links to a page on the sandbox through its short link, which its detail's "View
// on" button opens in the browser (the short link redirecting to the page); the wheel
// turned up over the page, already at its top, pulls the page down and lets go past the pull
// distance, and the browser asks the sandbox for the page again (the answer held back a while, so the
// band and its spinner can be seen above the page); later pulls ask for it again each time. Light and
// dark screenshots are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace browser_pull_window_test {

using corvana::testing::Screenshot;

constexpr int kNavBar = 44;
constexpr int kColumn = corvana::testing::SandboxWindow::kSideBarWidth;
// Home's first row, Alice's tweet; in its detail the button that opens the page its link leads to
// is drawn this high, across the column.
constexpr int kRowX = kColumn + 400, kRowY = 90;
constexpr int kLinkX = kColumn + 470, kButtonHeight = 40;
constexpr const char* kArticlePath = "/web/article/pull";

class BrowserPullWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Scripts the sandbox's faults (an empty array only counts them): the number it then holds, or -1.
    int faults(const std::string& json) {
        httplib::Client control(sandbox->base());
        auto reply = control.Post("/sandbox/faults", json, "application/json");
        if (!reply || reply->status != 200) return -1;
        const auto at = reply->body.find("\"faults\":");
        return at == std::string::npos ? -1 : std::stoi(reply->body.substr(at + 9));
    }
    // The first line (window points) under the bar with the page's dark letters in its left part, on
    // the page's white: the top of the page's heading; -1 when there is none. (The band above the
    // page has the screen's ground, dark in the dark theme.)
    int headingTop(const Screenshot& s) const {
        for (int yy = kNavBar; yy < h / 2; ++yy) {
            if ((s.at(x + w - 120, y + yy) & 0xffffff) != 0xffffff) continue;
            int ink = 0;
            for (int xx = kColumn + 4; xx < kColumn + 300; ++xx) {
                const uint32_t p = s.at(x + xx, y + yy);
                ink += int(p >> 16 & 0xff) + int(p >> 8 & 0xff) + int(p & 0xff) < 200;
            }
            if (ink > 3) return yy;
        }
        return -1;
    }
    // The top of the detail's "View on" button (window points), found by its frame: a thin line across
    // the column (one colour, unlike the rows just above and below it), and the same line a button's
    // height below it; -1 while the button is not drawn. The detail draws it only once its tweet page
    // has measured itself, and on a busy machine that comes well after the rest of the detail holds
    // still.
    int linkButtonTop(const Screenshot& s) const {
        auto colour = [&](int xx, int yy) { return s.at(x + xx, y + yy) & 0xffffff; };
        auto frameLine = [&](int yy) {
            const uint32_t c = colour(kLinkX, yy);
            if (c == colour(kLinkX, yy - 3) || c == colour(kLinkX, yy + 3)) return false;
            int same = 0, all = 0;
            for (int xx = kColumn + 40; xx < w - 40; xx += 4, ++all) same += colour(xx, yy) == c;
            return same * 10 >= all * 9;
        };
        for (int yy = kNavBar; yy + kButtonHeight + 3 < h; ++yy)
            if (frameLine(yy) && frameLine(yy + kButtonHeight - 1)) return yy;
        return -1;
    }
    // Pixels of the band's middle (where its spinner turns) other than the band's ground.
    int64_t spinnerPixels(const Screenshot& s) const {
        const int cx = kColumn + (w - kColumn) / 2, cy = kNavBar + 30;
        return s.pixelsOtherThan(s.at(x + kColumn + 20, y + cy), x + cx - 15, y + cy - 15, 30, 30);
    }
    // The browser's page: white to the right of its heading, and no detail button above it (the
    // detail's own preview of the page is white with a dark heading too, in the light theme).
    bool pageShown(const Screenshot& s) const {
        return headingTop(s) > 0 && (s.at(x + w - 120, y + h / 2) & 0xffffff) == 0xffffff && linkButtonTop(s) < 0;
    }
};

TEST_P(BrowserPullWindowTest, AWheelPullOverThePagesTopLoadsItAgain) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    {
        httplib::Client control(sandbox->base());
        // Kept with the short link the service would give it: the detail's button opens the page
        // through it, as the short-link host redirects.
        auto posted = control.Post("/sandbox/tweet", httplib::Params{{"as", "alice"}, {"status", "https://t.co/Lpull"}});
        ASSERT_TRUE(posted && posted->status == 200) << (posted ? posted->body : "no answer");
    }
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) {
        defaults.setInteger(0, "browserMode");  // links open in the in-app browser
        defaults.setBool(false, "useStreaming");
    }));
    bool ok = false;
    Screenshot home = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
    ASSERT_TRUE(ok) << session->output();

    ASSERT_TRUE(session->click(kRowX, kRowY));
    Screenshot detail = session->settled(
        [&](const Screenshot& s) { return areaChange(s, home, kNavBar, 200) > 20000 && linkButtonTop(s) > 0; }, ok, 30);
    ASSERT_TRUE(ok) << session->output();
    ASSERT_TRUE(session->click(kLinkX, linkButtonTop(detail) + kButtonHeight / 2));
    Screenshot page = session->settled([&](const Screenshot& s) { return pageShown(s); }, ok, 60);
    save(page, "browser-pull-" + theme + "-page");
    ASSERT_TRUE(ok) << session->output();
    const int top = headingTop(page);

    // The sandbox holds the next answer for the page back until the test lets it go: the browser
    // shows the band, its spinner turning, for as long as the reload takes.
    ASSERT_EQ(faults(std::string(R"({"method":"GET","path":")") + kArticlePath + R"(","delay":120,"times":1})"), 1);
    // The page is short and rests at its top: turning the wheel up pulls it.
    ASSERT_TRUE(session->wheel(w / 2, h / 2, -6));
    Screenshot refreshing;
    ASSERT_TRUE(corvana::testing::WindowSession::waitUntil(
        [&] {
            refreshing = session->screenshot();
            return headingTop(refreshing) >= top + 50;
        },
        30))
        << "the page did not move down: heading at " << headingTop(refreshing) << ", was " << top << "\n" << session->output();
    // Asked of the sandbox again: the held script was taken.
    EXPECT_TRUE(corvana::testing::WindowSession::waitUntil([&] { return faults("[]") == 0; }, 30)) << faults("[]") << session->output();
    // The band holds still while the answer is held, its spinner turning. (The request can reach the
    // sandbox before the window has painted the spinner: a busy machine shows it a frame or two later.)
    const bool spinning = corvana::testing::WindowSession::waitUntil(
        [&] {
            refreshing = session->screenshot();
            return headingTop(refreshing) >= top + 50 && spinnerPixels(refreshing) > 20;
        },
        5);
    save(refreshing, "browser-pull-" + theme + "-refreshing");
    ASSERT_GE(headingTop(refreshing), top + 50) << "the band went while the answer was held";
    EXPECT_TRUE(spinning) << "no spinner in the band: " << spinnerPixels(refreshing);

    // Let go: the page loads again and the band goes.
    {
        httplib::Client control(sandbox->base());
        auto cleared = control.Delete("/sandbox/faults");
        ASSERT_TRUE(cleared && cleared->status == 200);
    }
    Screenshot reloaded = session->settled([&](const Screenshot& s) { return pageShown(s) && headingTop(s) == top; }, ok, 30);
    save(reloaded, "browser-pull-" + theme + "-reloaded");
    ASSERT_TRUE(ok) << "heading at " << headingTop(reloaded) << ", was " << top << "\n" << session->output();

    // And again, as often as the user pulls, with the pointer left where it was: each pull over the
    // page's top asks for the page anew (the answer held back a moment, so each request is counted).
    for (int pull = 2; pull <= 4; ++pull) {
        ASSERT_EQ(faults(std::string(R"({"method":"GET","path":")") + kArticlePath + R"(","delay":0.3,"times":1})"), 1);
        ASSERT_TRUE(session->wheel(w / 2, h / 2, -6));
        EXPECT_TRUE(corvana::testing::WindowSession::waitUntil([&] { return faults("[]") == 0; }, 30))
            << "pull " << pull << " did not ask for the page\n" << session->output();
        reloaded = session->settled([&](const Screenshot& s) { return pageShown(s) && headingTop(s) == top; }, ok, 30);
        ASSERT_TRUE(ok) << "pull " << pull << ": heading at " << headingTop(reloaded) << ", was " << top;
    }
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, BrowserPullWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace browser_pull_window_test
