// The search tab in the real window against the sandbox: a phrase typed into the tab's field opens its
// results, and a tapped result opens the tweet. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace search_window_test {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kRowHeight = 84;    // its rows; Search is the fourth
constexpr int kNavBar = 44;
// Bands of the tab under the bar: its field, its scope control and its first saved search.
constexpr int kFieldTop = kNavBar + 6, kFieldHeight = 36;
constexpr int kScopeTop = kNavBar + 48, kScopeHeight = 32;
constexpr int kSavedRowTop = 172;
constexpr uint32_t kSelectedSegment = 0x007aff;
// The tab's Moments and Trends rows, below its field, scopes and saved searches (three in the sandbox).
constexpr int kMomentsRowY = 365;
constexpr int kTrendsRowY = 409;  // the section's navigation bar

class SearchWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void startSignedIn(bool dark) {
        // No location service under Xvfb: the position is scripted through the deployment.
        ::setenv("CORVANA_LOCATION_SCRIPTED", "51.5,-0.12", 1);
        SandboxWindow::startSignedIn(dark);
    }
    // Pixels of the scope control's selected segment (the same blue in both themes).
    int64_t scopeSelection(const Screenshot& s) const {
        int64_t n = 0;
        for (int yy = y + kScopeTop; yy < y + kScopeTop + kScopeHeight; ++yy)
            for (int xx = x + kColumnWidth; xx < x + w; ++xx) n += s.at(xx, yy) == kSelectedSegment;
        return n;
    }
    int64_t sectionChange(const Screenshot& a, const Screenshot& b) const {
        return a.differingPixels(b, x + kColumnWidth + 10, y + kNavBar, w - kColumnWidth - 10, h - kNavBar);
    }
    // Waits for a screen that satisfies `pred` and holds still. A step that never gets there keeps its
    // last screenshot under the step's name, for whoever reads the failure.
    Screenshot waitFor(const char* step, const std::function<bool(const Screenshot&)>& pred, double seconds = 45) {
        bool ok = false;
        Screenshot shot = session->settled(pred, ok, seconds);
        EXPECT_TRUE(ok) << "step " << step << "\n" << session->output();
        if (!ok) save(shot, std::string("search-failed-") + step);
        return shot;
    }
    Screenshot changedFrom(const char* step, const Screenshot& before, int64_t atLeast = 500, double seconds = 45) {
        return waitFor(step, [&](const Screenshot& s) { return sectionChange(s, before) > atLeast; }, seconds);
    }
};

TEST_P(SearchWindowTest, SearchFromTheTabAndOpenAResult) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    Screenshot home0 = session->settled([](const Screenshot&) { return true; }, ok, 20);

    ASSERT_TRUE(session->click(kColumnWidth / 2, 3 * kRowHeight + kRowHeight / 2));
    // The tab is ready once its scope control shows its selected segment and its saved searches fill
    // the first rows: until then its discovery rows sit higher up, and under load the app takes clicks
    // and keys seconds after they are made (home, still loading its pictures, changes meanwhile).
    // Later steps compare the scope band with this shot, so it must be the tab's.
    Screenshot tab = waitFor("tab", [&](const Screenshot& s) {
        return sectionChange(s, home0) > 500 && scopeSelection(s) > 5000 &&
               colours(s, kSavedRowTop, kSavedRowTop + 30) > 6;
    });
    save(tab, "search-" + theme + "-tab");

    // The field sits at the top of the tab's list, under the bar. Return goes only once the field
    // shows the typed text in place of its placeholder.
    ASSERT_TRUE(session->click(kColumnWidth + 200, kNavBar + 24));
    ASSERT_TRUE(session->type("test"));
    Screenshot typing = waitFor("typing", [&](const Screenshot& s) { return areaChange(s, tab, kFieldTop, kFieldHeight) > 150; });
    save(typing, "search-" + theme + "-completion");
    ASSERT_TRUE(session->key("Return"));
    // The results screen has no scope control under its field, and its rows carry avatars.
    Screenshot results = waitFor("results", [&](const Screenshot& s) {
        return areaChange(s, tab, kScopeTop, kScopeHeight) > 3000 && colours(s, kNavBar + kFieldHeight + 8) > 300;
    });
    save(results, "search-" + theme + "-results");

    // The first result row, under the results' own search field.
    ASSERT_TRUE(session->click(kColumnWidth + 300, kNavBar + 42 + 40));
    // The tweet's header takes the place of the results' field (avatars arriving late change only rows).
    Screenshot tweet = waitFor("tweet", [&](const Screenshot& s) { return areaChange(s, results, kFieldTop, kFieldHeight) > 2000; });
    save(tweet, "search-" + theme + "-tweet");

    // Back to the tab (tweet, results, tab), then its discovery rows: trends and moments.
    // Under load a step may take a while to settle: the tab's own look tells when it is back.
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot back = waitFor("back", [&](const Screenshot& s) {
        return sectionChange(s, tweet) > 500 && areaChange(s, results, kFieldTop, kFieldHeight) < 100;
    });
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot tabAgain = waitFor("tabAgain", [&](const Screenshot& s) {
        return sectionChange(s, back) > 500 && areaChange(s, tab, kScopeTop, kScopeHeight) < 300;
    });
    ASSERT_TRUE(session->click(kColumnWidth + 200, kTrendsRowY));
    Screenshot trends = changedFrom("trends", tabAgain, 2000, 30);
    save(trends, "search-" + theme + "-trends");
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot tabThird = changedFrom("tabThird", trends, 500, 30);
    ASSERT_TRUE(session->click(kColumnWidth + 200, kMomentsRowY));
    Screenshot moments = changedFrom("moments", tabThird, 2000, 30);
    save(moments, "search-" + theme + "-moments");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, SearchWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace search_window_test
