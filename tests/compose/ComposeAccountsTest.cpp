// The compose screen's accounts chooser over a real accounts table: ticks follow the sending
// accounts in the order chosen, the last one left is shown on the screen, none is refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "compose/QMBRComposeAccountsViewController.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Window.h"
#include "model/QMBRDatabase.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

class ComposeAccountsTest : public TwitterClientTest {
protected:
    void SetUp() override {
        TwitterClientTest::SetUp();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QMBRDatabase::path().c_str(), &db), SQLITE_OK);
        for (int id : {1, 2, 3}) {
            const std::string sql = "INSERT OR REPLACE INTO accounts (id, screenname, secretkey, publickey, userid) VALUES (" +
                                    std::to_string(id) + ", 'acct" + std::to_string(id) + "', 'k', 's', '" +
                                    std::to_string(1000 + id) + "')";
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        sqlite3_close(db);
        kit::UserDefaults::standardUserDefaults().setInteger(2, "accountId");
    }
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
        TwitterClientTest::TearDown();
    }
    std::vector<bool> ticks(QMBRComposeAccountsViewController& chooser) {
        std::vector<bool> out;
        auto table = chooser.tableView();
        for (int64_t row = 0; row < 3; ++row) {
            auto cell = chooser.tableViewCellForRowAtIndexPath(*table, kit::IndexPath{0, row});
            out.push_back(cell->accessoryType() == kit::TableViewCellAccessoryType::Checkmark);
        }
        return out;
    }
    std::shared_ptr<kit::Window> window;
};

TEST_F(ComposeAccountsTest, TicksFollowTheSendingAccountsInTheOrderChosen) {
    window = kit::Window::make(kit::Rect(0, 0, 540, 620));
    window->setRootViewController(makeComposeScreen({}));
    window->makeKeyAndVisible();
    kit::RunLoop::main().runUntilIdle();
    auto screen = QMBRTweetPostViewController::current();
    ASSERT_TRUE(screen);
    screen->attach()->showAccountsChooser();
    kit::RunLoop::main().runUntilIdle();
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(navigation);
    auto chooser = std::dynamic_pointer_cast<QMBRComposeAccountsViewController>(navigation->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->accountIds(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(ticks(*chooser), (std::vector<bool>{false, true, false}));

    auto table = chooser->tableView();
    auto tap = [&](int64_t row) { chooser->tableViewDidSelectRowAtIndexPath(*table, kit::IndexPath{0, row}); };
    tap(2);
    tap(0);
    EXPECT_EQ(screen->userArray(), (std::vector<std::string>{"2", "3", "1"}));
    EXPECT_EQ(ticks(*chooser), (std::vector<bool>{true, true, true}));
    tap(2);
    EXPECT_EQ(screen->userArray(), (std::vector<std::string>{"2", "1"}));

    // One left: the screen shows that account.
    tap(1);
    EXPECT_EQ(screen->userArray(), (std::vector<std::string>{"1"}));
    auto label = std::dynamic_pointer_cast<kit::Label>(screen->view()->viewWithTag(12345));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "@acct1");

    // None left: refused with an alert, nothing ticked.
    tap(0);
    EXPECT_TRUE(screen->userArray().empty());
    EXPECT_EQ(ticks(*chooser), (std::vector<bool>{false, false, false}));
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(chooser->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "No Accounts");
    EXPECT_EQ(alert->message(), "You must have at least one account selected");
}

}  // namespace
