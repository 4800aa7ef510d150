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
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRIconContainer.h"
#include "model/QMBRUser.h"
#include "net/QMBRIconDownloader.h"
#include "net/QMBRIconRepository.h"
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
        // The profile look-ups the screen started end here, not in a later test.
        kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 20);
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

// The screen fetches the posting account's profile as it opens, and again for a single account
// chosen in the chooser: the avatar trades the placeholder for that account's picture once the
// profile and then the picture have come back, and the profile refreshes that account's stored row
// (and no other). An account whose profile cannot be fetched
// leaves what was shown and its row as they were.
TEST_F(ComposeAccountsTest, TheAvatarAndTheStoredRowFollowTheFetchedProfile) {
    QMBRIconRepository::resetInstance();
    const auto png = [](int side) {
        const auto bytes = kit::Image::blank(side, side)->pngData();
        return Reply::text(200, std::string(bytes.begin(), bytes.end()), "image/png");
    };
    server.route("GET", "/avatars/me.png", png(48));
    server.route("GET", "/avatars/acct1.png", png(73));
    server.route("GET", "/1.1/users/show.json", [&](const RecordedRequest& r) {
        std::string name;
        for (const auto& [k, v] : r.queryParams())
            if (k == "screen_name") name = v;
        if (name == "acct3") return Reply::json(R"({"errors":[{"code":50}]})", 404);
        const std::string id = name == "me" ? "2002" : "1001";
        return Reply::json(R"({"id_str":")" + id + R"(","screen_name":")" + name + R"(","name":"Full )" + name +
                           R"(","profile_image_url_https":")" + server.url("/avatars/" + name + ".png") +
                           R"(","profile_banner_url":")" + server.url("/banners/" + name) +
                           R"(","followers_count":12,"friends_count":34})");
    });
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QMBRDatabase::path().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE accounts SET screenname = 'me' WHERE id = 2", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    window = kit::Window::make(kit::Rect(0, 0, 540, 620));
    window->setRootViewController(makeComposeScreen({}));
    window->makeKeyAndVisible();
    auto screen = QMBRTweetPostViewController::current();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->iconview()->image(), QMBRIconRepository::defaultIcon());
    const auto imageSide = [&] {
        auto image = screen->iconview()->image();
        return image && image != QMBRIconRepository::defaultIcon() ? int(image->size().width) : 0;
    };
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return imageSide() == 48; }, 20)) << "still the placeholder";
    ASSERT_TRUE(screen->selectedUser());
    EXPECT_EQ(screen->selectedUser()->screen_name(), "me");
    const auto row = [](const std::string& name) {
        for (const auto& r : QMBRAccountsTable::load())
            if (r.screenName == name) return r;
        return QMBRAccountsTable::Row{};
    };
    const auto me = row("me");
    EXPECT_EQ(me.photoUrl, server.url("/avatars/me.png"));
    EXPECT_EQ(me.userId, "2002");
    EXPECT_EQ(me.bannerUrl.rfind(server.url("/banners/me"), 0), 0u) << me.bannerUrl;
    EXPECT_EQ(me.followers, "12");
    EXPECT_EQ(me.following, "34");
    EXPECT_EQ(me.fullName, "Full me");
    EXPECT_EQ(row("acct1").photoUrl, "") << "another account's row stays as it was";

    screen->attach()->showAccountsChooser();
    kit::RunLoop::main().runUntilIdle();
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(navigation);
    auto chooser = std::dynamic_pointer_cast<QMBRComposeAccountsViewController>(navigation->topViewController());
    ASSERT_TRUE(chooser);
    auto table = chooser->tableView();
    auto tap = [&](int64_t row) { chooser->tableViewDidSelectRowAtIndexPath(*table, kit::IndexPath{0, row}); };
    tap(0);  // me and acct1
    tap(1);  // acct1 alone
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return imageSide() == 73; }, 20)) << "still the first picture";
    EXPECT_EQ(screen->selectedUser()->screen_name(), "acct1");
    EXPECT_EQ(row("acct1").userId, "1001");
    EXPECT_EQ(row("acct1").fullName, "Full acct1");

    // acct3's profile is refused: what was shown stays.
    tap(2);  // acct1 and acct3
    tap(0);  // acct3 alone
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.requestCount() >= 5 && lent() == 0; }, 20));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(imageSide(), 73);
    EXPECT_EQ(screen->selectedUser()->screen_name(), "acct1");
    EXPECT_EQ(row("acct3").userId, "1003");
    QMBRIconRepository::resetInstance();
}

// The avatar cache may be dropped (a new home, the end of a run) while the picture the composer
// asked for is still coming. That download ends with the cache: its downloader is back in the pool
// at once instead of staying alive, with a container nobody will read, until the reply comes.
TEST_F(ComposeAccountsTest, APictureStillComingWhenTheAvatarCacheIsDroppedIsCancelled) {
    QMBRIconRepository::resetInstance();
    auto feed = std::make_shared<ChunkFeed>();
    server.route("GET", "/avatars/slow.png", Reply::streamed({}, feed, "image/png"));
    server.route("GET", "/1.1/users/show.json",
                 Reply::json(R"({"id_str":"1002","screen_name":"acct2","profile_image_url_https":")" +
                             server.url("/avatars/slow.png") + R"("})"));
    window = kit::Window::make(kit::Rect(0, 0, 540, 620));
    window->setRootViewController(makeComposeScreen({}));
    window->makeKeyAndVisible();
    auto& pool = QMBRHttpClientPool::sharedInstance();
    const auto downloads = [&] { return pool.activeClientCountWithType(QMBRIconDownloader::kPoolType); };
    const auto asked = [&] {
        for (const auto& r : server.requests())
            if (r.path == "/avatars/slow.png") return true;
        return false;
    };
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return asked() && downloads() == 1; }, 20));

    QMBRIconRepository::resetInstance();
    EXPECT_EQ(downloads(), 0) << "the download outlived the cache that asked for it";
    feed->finish();
}

}  // namespace
