// Roads between screens in the real window against the sandbox, with real X input: from Home the
// newest tweet's detail, its Likes counter to the likers, its hashtag to the search results, its
// mention to that user's profile, whose Public Reply opens the composer addressed to the user; the
// tweet sent from there reaches the sandbox and shows at the top of Home. One launch and sign-in
// for all the roads, going back between them. Light and dark screenshots of every screen reached
// are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace roads_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = corvana::testing::SandboxWindow::kSideBarWidth;
constexpr int kNavBar = 44;         // the section's navigation bar
constexpr int kBackX = kColumnWidth + 30, kBackY = 22;
constexpr int kPageTop = 112;       // the detail's page starts under the author header
constexpr int kPageTextBand = 90;   // the tweet's text at the top of the page
constexpr int kToolBar = 44;        // the detail's bar of actions at the foot
constexpr int kFilterBar = 44;      // the people list's name filter, above its rows
constexpr int kUserRow = 44;        // a row of the people list
constexpr int kSearchField = 44;    // the search results' field, above its rows
constexpr int kTweetRow = 80;       // the text part of a one-line tweet row
constexpr uint32_t kFollowBlue = 0x288CDC, kUnfollowRed = 0xD74646;
constexpr uint32_t kLightLink = 0x007AFF, kDarkLink = 0x939DAA;  // links in the detail's page

// The first line of the page that holds links: where its link pixels start and end.
struct LinkLine {
    int left = 0, right = 0, middle = 0;
    int64_t count = 0;
};
// The lowest ink of the page above the bar of actions, and the middle of that ink's line.
struct Ink {
    int bottom = 0, centreX = 0;
};

class RoadsWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    std::string theme() const { return GetParam() ? "dark" : "light"; }
    void keep(const Screenshot& s, const std::string& step) { save(s, "roads-" + theme() + "-" + step); }

    // The navigation bar's title.
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kColumnWidth + (w - kColumnWidth) / 2;
        return a.differingPixels(b, x + centre - 120, y + 8, 240, 28);
    }
    // The screen once `pred` holds and two shots in a row agree; on failure the last shot is kept
    // under the step's name.
    Screenshot reach(const std::string& step, const std::function<bool(const Screenshot&)>& pred, double seconds = 45) {
        bool ok = false;
        Screenshot shot = session->settled(pred, ok, seconds);
        keep(shot, step);
        EXPECT_TRUE(ok) << "step " << step << " not reached\n" << session->output();
        return shot;
    }
    // Pixels that differ between a tweet row at `aTop` of one shot and at `bTop` of another (its
    // time at the right edge left out: it may have ticked over).
    int64_t sameRowDifference(const Screenshot& a, int aTop, const Screenshot& b, int bTop) const {
        int64_t n = 0;
        for (int yy = 0; yy < kTweetRow; ++yy)
            for (int xx = kColumnWidth; xx < w - 60; ++xx) n += a.at(x + xx, y + aTop + yy) != b.at(x + xx, y + bTop + yy);
        return n;
    }
    LinkLine firstLinkLine(const Screenshot& s, uint32_t colour) const {
        int top = -1;
        LinkLine line{w, 0, 0, 0};
        for (int yy = kPageTop; yy < kPageTop + kPageTextBand; ++yy) {
            if (top >= 0 && yy > top + 20) break;
            for (int xx = kColumnWidth; xx < w; ++xx) {
                if (s.at(x + xx, y + yy) != colour) continue;
                if (top < 0) top = yy;
                line.left = std::min(line.left, xx), line.right = std::max(line.right, xx);
                ++line.count;
            }
        }
        line.middle = top + 8;
        return line;
    }
    Ink lowestInk(const Screenshot& s) const {
        const uint32_t paper = s.at(x + w - 20, y + h - kToolBar - 20);
        for (int yy = h - kToolBar - 4; yy > kPageTop; --yy) {
            int left = w, right = 0;
            for (int xx = kColumnWidth + 10; xx < w - 10; ++xx) {
                if (s.at(x + xx, y + yy) == paper) continue;
                left = std::min(left, xx), right = std::max(right, xx);
            }
            if (right > 0) return {yy, (left + right) / 2};
        }
        return {};
    }
    // Waits until the section stops changing (avatars and pictures arrive late).
    Screenshot still(Screenshot from) {
        bool ok = false;
        for (int i = 0; i < 10; ++i) {
            Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 3);
            const bool same = areaChange(next, from, 0, h) == 0;
            from = std::move(next);
            if (same) break;
        }
        return from;
    }
};

TEST_P(RoadsWindowTest, DetailRoadsToLikersSearchProfileAndReply) {
    const bool dark = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    Screenshot home = still(reach("home", [&](const Screenshot& s) { return colours(s, kNavBar) > 300; }, 40));
    keep(home, "home");

    // The newest row's text starts with plain words: a click there opens the tweet.
    ASSERT_TRUE(session->click(kColumnWidth + 150, kNavBar + 28));
    auto showsPage = [&](const Screenshot& s) { return colours(s, kPageTop, kPageTop + kPageTextBand) > 20; };
    Screenshot detail = still(reach("detail", [&](const Screenshot& s) { return titleChange(s, home) > 100 && showsPage(s); }, 60));
    keep(detail, "detail");
    const LinkLine line = firstLinkLine(detail, dark ? kDarkLink : kLightLink);
    ASSERT_GT(line.count, 50) << "no links in the tweet's text";
    auto backToDetail = [&](const std::string& step) {
        ASSERT_TRUE(session->click(kBackX, kBackY));
        detail = still(reach(step, [&](const Screenshot& s) { return titleChange(s, detail) < 20 && showsPage(s); }));
    };

    // The Likes counter, the page's lowest ink, opens the likers: the tweet's five, one row each,
    // under the name filter, and nothing below them.
    const Ink counter = lowestInk(detail);
    ASSERT_GT(counter.bottom, kPageTop + 60);
    ASSERT_TRUE(session->click(counter.centreX, counter.bottom - 8));
    const int rowsTop = kNavBar + kFilterBar, rowsBottom = rowsTop + 5 * kUserRow;
    Screenshot likers = reach("likers", [&](const Screenshot& s) {
        return titleChange(s, detail) > 100 && colours(s, rowsTop, rowsBottom) > 150;
    });
    EXPECT_GT(colours(likers, rowsBottom - kUserRow, rowsBottom), 40) << "fewer than five likers";
    EXPECT_LT(colours(likers, rowsBottom + 4, h), 4) << "more than five likers";
    ASSERT_NO_FATAL_FAILURE(backToDetail("detail-from-likers"));

    // The hashtag, the text's last link, opens the search for it: result rows, the newest of them
    // the tweet itself as Home showed it.
    ASSERT_TRUE(session->click(line.right - 8, line.middle));
    Screenshot search = still(reach("search", [&](const Screenshot& s) {
        return titleChange(s, detail) > 100 && colours(s, kNavBar + kSearchField) > 300;
    }));
    keep(search, "search");
    EXPECT_LT(sameRowDifference(home, kNavBar, search, kNavBar + kSearchField), 400)
        << "the first result is not the tweet";
    ASSERT_NO_FATAL_FAILURE(backToDetail("detail-from-search"));

    // The mention, the text's first link, opens that user's profile (its Follow or Unfollow button).
    ASSERT_TRUE(session->click(line.left + 8, line.middle));
    Screenshot profile = still(reach("profile", [&](const Screenshot& s) {
        return titleChange(s, detail) > 100 &&
               (session->findColor(s, kFollowBlue).count > 300 || session->findColor(s, kUnfollowRed).count > 300);
    }));
    keep(profile, "profile");

    // Public Reply, the first button of the profile's bottom bar: the composer, addressed to the
    // user; what is typed after the address goes out with the bar's Tweet button.
    ASSERT_TRUE(session->click(kColumnWidth + 46, h - 24));
    Screenshot composer = still(reach("composer", [&](const Screenshot& s) {
        return areaChange(s, profile, kNavBar, h - kNavBar) > 20000;
    }));
    keep(composer, "composer");
    const int64_t before = sandboxTweets();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(session->type("Walking there tomorrow"));
    Screenshot typed = reach("typed", [&](const Screenshot& s) { return s.differingPixels(composer, x, y, w, h) > 200; });
    ASSERT_TRUE(session->click(w - 40, kBackY));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return sandboxTweets() == before + 1; }, 30)) << session->output();
    EXPECT_EQ(newestTweetText(), "@carol Walking there tomorrow");
    reach("sent", [&](const Screenshot& s) { return titleChange(s, profile) < 20 && s.differingPixels(typed, x, y, w, h) > 20000; });

    // Back twice: Home, where the new tweet heads the rows and the tweet that was first moved down.
    // (Streaming is off, as it is by default: the post itself has Home load the new tweet.)
    ASSERT_TRUE(session->click(kBackX, kBackY));
    reach("profile-to-detail", [&](const Screenshot& s) { return titleChange(s, detail) < 20 && showsPage(s); });
    // Home keeps the reader's place: the new tweet loads above the row shown first, and the wheel
    // turned up brings it into view.
    ASSERT_TRUE(session->click(kBackX, kBackY));
    reach("home-back", [&](const Screenshot& s) { return titleChange(s, home) < 20; });
    ASSERT_TRUE(session->wheel(w / 2, h / 2, -5));
    int movedTo = -1;
    Screenshot homeAgain = reach("home-again", [&](const Screenshot& s) {
        if (titleChange(s, home) > 20) return false;
        movedTo = -1;
        for (int top = kNavBar + 40; top < kNavBar + 200 && movedTo < 0; ++top) {
            if (sameRowDifference(home, kNavBar, s, top) < 400) movedTo = top;
        }
        return movedTo > 0;
    });
    keep(homeAgain, "home-again");
    EXPECT_GT(movedTo, 0) << "the first row did not move down";
    EXPECT_GT(sameRowDifference(home, kNavBar, homeAgain, kNavBar), 2000) << "no new row on top";
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, RoadsWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace roads_window_test
