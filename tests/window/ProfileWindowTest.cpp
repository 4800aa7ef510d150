// A profile in the real window against the sandbox: a click on a Home row's avatar opens the
// author's profile, the mouse wheel scrolls down to its media grid, and the Follow button follows
// and unfollows (its colour tells which). Light and dark screenshots of the header are kept.
#include <gtest/gtest.h>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/WindowSession.h"

namespace {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kNavBar = 64;       // the section's navigation bar
constexpr uint32_t kFollowBlue = 0x288CDC;
constexpr uint32_t kUnfollowRed = 0xD74646;

class ProfileWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void save(const Screenshot& shot, const std::string& name) {
        EXPECT_TRUE(shot.writePNG(corvana::testing::windowTestOutputDir() + "/" + name + ".png"));
    }
    void start(bool dark) {
        sandbox = std::make_unique<SandboxProcess>(home.path(), home.path() + "/sandbox-data");
        ASSERT_EQ(sandbox->error(), "");
        if (dark) {
            auto& defaults = kit::UserDefaults::standardUserDefaults();
            defaults.setObject(kit::Value(int64_t(8)), "uiTheme");
            defaults.synchronize();
        }
        session = std::make_unique<WindowSession>(home.path(), std::vector<std::string>{"--first-frame"});
        ASSERT_EQ(session->error(), "");
        ASSERT_FALSE(session->waitForWindow().empty()) << session->output();
        ASSERT_TRUE(session->waitForOutput("first-frame", 30)) << session->output();
        ASSERT_TRUE(session->windowGeometry(x, y, w, h));
    }
    int64_t colours(const Screenshot& shot, int top) const {
        std::vector<uint32_t> seen;
        for (int yy = y + top; yy < y + h; yy += 2)
            for (int xx = x + kColumnWidth; xx < x + w; xx += 2) seen.push_back(shot.at(xx, yy));
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    }
    int64_t followPixels(const Screenshot& s, uint32_t colour) { return session->findColor(s, colour).count; }

    corvana::testing::TempHome home;
    std::unique_ptr<SandboxProcess> sandbox;
    std::unique_ptr<WindowSession> session;
    int x = 0, y = 0, w = 0, h = 0;
};

TEST_P(ProfileWindowTest, AvatarOpensTheProfileWhichScrollsFollowsAndUnfollows) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    start(dark);
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();
    bool ok = false;
    Screenshot rows = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 300; }, ok, 30);
    ASSERT_TRUE(ok) << "the Home rows did not fill in";

    // The first row's avatar: 48 points at (4, 6) of the row.
    ASSERT_TRUE(session->click(kColumnWidth + 28, kNavBar + 30));
    Screenshot profile = session->settled(
        [&](const Screenshot& s) {
            return followPixels(s, kFollowBlue) > 300 || followPixels(s, kUnfollowRed) > 300;
        },
        ok, 30);
    ASSERT_TRUE(ok) << "no profile with a Follow button\n" << session->output();
    save(profile, "profile-" + theme + "-header");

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

}  // namespace
