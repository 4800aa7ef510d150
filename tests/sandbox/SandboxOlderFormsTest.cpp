// Routes only the older readers call: a tweet's conversation, trends by date, the trend
// descriptions service, and the paged follower and friend arrays.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/sandbox/SandboxTestSupport.h"
#include "tools/sandbox/Render.h"

namespace {

using corvana::testing::SandboxFixture;
using nlohmann::json;

// Posts through the fixture and returns the new tweet's id, or an empty string when there is no
// response or the status is not 200. An empty replyTo leaves the reply field out of the form
// altogether.
std::string posted(SandboxFixture& f, const std::string& text, const std::string& replyTo = "") {
    sandbox::oauth::Params form = {{"status", text}};
    if (!replyTo.empty()) form.emplace_back("in_reply_to_status_id", replyTo);
    auto r = f.post("/1.1/statuses/update.json", form);
    if (!r || r->status != 200) return "";
    return json::parse(r->body)["id_str"];
}

TEST(SandboxOlderForms, RelatedResultsAreTheConversationInOrder) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    // Builds a chain, root then middle then last, and one tweet outside it. Asking about middle
    // gives the answer one tweet on either side.
    const std::string root = posted(f, "Where shall we meet?");
    const std::string middle = posted(f, "@alice the usual place", root);
    const std::string last = posted(f, "@alice see you there", middle);
    const std::string alone = posted(f, "Nobody answers this one");
    // An empty id means a post failed; stopping here keeps it from being built into the paths
    // below.
    ASSERT_FALSE(root.empty() || middle.empty() || last.empty() || alone.empty());

    auto r = f.get("/1.1/related_results/show/" + middle + ".json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    // The readers know the reply by how it starts.
    EXPECT_TRUE(r->body.starts_with("[{\"score\":")) << r->body.substr(0, 40);
    const json group = json::parse(r->body)[0];
    EXPECT_EQ(group["groupName"], "TweetsWithConversation");
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& result : group["results"]) {
        EXPECT_EQ(result["kind"], "Tweet");
        seen.emplace_back(result["value"]["id_str"], result["annotations"]["ConversationRole"]);
    }
    // The tweet asked about is not among its own results. Comparing whole vectors checks order,
    // roles and count together, so an extra or swapped entry fails too.
    const std::vector<std::pair<std::string, std::string>> want = {{root, "Ancestor"}, {last, "Descendant"}};
    EXPECT_EQ(seen, want);

    // A tweet without a conversation is a success with an empty array, unlike the unknown id
    // below, which is a 404 with code 144.
    auto none = f.get("/1.1/related_results/show/" + alone + ".json");
    EXPECT_EQ(none->status, 200);
    EXPECT_EQ(none->body, "[]");
    auto missing = f.get("/1.1/related_results/show/42.json");
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(json::parse(missing->body)["errors"][0]["code"], 144);
}

TEST(SandboxOlderForms, TrendsByDateNewestGroupFirst) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    struct Case {
        const char* kind;
        size_t groups;
        const char* newest;  // the fixture's clock is 2026-01-01 00:00 UTC
    };
    // The group key follows the kind: current and daily carry hour and minute, weekly just the
    // date.
    for (const Case& c : {Case{"current", 1, "2026-01-01 00:00"}, Case{"daily", 24, "2026-01-01 00:00"},
                          Case{"weekly", 7, "2026-01-01"}}) {
        SCOPED_TRACE(c.kind);
        auto r = f.get(std::string("/1.1/trends/") + c.kind + ".json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        // The parsed object sorts its keys, so it can prove how many groups there are but not
        // which came first; that is why the raw body is searched below.
        const json trends = json::parse(r->body)["trends"];
        ASSERT_EQ(trends.size(), c.groups);
        // Member order matters: the reader takes the first date.
        EXPECT_NE(r->body.find(std::string("{\"trends\":{\"") + c.newest + "\":[{\"name\":"), std::string::npos)
            << r->body.substr(0, 80);
        for (const auto& [date, list] : trends.items()) {
            EXPECT_FALSE(list.empty()) << date;
            for (const auto& t : list) EXPECT_FALSE(t.value("name", "").empty());
        }
    }
    // The descriptions service: the reader recognises it by its first bytes, space included.
    auto described = f.client()->Get("/services/whatthetrend/api/current_trends");
    ASSERT_TRUE(described);
    EXPECT_TRUE(described->body.starts_with("{\"trends\": [{\"locked\":false,\"name\":")) << described->body.substr(0, 60);
    EXPECT_FALSE(json::parse(described->body)["trends"][0]["description"]["text"].get<std::string>().empty());
}

TEST(SandboxOlderForms, FollowerArraysPageByHundreds) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    // Give alice more than a page of followers.
    auto& store = f.server().store();
    // Adds 150 followers, ids 9000 to 9149, with the id in each screen name to keep the names
    // distinct.
    for (int64_t id = 9000; id < 9150; ++id) {
        sandbox::User u;
        u.id = id;
        u.screenName = "fan" + std::to_string(id);
        u.name = "Fan";
        store.insertUser(u);
        store.setFollow(id, f.token.userId, true);
    }
    // The users above went straight into the store, not through a request, so the renderer has to
    // be told before the first page is fetched.
    f.server().render().invalidateUsers();
    // Counted from the store rather than assumed to be 150, since alice has followers of her own
    // before the loop; the assertion below depends on that.
    const size_t total = store.followers(f.token.userId).size();
    ASSERT_GT(total, 150u);

    std::set<std::string> seen;
    size_t pages = 0;
    // Pages count from 1, and four of them cover up to 400 followers. With 160, pages 1 and 2 hold
    // 100 and 60, while 3 and 4 must still answer 200 with an empty array.
    for (int page = 1; page <= 4; ++page) {
        auto r = f.get("/1.1/statuses/followers.json", {{"screen_name", "alice"}, {"page", std::to_string(page)}});
        ASSERT_EQ(r->status, 200);
        const json list = json::parse(r->body);
        EXPECT_LE(list.size(), 100u);
        if (!list.empty()) ++pages;
        // Inserting an id already in the set reports false, so a follower repeated within or
        // across pages fails here. The size check after the loop then catches any that were left
        // out.
        for (const auto& u : list) EXPECT_TRUE(seen.insert(u["id_str"]).second) << "twice: " << u["id_str"];
    }
    EXPECT_EQ(seen.size(), total);
    // Rounds up to whole pages: 151 gives 250 / 100 = 2, and 200 gives 299 / 100 = 2. Followers
    // spread thinly over extra pages would fail this.
    EXPECT_EQ(pages, (total + 99) / 100);
}

}  // namespace
