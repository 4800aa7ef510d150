// A link in a Home row, in the real window against the sandbox: Alice's tweet at the head of Home
// carries a short link to an article, shown as its cut display address on the sandbox's own host
// (an address, not a name). The address is drawn as a link, and a click on it opens the in-app
// browser, which follows the short link to the article and shows its page; the tweet's detail does
// not open. Light and dark screenshots are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace home_link_window_test {

using corvana::testing::Screenshot;

constexpr int kNavBar = 44;
constexpr int kColumn = corvana::testing::SandboxWindow::kSideBarWidth;
// Home's first row, where the posted tweet stands: its text lies right of the avatar, above the
// row's quick buttons.
constexpr int kRowTop = kNavBar + 4, kRowBottom = kNavBar + 46, kTextLeft = kColumn + 50;
constexpr const char* kArticlePath = "/web/article/window";

// Where the link colour lies in a band: blue the strongest channel, well above the others (the text
// is grey, the selected row's ground nearly so, and tags are yellow in the dark). `y` is the line
// with the most such pixels (the author's name may be tinted too, but is shorter), `left` and
// `right` their extent on it.
struct LinkLine {
    int y = -1, left = 0, right = -1, count = 0;
};

class HomeLinkWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    LinkLine linkLine(const Screenshot& s) const {
        LinkLine best;
        for (int yy = kRowTop; yy < kRowBottom; ++yy) {
            LinkLine line{yy, 1 << 30, -1, 0};
            for (int xx = kTextLeft; xx < w - 120; ++xx) {
                const uint32_t p = s.at(x + xx, y + yy);
                const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                if (b < 120 || b - std::max(r, g) < 25 || b - std::min(r, g) < 50) continue;
                line.left = std::min(line.left, xx);
                line.right = std::max(line.right, xx);
                ++line.count;
            }
            if (line.count > best.count) best = line;
        }
        return best;
    }
    // Scripts the sandbox's faults (an empty array only counts them): the number it then holds, or -1.
    int faults(const std::string& json) {
        httplib::Client control(sandbox->base());
        auto reply = control.Post("/sandbox/faults", json, "application/json");
        if (!reply || reply->status != 200) return -1;
        const auto at = reply->body.find("\"faults\":");
        return at == std::string::npos ? -1 : std::stoi(reply->body.substr(at + 9));
    }
    // The sandbox's web page: white across the column below the bar, with the dark letters of its
    // heading in its left part. (Home's rows have the theme's ground, and in the light theme a
    // coloured avatar at their left edge.)
    bool articleShown(const Screenshot& s) const {
        int whiteRows = 0, inkRows = 0;
        for (int yy = kNavBar + 4; yy < h / 2; yy += 2) {
            bool white = true;
            for (int xx = kColumn + 2; xx < kColumn + 12 && white; ++xx) white = (s.at(x + xx, y + yy) & 0xffffff) == 0xffffff;
            whiteRows += white;
            int ink = 0;
            for (int xx = kColumn + 4; xx < kColumn + 300; ++xx) {
                const uint32_t p = s.at(x + xx, y + yy);
                ink += int(p >> 16 & 0xff) + int(p >> 8 & 0xff) + int(p & 0xff) < 200;
            }
            inkRows += ink > 3;
        }
        return whiteRows * 2 >= (h / 2 - kNavBar - 4) / 2 && inkRows > 2;
    }
};

TEST_P(HomeLinkWindowTest, ALinkOnTheSandboxsAddressOpensItsArticleInTheBrowser) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    {
        // Kept as the service keeps a tweet: with the short link in its text. The sandbox sends it on
        // its own short-link host, expanding to the article.
        httplib::Client control(sandbox->base());
        auto posted = control.Post("/sandbox/tweet", httplib::Params{{"as", "alice"}, {"status", "Read https://t.co/Lwindow"}});
        ASSERT_TRUE(posted && posted->status == 200) << (posted ? posted->body : "no answer");
    }
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) {
        defaults.setInteger(0, "browserMode");  // links open in the in-app browser
        defaults.setBool(false, "useStreaming");
    }));
    bool ok = false;
    Screenshot home = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300 && linkLine(s).count > 0; }, ok, 30);
    save(home, "home-link-" + theme + "-row");
    ASSERT_TRUE(ok) << "no link drawn in the first row\n" << session->output();
    const LinkLine link = linkLine(home);
    // The address, wider than the word before it.
    EXPECT_GT(link.right - link.left, 150) << link.left << ".." << link.right;

    // The article is answered a moment late, so the sandbox tells when it was asked for it.
    ASSERT_EQ(faults(std::string(R"({"method":"GET","path":")") + kArticlePath + R"(","delay":0.2,"times":1})"), 1);
    ASSERT_TRUE(session->click((link.left + link.right) / 2, link.y));
    EXPECT_TRUE(corvana::testing::WindowSession::waitUntil([&] { return faults("[]") == 0; }, 60))
        << "the article was not asked for\n" << session->output();
    Screenshot page = session->settled([&](const Screenshot& s) { return articleShown(s); }, ok, 60);
    save(page, "home-link-" + theme + "-article");
    EXPECT_TRUE(ok) << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, HomeLinkWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace home_link_window_test
