// Home's intro pages in the real window: a launch whose sign-in cannot start (the sandbox refuses its
// token request once) leaves them up; their button signs in through the authorize page, then goes
// through push, follow (answered "No") and welcome to the timeline. Light and dark screenshots of
// every page are kept.
#include <gtest/gtest.h>

#include <httplib.h>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace intro_window_test {

using corvana::testing::ColorBox;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr uint32_t kIntroButton = 0x2196de;  // the pages' button
constexpr uint32_t kAlertGrey = 0xf8f8f8;    // an alert's card

class IntroWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    ColorBox button(const Screenshot& s) { return session->findColor(s, kIntroButton); }
    bool buttonShown(const Screenshot& s) { return button(s).count > 2000; }
    // Waits for a still screen that `pred` accepts; a miss keeps the shot as intro-failed-<step>.
    Screenshot step(const std::string& name, const std::function<bool(const Screenshot&)>& pred, double seconds = 30) {
        bool ok = false;
        Screenshot s = session->settled(pred, ok, seconds);
        if (!ok) save(s, "intro-failed-" + name);
        EXPECT_TRUE(ok) << "no " << name;
        return s;
    }
    bool clickButton(const Screenshot& s) {
        const ColorBox b = button(s);
        return b.count > 0 && session->click(b.x + b.w / 2, b.y + b.h / 2);
    }
    bool alertShown(const Screenshot& s) { return session->findColor(s, kAlertGrey).count > 5000; }
    // Clicks the alert's button `fromBottom` rows up from its foot (0: the last one) until the alert
    // has gone: a busy app can miss the first click, as the window's first input.
    // The card is measured again before each click: on a busy machine a still screen can be one the
    // app has not drawn for a while, with the alert's appearing animation not yet over.
    bool answerAlert(const Screenshot& s, int fromBottom) {
        Screenshot shot = s;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) {
                bool ok = false;
                shot = session->settled([&](const Screenshot& now) { return alertShown(now); }, ok, 10);
                if (!ok) return !alertShown(session->screenshot());
            }
            const ColorBox card = session->findColor(shot, kAlertGrey);
            if (card.count <= 5000) return false;
            if (!session->click(card.x + card.w / 2, card.y + card.h - 22 - 44 * fromBottom)) return false;
            if (WindowSession::waitUntil([&] { return !alertShown(session->screenshot()); }, 15)) return true;
        }
        return false;
    }
};

TEST_P(IntroWindowTest, ARefusedSignInLeadsThroughThePagesToTheTimeline) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    httplib::Client control(sandbox->base());
    auto fault = control.Post("/sandbox/faults", R"({"method":"POST","path":"/oauth/request_token","status":500,"times":1})",
                              "application/json");
    ASSERT_TRUE(fault && fault->status == 200);
    ASSERT_NO_FATAL_FAILURE(startApp(dark));

    // The refused request's alert, over the first page.
    Screenshot error = step("error alert", [&](const Screenshot& s) { return alertShown(s); });
    save(error, "intro-" + theme + "-refused");
    ASSERT_TRUE(answerAlert(error, 0));
    Screenshot page0 = step("sign-in page", [&](const Screenshot& s) {
        return buttonShown(s) && !alertShown(s);
    });
    save(page0, "intro-" + theme + "-0-sign-in");

    // "Sign in..." opens the authorize page; signed in, the pages move on to push.
    ASSERT_TRUE(clickButton(page0));
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();
    Screenshot page1 = step("push page", [&](const Screenshot& s) {
        return buttonShown(s) && s.differingPixels(page0, x + kSideBarWidth, y + 100, w - kSideBarWidth, h / 3) > 2000;
    });
    save(page1, "intro-" + theme + "-1-push");

    ASSERT_TRUE(clickButton(page1));
    Screenshot page2 = step("follow page", [&](const Screenshot& s) {
        return buttonShown(s) && s.differingPixels(page1, x + kSideBarWidth, y + 100, w - kSideBarWidth, h / 3) > 2000;
    });
    save(page2, "intro-" + theme + "-2-follow");

    // "Follow" offers the support account in an alert: "No", then "Yes".
    ASSERT_TRUE(clickButton(page2));
    Screenshot follow = step("follow alert", [&](const Screenshot& s) { return alertShown(s); });
    save(follow, "intro-" + theme + "-follow-alert");
    ASSERT_TRUE(answerAlert(follow, 1));
    Screenshot page3 = step("welcome page", [&](const Screenshot& s) {
        return buttonShown(s) && !alertShown(s) &&
               s.differingPixels(page2, x + kSideBarWidth, y + 100, w - kSideBarWidth, h / 3) > 2000;
    });
    save(page3, "intro-" + theme + "-3-welcome");
    kit::UserDefaults::resetAll();
    EXPECT_TRUE(kit::UserDefaults::standardUserDefaults().boolForKey("askUserFollow"));

    // "Start": the pages fade and the timeline's rows show.
    ASSERT_TRUE(clickButton(page3));
    Screenshot home = step("timeline", [&](const Screenshot& s) { return !buttonShown(s) && colours(s, 70) > 200; });
    save(home, "intro-" + theme + "-timeline");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, IntroWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace intro_window_test
