// The search tab in the real window against the sandbox: a phrase typed into the tab's field opens its
// results, and a tapped result opens the tweet. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kRowHeight = 84;    // its rows; Search is the fourth
constexpr int kNavBar = 44;
// The tab's Moments and Trends rows, below its field, scopes and saved searches (three in the sandbox).
constexpr int kMomentsRowY = 365;
constexpr int kTrendsRowY = 409;  // the section's navigation bar

class SearchWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void start(bool dark) {
        // No location service under Xvfb: the position is scripted through the deployment.
        ::setenv("CORVANA_LOCATION_SCRIPTED", "51.5,-0.12", 1);
        SandboxWindow::start(dark);
    }
    int64_t sectionChange(const Screenshot& a, const Screenshot& b) const {
        return a.differingPixels(b, x + kColumnWidth + 10, y + kNavBar, w - kColumnWidth - 10, h - kNavBar);
    }
    Screenshot changedFrom(const Screenshot& before, int64_t atLeast = 500, double seconds = 45) {
        bool ok = false;
        Screenshot shot = session->settled([&](const Screenshot& s) { return sectionChange(s, before) > atLeast; }, ok, seconds);
        EXPECT_TRUE(ok) << session->output();
        return shot;
    }
};

TEST_P(SearchWindowTest, SearchFromTheTabAndOpenAResult) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    start(dark);
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();
    bool ok = false;
    Screenshot home0 = session->settled([](const Screenshot&) { return true; }, ok, 20);

    ASSERT_TRUE(session->click(kColumnWidth / 2, 3 * kRowHeight + kRowHeight / 2));
    Screenshot tab = changedFrom(home0);
    save(tab, "search-" + theme + "-tab");

    // The field sits at the top of the tab's list, under the bar.
    ASSERT_TRUE(session->click(kColumnWidth + 200, kNavBar + 24));
    ASSERT_TRUE(session->type("test"));
    Screenshot typing = changedFrom(tab, 200);
    save(typing, "search-" + theme + "-completion");
    ASSERT_TRUE(session->key("Return"));
    Screenshot results = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 300; }, ok, 30);
    EXPECT_TRUE(ok) << "colours " << colours(results, kNavBar);
    save(results, "search-" + theme + "-results");

    // The first result row, under the results' own search field.
    ASSERT_TRUE(session->click(kColumnWidth + 300, kNavBar + 42 + 40));
    Screenshot tweet = changedFrom(results, 2000, 30);
    save(tweet, "search-" + theme + "-tweet");

    // Back to the tab (tweet, results, tab), then its discovery rows: trends and moments.
    // Under load a step may take a while to settle: the tab's own look tells when it is back.
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot back = changedFrom(tweet, 500, 30);
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot tabAgain = changedFrom(back, 500, 30);
    ASSERT_TRUE(session->click(kColumnWidth + 200, kTrendsRowY));
    Screenshot trends = changedFrom(tabAgain, 2000, 30);
    save(trends, "search-" + theme + "-trends");
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot tabThird = changedFrom(trends, 500, 30);
    ASSERT_TRUE(session->click(kColumnWidth + 200, kMomentsRowY));
    Screenshot moments = changedFrom(tabThird, 2000, 30);
    save(moments, "search-" + theme + "-moments");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, SearchWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
