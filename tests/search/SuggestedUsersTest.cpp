// Suggested users: the categories (a spinner row until they come, none of it after a failure), a
// category's users in even and odd rows, and where taps lead.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRUser.h"
#include "net/QMBRSuggestedCategory.h"
#include "people/QMBRUserCell.h"
#include "search/QMBRSuggestedCategoryViewController.h"
#include "search/QMBRSuggestedUsersViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

// Writes the id both as a number and as text, and uses the name as the screen name too:
// userJson(1, "amy") gives id 1, id_str "1" and "amy" twice. Nothing is escaped, so names must not
// contain quotes or backslashes.
std::string userJson(int id, const std::string& name) {
    return R"({"id":)" + std::to_string(id) + R"(,"id_str":")" + std::to_string(id) + R"(","name":")" + name +
           R"(","screen_name":")" + name + R"(","followers_count":3})";
}

// The list of opened screens is shared between tests, so it is emptied both before and after each
// one.
class SuggestedUsers : public TimelineScreenTest {
protected:
    SuggestedUsers() {
        kit::RunLoop::main().attachToCurrentThread();
        CorvanaScreenFactory::reset();
    }
    ~SuggestedUsers() override { CorvanaScreenFactory::reset(); }
    // Shows the screen and settles, but does not wait for the server's answer; tests call idle()
    // for that.
    void showPlain(const std::shared_ptr<kit::ViewController>& s) {
        nav = kit::NavigationController::initWithRootViewController(s);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    // Watches the clients of type 4 only; the others may still be busy when it returns true.
    bool idle() {
        return waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(4) == 0; });
    }
    std::vector<std::string> rowTexts(kit::TableView& table) {
        std::vector<std::string> out;
        for (int64_t r = 0; r < table.numberOfRowsInSection(0); ++r) {
            auto cell = table.cellForRowAtIndexPath({0, r});
            // A row without a cell still gets an entry, so positions in the result match the row
            // numbers.
            out.push_back(cell ? cell->textLabel()->text() : "<none>");
        }
        return out;
    }
};

TEST_F(SuggestedUsers, CategoriesReplaceTheLoadingRowAndOpenTheirUsers) {
    std::string list = "[";
    // Twelve categories. The first has the slug "music", unlike its name "Arts & Culture", so the
    // checks below can tell which of the two is used where.
    for (int i = 0; i < 12; ++i) {
        const std::string name = i == 0 ? "Arts & Culture" : "Cat " + std::to_string(i);
        const std::string slug = i == 0 ? "music" : "c" + std::to_string(i);
        list += std::string(i ? "," : "") + R"({"name":")" + name + R"(","slug":")" + slug + "\"}";
    }
    signedIn.server.route("GET", "/1.1/users/suggestions.json", Reply::json(list + "]", 200), true);
    auto screen = QMBRSuggestedCategoryViewController::init();
    // Loads the view before any window shows it, so the table can be seen with its loading row
    // before the answer comes.
    screen->view();
    auto table = screen->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);  // the loading row
    showPlain(screen);
    EXPECT_EQ(screen->title(), "Suggested Users");
    ASSERT_TRUE(idle());
    ASSERT_TRUE(screen->categories());
    // Twelve and not thirteen: the loading row is gone.
    EXPECT_EQ(table->numberOfRowsInSection(0), 12);
    EXPECT_EQ(rowTexts(*table).front(), "Arts & Culture");
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, 0), "Categories");

    // The answer calls the category "Music", yet the title expected below is built from "Arts &
    // Culture", so it has to come from the tapped category.
    signedIn.server.route("GET", "/1.1/users/suggestions/music.json",
                          Reply::json(R"({"name":"Music","slug":"music","size":2,"users":[)" + userJson(1, "amy") + "," +
                                      userJson(2, "ben") + "]}"),
                          true);
    screen->tableViewDidSelectRowAtIndexPath(*table, {0, 0});
    settle();
    auto users = std::dynamic_pointer_cast<QMBRSuggestedUsersViewController>(nav->topViewController());
    ASSERT_TRUE(users);
    // The slug, not the name, is what the users are asked for by.
    EXPECT_EQ(users->query(), "music");
    ASSERT_TRUE(idle());
    bool asked = false;
    // Searches all recorded requests, since the categories were fetched from the same server
    // earlier.
    for (const auto& r : signedIn.server.requests()) asked |= r.path == "/1.1/users/suggestions/music.json";
    EXPECT_TRUE(asked);
    EXPECT_EQ(users->title(), "Suggested Arts & Culture Users");
    ASSERT_EQ(users->users().size(), 2u);
    EXPECT_FALSE(users->paging());
    auto utable = users->tableView();
    auto row0 = std::dynamic_pointer_cast<QMBRUserCell>(utable->cellForRowAtIndexPath({0, 0}));
    auto row1 = std::dynamic_pointer_cast<QMBRUserCell>(utable->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(row0 && row1);
    EXPECT_TRUE(row0->isEven());
    EXPECT_FALSE(row1->isEven());
    EXPECT_EQ(row1->user()->screen_name(), "ben");

    // The second user is tapped, so opening the first one would be noticed.
    users->tableViewDidSelectRowAtIndexPath(*utable, {0, 1});
    const auto& opened = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(opened.kind, "profile");
    EXPECT_EQ(opened.params.dictionary().at("screen_name").string(), "ben");
}

TEST_F(SuggestedUsers, ACategoryThatFailsToLoadSaysSo) {
    signedIn.server.route("GET", "/1.1/users/suggestions/music.json", Reply::text(500, "down"), true);
    auto users = QMBRSuggestedUsersViewController::init();
    users->setQuery("music");
    showPlain(users);
    ASSERT_TRUE(idle());
    // Exactly one message: the failure must be neither swallowed nor reported twice.
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].second, "Could not load the suggested users.");
    // Paging has to end after a failure as well.
    EXPECT_FALSE(users->paging());
}

TEST_F(SuggestedUsers, AnEmptyListKeepsTheLoadingRowAndAFailureStopsItsSpinner) {
    signedIn.server.route("GET", "/1.1/users/suggestions.json", Reply::json("[]"), true);
    auto screen = QMBRSuggestedCategoryViewController::init();
    showPlain(screen);
    ASSERT_TRUE(idle());
    // An empty answer leaves the categories unset, so the table keeps its one loading row and the
    // spinner goes on turning.
    EXPECT_FALSE(screen->categories());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    auto cell = screen->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(screen->activityView());
    EXPECT_TRUE(screen->activityView()->isAnimating());
    // Tapping the loading row opens nothing.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, 0});
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // From here the same path fails, and the next call asks again on the screen already shown.
    signedIn.server.route("GET", "/1.1/users/suggestions.json", Reply::json(R"({"errors":[]})", 500), true);
    screen->getCategories();
    ASSERT_TRUE(idle());
    // After the failure the spinner is both stopped and hidden.
    EXPECT_FALSE(screen->activityView()->isAnimating());
    EXPECT_TRUE(screen->activityView()->isHidden());
}

}  // namespace
}  // namespace corvana::testing
