// The account's mutes on the sandbox: create, destroy and the cursored list, with the fields and
// refusals a client of the service reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/sandbox/SandboxTestSupport.h"

namespace {

using corvana::testing::SandboxFixture;
using nlohmann::json;

// Carries one reply from the two helpers below to the checks. Status 0 means the request got no
// response at all, so a status assertion fails before any field is read. The body is parsed with
// exceptions off: text that is not JSON becomes a discarded value and the status is still kept.
struct MutesReply {
    int status = 0;
    json body;
};

MutesReply mutesPost(SandboxFixture& f, const std::string& action, const sandbox::oauth::Params& form) {
    auto r = f.post("/1.1/mutes/users/" + action + ".json", form);
    if (!r) return {};
    return {r->status, json::parse(r->body, nullptr, false)};
}

MutesReply mutesList(SandboxFixture& f, const sandbox::oauth::Params& query) {
    auto r = f.get("/1.1/mutes/users/list.json", query);
    if (!r) return {};
    return {r->status, json::parse(r->body, nullptr, false)};
}

// Keeps the order of the page, which the list test relies on to check newest first. The page is
// const, so indexing cannot add a missing "users" key; callers assert status 200 before they come
// here.
std::vector<std::string> mutedNames(const json& page) {
    std::vector<std::string> out;
    for (const auto& u : page["users"]) out.push_back(u["screen_name"]);
    return out;
}

}  // namespace

TEST(SandboxMutes, CreateAndDestroyAnswerTheUserAndRefuseWithTheServicesCodes) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    struct Case {
        const char* action;
        sandbox::oauth::Params form;
        int status, code;
    };
    // The rows share one server and run in order, so they cannot be shuffled: the second create
    // needs bob muted already, the first destroy needs that mute, and the second destroy gets 272
    // because the mute is gone. Code 0 marks a row that expects a user instead of an error.
    const Case cases[] = {
        {"create", {{"screen_name", "bob"}}, 200, 0},
        {"create", {{"screen_name", "bob"}}, 200, 0},  // muting twice is no error
        {"create", {{"screen_name", "alice"}}, 403, 271},
        {"create", {{"screen_name", "nobody_here"}}, 404, 50},
        {"destroy", {{"screen_name", "bob"}}, 200, 0},
        {"destroy", {{"screen_name", "bob"}}, 403, 272},
        {"destroy", {{"screen_name", "nobody_here"}}, 404, 50},
    };
    for (const Case& c : cases) {
        const auto reply = mutesPost(f, c.action, c.form);
        const std::string label = std::string(c.action) + " " + c.form[0].second;
        ASSERT_EQ(reply.status, c.status) << label;
        if (c.code == 0) {
            EXPECT_EQ(reply.body["screen_name"], c.form[0].second) << label;
            EXPECT_TRUE(reply.body["id_str"].is_string()) << label;
            EXPECT_TRUE(reply.body["id"].is_number_integer()) << label;
        } else {
            // Stops the test here because the next lines index into "errors", which a const body
            // must already hold.
            ASSERT_TRUE(reply.body.contains("errors")) << label << reply.body.dump();
            EXPECT_EQ(reply.body["errors"][0]["code"], c.code) << label;
            EXPECT_TRUE(reply.body["errors"][0]["message"].is_string()) << label;
        }
    }
    // A row stored by a refused create, or left behind by bob's destroy, would show up in this
    // count.
    EXPECT_EQ(f.server().store().scalar("SELECT COUNT(*) FROM mutes"), 0);
}

TEST(SandboxMutes, ListComesNewestFirstInCursoredPagesOfTwenty) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    auto& store = f.server().store();
    const int64_t me = store.userByName("alice")->id;
    // One full page of 20 plus 5 more. Sorting by id fixes the order of muting, so an index into
    // this list is also a mute's age.
    auto others = store.rows("SELECT screen_name FROM users WHERE id != ? ORDER BY id LIMIT 25", {me});
    ASSERT_EQ(others.size(), 25u);
    for (const auto& row : others) ASSERT_EQ(mutesPost(f, "create", {{"screen_name", row[0]}}).status, 200);

    // A page size asked for is not one the service takes here.
    const auto first = mutesList(f, {{"cursor", "-1"}, {"count", "200"}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    const auto names = mutedNames(first.body);
    ASSERT_EQ(names.size(), 20u);
    // others[24] was muted last and leads; twenty entries down from it end at others[5].
    EXPECT_EQ(names.front(), others.back()[0]);
    EXPECT_EQ(names.back(), others[5][0]);
    EXPECT_TRUE(first.body["users"][0].contains("status"));
    ASSERT_TRUE(first.body["next_cursor"].is_number_integer());
    ASSERT_TRUE(first.body["next_cursor_str"].is_string());
    EXPECT_EQ(first.body["next_cursor_str"], std::to_string(first.body["next_cursor"].get<int64_t>()));
    EXPECT_EQ(first.body["previous_cursor"], 0);
    EXPECT_NE(first.body["next_cursor"], 0);

    // The string cursor goes back exactly as received, where "-1" had asked for the first page.
    const auto second = mutesList(f, {{"cursor", first.body["next_cursor_str"]}, {"skip_status", "true"}});
    ASSERT_EQ(second.status, 200);
    const auto rest = mutedNames(second.body);
    ASSERT_EQ(rest.size(), 5u);
    EXPECT_EQ(rest.back(), others.front()[0]);
    EXPECT_FALSE(second.body["users"][0].contains("status"));
    // With others[4] to others[0] delivered nothing is left, and 0 says so in both the number and
    // the string form.
    EXPECT_EQ(second.body["next_cursor"], 0);
    EXPECT_EQ(second.body["next_cursor_str"], "0");
}
