// The push sleep screen against the sandbox's push server: the picker offers hours and minutes
// only, and "Sync" sends no time the user did not set.
#include <gtest/gtest.h>

#include "kit/foundation/Locale.h"
#include "kit/ui/Label.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRDatabase.h"
#include "settings/QMBRPushSleepViewController.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/InProcessSandbox.h"

// Drives the push sleep screen through its real controllers against a push server that runs inside
// the test process, with one account signed in. A time goes from the picker's wheel to the rows of
// the screen, and the done button sends it as a form body, which the tests read back from the
// server's own record of requests. The zone is held at UTC+2, so a local time and the UTC time
// sent differ by two hours and a missing conversion shows up. Clients must be idle before that
// record is read and before the server stops.
class PushSleepSandbox : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // 2026-01-01 10:00 UTC
        clock.setNow(1'767'261'600);
        // A failed assertion ends SetUp and googletest then skips the test body, but TearDown
        // still runs, so TearDown must cope with a null sleep.
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        const auto token = m_sandbox.signIn("alice");
        QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
        const auto id = QMBRAccountsTable::storeSignedIn("alice", std::to_string(token.userId), {token.key, token.secret});
        ASSERT_TRUE(id);
        // The account and device keys are stored before the screen is built, so it finds them
        // whenever it reads them.
        defaults().setObject(kit::Value(std::to_string(*id)), "accountId");
        defaults().setObject(kit::Value(std::string("abc123")), "deviceToken");
        sleep = std::make_shared<QMBRPushSleepViewController>();
        show(sleep);
    }
    void TearDown() override {
        // Requests still under way get to finish while the server is up; stopping it first would
        // cut them off.
        corvana::testing::InProcessSandbox::waitForIdleClients();
        window->setRootViewController(nullptr);
        m_sandbox.stop();
        QMBRAccount::resetSharedInstance();
        SettingsTest::TearDown();
    }
    // Returns null when the row presents no navigation controller or its top screen is of another
    // kind, so callers assert the result. Advancing by 0 runs what is due without moving the time,
    // which keeps an unset wheel at 12:00.
    std::shared_ptr<QMBRPushSleepSelectViewController> openPicker(const std::string& row) {
        tapRow(row);
        clock.advance(0);
        auto pickerNav = std::dynamic_pointer_cast<kit::NavigationController>(nav->presentedViewController());
        if (!pickerNav) return nullptr;
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<QMBRPushSleepSelectViewController>(pickerNav->topViewController());
    }
    std::vector<std::string> sleepRequests() {
        std::vector<std::string> out;
        // Ordered by id, so an index here is the order of arrival. The list grows during a test: a
        // second sync is found at index 1.
        for (const auto& row : m_sandbox.store().rows(
                 "SELECT body FROM recorded WHERE service = 'push' AND path = '/sleep.php' ORDER BY id"))
            out.push_back(row[0]);
        return out;
    }

    kit::ScopedLocale m_zone{{.timeZone = "Etc/GMT-2"}};  // UTC+2
    corvana::testing::InProcessSandbox m_sandbox;
    std::shared_ptr<QMBRPushSleepViewController> sleep;
};

TEST_F(PushSleepSandbox, PickerShowsHoursAndMinutesOnly) {
    auto picker = openPicker("Start time");
    ASSERT_TRUE(picker);
    // The hint above the wheel is in the bold face of the font preference.
    std::shared_ptr<kit::Label> hint;
    for (const auto& v : picker->view()->subviews())
        if (auto l = std::dynamic_pointer_cast<kit::Label>(v); l && l->text() == "Pick a time below and press the 'Done' button") hint = l;
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->font().weight(), kit::FontWeight::Bold);
    EXPECT_DOUBLE_EQ(hint->font().pointSize(), 20);
    auto wheel = picker->datePickerView();
    using Column = kit::DatePicker::Column;
    EXPECT_EQ(wheel->columns(), (std::vector<Column>{Column::Hour, Column::Minute}));
    // Unset, it starts at the current time: 12:00 here.
    EXPECT_EQ(wheel->debugDetail(), "12:00");
    // The left half is the hour: its top third steps it up.
    const kit::Rect b = wheel->bounds();
    // The hour step takes 12:00 to 13:00, and the minute step down then borrows from the hour to
    // give 12:59. A minute column that wrapped on its own would give 13:59.
    ASSERT_TRUE(kit::testing::tap(*wheel, kit::Point(b.width() / 4, b.height() / 6)));
    // The right half is the minute: its bottom third steps it down.
    ASSERT_TRUE(kit::testing::tap(*wheel, kit::Point(b.width() * 3 / 4, b.height() * 5 / 6)));
    EXPECT_EQ(wheel->debugDetail(), "12:59");
    picker->scheduleButtonPushed();
    clock.advance(0);
    window->layoutIfNeeded();
    auto row = sleep->tableView()->cellForRowAtIndexPath({1, 0});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->detailTextLabel()->text(), "12:59");
    EXPECT_EQ(sleep->tableView()->cellForRowAtIndexPath({1, 1})->detailTextLabel()->text(), "Not set");
}

TEST_F(PushSleepSandbox, SyncSendsOnlyTheTimesTheUserSet) {
    defaults().setBool(true, "sleepEnable");
    auto picker = openPicker("Start time");
    ASSERT_TRUE(picker);
    // 23:00 local is 21:00 UTC.
    picker->datePickerView()->setDate(kit::Date(1'767'261'600 + 11 * 3600));
    picker->scheduleButtonPushed();
    clock.advance(0);

    sleep->doneButtonPushed();
    ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
    auto sent = sleepRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("&start=21%3A00&end=&enable=true"), std::string::npos) << sent[0];
    auto rows = QMBRAccountsTable::load();
    ASSERT_EQ(rows.size(), 1u);
    // The sync also updates the account's row, in local time with its offset. Skipping the 11
    // characters of "2026-01-01 " leaves the part compared here.
    EXPECT_EQ(rows[0].sleepStart.substr(11), "23:00:00 +0200");
    EXPECT_EQ(rows[0].sleepEnd, "");

    // Nothing set and the period off: no time at all.
    defaults().removeObjectForKey("sleepStart");
    defaults().setBool(false, "sleepEnable");
    // Turning the period off still has to reach the server, as a second request with enable=false.
    sleep->doneButtonPushed();
    ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
    sent = sleepRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find("&start=&end=&enable=false"), std::string::npos) << sent[1];
}
