// The held link menu's reader entry in the real window against the sandbox: Alice's tweet at the
// head of Home links to a page; holding the link opens the link menu, "Open with Mobilizer" offers
// the reading forms, and "Corvana Reader" opens the reader, which asks the sandbox's reader service
// for the article (not the page itself, as the in-app browser would). Light and dark screenshots
// are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace reader_entry_window_test {

using corvana::testing::Screenshot;

constexpr int kNavBar = 64;
constexpr int kColumn = corvana::testing::SandboxWindow::kSideBarWidth;
// A link the tweet text shows as a link; the reader names it to its service and never fetches it.
constexpr const char* kArticle = "https://news.example.com/story";
constexpr int kLinkX = kColumn + 240, kLinkY = 71;  // on the link in the first row
// A menu opened at the press: its first entry's middle this far down, one entry a row.
constexpr int kFirstEntryY = kLinkY + 52, kMenuRow = 44;
constexpr int kHeadingTop = 60;  // the reader's article heading, under its bar


class ReaderEntryWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    int faults(const std::string& json) {
        httplib::Client control(sandbox->base());
        auto reply = control.Post("/sandbox/faults", json, "application/json");
        if (!reply || reply->status != 200) return -1;
        const auto at = reply->body.find("\"faults\":");
        return at == std::string::npos ? -1 : std::stoi(reply->body.substr(at + 9));
    }
};

TEST_P(ReaderEntryWindowTest, CorvanaReaderFromTheHeldLinkOpensTheReader) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    {
        httplib::Client control(sandbox->base());
        auto posted = control.Post("/sandbox/tweet", httplib::Params{{"as", "alice"}, {"status", std::string("Worth reading ") + kArticle}});
        ASSERT_TRUE(posted && posted->status == 200) << (posted ? posted->body : "no answer");
    }
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) {
        defaults.setInteger(0, "browserMode");
        defaults.setInteger(0, "mobilizerBrowserMode");
        defaults.setBool(false, "useStreaming");
    }));
    bool ok = false;
    Screenshot home = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
    save(home, "reader-entry-" + theme + "-home");
    ASSERT_TRUE(ok) << session->output();
    // The reader's request is held a moment so it can be told from any other: the script is taken
    // only when the reader asks the sandbox's reader service.
    ASSERT_EQ(faults(R"({"method":"GET","path":"/read/index.php","delay":1,"times":1})"), 1);

    // Hold the link: the link menu opens at the press, "Open with Mobilizer" its fifth entry.
    ASSERT_TRUE(session->hold(kLinkX, kLinkY, 1.2));
    Screenshot menu = session->settled([&](const Screenshot& s) { return areaChange(s, home, kNavBar, h - kNavBar) > 5000; }, ok, 10);
    save(menu, "reader-entry-" + theme + "-link-menu");
    ASSERT_TRUE(ok) << "no link menu";
    ASSERT_TRUE(session->click(kLinkX, kFirstEntryY + 4 * kMenuRow));
    // The reading forms follow at the same place: "Safari Reader", then "Corvana Reader".
    Screenshot forms = session->settled(
        [&](const Screenshot& s) { return areaChange(s, menu, kNavBar, h - kNavBar) > 2000 && areaChange(s, home, kNavBar, h - kNavBar) > 3000; },
        ok, 10);
    save(forms, "reader-entry-" + theme + "-reading-forms");
    ASSERT_TRUE(ok) << "no reading forms";
    ASSERT_TRUE(session->click(kLinkX, kFirstEntryY + kMenuRow));

    // The reader asked its service for the article.
    EXPECT_TRUE(corvana::testing::WindowSession::waitUntil([&] { return faults("[]") == 0; }, 30))
        << "the reader service was not asked\n" << session->output();
    // The reader covers the section with the article, in the theme's colours.
    const uint32_t ground = dark ? 0x1c1c1e : 0xffffff;
    Screenshot reader = session->settled(
        [&](const Screenshot& s) {
            // The page's ground across the section, and the article's heading drawn under the bar.
            return areaChange(s, home, kNavBar, h - kNavBar) > 100000 && (s.at(x + w - 60, y + h / 2) & 0xffffff) == ground &&
                   s.pixelsOtherThan(s.at(x + w - 60, y + h / 2), x + 16, y + kHeadingTop, 460, 40) > 500;
        },
        ok, 30);
    save(reader, "reader-entry-" + theme + "-reader");
    EXPECT_TRUE(ok) << "no reader page shown";
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ReaderEntryWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace reader_entry_window_test
