// Picking the moment a tweet is scheduled for: the picker's steps, the UTC text the composer keeps,
// the refusal of a moment in the past, the compose screen's schedule sheet, and the empty-state
// screens of the scheduled and drafts lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "compose/QMBRDraftsViewController.h"
#include "compose/QMBRErrorViewController.h"
#include "compose/QMBRMyScheduleViewController.h"
#include "compose/QMBRScheduleViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/DatePicker.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "model/QMBRDatabase.h"
#include "tests/support/TempHome.h"

namespace {

using Column = kit::DatePicker::Column;

// 2026-12-03 21:30:00 UTC.
constexpr double kStart = 1796333400.0;

// Follows a scheduled moment from the date picker's steps to the UTC text the composer stores. The
// first two tests use the picker and the time conversion alone; the screen tests open the schedule
// sheet from a composer, choose the picker and press its bar buttons. Time comes from a virtual
// clock that starts at kStart, so sheets appear, and moments slip into the past, just when a test
// advances it. The drafts list's empty state is checked too, and the last test draws the screens
// in both themes.
TEST(DatePicker, StepsMoveOnTheMinuteGridAndNeverBelowTheMinimum) {
    kit::testing::VirtualClock clock{kStart};
    auto picker = kit::DatePicker::make();
    picker->setTimeZone("UTC");
    picker->setMinuteInterval(15);
    // 21:37 lies off the 15-minute grid on purpose: the first step up must land on 21:45, not on
    // 21:52.
    picker->setDate(kit::Date(kStart + 7 * 60));  // 21:37
    picker->setMinimumDate(kit::Date(kStart));
    int changes = 0;
    // Added after the starting values are set, so the count covers what the steps send.
    picker->addTarget([&](kit::Control&) { ++changes; }, kit::ControlEventValueChanged);

    struct Step {
        Column column;
        bool up;
        const char* shows;  // day, hour and minute afterwards
    };
    const Step steps[] = {
        {Column::Minute, true, "Thu 3 Dec 21:45"},   // onto the grid
        {Column::Minute, true, "Thu 3 Dec 22:00"},   // over the hour
        {Column::Minute, false, "Thu 3 Dec 21:45"},
        {Column::Hour, false, "Thu 3 Dec 21:45"},    // 20:45 lies before the minimum: refused
        {Column::Day, true, "Fri 4 Dec 21:45"},
        {Column::Hour, true, "Fri 4 Dec 22:45"},
        {Column::Day, false, "Thu 3 Dec 22:45"},
    };
    // The steps build on one another, so each row's text also depends on the rows before it. The
    // refused hour step leaves the moment at 21:45, from which the day step goes on.
    for (const auto& s : steps) {
        picker->step(s.column, s.up);
        EXPECT_EQ(picker->debugDetail(), s.shows);
    }
    // Seven steps were made and one was refused.
    EXPECT_EQ(changes, 6) << "the refused step sent nothing";
    picker->setMinuteInterval(7);  // does not divide the hour: ignored
    EXPECT_EQ(picker->minuteInterval(), 15);
}

TEST(ScheduleTweet, TheComposerKeepsTheMomentInUtcWithZeroSeconds) {
    // 21:30 on the 3rd, five hours behind UTC, is 02:30 on the 4th in UTC.
    const kit::Date local = kit::calendar::dateFromComponents({2026, 12, 3, 21, 30, 42, 0}, "Etc/GMT+5");
    // The zone name's sign runs opposite to the usual notation, so Etc/GMT+5 is five hours behind
    // UTC: 21:30 plus 5 hours is 02:30 on the next day. The 42 seconds are written as 00.
    EXPECT_EQ(QMBRScheduleViewController::getUTCFormateDate(local), "2026-12-04 02:30:00");
}

// Shows a composer in a window on a virtual clock, and offers helpers that read the schedule sheet
// and walk through it to the picker.
class ScheduleScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen({}));
        window->makeKeyAndVisible();
        clock.runUntilIdle();
        compose = QMBRTweetPostViewController::current();
        ASSERT_TRUE(compose);
    }
    // The composer is dismissed while its window is still there; the test's own references and the
    // shared post are let go afterwards.
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        compose.reset();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
    }
    // An empty result means that no sheet is showing, which the first test uses to see that it has
    // not come up yet.
    std::vector<std::string> sheetTitles() {
        std::vector<std::string> out;
        if (auto a = kit::testing::presentedAlert(*window)) {
            for (const auto& action : a->actions()) out.push_back(action.title);
        }
        return out;
    }
    std::shared_ptr<kit::ViewController> top() { return window->topPresentedViewController(); }
    // Takes one second of virtual time: half before the sheet shows and half after the choice. The
    // picker therefore stands at kStart + 1. It returns nullptr if another screen came up, and
    // callers assert on that.
    std::shared_ptr<QMBRScheduleViewController> openPicker() {
        compose->scheduleMenuPushed();
        clock.advance(0.5);
        EXPECT_TRUE(kit::testing::chooseAlertAction(*window, "Schedule with Corvana"));
        clock.advance(0.5);
        auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(top());
        return navigation ? std::dynamic_pointer_cast<QMBRScheduleViewController>(navigation->topViewController()) : nullptr;
    }

    // The clock is declared ahead of the window and the composer, so it is running before they are
    // made and is destroyed after them.
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock{kStart};
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<QMBRTweetPostViewController> compose;
};

TEST_F(ScheduleScreenTest, ASheetLeadsToThePickerWhoseMomentTheComposerKeeps) {
    compose->scheduleMenuPushed();
    EXPECT_TRUE(sheetTitles().empty()) << "the sheet comes half a second later";
    clock.advance(0.5);
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Schedule with Corvana", "Scheduled Tweets", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Schedule with Corvana"));
    clock.advance(0.5);
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(top());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), kit::ModalPresentationStyle::FormSheet);
    auto picker = std::dynamic_pointer_cast<QMBRScheduleViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), "Schedule Tweet");
    EXPECT_EQ(picker->datePickerView()->minuteInterval(), 15);
    // Two advances of half a second lead here, so the picker stands at 21:30:01. It has not been
    // rounded to the quarter hour.
    EXPECT_EQ(picker->datePickerView()->date(), kit::Date(kStart + 1)) << "the moment the screen was built";
    // The picker sits 44 pt above the bottom.
    EXPECT_EQ(picker->datePickerView()->frame().maxY(), picker->view()->bounds().size.height - 44);

    // One hour up gives 22:30:01, which the composer keeps as 22:30:00 because the seconds are
    // written as zero.
    picker->datePickerView()->step(Column::Hour, true);
    picker->navigationItem().rightBarButtonItem()->sendAction();
    EXPECT_EQ(compose->schedule(), "2026-12-03 22:30:00");
    EXPECT_FALSE(picker->presentingViewController()) << "closed";

    // With a moment chosen, the sheet offers to remove it.
    compose->scheduleMenuPushed();
    clock.advance(0.5);
    // The removal takes the place of the entry for scheduling, so the sheet still has three
    // choices.
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Remove Schedule", "Scheduled Tweets", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Remove Schedule"));
    EXPECT_FALSE(compose->schedule());
}

TEST_F(ScheduleScreenTest, AMomentInThePastIsRefusedAndCancelKeepsTheSchedule) {
    auto picker = openPicker();
    ASSERT_TRUE(picker);
    // The picker's moment equal to now is accepted; once time has moved on it lies in the past.
    clock.advance(1);
    // The picker was built at kStart + 1 and the clock now reads kStart + 2, so its untouched
    // moment is one second old.
    picker->scheduleButtonPushed();
    auto alert = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Schedule Error");
    EXPECT_EQ(alert->message(), "Please select a time and date in the future");
    EXPECT_FALSE(compose->schedule());
    // The alert is closed first, so that Cancel below acts on the picker with nothing in front of
    // it.
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));

    // Given to the composer directly while the picker is still open, so there is a schedule that
    // Cancel could wrongly clear or overwrite.
    compose->setSchedule("2026-12-05 10:00:00");
    picker->navigationItem().leftBarButtonItem()->sendAction();
    EXPECT_EQ(compose->schedule(), "2026-12-05 10:00:00");
    EXPECT_FALSE(picker->presentingViewController());
}

TEST_F(ScheduleScreenTest, AnEmptyDraftsListShowsItsEmptyStateUntilADraftIsThere) {
    auto list = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
    // Called for its effect: asking for the view loads it, and with it the empty state checked
    // next.
    list->view();
    ASSERT_TRUE(list->emptyState());
    EXPECT_EQ(list->emptyState()->errorTitle()->text(), "No Drafts");
    EXPECT_EQ(list->emptyState()->view()->superview(), list->view());

    list->saveDraft("kept for later");
    // The list is read again after the save, and finding a draft takes the empty state away. The
    // delete below needs no such second read.
    list->getDrafts();
    EXPECT_FALSE(list->emptyState());
    ASSERT_TRUE(list->deleteDraftAtRow(0));
    ASSERT_TRUE(list->emptyState()) << "deleting the last draft shows it at once";
}

// Written for people to look at; never compared.
TEST_F(ScheduleScreenTest, ScreenshotsOfThePickerAndTheEmptyListsInLightAndDarkThemes) {
    const char* dir = std::getenv("CORVANA_SCREENSHOTS");
    const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    // Draws one screen in a window of its own, apart from the fixture's composer, and writes it as
    // a PNG. The run loop is drained and the layout settled first, so the picture shows the
    // finished screen.
    auto shoot = [&](const std::shared_ptr<kit::ViewController>& root, const std::string& name) {
        auto shown = kit::Window::make(kit::Rect(0, 0, 540, 620));
        shown->setRootViewController(root);
        shown->makeKeyAndVisible();
        clock.runUntilIdle();
        shown->layoutIfNeeded();
        kit::CairoContext ctx(540, 620);
        shown->display(ctx);
        EXPECT_TRUE(ctx.writePNG((folder / name).string()));
    };
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        // The colours are reset after the theme is stored and before the three screens are made,
        // so that each picture is in the theme its file name gives.
        QMBRColors::resetInstance();
        const std::string suffix = theme == QMBRColors::Light ? "-light.png" : "-dark.png";
        // The picker takes its moment from the virtual clock, so its picture shows the same date
        // on every run.
        auto picker = QMBRScheduleViewController::make();
        shoot(kit::NavigationController::initWithRootViewController(picker), "schedule-picker" + suffix);
        auto drafts = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
        shoot(kit::NavigationController::initWithRootViewController(drafts), "drafts-empty" + suffix);
        // The schedule list's empty state is drawn on its own, without a list or a server behind
        // it.
        auto empty = QMBRErrorViewController::make(QMBRErrorViewController::kModeSchedule);
        shoot(kit::NavigationController::initWithRootViewController(empty), "schedule-empty" + suffix);
    }
}

}  // namespace
