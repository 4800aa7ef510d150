// A profile in the real window against the sandbox: with alice signed in and bob added as a second
// account, a click on bob's row of the Profiles section opens his profile as alice sees it; the
// Follow button follows and unfollows (its colour tells which) and the mouse wheel scrolls down to
// the recent tweets and the media grid. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace profile_window_test {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kSideRow = 84;      // a side-bar row
constexpr int kNavBar = 44;       // the section's navigation bar
constexpr int kDrawerHeader = 58;
constexpr int kAccountRow = 80;   // rows of the drawer and of the Profiles section
constexpr int kProfilesRow = 6;   // the Profiles section's place in the side bar
constexpr uint32_t kFollowBlue = 0x288CDC;
constexpr uint32_t kUnfollowRed = 0xD74646;

class ProfileWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    int64_t followPixels(const Screenshot& s, uint32_t colour) { return session->findColor(s, colour).count; }
    // Strongly coloured pixels at the top of the header, left of the avatar: the sandbox paints its
    // banners in strong colours, while the banner's colour without a picture is a plain grey.
    int64_t bannerPixels(const Screenshot& s) const {
        int64_t n = 0;
        for (int yy = y + kNavBar + kBannerTop; yy < y + kNavBar + kBannerTop + kBannerHeight; ++yy)
            for (int xx = x + kColumnWidth + kBannerLeft; xx < x + kColumnWidth + kBannerLeft + kBannerWidth; ++xx) {
                const uint32_t p = s.at(xx, yy);
                const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                n += std::max({r, g, b}) - std::min({r, g, b}) > 60;
            }
        return n;
    }
    static constexpr int kBannerLeft = 10, kBannerTop = 8, kBannerWidth = 240, kBannerHeight = 70;
};

TEST_P(ProfileWindowTest, AccountRowOpensTheProfileWhichFollowsUnfollowsAndScrolls) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    Screenshot first = session->settled([](const Screenshot&) { return true; }, ok, 20);

    // bob as a second account through the drawer, then alice current again.
    ASSERT_TRUE(session->click(kColumnWidth + 18, 22));
    session->settled([&](const Screenshot& s) { return s.differingPixels(first, x, y, w, h) > 5000; }, ok, 15);
    ASSERT_TRUE(session->click(140, kDrawerHeader + kAccountRow + 25));
    ASSERT_EQ(session->signInOnAuthorizePage("bob", "sandbox"), "") << session->output();
    Screenshot drawer = session->settled([](const Screenshot&) { return true; }, ok, 20);
    // The drawer has closed once the side bar's Search entry (no badge there) is back where it was:
    // a few glints may differ, an open drawer changes nearly all of it. While bob's timelines still
    // load the app refuses the switch ("Timelines Active", its OK in the middle of the window, 47
    // below the centre): the alert is put away and the row tried again, as a person would.
    auto drawerClosed = [&](const Screenshot& s) {
        return s.differingPixels(first, x, y + 3 * kSideRow, kColumnWidth - 6, kSideRow) < 1500;
    };
    Screenshot closed;
    for (int attempt = 0; attempt < 5 && !drawerClosed(closed.pixels.empty() ? drawer : closed); ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(session->click(w / 2, h / 2 + 47));
            session->settled([](const Screenshot&) { return true; }, ok, 10);
        }
        ASSERT_TRUE(session->click(140, kDrawerHeader + kAccountRow / 2));
        closed = session->settled([&](const Screenshot& s) { return s.differingPixels(drawer, x, y, w, h) > 5000; }, ok, 20);
        if (!drawerClosed(closed))
            closed = session->settled([&](const Screenshot& s) { return drawerClosed(s); }, ok, 3);
    }
    ok = drawerClosed(closed);
    save(closed, "profile-" + theme + "-drawer-closed");
    ASSERT_TRUE(ok) << "the drawer did not close: "
                    << closed.differingPixels(first, x, y + 3 * kSideRow, kColumnWidth - 6, kSideRow);

    // The Profiles section lists both accounts; bob's row opens his profile.
    ASSERT_TRUE(session->click(kColumnWidth / 2, kProfilesRow * kSideRow + kSideRow / 2));
    Screenshot profiles = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 40; }, ok, 20);
    save(profiles, "profile-" + theme + "-accounts");
    auto profileShown = [&](const Screenshot& s) {
        return followPixels(s, kFollowBlue) > 300 || followPixels(s, kUnfollowRed) > 300;
    };
    ASSERT_TRUE(session->click(kColumnWidth + 200, kNavBar + kAccountRow + kAccountRow / 2));
    Screenshot profile = session->settled(profileShown, ok, 30);
    if (!ok && profile.differingPixels(profiles, x, y, w, h) < 1000) {
        // The list was still and the click changed nothing: a busy app missed it; once more, as a
        // person would.
        ASSERT_TRUE(session->click(kColumnWidth + 200, kNavBar + kAccountRow + kAccountRow / 2));
        profile = session->settled(profileShown, ok, 30);
    }
    ASSERT_TRUE(ok) << "no profile with a Follow button\n" << session->output();
    // The banner comes after the profile and fades in.
    auto bannerShown = [&](const Screenshot& s) {
        return profileShown(s) && bannerPixels(s) > kBannerWidth * kBannerHeight * 8 / 10;
    };
    profile = session->settled(bannerShown, ok, 30);
    save(profile, "profile-" + theme + "-header");
    ASSERT_TRUE(ok) << "no banner above the header: " << bannerPixels(profile) << " coloured pixels of "
                    << kBannerWidth * kBannerHeight;

    // Follow, then unfollow: the button turns red, then blue again.
    const bool following = followPixels(profile, kUnfollowRed) > 300;
    auto box = session->findColor(profile, following ? kUnfollowRed : kFollowBlue);
    ASSERT_TRUE(session->click(box.x - x + box.w / 2, box.y - y + box.h / 2));
    Screenshot flipped = session->settled(
        [&](const Screenshot& s) { return followPixels(s, following ? kFollowBlue : kUnfollowRed) > 300; }, ok, 20);
    EXPECT_TRUE(ok) << "the button did not change";
    save(flipped, "profile-" + theme + "-" + (following ? "unfollowed" : "followed"));
    box = session->findColor(flipped, following ? kFollowBlue : kUnfollowRed);
    ASSERT_TRUE(session->click(box.x - x + box.w / 2, box.y - y + box.h / 2));
    session->settled([&](const Screenshot& s) { return followPixels(s, following ? kUnfollowRed : kFollowBlue) > 300; }, ok,
                     20);
    EXPECT_TRUE(ok) << "the button did not change back";

    // The palette button of the bottom bar opens the colour picker in a popover; a click outside it
    // closes it again without choosing.
    const int section = w - kColumnWidth, step = (section + 2) / 5;
    ASSERT_TRUE(session->click(kColumnWidth + 30 + 2 * step + 16, h - 24));
    Screenshot picker = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(profile, x + kColumnWidth, y, section, h) > 20000; }, ok, 20);
    EXPECT_TRUE(ok) << "no colour picker";
    save(picker, "profile-" + theme + "-colour-picker");
    auto pickerGone = [&](const Screenshot& s) { return s.differingPixels(picker, x + kColumnWidth, y, section, h) > 20000; };
    ASSERT_TRUE(session->click(kColumnWidth + 20, h / 2));
    session->settled(pickerGone, ok, 20);
    if (!ok) {  // a click the busy app missed: once more, as a person would
        ASSERT_TRUE(session->click(kColumnWidth + 20, h / 2));
        session->settled(pickerGone, ok, 30);
    }
    EXPECT_TRUE(ok) << "the colour picker stayed";

    // The wheel scrolls the profile down to its statuses and media grid.
    ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, 10));
    Screenshot scrolled = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(profile, x + kColumnWidth, y + kNavBar, w - kColumnWidth, h - kNavBar) > 20000; },
        ok, 20);
    EXPECT_TRUE(ok);
    save(scrolled, "profile-" + theme + "-scrolled");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ProfileWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace profile_window_test
