// The picture page of the older photo hosts: the two picture addresses, the page built around them
// (checked and escaped), the tap bridge that hides and restores the frame, and the finishing script.
#include <gtest/gtest.h>

#include "browser/QMBRImageViewController.h"
#include "kit/ui/TextView.h"
#include "tests/browser/BrowserTestSupport.h"

namespace {

// Each host has its own way of naming sizes, so a row gives one link with both answers: yfrog
// takes a suffix, twitpic and img.ly a path segment, and picplz another host with the id built
// into a file name. A link that no rule matches, such as the example.com one, comes back unchanged
// from both functions.
TEST(ImagePage, AddressesOfBothResolutions) {
    struct Case {
        std::string link, full, low;
    } cases[] = {
        {"http://yfrog.com/abc", "http://yfrog.com/abc:iphone", "http://yfrog.com/abc:small"},
        {"http://twitpic.com/abc", "http://twitpic.com/show/full/abc", "http://twitpic.com/show/thumb/abc"},
        {"http://img.ly/abc", "http://img.ly/show/medium/abc", "http://img.ly/show/thumb/abc"},
        {"http://picplz.com/abc", "http://s.picplz.com/pic_abc_l.jpg", "http://s.picplz.com/pic_abc_s.jpg"},
        {"http://instagram.com/p/abc/", "http://instagram.com/p/abc/media/?size=m", "http://instagram.com/p/abc/media/?size=t"},
        {"http://instagr.am/p/abc/", "http://instagr.am/p/abc/media/?size=m", "http://instagr.am/p/abc/media/?size=t"},
        // The form with a subdomain gets no size in either.
        {"http://www.instagram.com/p/abc/", "http://www.instagram.com/p/abc/", "http://www.instagram.com/p/abc/"},
        {"http://pic.gd/xyz", "http://tweetphotoapi.com/api/TPAPI.svc/imagefromurl?size=medium&url=http://pic.gd/xyz",
         "http://tweetphotoapi.com/api/TPAPI.svc/imagefromurl?size=thumbnail&url=http://pic.gd/xyz"},
        {"https://example.com/x.png", "https://example.com/x.png", "https://example.com/x.png"},
    };
    for (const auto& c : cases) {
        // The rows share the same two expectations, so the trace is what tells which link failed.
        SCOPED_TRACE(c.link);
        EXPECT_EQ(QMBRImageViewController::fullResolutionURL(c.link), c.full);
        EXPECT_EQ(QMBRImageViewController::lowResolutionURL(c.link), c.low);
    }
}

// The first address belongs to the small picture and the second to the full one. Giving one good
// and one refused address shows that they are judged separately: the small image stays in the page
// while the full one is dropped.
TEST(ImagePage, PageCarriesOnlyCheckedEscapedAddresses) {
    const std::string page = QMBRImageViewController::pageHTML("http://a.example/s?x=1&y=2", "javascript:alert(1)", 320, 480);
    // Inside an attribute a bare ampersand has to be written as an entity, and the browser turns
    // it back into x=1&y=2 before it asks for the picture.
    EXPECT_NE(page.find("src=\"http://a.example/s?x=1&amp;y=2\""), std::string::npos);
    EXPECT_EQ(page.find("javascript:"), std::string::npos);
    EXPECT_EQ(page.find("imageToDownload"), std::string::npos) << "the refused address leaves its image out";
    EXPECT_NE(page.find("id=\"imageDownloadLow\" width=\"320\" height=\"480\""), std::string::npos);
    EXPECT_NE(page.find("function finishLoading()"), std::string::npos);
    // An address that would close its attribute is no URL: left out.
    const std::string quoted = QMBRImageViewController::pageHTML("http://a.example/\"onerror=\"x", "", 320, 480);
    EXPECT_EQ(quoted.find("onerror"), std::string::npos);
}

class ImagePageScreen : public BrowserTest {};

TEST_F(ImagePageScreen, TapsOnThePictureToggleTheFrame) {
    auto page = QMBRImageViewController::init();
    page->setUrl("http://yfrog.com/abc");
    page->setMessage("http://yfrog.com/abc");
    auto pageNav = kit::NavigationController::initWithRootViewController(page);
    root->presentViewController(pageNav, false);
    clock.advance(0.5);
    auto& engine = *kit::RecordingWebEngine::of(*page->webView());
    ASSERT_FALSE(engine.calls().empty());
    EXPECT_EQ(engine.calls().front().kind, "html");
    // A search backwards from position 0 can match only at the very start, so npos means that the
    // base address does not begin with file:.
    EXPECT_EQ(engine.calls().front().baseUrl.rfind("file:", 0), std::string::npos);
    EXPECT_EQ(page->captionView()->text(), "http://yfrog.com/abc");
    EXPECT_EQ(page->navigationItem().title(), "Picture");

    // Host names do not depend on case, so both spellings have to work. Each round hides the frame
    // and then shows it again, which leaves the second spelling the same starting state as the
    // first.
    for (const char* bridge : {"http://CorvanaParser/", "http://corvanaparser/"}) {
        // The bridge address is a signal and not a page: refusing the navigation keeps the picture
        // on screen.
        EXPECT_EQ(engine.navigate(bridge), kit::NavigationPolicy::Cancel);
        EXPECT_TRUE(page->isFrameHidden());
        EXPECT_TRUE(pageNav->isNavigationBarHidden());
        EXPECT_TRUE(page->captionView()->isHidden());
        EXPECT_EQ(engine.navigate(bridge), kit::NavigationPolicy::Cancel);
        EXPECT_FALSE(page->isFrameHidden());
        EXPECT_FALSE(pageNav->isNavigationBarHidden());
        EXPECT_FALSE(page->captionView()->isHidden());
    }
    // A finished page hides the small picture under the full one.
    EXPECT_EQ(engine.navigate("http://yfrog.com/abc:iphone"), kit::NavigationPolicy::Allow);
    // An allowed navigation ends in a finished load, and the script has to be the last call made
    // for it.
    EXPECT_EQ(engine.calls().back().kind, "script");
    EXPECT_EQ(engine.calls().back().text, "finishLoading();");
}

}  // namespace
