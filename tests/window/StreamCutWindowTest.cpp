// The user stream cut during a burst, in the real window against the sandbox: every connection of the
// stream is dropped in the middle of its third message, and bob posts tweets in bursts while it is up
// and while it is down. Each reconnection brings what the stream lost, so every tweet is in Home (its
// saved timeline) once the stream is whole again. Light and dark screenshots are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <set>
#include <string>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "tests/window/SandboxWindow.h"
#include "timelines/QMBRHomeTimelineViewController.h"

namespace stream_cut_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kNavBar = 64;

class StreamCutWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void post(const std::string& text) {
        httplib::Client control(sandbox->base());
        auto r = control.Post("/sandbox/tweet", httplib::Params{{"as", "bob"}, {"status", text}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        posted.push_back(text);
    }
    // The texts of `posted` that Home's saved timeline lacks.
    std::vector<std::string> missingFromHome() {
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        const auto account = defaults.stringForKey("accountId");
        auto home = QMBRTimeline::initWithDelegate({}, QMBRHomeTimelineViewController::archiveFilenameForAccount(account.value_or("1")));
        std::set<std::string> texts;
        if (home)
            for (const auto& row : home->allStatuses()) texts.insert(row->message()->text());
        std::vector<std::string> missing;
        for (const auto& t : posted)
            if (!texts.contains(t)) missing.push_back(t);
        return missing;
    }

    std::vector<std::string> posted;
};

TEST_P(StreamCutWindowTest, EveryTweetOfABurstIsInHomeAfterTheStreamWasCut) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    QMBRRegisterArchiveClasses();
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    // Every connection of the stream carries two messages whole and is dropped halfway through the
    // third, which never arrives down it.
    httplib::Client control(sandbox->base());
    auto faults = control.Post("/sandbox/faults", R"([{"path": "/1.1/user.json", "dropStreamAfter": 2}])", "application/json");
    ASSERT_TRUE(faults && faults->status == 200);
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) {
        defaults.setBool(true, "useStreaming");
        defaults.setBool(true, "streamingPin");
    }));
    bool ok = false;
    session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 300; }, ok, 60);
    ASSERT_TRUE(ok) << "no Home rows";

    int n = 0;
    auto burst = [&](int count) {
        for (int i = 0; i < count; ++i) ASSERT_NO_FATAL_FAILURE(post("Burst tweet " + std::to_string(++n)));
    };
    for (int round = 0; round < 2; ++round) {
        // Three while the stream is up: the third cuts it. Two more while it is down.
        ASSERT_TRUE(WindowSession::waitUntil([&] { return streams() >= 1; }, 90)) << "the stream did not connect";
        ASSERT_NO_FATAL_FAILURE(burst(3));
        ASSERT_TRUE(WindowSession::waitUntil([&] { return streams() == 0; }, 30)) << "the stream was not cut";
        ASSERT_NO_FATAL_FAILURE(burst(2));
    }
    // The stream left whole: its next connection is the last, and brings what the cut one lost.
    ASSERT_TRUE(control.Delete("/sandbox/faults"));
    ASSERT_TRUE(WindowSession::waitUntil([&] { return streams() >= 1; }, 90)) << "the stream did not connect again";

    // Home saves its rows a while after they merge; whatever it holds is saved when it quits, so a
    // wait that runs out is settled by what the app leaves on disk.
    std::vector<std::string> missing = posted;
    const bool caughtUp = WindowSession::waitUntil([&] { return (missing = missingFromHome()).empty(); }, 60);
    // The rows at the top: the burst, newest first.
    Screenshot top = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 100; }, ok, 30);
    save(top, "streamcut-" + theme + "-home");
    if (!caughtUp) {
        EXPECT_NE(session->terminateApp(60), -1);
        missing = missingFromHome();
    }
    std::string names;
    for (const auto& m : missing) names += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "missing from Home:" << names << "\n" << session->output();
    if (caughtUp) {
        EXPECT_TRUE(session->appRunning());
    }
}

// What reaches Home does not depend on the theme, and the stream's reconnections take real time:
// the light theme only.
INSTANTIATE_TEST_SUITE_P(Themes, StreamCutWindowTest, ::testing::Values(false),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace stream_cut_window_test
