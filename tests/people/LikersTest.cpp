// "Liked": liker ids read from the liked-by page's HTML, looked up 100 at a time in page order.
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "model/QMBRUser.h"
#include "people/QMBRTweetFavoritesViewController.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

// Builds the JSON reply the screen expects, with the HTML as the string value of htmlUsers. Only
// quotes and backslashes are escaped, so html must hold no raw line breaks or control characters,
// or the result is not valid JSON.
std::string page(const std::string& html) {
    std::string escaped;
    for (char c : html) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return R"({"htmlUsers":")" + escaped + R"("})";
}

TEST(LikedByPage, IdsOfImagesWithTheAttributeInDocumentOrder) {
    struct Case {
        std::string html;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {R"(<ol><li><img class="avatar" data-user-id="12" src="a.png"><img data-user-id="7"></li></ol>)", {"12", "7"}},
        // Other pictures and other elements with the attribute contribute nothing; repeats stay.
        {R"(<img src="logo.png"><div data-user-id="99"></div><img data-user-id="5"><img data-user-id="5">)", {"5", "5"}},
        // Unclosed markup still parses as a browser would.
        {R"(<ul><li><img data-user-id='3'><li><img data-user-id=4></ul)", {"3", "4"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QMBRTweetFavoritesViewController::userIdsFromReply(page(c.html)), c.ids) << c.html;
    }
    // Text that is not JSON, and valid JSON whose HTML sits under another key, both give an empty
    // list instead of an error.
    EXPECT_TRUE(QMBRTweetFavoritesViewController::userIdsFromReply("not json").empty());
    EXPECT_TRUE(QMBRTweetFavoritesViewController::userIdsFromReply(R"({"html":"<img data-user-id=1>"})").empty());
}

class Likers : public PeopleScreenTest {
protected:
    void SetUp() override {
        // The override is shared state, so TearDown clears it for the tests that follow.
        kit::deployment::setOverride("twitter.webBase", signedIn.server.url("/"));
        // Answers with one user per requested id, in request order, named "u" plus the id. Screen
        // names therefore show which ids were asked for and in what order.
        signedIn.server.route("POST", "/1.1/users/lookup.json", [](const RecordedRequest& r) {
            std::string users, ids;
            for (const auto& [k, v] : r.formParams())
                if (k == "user_id") ids = v;
            // The bound is inclusive, and at ends one past the length. For "7,8" at goes 0, 2, 4
            // and yields both ids; an empty string still makes one pass, with an empty id.
            for (size_t at = 0; at <= ids.size();) {
                size_t comma = ids.find(',', at);
                if (comma == std::string::npos) comma = ids.size();
                const std::string id = ids.substr(at, comma - at);
                users += (users.empty() ? "" : ",") + userJson({.screenName = "u" + id, .id = id});
                at = comma + 1;
            }
            return Reply::json("[" + users + "]");
        }, true);
    }
    void TearDown() override { kit::deployment::clearOverrides(); }
    // One entry per lookup request that carries user_id, in order of arrival: its commas plus one,
    // so "7,8" counts as 2.
    std::vector<size_t> lookupSizes() const {
        std::vector<size_t> out;
        for (const auto& r : signedIn.server.requests()) {
            if (r.path != "/1.1/users/lookup.json") continue;
            for (const auto& [k, v] : r.formParams())
                if (k == "user_id") out.push_back(size_t(std::count(v.begin(), v.end(), ',') + 1));
        }
        return out;
    }
};

TEST_F(Likers, EveryLikerIsLookedUpInBatchesOfAHundredInPageOrder) {
    std::string html;
    // Ids 1000 to 1229 fill two batches of 100 and leave a last one of 30.
    for (int i = 0; i < 230; ++i) html += R"(<img data-user-id=")" + std::to_string(1000 + i) + R"(">)";
    signedIn.server.route("GET", "/i/activity/favorited_popup", Reply::json(page(html)));
    auto screen = QMBRTweetFavoritesViewController::init("42");
    show(screen);
    ASSERT_TRUE(waitFor([&] { return screen->users().size() == 230; }));
    // All users may be in while a surplus request is still under way; letting the network settle
    // makes lookupSizes see that one too.
    settleNetwork();
    EXPECT_EQ(screen->title(), "Liked");
    auto requests = signedIn.server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].query, "id=42");
    // The page is the web site's: no signature goes with it.
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_EQ(lookupSizes(), (std::vector<size_t>{100, 100, 30}));
    EXPECT_EQ(screen->users().front()->screen_name(), "u1000");
    EXPECT_EQ(screen->users().back()->screen_name(), "u1229");
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterUserClient::kPoolType), 0);
}

TEST_F(Likers, APageWithoutLikersLooksNothingUp) {
    signedIn.server.route("GET", "/i/activity/favorited_popup", Reply::json(page(R"(<img src="x.png">)")));
    auto screen = QMBRTweetFavoritesViewController::init("42");
    show(screen);
    // Without this wait, an empty lookup list could merely mean that the page had not been
    // requested yet.
    ASSERT_TRUE(waitFor([&] { return signedIn.server.requestCount() >= 1; }));
    settleNetwork();
    EXPECT_TRUE(lookupSizes().empty());
    EXPECT_TRUE(screen->users().empty());
}

}  // namespace
