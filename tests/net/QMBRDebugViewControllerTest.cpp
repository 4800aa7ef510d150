/*
 * Shows the response log in a real window and checks what its rows, header, Clear button and
 * detail screen present. The tests build records by hand and either save them through QMBRDebugLog
 * before making the controller or hand them to it directly. showLog then puts the controller in a
 * navigation stack and makes it visible, after which the table can be read and tapped. The log
 * file lies under a temporary home, and work put off by a tap is run through a virtual clock.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Locale.h"
#include "kit/foundation/RunLoop.h"
#include "kit/testing/VirtualClock.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "net/QMBRDebugViewController.h"
#include "net/QMBRDebugWebViewController.h"
#include "tests/support/TempHome.h"

namespace drive = kit::testing;

class QMBRDebugViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before any test body runs, since the tests save records to the file and load them
        // back.
        QMBRDebugObject::registerArchiveClass();
        // The default time zone belongs to the whole process, so the old one is kept here and put
        // back in TearDown. The rows show times in the default zone, and their expected texts are
        // written for UTC.
        previousZone = kit::defaultTimeZone();
        kit::setDefaultTimeZone("UTC");
        window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
    }
    void TearDown() override {
        kit::setDefaultTimeZone(previousZone);
    }
    // Builds a record without touching the file; when is in seconds since 1970.
    static std::shared_ptr<QMBRDebugObject> record(int32_t status, std::string url, double when, std::string body) {
        auto r = std::make_shared<QMBRDebugObject>();
        r->setStatusCode(status);
        r->setUrl(url);
        r->setRequestDate(kit::Date(when));
        r->setResponse(body);
        return r;
    }
    // The window is a member, so the screen stays up after this returns and the test can go on to
    // tap it.
    std::shared_ptr<kit::NavigationController> showLog(std::shared_ptr<QMBRDebugViewController> log) {
        auto nav = kit::NavigationController::initWithRootViewController(log);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        return nav;
    }
    // Members are destroyed in reverse order, so the window goes before the clock and the
    // temporary home.
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
    std::string previousZone;
};

TEST_F(QMBRDebugViewControllerTest, ListsTheLoggedExchangesNewestFirstAndOpensOne) {
    // 2026-03-05 14:07 UTC and a day earlier.
    ASSERT_TRUE(QMBRDebugLog::save({record(200, "https://api.twitter.com/1.1/statuses/home_timeline.json", 1772719620,
                                           "[{\"id\":1}]"),
                                    record(401, "https://api.twitter.com/1.1/account/verify_credentials.json",
                                           1772719620 - 86400, "{\"errors\":[]}")}));
    auto log = QMBRDebugViewController::make();
    auto nav = showLog(log);
    EXPECT_EQ(log->title(), "Response Log");
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Response Log");
    auto table = log->tableView();
    // The rows follow the order of the saved list, which was given newest first: row 0 is the 200
    // of 5 March and row 1 the 401 of 4 March.
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "CellDebug");
    EXPECT_EQ(first->textLabel()->text(), "200 05 Mar 2026 14:07");
    EXPECT_EQ(first->detailTextLabel()->text(), "https://api.twitter.com/1.1/statuses/home_timeline.json");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "401 04 Mar 2026 14:07");

    ASSERT_TRUE(drive::tap(*first));
    // The detail screen is looked for only after the work started by the tap has run on the
    // virtual clock.
    clock.runUntilIdle();
    auto detail = std::dynamic_pointer_cast<QMBRDebugWebViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);  // deselected on the way
    EXPECT_EQ(detail->title(), "Debug Response Log");
    EXPECT_EQ(detail->debugUrl()->text(), "https://api.twitter.com/1.1/statuses/home_timeline.json");
    EXPECT_EQ(detail->debugStatus()->text(), "200");
    EXPECT_EQ(detail->debugTextView()->text(), "[{\"id\":1}]");
    EXPECT_EQ(detail->debugTextView()->font().pointSize(), 11);
    EXPECT_EQ(detail->view()->backgroundColor(), kit::Color::groupTableViewBackgroundColor());
}

// The session's counts head the list, read again each time the screen comes back.
TEST_F(QMBRDebugViewControllerTest, StatsFromTheProviderHeadTheListAtEachAppearance) {
    int observers = 12;
    // The provider belongs to the class, not to one controller, and it captures a local by
    // reference. It therefore has to be taken away again before this test returns, which the empty
    // one below does.
    QMBRDebugViewController::setStatsProvider([&] { return "stats observers=" + std::to_string(observers); });
    auto log = QMBRDebugViewController::make();
    auto nav = showLog(log);
    EXPECT_EQ(log->statsText(), "stats observers=12");
    auto header = log->tableView()->tableHeaderView();
    ASSERT_TRUE(header);
    ASSERT_EQ(header->subviews().size(), 1u);
    auto label = std::dynamic_pointer_cast<kit::Label>(header->subviews()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "stats observers=12");
    EXPECT_GT(header->frame().size.height, 16);

    // Changing the number alone alters nothing on the screen; the provider is asked again when
    // viewWillAppear runs.
    observers = 13;
    log->viewWillAppear(false);
    EXPECT_EQ(log->statsText(), "stats observers=13");
    QMBRDebugViewController::setStatsProvider({});
    log->viewWillAppear(false);
    EXPECT_EQ(log->statsText(), "");
    // Without a provider the header goes altogether, so no blank strip is left above the rows.
    EXPECT_FALSE(log->tableView()->tableHeaderView());
}

TEST_F(QMBRDebugViewControllerTest, ClearEmptiesTheListAndTheFile) {
    ASSERT_TRUE(QMBRDebugLog::save({record(200, "https://a.example/", 1772719620, "ok")}));
    auto log = QMBRDebugViewController::make();
    auto nav = showLog(log);
    ASSERT_EQ(log->tableView()->numberOfRowsInSection(0), 1);
    auto clear = drive::findButton(*nav->navigationBar(), "Clear");
    ASSERT_TRUE(clear);
    // One tap is enough: rows and file are both empty straight after it, with no question asked in
    // between.
    ASSERT_TRUE(drive::tap(*clear));
    EXPECT_EQ(log->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(QMBRDebugLog::load().empty());
}

TEST_F(QMBRDebugViewControllerTest, AMissingFileLeavesTheListAsItWasAndSavingKeepsTheNewest50) {
    auto log = QMBRDebugViewController::make();
    std::vector<std::shared_ptr<QMBRDebugObject>> many;
    // Number i appears in the status and the address, while the date is the same for all 60. The
    // addresses therefore show which records were kept, and it is the place in the list that
    // decides.
    for (int i = 0; i < 60; ++i) many.push_back(record(200 + i, "https://x.example/" + std::to_string(i), 1772719620, ""));
    log->setDebugObjs(many);
    log->loadDebugCache();  // no file yet
    // Loading without a file must not replace the list with an empty one, or the 60 records would
    // be lost before they are saved.
    EXPECT_EQ(log->debugObjs().size(), 60u);
    log->saveDebugCache();
    auto saved = QMBRDebugLog::load();
    // Saving keeps the front of the list, 0 to 49, and drops 50 to 59. The list in memory still
    // has 60 until the next load replaces it with the 50 from the file.
    ASSERT_EQ(saved.size(), 50u);
    EXPECT_EQ(saved.front()->url(), "https://x.example/0");
    EXPECT_EQ(saved.back()->url(), "https://x.example/49");
    log->loadDebugCache();
    EXPECT_EQ(log->debugObjs().size(), 50u);
}
