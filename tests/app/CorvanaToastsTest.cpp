/*
 * Checks the toasts and the alert that the delegate shows, from the call down to what the user
 * sees, hears and feels. A test calls one of the show methods, finds the toast among the window's
 * subviews, and compares its content, the spoken announcement and the haptic records. Display time
 * is driven by a virtual clock, stepped to just before and just after the expected end.
 * Announcements and haptics are recorded in process-wide lists, so loops over several cases reset
 * the haptic list before a new case.
 */
#include <algorithm>
#include <functional>
#include <vector>

#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "net/QMBRToastSink.h"
#include "tests/app/AppTestSupport.h"

namespace {

using Haptic = kit::HapticFeedback::Type;

// Looks at direct subviews alone, so a toast has to be placed on the window itself to be found.
// The cast skips views of other types.
std::vector<std::shared_ptr<kit::ToastView>> toastsIn(kit::View& root) {
    std::vector<std::shared_ptr<kit::ToastView>> out;
    for (const auto& v : root.subviews()) {
        if (auto toast = std::dynamic_pointer_cast<kit::ToastView>(v)) out.push_back(toast);
    }
    return out;
}

class CorvanaToasts : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        defaults().setBool(true, "hapticFeedback");  // as the first launch leaves it
    }
    // Returns null for no toast and also for two or more, so a test that gets one back has shown
    // at the same time that toasts do not pile up.
    std::shared_ptr<kit::ToastView> onlyToast() {
        auto toasts = toastsIn(*window);
        return toasts.size() == 1 ? toasts[0] : nullptr;
    }
};

TEST_F(CorvanaToasts, ErrorToastShowsDetailInRedSpeaksAndBuzzesThenLeavesAfterThreeSeconds) {
    delegate->showError("Could not send", "Rate limit exceeded");

    auto toast = onlyToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->frame().origin.y, kit::Toast::kStatusBarHeight);
    EXPECT_EQ(toast->frame().size.width, 1024);
    kit::RecordingContext ctx;
    // Drawing goes into a recording context, which lets the test check the texts and the fill
    // colour that reach the screen and not merely the stored content.
    toast->display(ctx);
    EXPECT_TRUE(ctx.drewString("Could not send"));
    EXPECT_TRUE(ctx.drewString("Rate limit exceeded"));
    EXPECT_FALSE(ctx.fillsOfColor(kit::Color::rgb8(255, 91, 65)).empty());
    // Title and detail are joined by a colon into one announcement.
    EXPECT_EQ(kit::AccessibilityAnnouncer::announcements(),
              std::vector<std::string>{"Could not send: Rate limit exceeded"});
    EXPECT_EQ(kit::HapticFeedback::records(), std::vector<Haptic>{Haptic::Error});

    // 2.9 s is inside the three seconds and 3.1 s is past them. Running the clock until idle lets
    // the departure finish before the window is checked.
    clock.advance(2.9);
    EXPECT_TRUE(onlyToast());
    clock.advance(0.2);
    clock.runUntilIdle();
    EXPECT_TRUE(toastsIn(*window).empty());
}

TEST_F(CorvanaToasts, DuringBackgroundFetchErrorsStayQuietButSuccessStillShows) {
    // Having a task id at all marks the background fetch, and clearing it with nullopt further
    // down ends the quiet period. While it is set, an error leaves no toast, no speech and no
    // haptic.
    delegate->setBackgroundTask(7);
    delegate->showError("Error", "offline");
    EXPECT_TRUE(toastsIn(*window).empty());
    EXPECT_TRUE(kit::AccessibilityAnnouncer::announcements().empty());
    EXPECT_TRUE(kit::HapticFeedback::records().empty());

    delegate->showSuccess("Saved", std::string("to Pocket"));
    ASSERT_TRUE(onlyToast());
    EXPECT_EQ(kit::AccessibilityAnnouncer::announcements(), std::vector<std::string>{"Saved: to Pocket"});

    delegate->setBackgroundTask(std::nullopt);
    delegate->showError("Error", "offline");
    // The success toast has not timed out, since the clock was not advanced. Finding a single
    // toast with the error's text means that the new one replaced it.
    EXPECT_EQ(onlyToast()->content().message, "offline");
}

TEST_F(CorvanaToasts, WithoutDetailTheTitleIsAlsoTheMessage) {
    delegate->showSuccess("Copied", std::nullopt);
    auto toast = onlyToast();
    ASSERT_TRUE(toast);
    kit::RecordingContext ctx;
    toast->display(ctx);
    const auto strings = ctx.strings();
    // Drawn twice: once as the title and once as the message that falls back to it.
    EXPECT_EQ(std::count(strings.begin(), strings.end(), "Copied"), 2);
    EXPECT_EQ(kit::AccessibilityAnnouncer::announcements(), std::vector<std::string>{"Copied: Copied"});
    EXPECT_EQ(kit::HapticFeedback::records(), std::vector<Haptic>{Haptic::Success});
}

TEST_F(CorvanaToasts, DurationsAndStylesOfEachKind) {
    struct Case {
        const char* name;
        std::function<void(CorvanaAppDelegate&)> show;
        double duration;
        kit::Color color;
        std::vector<Haptic> haptics;
        const char* message;
    };
    // Success brings a haptic, the information kinds none. Rows without a detail expect the title
    // "T" as message, and sendMessage behaves like showInfo without one.
    const std::vector<Case> cases = {
        {"success", [](auto& d) { d.showSuccess("T", std::string("D")); }, 3, CorvanaAppDelegate::successColor(),
         {Haptic::Success}, "D"},
        {"success 5 s", [](auto& d) { d.showSuccess("T", std::string("D"), 5); }, 5,
         CorvanaAppDelegate::successColor(), {Haptic::Success}, "D"},
        {"info", [](auto& d) { d.showInfo("T", std::string("D")); }, 3, CorvanaAppDelegate::infoColor(), {}, "D"},
        {"info 1.5 s", [](auto& d) { d.showInfo("T", std::nullopt, 1.5); }, 1.5, CorvanaAppDelegate::infoColor(), {}, "T"},
        {"message", [](auto& d) { d.sendMessage("T"); }, 3, CorvanaAppDelegate::infoColor(), {}, "T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::HapticFeedback::reset();
        c.show(*delegate);
        auto toast = onlyToast();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->content().background, c.color);
        EXPECT_EQ(toast->content().message, c.message);
        EXPECT_EQ(kit::HapticFeedback::records(), c.haptics);
        // Brackets the duration by 0.05 s on either side: for 1.5 s the toast is there at 1.45 and
        // gone at 1.55. Ending with an empty window also gives the next case a clean start for
        // onlyToast().
        clock.advance(c.duration - 0.05);
        EXPECT_TRUE(onlyToast());
        clock.advance(0.1);
        clock.runUntilIdle();
        EXPECT_TRUE(toastsIn(*window).empty());
    }
}

TEST_F(CorvanaToasts, HapticNeedsTheSettingAndSystemTen) {
    struct Case {
        const char* version;
        std::optional<bool> setting;
        bool felt;
    };
    // Both conditions are needed. 10.0 is the lowest version here that buzzes and 9.3.5 does not
    // despite the setting; an absent setting counts as off.
    for (const auto& c : {Case{"14.4", std::nullopt, false}, Case{"14.4", false, false}, Case{"14.4", true, true},
                          Case{"10.0", true, true}, Case{"9.3.5", true, false}}) {
        SCOPED_TRACE(std::string(c.version) + (c.setting ? (*c.setting ? " on" : " off") : " absent"));
        kit::HapticFeedback::reset();
        kit::DeviceInfo::current().setSystemVersion(c.version);
        // A null value overwrites the true from SetUp, which would otherwise hide the absent case.
        defaults().setObject(c.setting ? kit::Value(*c.setting) : kit::Value(), "hapticFeedback");
        delegate->showError("E", "D");
        EXPECT_EQ(kit::HapticFeedback::records().size(), c.felt ? 1u : 0u);
    }
}

TEST_F(CorvanaToasts, TheDelegateIsTheServiceClientsToastSinkAndErrorBarTitlesError) {
    // The sink and the delegate are the same object, so messages from the service clients take the
    // same path as direct calls.
    ASSERT_EQ(QMBRToastSink::shared(), delegate);
    QMBRToastSink::shared()->showInfo("Stream", std::string("connected"));
    EXPECT_EQ(onlyToast()->content().title, "Stream");

    auto nav = kit::NavigationController::initWithRootViewController(std::make_shared<kit::ViewController>());
    showErrorBar(*nav, "No connection");
    EXPECT_EQ(onlyToast()->content().title, "Error");
    EXPECT_EQ(onlyToast()->content().message, "No connection");

    // Clearing the running delegate must clear the sink too, although the fixture still holds the
    // object. Otherwise the service clients would go on talking to a delegate that is no longer
    // installed.
    CorvanaAppDelegate::setAppDelegate(nullptr);
    EXPECT_FALSE(QMBRToastSink::shared());
    EXPECT_FALSE(CorvanaAppDelegate::getAppDelegate());
}

TEST_F(CorvanaToasts, AlertOffersOneDismissButtonOverTheFrontScreen) {
    auto root = std::make_shared<kit::ViewController>();
    // The alert is presented over the window's front screen, so there has to be a root controller
    // first.
    window->setRootViewController(root);
    delegate->showAlert("Twitter", "Unreadable reply");
    auto alert = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Unreadable reply");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
}

}  // namespace
