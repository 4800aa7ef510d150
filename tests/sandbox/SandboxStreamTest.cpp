#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "tests/sandbox/SandboxTestSupport.h"
#include "tools/sandbox/Stream.h"

namespace {

using corvana::testing::SandboxFixture;
using corvana::testing::StreamReader;
using nlohmann::json;

// The complete lines so far, without their "\r\n".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

size_t countLines(const std::string& text) { return lines(text).size(); }

TEST(SandboxStream, FriendsFirstThenLiveEventsOneLineEach) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    StreamReader stream(f, "/1.1/user.json");
    ASSERT_TRUE(f.server().streams().waitForConnections(1, 10));
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) >= 1; }));
    auto friends = json::parse(lines(stream.text())[0]);
    std::vector<int64_t> expected = f.server().store().friends(f.token.userId);
    EXPECT_EQ(friends["friends"].get<std::vector<int64_t>>(), expected);

    // A followed user posts, alice posts, someone likes alice's tweet, a message arrives.
    auto c = f.client();
    const std::string followed = f.server().store().user(expected.at(0))->screenName;
    ASSERT_EQ(c->Post("/sandbox/tweet", "as=" + followed + "&status=from+a+friend", "application/x-www-form-urlencoded")->status, 200);
    const std::string longText = "my own \xE2\x9C\xA8 words, " + std::string(150, 'x');
    auto own = f.post("/1.1/statuses/update.json", {{"status", longText}});
    ASSERT_EQ(own->status, 200);
    const std::string ownId = json::parse(own->body)["id_str"];
    ASSERT_EQ(c->Post("/sandbox/like", "as=" + followed + "&id=" + ownId, "application/x-www-form-urlencoded")->status, 200);
    ASSERT_EQ(f.post("/1.1/statuses/destroy/" + ownId + ".json")->status, 200);
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) >= 5; }));

    auto got = lines(stream.text());
    std::vector<json> messages;
    for (size_t i = 1; i < got.size(); ++i) {
        if (!got[i].empty()) messages.push_back(json::parse(got[i]));
    }
    ASSERT_GE(messages.size(), 4u);
    // Tweets come in the stream's form: the short text, every tweet with "coordinates", and a longer
    // text whole under "extended_tweet".
    EXPECT_EQ(messages[0]["text"], "from a friend");
    EXPECT_TRUE(messages[0].contains("coordinates"));
    EXPECT_FALSE(messages[0].contains("extended_tweet"));
    EXPECT_EQ(messages[1]["truncated"], true);
    EXPECT_EQ(messages[1]["extended_tweet"]["full_text"], longText);
    EXPECT_EQ(messages[2]["event"], "favorite");
    // An event opens with its target, the mark the app's stream reader knows events by.
    for (const auto& line : got) {
        if (line.find("\"event\":") != std::string::npos) {
            EXPECT_EQ(line.rfind("{\"target\":", 0), 0u) << line;
        }
    }
    EXPECT_EQ(messages[2]["target_object"]["id_str"], ownId);
    EXPECT_EQ(messages[3]["delete"]["status"]["id_str"], ownId);
    // Nothing from users alice does not follow.
    ASSERT_EQ(c->Post("/sandbox/tweet", "as=" + std::string("nobody"), "application/x-www-form-urlencoded")->status, 404);
}

TEST(SandboxStream, KeepAliveBlankLineAfterThirtyQuietSeconds) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    StreamReader stream(f, "/1.1/user.json");
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) == 1; }));
    f.advance(29);
    f.advance(0.5);
    // Not yet: a published message proves the stream moved on without a blank line.
    f.server().streams().publish(f.token.userId, R"({"marker":1})");
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) == 2; }));
    EXPECT_EQ(lines(stream.text())[1], R"({"marker":1})");
    // The message restarted the quiet time; thirty seconds after it comes one blank line.
    f.advance(29);
    f.server().streams().publish(f.token.userId, R"({"marker":2})");
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) == 3; }));
    f.advance(30);
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) == 4; }));
    EXPECT_EQ(lines(stream.text())[3], "");
    f.advance(30);
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) == 5; }));
    EXPECT_EQ(stream.text().substr(stream.text().size() - 4), "\r\n\r\n");
}

TEST(SandboxStream, ScriptedDropCutsTheStreamMidMessage) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(f.server().faults().load(R"({"path": "/1.1/user.json", "dropStreamAfter": 1, "times": 1})"));
    StreamReader stream(f, "/1.1/user.json");
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) == 1; }));
    const std::string first = R"({"id_str":"1","text":"whole"})", second = R"({"id_str":"2","text":"this one is cut"})";
    f.server().streams().publish(f.token.userId, first);
    f.server().streams().publish(f.token.userId, second);
    ASSERT_TRUE(stream.waitUntilClosed());
    const std::string text = stream.text();
    EXPECT_EQ(lines(text).back(), first);
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), second.substr(0, second.size() / 2));
    EXPECT_FALSE(stream.endedWhole());
    // The script fired once: the next stream lasts.
    StreamReader again(f, "/1.1/user.json");
    ASSERT_TRUE(again.waitFor([](const std::string& t) { return countLines(t) == 1; }));
    f.server().streams().publish(f.token.userId, second);
    ASSERT_TRUE(again.waitFor([](const std::string& t) { return countLines(t) == 2; }));
}

// The service closes a stream on purpose with the end of the reply, after a "disconnect" notice or
// without one.
TEST(SandboxStream, ScriptedEndClosesTheStreamWithTheEndOfTheReply) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(f.server().faults().load(
        R"([{"path": "/1.1/user.json", "endStreamAfter": 1, "disconnect": 12, "times": 1},)"
        R"( {"path": "/1.1/user.json", "endStreamAfter": 0, "times": 1}])"));
    const std::string first = R"({"id_str":"1","text":"whole"})";
    {
        StreamReader stream(f, "/1.1/user.json");
        ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) == 1; }));
        f.server().streams().publish(f.token.userId, first);
        ASSERT_TRUE(stream.waitUntilClosed());
        EXPECT_TRUE(stream.endedWhole());
        const auto got = lines(stream.text());
        ASSERT_EQ(got.size(), 3u) << stream.text();
        EXPECT_EQ(got[1], first);
        const auto notice = json::parse(got[2]);
        EXPECT_EQ(notice["disconnect"]["code"], 12);
        EXPECT_TRUE(notice["disconnect"]["stream_name"].is_string());
        EXPECT_TRUE(notice["disconnect"]["reason"].is_string());
    }
    StreamReader quiet(f, "/1.1/user.json");
    ASSERT_TRUE(quiet.waitUntilClosed());
    EXPECT_TRUE(quiet.endedWhole());
    EXPECT_EQ(countLines(quiet.text()), 1) << "the friends list, then the end";
}

}  // namespace

namespace {

// One burst call stands for a second of a busy account: tweets from followed people with photos,
// GIFs, quotes and mentions, then a like, a follow, a deletion of the oldest burst tweet and a
// direct message, each on the stream.
TEST(SandboxStream, ABurstStreamsMixedTweetsAndEvents) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    StreamReader stream(f, "/1.1/user.json");
    ASSERT_TRUE(f.server().streams().waitForConnections(1, 10));
    auto c = f.client();
    auto first = c->Post("/sandbox/burst", "screen_name=alice&tweets=8", "application/x-www-form-urlencoded");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    const auto posted = json::parse(first->body)["tweets"].get<std::vector<int64_t>>();
    ASSERT_EQ(posted.size(), 8u);
    auto second = c->Post("/sandbox/burst", "screen_name=alice&tweets=1&likes=1&follows=1&deletes=1&dms=1",
                          "application/x-www-form-urlencoded");
    ASSERT_EQ(second->status, 200) << second->body;
    EXPECT_EQ(json::parse(second->body)["deleted"].get<std::vector<int64_t>>(), std::vector<int64_t>{posted[0]});
    EXPECT_FALSE(f.server().store().tweet(posted[0]));

    // 9 tweets, then the like, the follow, the deletion and the message.
    ASSERT_TRUE(stream.waitFor([](const std::string& t) { return countLines(t) >= 14; })) << stream.text();
    std::set<std::string> media, events;
    int mentions = 0, quotes = 0, deletes = 0, messages = 0;
    const auto got = lines(stream.text());
    const auto friends = f.server().store().friends(f.token.userId);
    for (size_t i = 1; i < got.size(); ++i) {
        if (got[i].empty()) continue;
        const auto m = json::parse(got[i]);
        if (m.contains("event")) events.insert(m["event"].get<std::string>());
        if (m.contains("delete")) ++deletes;
        if (m.contains("direct_message")) ++messages;
        if (!m.contains("text")) continue;
        EXPECT_NE(std::find(friends.begin(), friends.end(), m["user"]["id"].get<int64_t>()), friends.end());
        if (m.contains("extended_entities")) media.insert(m["extended_entities"]["media"][0]["type"].get<std::string>());
        if (m["text"].get<std::string>().find("@alice") != std::string::npos) ++mentions;
        if (m.contains("quoted_status_id")) ++quotes;
    }
    EXPECT_EQ(media, (std::set<std::string>{"photo", "animated_gif"}));
    EXPECT_EQ(mentions, 2);  // every fourth: tweets 4 and 8
    EXPECT_EQ(quotes, 1);
    EXPECT_EQ(events, (std::set<std::string>{"favorite", "follow"}));
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(messages, 1);
}

}  // namespace
