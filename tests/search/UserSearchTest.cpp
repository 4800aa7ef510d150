// User search: one request for the first page with the query as one value, rows in reply order, and
// a tap that opens the user's profile.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "model/QMBRUser.h"
#include "search/QMBRUserSearchViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

// Drives the user search screen in a real window against a canned server. usersJson() builds a
// reply whose ids count from 100 and whose names count from 0, so row i holds "user" plus i.
// shown() routes that reply, sets the query, shows the screen and waits until paging has ended, so
// a test can read rows and requests straight away. The failure test builds its screen by hand,
// because it has to wait for an error toast instead.
std::string usersJson(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        out += R"({"id":)" + std::to_string(100 + i) + R"(,"id_str":")" + std::to_string(100 + i) + R"(","name":"User )" +
               std::to_string(i) + R"(","screen_name":"user)" + std::to_string(i) + R"("})";
    }
    return out + "]";
}

class UserSearch : public TimelineScreenTest {
protected:
    UserSearch() { kit::RunLoop::main().attachToCurrentThread(); }
    ~UserSearch() override {
        // A test that never made a window leaves it null. This body runs before the base fixture's
        // members are destroyed, so the window lets go of the screen while they still exist.
        if (window) window->setRootViewController(nullptr);
        CorvanaScreenFactory::reset();
    }
    // The route and the query are both in place before the window shows the screen, so the first
    // request finds its reply. The wait is only an EXPECT: the screen is returned even if paging
    // never ends.
    std::shared_ptr<QMBRUserSearchViewController> shown(const std::string& query, int users) {
        signedIn.server.route("GET", "/1.1/users/search.json", Reply::json(usersJson(users)), true);
        auto screen = QMBRUserSearchViewController::init();
        screen->setQuery(query);
        nav = kit::NavigationController::initWithRootViewController(screen);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        EXPECT_TRUE(waitFor([&] { return !screen->paging(); }));
        return screen;
    }
};

TEST_F(UserSearch, FirstPageForTheWholeQueryAndTheThirdRowOpensTheThirdUser) {
    auto screen = shown("ann lee", 20);
    const auto requests = signedIn.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/1.1/users/search.json");
    // The query has to arrive as one value with its space intact, and a first page must carry no
    // "page" parameter at all.
    bool sawQuery = false, sawPage = false;
    for (const auto& [k, v] : requests[0].queryParams()) {
        sawQuery = sawQuery || (k == "q" && v == "ann lee");
        sawPage = sawPage || k == "page";
    }
    EXPECT_TRUE(sawQuery);
    EXPECT_FALSE(sawPage);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 20);
    EXPECT_EQ(screen->title(), "User Search");
    // Row 2 is the third user, and since the names count from 0 that is "user2".
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, 2});
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "profile");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params.dictionary().at("screen_name").string(), "user2");
}

TEST_F(UserSearch, AFailedSearchSaysSoAndAsksNoMore) {
    signedIn.server.route("GET", "/1.1/users/search.json", Reply::text(500, "down"), true);
    auto screen = QMBRUserSearchViewController::init();
    screen->setQuery("ann");
    nav = kit::NavigationController::initWithRootViewController(screen);
    window = kit::Window::make({0, 0, 1024, 768});
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // An ASSERT, because back() on an empty list would be undefined in the check that follows.
    ASSERT_TRUE(waitFor([&] { return !toasts->errors.empty(); }));
    EXPECT_EQ(toasts->errors.back().second, "Could not search for users.");
    EXPECT_FALSE(screen->paging());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(UserSearch, EmptyReplyShowsNoRows) {
    auto screen = shown("nobody", 0);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
}

}  // namespace
}  // namespace corvana::testing
