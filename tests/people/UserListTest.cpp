/*
 * Drives the following and followers screens against canned pages and checks paging, failure,
 * request encoding and search. A page is chosen by the cursor in the request, and its reply
 * carries the next cursor, with "0" ending the list. The paging flag is the thread through most of
 * these tests: it is on while a page is awaited, holds back further requests, and stays on after a
 * failure. Tests scroll the table, wait for the flag or a request count, then compare the rows and
 * the cursors asked for.
 */
#include <gtest/gtest.h>

#include "kit/testing/ViewDriver.h"
#include "model/QMBRUser.h"
#include "people/QMBRUserCell.h"
#include "people/QMBRUserListViewController.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

class UserList : public PeopleScreenTest {
protected:
    // Pages by cursor (cursors are numbers on the wire).
    void routePages(const std::string& path, std::map<std::string, std::string> pages) {
        // A cursor missing from the map gets a 500, which is how a test makes a chosen page fail:
        // it simply leaves that page out.
        signedIn.server.route(
            "GET", path,
            [pages](const RecordedRequest& r) {
                for (const auto& [k, v] : r.queryParams())
                    if (k == "cursor" && pages.contains(v)) return Reply::json(pages.at(v));
                return Reply::json("{}", 500);
            },
            true);
    }
    // Cursors come back in the order asked, repeats included, so a doubled request shows up as a
    // doubled entry.
    std::vector<std::string> cursorsAsked(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& r : signedIn.server.requests())
            if (r.path == path)
                for (const auto& [k, v] : r.queryParams())
                    if (k == "cursor") out.push_back(v);
        return out;
    }
    // Reads through the screen's own row methods, so during a search it returns the filtered rows.
    std::vector<std::string> rows(QMBRUserListViewController& s) {
        std::vector<std::string> out;
        const int64_t n = s.tableViewNumberOfRowsInSection(*s.tableView(), 0);
        for (int64_t i = 0; i < n; ++i) out.push_back(s.userAtRow(i)->screen_name());
        return out;
    }
    // Scroll movements past the end of the loaded rows.
    void scrollPastEnd(QMBRUserListViewController& s, int movements) {
        auto table = s.tableView();
        for (int i = 0; i < movements; ++i) {
            // The end is worked out anew for each movement, as the content may have grown. Adding
            // i makes every offset differ, so each one is a real change: six movements go from 10
            // to 15 points past the end.
            const double end = std::max(0.0, table->contentSize().height - table->bounds().size.height);
            table->setContentOffset({0, end + 10 + i});
        }
    }
    std::shared_ptr<QMBRUserListViewController> open(std::shared_ptr<QMBRUserListViewController> s,
                                                     const std::string& path) {
        // The name has to be set before the screen is shown, because the first request carries it.
        s->setScreenName("ann");
        show(s);
        // Returns once the first page has been asked for and dealt with. EXPECT is used because an
        // ASSERT can only stand in a function that returns void.
        EXPECT_TRUE(waitFor([&] { return requestsTo(path) >= 1 && !s->paging(); }));
        return s;
    }
    static std::vector<std::string> names(const std::string& prefix, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }
};

const std::string kFriends = "/1.1/friends/list.json";
const std::string kFollowers = "/1.1/followers/list.json";

TEST_F(UserList, PagesByCursorWithOneRequestPerScrollBurstAndStopsAtZero) {
    // Thirty users and a next cursor of "1002", then five more and "0", so exactly two requests
    // are due.
    routePages(kFriends, {{"-1", usersPage(names("a", 30), "1002")}, {"1002", usersPage(names("b", 5), "0")}});
    auto s = open(QMBRUserListViewController::init(), kFriends);
    EXPECT_EQ(s->title(), "Following");
    EXPECT_EQ(rows(*s).size(), 30u);
    EXPECT_EQ(s->currentCursor(), "1002");
    auto first = signedIn.server.requests().front();
    // Cut before the cursor, so this compares only the path, the page size and the user asked for.
    EXPECT_EQ(first.target.substr(0, first.target.find("&cursor")), kFriends + "?count=200&screen_name=ann");
    EXPECT_EQ(s->tableView()->tableFooterView(), nullptr);

    // Many movements while the page loads ask once, with the footer spinning.
    scrollPastEnd(*s, 6);
    // Nothing has turned the run loop since the scroll, so the second page is still on its way
    // here.
    EXPECT_TRUE(s->paging());
    EXPECT_EQ(s->tableView()->tableFooterView(), s->loadingView());
    ASSERT_TRUE(waitFor([&] { return !s->paging(); }));
    EXPECT_EQ(cursorsAsked(kFriends), (std::vector<std::string>{"-1", "1002"}));
    EXPECT_EQ(rows(*s).size(), 35u);
    // Rows 0 to 29 are the first page, so row 30 is the first user of the second.
    EXPECT_EQ(rows(*s)[30], "b0");
    EXPECT_EQ(s->tableView()->tableFooterView(), nullptr);

    // Cursor "0": nothing more.
    scrollPastEnd(*s, 3);
    // Gives a stray request time to show itself before the count is checked.
    settleNetwork();
    EXPECT_EQ(cursorsAsked(kFriends).size(), 2u);
    EXPECT_FALSE(s->paging());
}

TEST_F(UserList, FirstPageWithCursorZeroAsksNothingMoreAndScrollingBeforeItArrivesAsksNothing) {
    routePages(kFollowers, {{"-1", usersPage({"x", "y"}, "0")}});
    // The open helper is not used here, since it would wait for the very page that must still be
    // missing when the scrolling starts.
    auto s = QMBRUserListFollowersViewController::init();
    s->setScreenName("ann");
    show(s);
    // Before the first page: paging is already on.
    scrollPastEnd(*s, 3);
    ASSERT_TRUE(waitFor([&] { return !s->paging(); }));
    EXPECT_EQ(s->title(), "Followers");
    EXPECT_EQ(rows(*s), (std::vector<std::string>{"x", "y"}));
    scrollPastEnd(*s, 3);
    settleNetwork();
    EXPECT_EQ(cursorsAsked(kFollowers), (std::vector<std::string>{"-1"}));
}

TEST_F(UserList, AFailedPageLeavesTheFooterSpinningAndAsksNothingMore) {
    routePages(kFriends, {{"-1", usersPage(names("a", 30), "1002")}});  // "1002" answers 500
    auto s = open(QMBRUserListViewController::init(), kFriends);
    scrollPastEnd(*s, 1);
    // Waits on the request count and not on the paging flag, which stays on after a failure and
    // would only run into the timeout.
    ASSERT_TRUE(waitFor([&] { return requestsTo(kFriends) == 2; }));
    settleNetwork();
    EXPECT_TRUE(s->paging());
    EXPECT_EQ(s->tableView()->tableFooterView(), s->loadingView());
    scrollPastEnd(*s, 3);
    settleNetwork();
    // The flag left on is what blocks these scrolls: the count stays at two, the first page and
    // the failed one.
    EXPECT_EQ(requestsTo(kFriends), 2u);
    EXPECT_EQ(rows(*s).size(), 30u);
    // Told once, for the one request that failed.
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].second, "The list of users could not be loaded.");
}

TEST_F(UserList, ScreenNamesInTheRequestArePercentEncoded) {
    routePages(kFriends, {{"-1", usersPage({}, "0")}});
    auto s = QMBRUserListViewController::init();
    s->setScreenName("jörg&x");
    show(s);
    // An empty page still counts as an answer and turns paging off.
    ASSERT_TRUE(waitFor([&] { return !s->paging(); }));
    auto r = signedIn.server.requests().front();
    // The ö becomes its two UTF-8 bytes, and the ampersand must be escaped or it would end the
    // parameter after "jörg".
    EXPECT_NE(r.query.find("screen_name=j%C3%B6rg%26x"), std::string::npos) << r.query;
}

TEST_F(UserList, SearchIsAPrefixTestIgnoringCaseAndDiacritics) {
    auto u = QMBRUser::init();
    struct Case {
        std::string screenName, name, text;
        bool matches;
    };
    // Either name may match: "zed" fails on the screen name but passes through "Ånnika". "joanne"
    // contains "ann" but does not start with it, "an" is shorter than the text sought, and an
    // empty text matches everyone.
    const Case cases[] = {
        {"anna_b", "Anna B", "ann", true},   {"zed", "Ånnika", "ann", true},  {"joanne", "Joanne", "ann", false},
        {"ANNE", "x", "ann", true},          {"an", "An", "anna", false},     {"bob", "Bob", "", true},
        {"bob", "Bob", "bobby tables longer", false},
    };
    for (const auto& c : cases) {
        u->setScreen_name(c.screenName);
        u->setName(c.name);
        EXPECT_EQ(QMBRUserListViewController::userMatchesSearchText(*u, c.text), c.matches)
            << c.screenName << " / " << c.name << " with " << c.text;
    }
}

TEST_F(UserList, ChoosingASearchResultOpensThatUsersProfile) {
    routePages(kFriends, {{"-1", usersPage({"zoe", "anna", "bob", "annika"}, "0")}});
    auto s = open(QMBRUserListViewController::init(), kFriends);
    ASSERT_TRUE(s->searchBar());
    EXPECT_EQ(s->searchBar()->placeholder(), "Find user");
    // Two of the four users start with "ann", and they keep the order in which the server sent
    // them.
    ASSERT_TRUE(kit::testing::type(*s->searchBar(), "ann"));
    settle();
    EXPECT_EQ(rows(*s), (std::vector<std::string>{"anna", "annika"}));
    // Rows alternate the even flag and have the white background.
    auto cell = std::dynamic_pointer_cast<QMBRUserCell>(s->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    // Row 1 is the odd one of the pair, so its flag is off.
    EXPECT_FALSE(cell->isEven());
    EXPECT_EQ(cell->backgroundColor(), kit::Color::whiteColor());
    EXPECT_EQ(cell->user()->screen_name(), "annika");

    // Row 1 is annika in the filtered list but anna in the full one, so this also proves that a
    // tap is resolved against the rows on show.
    s->tableView()->userSelectRowAtIndexPath({0, 1});
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    const auto& opened = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(opened.kind, "profile");
    EXPECT_EQ(opened.params["screen_name"].toString(), "annika");
}

}  // namespace
