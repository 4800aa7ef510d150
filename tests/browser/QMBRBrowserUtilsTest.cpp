// Where a tapped link goes: the router's decisions over the browser settings, the tweet screens'
// link handling (mentions, tags, in-app links, videos, pictures), and the picture-link rewriting.
#include <gtest/gtest.h>

#include "browser/KWEImageViewController.h"
#include "browser/QMBRBrowserUtils.h"
#include "browser/QMBRReadabilityViewController.h"
#include "browser/QMBRSafariViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "model/QMBRMessage.h"
#include "tests/browser/BrowserTestSupport.h"

namespace {

// Runs links through QMBRBrowserUtils and the screen factory under chosen browser settings, then
// reduces the result to a short word that a case table can compare. settings() writes the two
// stored modes and has to run before the routing call that reads them; outcome() then drains the
// test clock and classifies the returned controller, or looks at the URLs handed outside when
// there is none. Tests that care about more than the destination inspect the controller or the
// factory's log of opened kinds instead. The picture-link table at the end needs no fixture, since
// it only compares strings.
class Router : public BrowserTest {
protected:
    // What the last routing showed: "browser", "page", "page+reader", "reader", "viewer",
    // "outside <url>", or "nothing".
    std::string outcome(const std::shared_ptr<kit::ViewController>& shown) {
        // Work put off until after the current event has to finish before anything is judged. An
        // in-app link, for example, is not yet in openedOutside() when the routing call returns,
        // and would be reported as "nothing".
        clock.runUntilIdle();
        // With no controller, the last URL handed outside is what separates "outside" from
        // "nothing". The list accumulates, so the answer is only right if earlier routings have
        // been cleared away.
        if (!shown) return openedOutside().empty() ? "nothing" : "outside " + openedOutside().back();
        if (std::dynamic_pointer_cast<KWEImageViewController>(shown)) return "viewer";
        if (auto page = std::dynamic_pointer_cast<QMBRSafariViewController>(shown))
            return page->entersReaderIfAvailable() ? "page+reader" : "page";
        if (std::dynamic_pointer_cast<QMBRReadabilityViewController>(shown)) return "reader";
        // Getting a browser back is not enough: it must also be on top of the navigation stack.
        // Otherwise the longer word is returned, which matches no expected value and so fails the
        // row with a readable reason.
        if (auto b = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(shown))
            return nav->topViewController() == b ? "browser" : "browser (not pushed)";
        return "other";
    }
    // The second value is the stored reading form, which a call can override. With browserMode 3
    // and a stored 2, openBrowserMobilizer with argument 0 is still expected to give "page", not
    // "reader".
    void settings(int64_t browserMode, int64_t mobilizer) {
        defaults().setInteger(browserMode, "browserMode");
        defaults().setInteger(mobilizer, "mobilizerBrowserMode");
    }
};

// In the rows, mode 0 pushes the browser, 3 shows the page, and an unknown mode such as 9 falls
// back to the browser. Reading form 2 gives the reader in mode 0 as well, while form 1 needs mode
// 3 to have an effect. A photo goes to the viewer whatever the modes, except through
// openBrowserStatusId. Mode 1 sends web links outside through goToPage and the "link" kind.
TEST_F(Router, DecisionsBySettingsAndLinkKind) {
    const std::string web = "https://example.com/story?id=1";
    const std::string photo = "https://pbs.twimg.com/media/abc.jpg";
    const std::string legacy = "http://yfrog.com/abc";
    struct Case {
        const char* entry;
        int64_t browserMode, mobilizer;
        std::string link;
        std::string expected;
    } cases[] = {
        {"openBrowser", 0, 0, web, "browser"},
        {"openBrowser", 3, 0, web, "page"},
        {"openBrowser", 0, 2, web, "reader"},
        {"openBrowser", 3, 1, web, "page+reader"},
        {"openBrowser", 9, 0, web, "browser"},
        {"openBrowser", 0, 0, photo, "viewer"},
        {"openBrowser", 3, 2, photo, "viewer"},
        {"openBrowserStatusId", 0, 0, photo, "browser"},
        {"openBrowserMobilizer1", 0, 0, web, "browser"},
        {"openBrowserMobilizer1", 3, 0, web, "page+reader"},
        {"openBrowserMobilizer0", 3, 2, web, "page"},
        {"openBrowserMobilizer2", 0, 0, web, "reader"},
        {"goToPage", 1, 0, web, "outside " + web},
        {"goToPage", 0, 0, web, "browser"},
        {"goToPage", 3, 0, web, "page"},
        {"link", 1, 0, web, "outside " + web},
        {"link", 1, 0, legacy, "viewer"},
        {"link", 3, 2, legacy, "viewer"},
        {"link", 0, 0, "http://youtu.be/xyz", "outside http://youtu.be/xyz"},
        {"openBrowser", 0, 0, "", "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.link + " browserMode " + std::to_string(c.browserMode) +
                     " mobilizer " + std::to_string(c.mobilizer));
        // Each row needs a rebuilt app, and its settings go in after SetUp(). The last row shows
        // why: it expects "nothing" straight after a row that sent a youtu.be link outside, and a
        // leftover entry would turn its answer into "outside" with that link.
        TearDown();
        kit::Application::sharedApplication().reset();
        SetUp();
        settings(c.browserMode, c.mobilizer);
        std::shared_ptr<kit::ViewController> shown;
        const std::string e = c.entry;
        if (e == "openBrowser") shown = QMBRBrowserUtils::openBrowser(c.link, *root);
        if (e == "openBrowserStatusId") shown = QMBRBrowserUtils::openBrowserStatusId(c.link, "42", *root);
        // The last character of the entry name is the argument, so "openBrowserMobilizer2" passes
        // '2' - '0' = 2. This works for a single digit only.
        if (e.starts_with("openBrowserMobilizer"))
            shown = QMBRBrowserUtils::openBrowserMobilizer(c.link, e.back() - '0', *root);
        if (e == "goToPage") shown = QMBRBrowserUtils::goToPage(*root, c.link);
        // This entry goes through the registered "link" kind rather than a direct call, so it also
        // covers the registration and the reading of the "url" parameter.
        if (e == "link") shown = CorvanaScreenFactory::push(*root, "link", kit::Value(kit::Value::Dictionary{{"url", c.link}}));
        EXPECT_EQ(outcome(shown), c.expected);
    }
}

TEST_F(Router, TheStatusIdReachesThePushedBrowser) {
    // Modes 0 and 0 select the pushed in-app browser, the one controller here that has a status id
    // to read. Any other mode that led elsewhere would make the cast null and stop the test at the
    // assertion.
    settings(0, 0);
    auto shown = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(
        QMBRBrowserUtils::openBrowserStatusId("https://example.com", "1234", *root));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->statusId(), "1234");
    EXPECT_EQ(shown->url(), "https://example.com");
}

TEST_F(Router, MentionsTagsAndInAppLinks) {
    auto link = [&](const std::string& url) {
        return CorvanaScreenFactory::push(*root, "link", kit::Value(kit::Value::Dictionary{{"url", url}}));
    };
    link("@anna");
    link("#rust");
    // Each link logs two entries, the "link" request and then the screen it leads to. "@anna"
    // therefore fills 0 and 1, and "#rust" fills 2 and 3, which is why at least four are required
    // before indexing. The mention loses its "@" on the way, but the tag keeps its "#".
    const auto& opened = CorvanaScreenFactory::opened();
    ASSERT_GE(opened.size(), 4u);
    EXPECT_EQ(opened[0].kind, "link");
    EXPECT_EQ(opened[1].kind, "profile");
    EXPECT_EQ(opened[1].params["screen_name"].toString(), "anna");
    EXPECT_EQ(opened[3].kind, "search");
    EXPECT_EQ(opened[3].params["query"].toString(), "#rust");

    // The in-app link leaves only after the current event.
    EXPECT_FALSE(link("corvana:///post?hello"));
    EXPECT_TRUE(openedOutside().empty());
    clock.runUntilIdle();
    ASSERT_EQ(openedOutside().size(), 1u);
    EXPECT_EQ(openedOutside()[0], "corvana:///post?hello");
}

// The tapped link is matched against the message's two thumbnails, and either match plays the same
// video_url. Only the gif match asks for repeat. With no match the yfrog link is treated as a
// picture and opens the viewer.
TEST_F(Router, VideoAndGifTilesOpenThePlayer) {
    auto message = QMBRMessage::init();
    message->setText("look http://yfrog.com/gif1");
    message->setVideo_url("https://video.example/v.mp4");
    struct Case {
        std::string gifThumb, videoThumb, tapped;
        bool opensPlayer, repeat;
    } cases[] = {
        {"http://yfrog.com/gif1", "", "http://yfrog.com/gif1", true, true},
        {"", "http://yfrog.com/gif1", "http://yfrog.com/gif1", true, false},
        // An empty thumbnail never matches, not even an empty link.
        {"", "", "http://yfrog.com/gif1", false, false},
    };
    for (const auto& c : cases) {
        // Clearing the log makes opened[0] belong to the present row. The browser kinds are
        // registered again after the reset, and that order matters.
        CorvanaScreenFactory::reset();
        corvanaRegisterBrowserScreens();
        // The message is shared by the rows, so both thumbnails are written each time, even when
        // empty. Otherwise the first row's gif thumbnail would still match in the second and ask
        // for repeat.
        message->setGif_thumbnail(c.gifThumb);
        message->setVideo_thumbnail(c.videoThumb);
        auto shown = QMBRBrowserUtils::goToPageLinkImageView(*root, message, c.tapped, nullptr);
        const auto& opened = CorvanaScreenFactory::opened();
        if (c.opensPlayer) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].kind, "video");
            EXPECT_TRUE(opened[0].presented);
            EXPECT_EQ(opened[0].params["url"].toString(), "https://video.example/v.mp4");
            EXPECT_EQ(opened[0].params["repeat"].toBool(), c.repeat);
        } else {
            // The viewer is shown without going through the factory, so the log stays empty
            // although a controller comes back.
            EXPECT_TRUE(opened.empty());
            EXPECT_TRUE(std::dynamic_pointer_cast<KWEImageViewController>(shown));
        }
        // The first advance lets the presentation finish before it is dismissed, and the second
        // lets the dismissal finish, so that the next row presents from a free root.
        clock.advance(1);
        if (shown) shown->dismissViewControllerAnimated(false);
        clock.advance(1);
    }
}

TEST_F(Router, TheViewerShowsTheTappedPictureAndTheRetweetedText) {
    auto original = QMBRMessage::init();
    original->setText("two \"http://yfrog.com/first\" and http://twitpic.com/second");
    auto retweet = QMBRMessage::init();
    // The wrapper's text differs from the original's, so the altText check below can tell which of
    // the two the viewer took.
    retweet->setText("RT: something else");
    retweet->setRtStatusId("77");
    retweet->setRt(original);

    auto first = QMBRBrowserUtils::imageInfoForLink(retweet, "http://yfrog.com/first", nullptr);
    EXPECT_EQ(first.imageURL, "http://yfrog.com/first:iphone");
    auto second = QMBRBrowserUtils::imageInfoForLink(retweet, "http://twitpic.com/second", nullptr);
    EXPECT_EQ(second.imageURL, "http://twitpic.com/show/full/second");

    auto viewer = std::dynamic_pointer_cast<KWEImageViewController>(
        QMBRBrowserUtils::goToPageLinkImageView(*root, retweet, "http://yfrog.com/first", nullptr));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->imageInfo().altText, original->text());
}

TEST_F(Router, ProtectedMediaIsSignedForTheTappedEntry) {
    auto dm = QMBRMessage::init();
    dm->setMedia({"https://ton.twitter.com/1/a.jpg", "https://ton.twitter.com/1/b.jpg", "https://ton.twitter.com/1/c.jpg"});
    // The tapped entry is the middle one of three, so code that took the first or the last entry
    // would fail here.
    auto info = QMBRBrowserUtils::imageInfoForLink(dm, "https://ton.twitter.com/1/b.jpg", nullptr);
    EXPECT_EQ(info.imageURL, "https://ton.twitter.com/1/b.jpg");
    ASSERT_TRUE(info.oauthHeader);
    EXPECT_NE(info.oauthHeader->find("OAuth"), std::string::npos);
    // Being on the protected host is not enough. A link that is absent from the message's media
    // yields an empty address and no authorization header.
    auto missing = QMBRBrowserUtils::imageInfoForLink(dm, "https://ton.twitter.com/1/z.jpg", nullptr);
    EXPECT_TRUE(missing.imageURL.empty());
    EXPECT_FALSE(missing.oauthHeader);
}

TEST_F(Router, TwitterPhotosStepThroughTheTweetsPhotos) {
    auto tweet = QMBRMessage::init();
    tweet->setMedia({"https://pbs.twimg.com/media/1.jpg", "https://pbs.twimg.com/media/2.jpg", "https://pbs.twimg.com/media/3.jpg"});
    auto viewer = std::dynamic_pointer_cast<KWEImageViewController>(
        QMBRBrowserUtils::goToPageLinkImageView(*root, tweet, "https://pbs.twimg.com/media/2.jpg", nullptr));
    ASSERT_TRUE(viewer);
    // The index counts from zero, so 2.jpg, the second of three photos, gives 1.
    EXPECT_EQ(viewer->selectedIndex(), 1);
    EXPECT_EQ(viewer->photoArray().size(), 3u);
    EXPECT_EQ(viewer->imageInfo().imageURL, "https://pbs.twimg.com/media/2.jpg");
}

// The two recognisers disagree on purpose-built rows: a youtu.be link belongs in the grid but is
// no image, while a pbs.twimg.com photo is an image but not a grid one. A link with no rewriting
// rule comes back unchanged, as example.com does. For the video only the thumbnail is rewritten,
// and its id stops before the query, so "vid?t=3" gives "vid".
TEST(PictureLinks, RecognisedAndRewritten) {
    struct Case {
        std::string link;
        bool image, gridImage;
        std::string full, thumb;
    } cases[] = {
        {"http://yfrog.com/abc", true, true, "http://yfrog.com/abc:iphone", "http://yfrog.com/abc:iphone"},
        {"http://twitpic.com/abc", true, true, "http://twitpic.com/show/full/abc", "http://twitpic.com/show/thumb/abc"},
        {"http://img.ly/abc", true, true, "http://img.ly/show/large/abc", "http://img.ly/show/medium/abc"},
        {"http://picplz.com/abc", true, true, "http://s.picplz.com/pic_abc_l.jpg", "http://s.picplz.com/pic_abc_l.jpg"},
        {"http://instagram.com/p/abc/", true, true, "http://instagram.com/p/abc/media/?size=l",
         "http://instagram.com/p/abc/media/?size=m"},
        {"http://flic.kr/p/abc", true, true, "http://flic.kr/p/abc:800px", "http://flic.kr/p/abc:480px"},
        {"http://youtu.be/vid?t=3", false, true, "http://youtu.be/vid?t=3", "http://img.youtube.com/vi/vid/hqdefault.jpg"},
        {"https://pbs.twimg.com/media/x.jpg", true, false, "https://pbs.twimg.com/media/x.jpg", "https://pbs.twimg.com/media/x.jpg"},
        {"https://example.com/page", false, false, "https://example.com/page", "https://example.com/page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(QMBRBrowserUtils::isImage(c.link), c.image);
        EXPECT_EQ(QMBRBrowserUtils::isImageForGrid(c.link), c.gridImage);
        EXPECT_EQ(QMBRBrowserUtils::convertImage(c.link), c.full);
        EXPECT_EQ(QMBRBrowserUtils::convertImageThumb(c.link), c.thumb);
    }
    // For this host the whole link becomes the value of the url parameter, rather than just its
    // last part, "xyz".
    const std::string pic = "http://pic.gd/xyz";
    EXPECT_EQ(QMBRBrowserUtils::convertImage(pic), "http://tweetphotoapi.com/api/TPAPI.svc/imagefromurl?size=medium&url=" + pic);
}

}  // namespace
