// "Retweeted By": retweeter ids paged by cursor, looked up 100 at a time as the user reaches the end.
#include <gtest/gtest.h>

#include "kit/ui/TableView.h"
#include "model/QMBRUser.h"
#include "people/QMBRRetweetsOfTweetViewController.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

// Serves ids and users from canned routes, then reads the recorded requests back to see how many
// ids each lookup carried.
class Retweeters : public PeopleScreenTest {
protected:
    // The ids pages: `pages[i]` ids for cursor i ("-1" is page 0), the last page's cursor "0".
    void serveIds(std::vector<int> pages) {
        // The handler outlives this call, so it keeps its own copy of the pages.
        signedIn.server.route("GET", "/1.1/statuses/retweeters/ids.json", [pages](const RecordedRequest& r) {
            // Any cursor other than "-1" is used directly as an index into the pages, so it has to
            // be one that an earlier reply handed out.
            size_t page = 0;
            for (const auto& [k, v] : r.queryParams())
                if (k == "cursor" && v != "-1") page = std::stoul(v);
            std::string ids;
            int first = 0;
            // Ids run on across pages and never repeat. With pages {100, 30}, cursor 1 gives first
            // = 100, so the ids are 5100 to 5129 and the next cursor is "0".
            for (size_t p = 0; p < page; ++p) first += pages[p];
            for (int i = 0; i < pages[page]; ++i) ids += (i ? "," : "") + std::to_string(5000 + first + i);
            const std::string next = page + 1 < pages.size() ? std::to_string(page + 1) : "0";
            return Reply::json(R"({"ids":[)" + ids + R"(],"next_cursor":)" + next + R"(,"next_cursor_str":")" + next +
                               R"(","previous_cursor":0,"previous_cursor_str":"0"})");
        }, true);
        signedIn.server.route("POST", "/1.1/users/lookup.json", [](const RecordedRequest& r) {
            std::string users;
            for (const auto& [k, v] : r.formParams()) {
                if (k != "user_id") continue;
                size_t at = 0;
                // Splits the comma-separated ids. For "5000,5001" the position goes 0, 5, 10, and
                // 10 is past the length of 9, which ends the loop after the last id.
                while (at <= v.size()) {
                    size_t comma = v.find(',', at);
                    if (comma == std::string::npos) comma = v.size();
                    const std::string id = v.substr(at, comma - at);
                    users += (users.empty() ? "" : ",") + userJson({.screenName = "u" + id, .id = id});
                    at = comma + 1;
                }
            }
            return Reply::json("[" + users + "]");
        }, true);
    }
    // One entry per lookup, in the order sent; 100 ids are joined by 99 commas, hence the added
    // one.
    std::vector<size_t> lookupSizes() const {
        std::vector<size_t> out;
        for (const auto& r : signedIn.server.requests()) {
            if (r.path != "/1.1/users/lookup.json") continue;
            for (const auto& [k, v] : r.formParams())
                if (k == "user_id") out.push_back(size_t(std::count(v.begin(), v.end(), ',') + 1));
        }
        return out;
    }
    void scrollToEnd() {
        auto table = screen->tableView();
        // Goes 10 points past the last offset; the lower bound of 0 serves a table shorter than
        // its view. The scroll handler is then called by hand, so it runs however the table
        // reports the move.
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().size.height) + 10});
        screen->scrollViewDidScroll(*table);
        settleNetwork();
    }
    std::shared_ptr<QMBRRetweetsOfTweetViewController> screen;
};

TEST_F(Retweeters, FirstHundredAtOnceThenABatchAtEachEnd) {
    // One page of 250 ids is looked up as 100, 100 and 50. The fourth scroll finds no ids left and
    // a "0" cursor, so it sends nothing.
    serveIds({250});
    screen = QMBRRetweetsOfTweetViewController::init("42");
    show(screen);
    settleNetwork();
    EXPECT_EQ(screen->title(), "Retweeted By");
    EXPECT_EQ(lookupSizes(), (std::vector<size_t>{100}));
    ASSERT_EQ(screen->users().size(), 100u);
    EXPECT_EQ(screen->users()[0]->screen_name(), "u5000");
    scrollToEnd();
    EXPECT_EQ(lookupSizes(), (std::vector<size_t>{100, 100}));
    scrollToEnd();
    EXPECT_EQ(lookupSizes(), (std::vector<size_t>{100, 100, 50}));
    EXPECT_EQ(screen->users().size(), 250u);
    EXPECT_EQ(screen->users().back()->screen_name(), "u5249");
    scrollToEnd();
    EXPECT_EQ(lookupSizes().size(), 3u);
    EXPECT_EQ(requestsTo("/1.1/statuses/retweeters/ids.json"), 1u);
}

TEST_F(Retweeters, NextIdsPageOnlyAfterEveryIdIsLookedUp) {
    // The first lookup uses up the whole first page, yet the second page is not fetched until the
    // user reaches the end.
    serveIds({100, 30});
    screen = QMBRRetweetsOfTweetViewController::init("42");
    show(screen);
    settleNetwork();
    EXPECT_EQ(lookupSizes(), (std::vector<size_t>{100}));
    EXPECT_EQ(requestsTo("/1.1/statuses/retweeters/ids.json"), 1u);
    scrollToEnd();
    // The end asks for the next ids page, whose reply is looked up at once.
    EXPECT_EQ(requestsTo("/1.1/statuses/retweeters/ids.json"), 2u);
    EXPECT_EQ(lookupSizes(), (std::vector<size_t>{100, 30}));
    EXPECT_EQ(screen->users().size(), 130u);
    scrollToEnd();
    EXPECT_EQ(requestsTo("/1.1/statuses/retweeters/ids.json"), 2u);
}

TEST_F(Retweeters, NoRetweetersAsksForNothingMore) {
    // With no ids there is nothing to look up, and the "0" cursor rules out another page, so
    // scrolling adds no request.
    serveIds({0});
    screen = QMBRRetweetsOfTweetViewController::init("42");
    show(screen);
    settleNetwork();
    scrollToEnd();
    EXPECT_TRUE(lookupSizes().empty());
    EXPECT_EQ(requestsTo("/1.1/statuses/retweeters/ids.json"), 1u);
    EXPECT_TRUE(screen->users().empty());
}

}  // namespace
