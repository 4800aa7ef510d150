// The smaller lists of people opened by kind through the screen factory: what each asks for, its
// title, and how it ends its paging.
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRUser.h"
#include "people/PeopleScreens.h"
#include "people/QMBRUserListViewController.h"
#include "people/QMBRUserSimilarViewController.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

class PeopleLists : public PeopleScreenTest {
protected:
    void SetUp() override {
        corvanaRegisterListScreens();
        QMBRAccount::sharedInstance().setScreenName("me");
        kit::deployment::setOverride("corvana.profileBase", "http://localhost:" + std::to_string(signedIn.server.port()));
    }
    void TearDown() override { kit::deployment::clearOverrides(); }
    std::shared_ptr<QMBRUserListViewController> open(kit::Value::Dictionary params) {
        auto screen = std::dynamic_pointer_cast<QMBRUserListViewController>(
            CorvanaScreenFactory::make("users", kit::Value(std::move(params))));
        if (screen) show(screen);
        settleNetwork();
        return screen;
    }
};

TEST_F(PeopleLists, EachKindAsksForItsListAndTitlesItself) {
    struct Case {
        std::string kind, screenName, method, path, query, title;
        bool searchBar;
    };
    const std::vector<Case> cases = {
        {"blocks", "", "GET", "/1.1/blocks/list.json", "cursor=-1", "Blocked Users", false},
        {"suggestions", "", "GET", "/1.1/users/recommendations.json",
         "pc=true&display_location=wtf-view-all-stream&algorithm=&connections=true&cursor=-1", "Suggested Users", true},
        {"similar", "ann", "GET", "/1.1/users/recommendations.json", "screen_name=ann&limit=20", "Similar to @ann", true},
        {"recentFollowers", "", "GET", "/profiles/follows.php", "screen_name=me", "Recent Followers", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string page = c.kind == "recentFollowers"
                                     ? R"({"users":[{"screen_name":"a","name":"A"},{"screen_name":"b","name":"B"}]})"
                                     : usersPage({"a", "b"}, "0");
        signedIn.server.route(c.method, c.path, Reply::json(page), c.kind != "recentFollowers");
        const size_t before = signedIn.server.requests().size();
        auto screen = open({{"kind", kit::Value(c.kind)}, {"screen_name", kit::Value(c.screenName)}});
        ASSERT_NE(screen, nullptr);
        auto requests = signedIn.server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().path, c.path);
        EXPECT_EQ(requests.back().query, c.query);
        EXPECT_EQ(screen->title(), c.title);
        EXPECT_EQ(screen->searchBar() != nullptr, c.searchBar);
        EXPECT_EQ(screen->users().size(), 2u);
        // Every one of them has nothing more to ask for at the end.
        EXPECT_EQ(screen->currentCursor(), "0");
        screen->scrollViewDidScroll(*screen->tableView());
        settleNetwork();
        EXPECT_EQ(signedIn.server.requests().size(), before + 1);
    }
}

TEST_F(PeopleLists, SimilarUsersFailureSaysSoAndAnEmptyReplyDoesNot) {
    signedIn.server.route("GET", "/1.1/users/recommendations.json", Reply::json("[]"), true);
    auto empty = open({{"kind", kit::Value("similar")}, {"screen_name", kit::Value("ann")}});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->presentedViewController(), nullptr);
    EXPECT_TRUE(empty->users().empty());

    signedIn.server.route("GET", "/1.1/users/recommendations.json", Reply::json("{}", 500), true);
    auto failed = open({{"kind", kit::Value("similar")}, {"screen_name", kit::Value("ann")}});
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(failed->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), QMBRUserSimilarViewController::kFailedMessage);
}

TEST_F(PeopleLists, BlockedUsersPageOnUntilTheLastCursor) {
    signedIn.server.route("GET", "/1.1/blocks/list.json", [](const RecordedRequest& r) {
        const bool first = r.query == "cursor=-1";
        std::vector<std::string> names;
        for (int i = 0; i < 30; ++i) names.push_back((first ? "a" : "b") + std::to_string(i));
        return Reply::json(usersPage(names, first ? "77" : "0"));
    }, true);
    auto screen = open({{"kind", kit::Value("blocks")}});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->users().size(), 30u);
    auto table = screen->tableView();
    table->setContentOffset({0, table->contentSize().height});
    settleNetwork();
    EXPECT_EQ(screen->users().size(), 60u);
    EXPECT_EQ(screen->currentCursor(), "0");
    EXPECT_EQ(signedIn.server.requests().back().query, "cursor=77");
}

}  // namespace
