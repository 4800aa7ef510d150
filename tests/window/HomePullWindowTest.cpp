// Home's pull to refresh with the wheel, in the real window against the sandbox: turned up over the
// list resting at its top, the wheel pulls it past the long pull's release point and, once still,
// lets go; Home asks the sandbox for its newest tweets, and again at every such pull, not only the
// first. Light and dark screenshots of the band are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace home_pull_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kNavBar = 44;  // the section's navigation bar
constexpr const char* kHomePath = "/1.1/statuses/home_timeline.json";

class HomePullWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Scripts the sandbox's faults (an empty array only counts them): the number it then holds, or -1.
    int faults(const std::string& json) {
        httplib::Client control(sandbox->base());
        auto reply = control.Post("/sandbox/faults", json, "application/json");
        if (!reply || reply->status != 200) return -1;
        const auto at = reply->body.find("\"faults\":");
        return at == std::string::npos ? -1 : std::stoi(reply->body.substr(at + 9));
    }
};

TEST_P(HomePullWindowTest, EveryWheelPullFromTheTopRefreshesHome) {
    const bool dark = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));
    bool ok = false;
    session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
    ASSERT_TRUE(ok) << session->output();

    for (int pull = 1; pull <= 3; ++pull) {
        SCOPED_TRACE(pull);
        // The answer is held back until the test lets it go, so each pull's request is counted and
        // the band can be seen while it waits.
        ASSERT_EQ(faults(std::string(R"({"method":"GET","path":")") + kHomePath + R"(","delay":120,"times":1})"), 1);
        // Eight notches of 48 points: past the long pull's release point, 305 points beyond the top.
        ASSERT_TRUE(session->wheel(w / 2, h / 2, -8));
        ASSERT_TRUE(WindowSession::waitUntil([&] { return faults("[]") == 0; }, 30))
            << "the pull did not ask for Home's newest tweets\n" << session->output();
        if (pull == 1) {
            // The list comes to rest under the band, its spinner turning, while the answer is held.
            Screenshot refreshing;
            const int cx = x + kSideBarWidth + (w - kSideBarWidth) / 2, cy = y + kNavBar + 30;
            EXPECT_TRUE(WindowSession::waitUntil(
                [&] {
                    refreshing = session->screenshot();
                    const uint32_t ground = refreshing.at(x + kSideBarWidth + 20, cy);
                    return refreshing.pixelsOtherThan(ground, cx - 15, cy - 15, 30, 30) > 20;
                },
                10));
            save(refreshing, std::string("home-pull-") + (dark ? "dark" : "light") + "-refreshing");
        }
        httplib::Client control(sandbox->base());
        auto cleared = control.Delete("/sandbox/faults");
        ASSERT_TRUE(cleared && cleared->status == 200);
        // The answer ends the refresh: the list holds still at its top again before the next pull.
        session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
        ASSERT_TRUE(ok);
    }
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, HomePullWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace home_pull_window_test
