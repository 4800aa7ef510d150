// A reply's detail and its conversation's story in the real window against the sandbox. Alice's
// answer to Carol, who answered Bob, heads Home; its detail shows the two tweets it answers as
// tweet rows under the page. From the options its conversation opens, and the conversation's
// Action button makes a story of it: the "Create story" sheet, the composer with the story's
// address, and (with the story service refusing) "Story failed to create". Light and dark
// screenshots of each step are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace detail_chain_window_test {

using corvana::testing::Screenshot;

constexpr int kChainColumn = corvana::testing::SandboxWindow::kSideBarWidth;
constexpr int kChainNavBar = 64;
constexpr int kChainPageTop = 112;  // the page under the author's header
constexpr int kChainBar = 44;       // the detail's bar of actions
// The detail's "Additional options" button, last of the bar's six.
constexpr int kChainMoreX = 275 + 16;
// Action sheets without an anchor grow down from the window's centre, or end there when they are
// too tall for that: a title line, then rows of 44 points.
constexpr int kSheetTitle = 40, kSheetRow = 44;

class DetailChainWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Posts `text` as `as`, answering `replyTo` when it is set; the new tweet's id.
    std::string postTweet(const std::string& as, const std::string& text, const std::string& replyTo = {}) {
        httplib::Client control(sandbox->base());
        httplib::Params params{{"as", as}, {"status", text}};
        if (!replyTo.empty()) params.emplace("in_reply_to_status_id", replyTo);
        auto reply = control.Post("/sandbox/tweet", params);
        EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
        if (!reply) return {};
        const std::string key = "\"id_str\":\"";
        const auto at = reply->body.find(key);
        return at == std::string::npos ? std::string() : reply->body.substr(at + key.size(), reply->body.find('"', at + key.size()) - at - key.size());
    }
    // The centre of row `row` of an action sheet of `rows` rows under a title.
    int sheetRowY(int rows, int row) const {
        const int height = kSheetTitle + rows * kSheetRow;
        const int top = h / 2 + height <= h ? h / 2 : std::max(0, h / 2 - height);
        return top + kSheetTitle + row * kSheetRow + kSheetRow / 2;
    }
    int64_t sectionChange(const Screenshot& a, const Screenshot& b) const { return areaChange(a, b, kChainNavBar, h - kChainNavBar); }
    // Waits until the screen stops changing (pictures and avatars arrive late).
    Screenshot still(Screenshot shot) {
        bool ok = false;
        for (int i = 0; i < 10; ++i) {
            Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
            const bool same = sectionChange(next, shot) == 0;
            shot = next;
            if (same) break;
        }
        return shot;
    }
};

TEST_P(DetailChainWindowTest, AReplysChainAndItsConversationsStory) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    const std::string root = postTweet("bob", "Where shall we meet for lunch on Friday?");
    const std::string answer = postTweet("carol", "@bob The cafe by the river, the one with the green door?", root);
    ASSERT_FALSE(postTweet("alice", "@carol @bob Sounds good, see you there at one", answer).empty());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));

    bool ok = false;
    Screenshot rows = session->settled([&](const Screenshot& s) { return colours(s, kChainNavBar, h) > 300; }, ok, 30);
    ASSERT_TRUE(ok) << session->output();
    rows = still(rows);

    // The answer heads Home: its detail, with the chain of the two tweets it answers under the page.
    ASSERT_TRUE(session->click(kChainColumn + 250, 70));
    Screenshot detail = session->settled([&](const Screenshot& s) { return sectionChange(s, rows) > 20000; }, ok, 30);
    ASSERT_TRUE(ok) << session->output();
    // The chain's rows (avatars, names, texts) fill a band well below the page's text.
    const int chainTop = kChainPageTop + 140;
    detail = session->settled([&](const Screenshot& s) { return colours(s, chainTop, chainTop + 200) > 60; }, ok, 60);
    detail = still(detail);
    save(detail, "detail-chain-" + theme);
    EXPECT_TRUE(ok) << "chain colours " << colours(detail, chainTop, chainTop + 200) << "\n" << session->output();

    // Options: "View Conversation" is the seventh of ten rows (Merged Timelines, Recent Tweets,
    // Find Retweets, Email Tweet, Delete Tweet, Edit Tweet, View Conversation, Block / Mute, Copy,
    // Cancel).
    ASSERT_TRUE(session->click(kChainColumn + kChainMoreX, h - kChainBar + 4 + 16));
    Screenshot options = session->settled([&](const Screenshot& s) { return sectionChange(s, detail) > 20000; }, ok, 30);
    save(options, "detail-chain-" + theme + "-options");
    ASSERT_TRUE(ok) << session->output();
    ASSERT_TRUE(session->click(w / 2, sheetRowY(10, 6)));
    Screenshot conversation = session->settled(
        [&](const Screenshot& s) { return sectionChange(s, options) > 20000 && colours(s, kChainNavBar, h) > 300; }, ok, 40);
    conversation = still(conversation);
    save(conversation, "detail-chain-" + theme + "-conversation");
    ASSERT_TRUE(ok) << session->output();

    // The Action button, at the bar's right end (right of Search): the story sheet. With the story
    // service refusing once, "Tweet Story" says the story failed, for two seconds.
    {
        httplib::Client control(sandbox->base());
        auto fault = control.Post("/sandbox/faults",
                                  R"({"method":"POST","path":"/services/storify/*","status":500,"code":131,)"
                                  R"("message":"Internal error","times":1})",
                                  "application/json");
        ASSERT_TRUE(fault && fault->status == 200) << (fault ? fault->body : "no answer");
    }
    ASSERT_TRUE(session->click(w - 46, 22));
    Screenshot sheet = session->settled([&](const Screenshot& s) { return sectionChange(s, conversation) > 20000; }, ok, 30);
    save(sheet, "detail-chain-" + theme + "-story-sheet");
    ASSERT_TRUE(ok) << session->output();
    ASSERT_TRUE(session->click(w / 2, sheetRowY(3, 0)));
    // The overlay's dark box in the middle of the screen.
    Screenshot failed = session->settled([&](const Screenshot& s) { return areaChange(s, conversation, h / 2 - 60, 120) > 3000; }, ok, 30);
    save(failed, "detail-chain-" + theme + "-story-failed");
    ASSERT_TRUE(ok) << session->output();
    Screenshot gone = session->settled([&](const Screenshot& s) { return areaChange(s, conversation, h / 2 - 60, 120) < 200; }, ok, 30);
    ASSERT_TRUE(ok) << "the overlay stayed\n" << session->output();

    // Again: the composer opens over the conversation with the story's address.
    ASSERT_TRUE(session->click(w - 46, 22));
    sheet = session->settled([&](const Screenshot& s) { return sectionChange(s, gone) > 20000; }, ok, 30);
    ASSERT_TRUE(ok) << session->output();
    ASSERT_TRUE(session->click(w / 2, sheetRowY(3, 0)));
    Screenshot composer = session->settled(
        [&](const Screenshot& s) { return sectionChange(s, conversation) > 40000 && sectionChange(s, sheet) > 20000; }, ok, 40);
    composer = still(composer);
    save(composer, "detail-chain-" + theme + "-story-tweet");
    ASSERT_TRUE(ok) << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, DetailChainWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace detail_chain_window_test
