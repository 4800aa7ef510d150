// The composer against the sandbox's photo hosts: a photo sent with yFrog or img.ly chosen in the
// media settings reaches the host, whose documented answer the app reads, and the tweet the sandbox
// stores carries the host's page link; a host the sandbox gives no key for is refused by the app
// before anything is sent.
#include <gtest/gtest.h>

#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeAttachments.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/graphics/Image.h"
#include "kit/ui/TextView.h"
#include "tests/people/ProfileTestSupport.h"

namespace corvana::testing {
namespace {

class PhotoHostsSandboxTest : public ProfileSandboxTest {
protected:
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        QMBRTwitterPost::resetSharedInstance();
        ProfileSandboxTest::TearDown();
    }
    // A composer with some text and one photo, presented over the root screen.
    std::shared_ptr<QMBRTweetPostViewController> compose(const std::string& text) {
        showWindow();
        root->presentViewController(makeComposeScreen({}), false);
        settle();
        auto screen = QMBRTweetPostViewController::current();
        if (!screen) return nullptr;
        screen->textView()->setText(text);
        screen->updateTextLengthView();
        auto png = kit::Image::blank(60, 40)->pngData();
        EXPECT_TRUE(screen->attach()->attachPickedBytes(std::string(png.begin(), png.end()), "image/png", ""));
        return screen;
    }
    std::string newestTextOf(const std::string& name) {
        auto rows = sb->store().rows("SELECT text FROM tweets WHERE user_id = ? ORDER BY id DESC LIMIT 1", {userId(name)});
        return rows.empty() ? std::string() : rows[0][0];
    }
};

TEST_F(PhotoHostsSandboxTest, ThePhotoGoesToTheChosenHostAndItsPageLinkIntoTheTweet) {
    const struct {
        int64_t provider;
        const char* service;
        const char* linkStart;
    } cases[] = {
        {1, "yfrog", "http://yfrog.com/sbx"},
        {3, "imgly", "http://img.ly/sbx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        kit::UserDefaults::standardUserDefaults().setInteger(c.provider, "imageProvider");
        const std::string text = std::string("Hosted on ") + c.service;
        auto screen = compose(text);
        ASSERT_TRUE(screen);
        screen->sendButtonPushed();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return newestTextOf("alice").starts_with(text); }, 20))
            << (alert() ? alert()->title() + ": " + alert()->message() : std::string("no alert"));
        const std::string sent = newestTextOf("alice");
        EXPECT_TRUE(sent.starts_with(text + " " + c.linkStart)) << sent;
        EXPECT_EQ(sb->store().scalar("SELECT COUNT(*) FROM recorded WHERE service = ?", {std::string(c.service)}), 1);
        settleNetwork();
        QMBRTwitterPost::resetSharedInstance();
    }
}

TEST_F(PhotoHostsSandboxTest, AHostWithoutAKeyHereIsRefusedBeforeAnythingIsSent) {
    kit::UserDefaults::standardUserDefaults().setInteger(2, "imageProvider");
    auto screen = compose("Not there");
    ASSERT_TRUE(screen);
    screen->sendButtonPushed();
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Image Upload Error");
    EXPECT_NE(alert()->message().find("twitrpix.apiKey"), std::string::npos) << alert()->message();
    EXPECT_EQ(sb->store().scalar("SELECT COUNT(*) FROM recorded WHERE service = 'twitrpix'"), 0);
    EXPECT_EQ(screen->attach()->attachments()->photos().size(), 1u);
}

}  // namespace
}  // namespace corvana::testing
