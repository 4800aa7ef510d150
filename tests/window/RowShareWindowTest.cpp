// A row's share sheet in the real window against the sandbox: bob's answer to alice heads Home, and a
// long press on its row opens the share sheet over the list (the list stays, nothing else opens); a
// click outside the sheet closes it. Light and dark screenshots are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace row_share_window_test {

using corvana::testing::Screenshot;

constexpr int kNavBar = 64;   // the section's navigation bar
constexpr int kFirstRowY = kNavBar + 40;  // inside the first row, right of its text

class RowShareWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Posts as `as`; the new tweet's id.
    std::string post(const std::string& as, const std::string& text, const std::string& inReplyTo = {}) {
        httplib::Client control(sandbox->base());
        httplib::Params params{{"as", as}, {"status", text}};
        if (!inReplyTo.empty()) params.emplace("in_reply_to_status_id", inReplyTo);
        auto r = control.Post("/sandbox/tweet", params);
        if (!r || r->status != 200) return {};
        const std::string key = "\"id_str\":\"";
        const auto at = r->body.find(key);
        if (at == std::string::npos) return {};
        return r->body.substr(at + key.size(), r->body.find('"', at + key.size()) - at - key.size());
    }
    // The band under the first row, in the middle of the list, where the sheet hangs from the row:
    // only the rows' text lies there otherwise.
    int64_t sheetBandChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kSideBarWidth + (w - kSideBarWidth) / 2;
        return a.differingPixels(b, x + centre - 120, y + 140, 240, 160);
    }
    // The navigation bar's title band.
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        return a.differingPixels(b, x + kSideBarWidth + 100, y + 8, w - kSideBarWidth - 200, 28);
    }
};

TEST_P(RowShareWindowTest, LongPressOnARowOpensItsShareSheet) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    const std::string question = post("alice", "Lunch at noon?");
    ASSERT_FALSE(question.empty());
    ASSERT_FALSE(post("bob", "@alice Noon works", question).empty());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));

    bool ok = false;
    Screenshot home = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 300; }, ok, 60);
    save(home, "rowshare-" + theme + "-home");
    ASSERT_TRUE(ok) << "the Home section shows no rows";

    // The hold lands right of the short text, on no link: the row's own long press.
    const int holdX = w - 200;
    ASSERT_TRUE(session->hold(holdX, kFirstRowY, 1.2));
    auto sheetShown = [&](const Screenshot& s) {
        return titleChange(s, home) < 50 && sheetBandChange(s, home) > 3000;
    };
    Screenshot sheet = session->settled(sheetShown, ok, 20);
    if (!ok) {
        // A machine under load may deliver the press late enough that it reads as a tap: a person
        // would hold again.
        ASSERT_TRUE(session->click(kSideBarWidth + 40, 22));
        ASSERT_TRUE(session->hold(holdX, kFirstRowY, 1.2));
        sheet = session->settled(sheetShown, ok, 20);
    }
    save(sheet, "rowshare-" + theme + "-sheet");
    ASSERT_TRUE(ok) << "no share sheet over Home: changed " << sheetBandChange(sheet, home)
                    << ", title changed " << titleChange(sheet, home) << "\n"
                    << session->output();

    // A click outside the sheet, on the bar's title, closes it: Home as it was.
    ASSERT_TRUE(session->click(kSideBarWidth + (w - kSideBarWidth) / 2, 22));
    Screenshot closed = session->settled(
        [&](const Screenshot& s) { return sheetBandChange(s, home) < 300; }, ok, 20);
    save(closed, "rowshare-" + theme + "-closed");
    EXPECT_TRUE(ok) << "the sheet stayed: changed " << sheetBandChange(closed, home);
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, RowShareWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace row_share_window_test
