// The media grid: which tweets give which tiles, the mosaic's geometry, a user's pages fetched as
// the grid is scrolled to its end, a timeline screen's media shown at once, and what a tap and a
// long press on a tile open.
#include <gtest/gtest.h>

#include "browser/BrowserScreens.h"
#include "browser/KWEImageViewController.h"
#include "browser/QMBRBrowserUtils.h"
#include "browser/QMBRUserPhotosGridViewController.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"
#include "people/QMBRProfileMediaGrid.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;
using Tile = QMBRMediaGridLayout::Tile;

namespace {

// Describes a tweet by the fields that matter to a test; the others keep their defaults.
// Designated initialisers must follow the order of declaration, so moving a field here can break
// the calls below.
struct Tweet {
    std::string id;
    std::string text = "";
    std::vector<std::string> photos = {};
    std::string gif = "", video = "", videoUrl = "";
    std::shared_ptr<QMBRMessage> rt = nullptr;
    std::string screenName = "someone";
};

// Builds the message from the fields given. A retweet keeps its own id and screen name, while the
// media stay with the original that it refers to.
std::shared_ptr<QMBRMessage> message(const Tweet& t) {
    auto m = std::make_shared<QMBRMessage>();
    m->setStatusId(t.id);
    m->setText(t.text);
    m->setScreenName(t.screenName);
    m->setMedia(t.photos);
    m->setGif_thumbnail(t.gif);
    m->setVideo_thumbnail(t.video);
    m->setVideo_url(t.videoUrl);
    // Text alone is enough to set the flag, because it may contain a picture link. Tests that want
    // a tweet without media therefore clear the flag by hand afterwards.
    m->setContainsImage(!t.photos.empty() || !t.gif.empty() || !t.video.empty() || !t.text.empty());
    if (t.rt) {
        m->setRtStatusId(t.rt->statusId());
        m->setRt(t.rt);
    }
    return m;
}

// The grid works on rows of a timeline, so the message is wrapped in one.
std::shared_ptr<QMBRStatus> row(const Tweet& t) { return QMBRStatus::initWithMessage(message(t)); }

// Takes the host from the same table as the code under test, so the link is recognised whatever
// host is set there.
std::string twitpic(const std::string& id) { return "http://" + QMBRLegacyPhotoLinks::host("twitpic.page") + "/" + id; }

// One page of the user's tweets as the service writes them, each with one photo.
std::string photoPage(int fromId, int count) {
    // Ids count down as in a real timeline, newest first: photoPage(1000, 30) runs from 1000 to
    // 971.
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(fromId - i);
        // The comma goes in front of each entry but the first, which keeps the array valid for a
        // count of one or zero.
        if (i) out += ",";
        out += R"({"id":)" + id + R"(,"id_str":")" + id + R"(","full_text":"photo )" + id +
               R"(","created_at":"Mon Dec 14 06:00:00 +0000 2026","user":{"id":7,"id_str":"7","screen_name":"ann","name":"Ann"},)" +
               R"("entities":{"media":[{"media_url_https":"https://pbs.example/)" + id + R"(.jpg","type":"photo","url":"https://t.co/x)" + id +
               R"(","expanded_url":"https://example/x","display_url":"pic"}]}})";
    }
    return out + "]";
}

}  // namespace

// Five rows become six items: three photos, one link, one moving picture, nothing for the plain
// text and one from the retweet. The order of the rows and of the photos within a row is kept.
TEST(MediaGridItems, EachTweetGivesALinkItemOrItsMovingPictureOrItsPhotos) {
    const std::string link = twitpic("abc");
    auto original = message({.id = "5", .photos = {"https://p/rt.jpg"}, .screenName = "author"});
    // The first row has a link that is no picture, so its attached photos are used. The second has
    // an ordinary link followed by a picture link, and there the picture link wins over the
    // attached photo.
    const std::vector<std::shared_ptr<QMBRStatus>> rows = {
        row({.id = "9", .text = "three " + std::string("https://x/not-a-picture"), .photos = {"https://p/1", "https://p/2", "https://p/3"}}),
        row({.id = "8", .text = "see http://example.com/page and " + link, .photos = {"https://p/ignored"}}),
        row({.id = "7", .gif = "https://p/gif.jpg", .videoUrl = "https://v/gif.mp4"}),
        row({.id = "6", .text = "no media at all"}),
        row({.id = "4", .rt = original, .screenName = "retweeter"}),
    };
    // The helper marked this message as having an image because it has text; without this line the
    // row would not stand for a tweet with no media.
    rows[3]->message()->setContainsImage(false);
    const auto items = QMBRUserPhotosGridViewController::buildItems(rows);
    struct Expect {
        const char* statusId;
        std::string thumbnail, url;
    };
    // Photos ask for the large size as their tile picture and keep the plain address for opening.
    // For the moving picture the two differ altogether: a still on the tile, a film behind it.
    const std::vector<Expect> expected = {
        {"9", "https://p/1:large", "https://p/1"},
        {"9", "https://p/2:large", "https://p/2"},
        {"9", "https://p/3:large", "https://p/3"},
        {"8", QMBRBrowserUtils::convertImageThumb(link), QMBRBrowserUtils::convertImage(link)},
        {"7", "https://p/gif.jpg:large", "https://v/gif.mp4"},
        {"4", "https://p/rt.jpg:large", "https://p/rt.jpg"},
    };
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].status->message()->statusId(), expected[i].statusId) << "a retweet's item keeps the retweet's row";
        EXPECT_EQ(items[i].thumbnail, expected[i].thumbnail);
        EXPECT_EQ(items[i].url, expected[i].url);
    }
    // If both conversions simply returned the link, the comparisons above would still hold; this
    // makes sure that they really differ.
    EXPECT_NE(items[3].thumbnail, items[3].url);

    // Tiles: moving pictures and YouTube thumbnails are wide, every 12th other item big.
    const QMBRMediaGridItem youtube{rows[0], "https://img.youtube.com/vi/x/0.jpg", "http://youtu.be/x"};
    // The second argument is the position in the grid, and position 0 counts as a twelfth one.
    EXPECT_EQ(QMBRUserPhotosGridViewController::tileForItem(items[0], 0), Tile::Big);
    // A moving picture stays wide even at a position that would make another item big, and the
    // same holds for the YouTube thumbnail at 12.
    EXPECT_EQ(QMBRUserPhotosGridViewController::tileForItem(items[4], 0), Tile::Wide);
    EXPECT_EQ(QMBRUserPhotosGridViewController::tileForItem(youtube, 12), Tile::Wide);
    // The same item is big at 12 and small at 13, so for a photo the position decides and not the
    // picture.
    EXPECT_EQ(QMBRUserPhotosGridViewController::tileForItem(items[1], 12), Tile::Big);
    EXPECT_EQ(QMBRUserPhotosGridViewController::tileForItem(items[1], 13), Tile::Small);
}

// Each tile goes to the column that ends higher up, and the left one wins a tie. The last argument
// of the first call is the top edge, 64; the second call leaves it out and starts at 0.
TEST(MediaGridLayout, TilesGoToTheShorterColumnSmallOnesInPairs) {
    // 201 wide: columns of 100, 1 apart; small squares of 49.5.
    const auto p = QMBRMediaGridLayout::place(201, {Tile::Big, Tile::Small, Tile::Small, Tile::Wide, Tile::Small, Tile::Small}, 64);
    ASSERT_EQ(p.frames.size(), 6u);
    // The width less the gap gives (201 - 1) / 2 = 100 for a column. The tile ends at 164, so with
    // the gap the left column goes on at 165.
    EXPECT_EQ(p.frames[0], kit::Rect(0, 64, 100, 100));
    // The left column now stands at 165 and the right one still at 64, so the pair goes right. A
    // small side is (100 - 1) / 2 = 49.5.
    EXPECT_EQ(p.frames[1], kit::Rect(101, 64, 49.5, 49.5));
    // The partner starts one gap after the first: 101 + 49.5 + 1 = 151.5.
    EXPECT_EQ(p.frames[2], kit::Rect(151.5, 64, 49.5, 49.5)) << "the pair shares a row";
    // The pair moved the right column to 64 + 49.5 + 1 = 114.5. A wide tile is twice as wide as it
    // is high, which gives 99 and not the full 100 of the column.
    EXPECT_EQ(p.frames[3], kit::Rect(101, 114.5, 99, 49.5)) << "the right column is shorter";
    EXPECT_EQ(p.frames[4], kit::Rect(0, 165, 49.5, 49.5)) << "both columns at 165: the left one";
    EXPECT_EQ(p.frames[5], kit::Rect(50.5, 165, 49.5, 49.5));
    // The last row starts at 165 and is 49.5 high; the height also includes the gap after it,
    // hence 215.5.
    EXPECT_EQ(p.height, 215.5);
    // A small tile without a partner stands alone.
    const auto lone = QMBRMediaGridLayout::place(201, {Tile::Small, Tile::Wide});
    EXPECT_EQ(lone.frames[0], kit::Rect(0, 0, 49.5, 49.5));
    // The lone small tile has already taken the left column down to 50.5, so the wide one starts
    // at the top of the right column.
    EXPECT_EQ(lone.frames[1], kit::Rect(101, 0, 99, 49.5));
}

// Shows an empty root screen from which the grids are opened by name, through the same factory
// that the app's screens use.
class MediaGridScreen : public PeopleScreenTest {
protected:
    MediaGridScreen() {
        // Attached before any screen is made, so that work meant for the main run loop is done on
        // the test's own thread.
        kit::RunLoop::main().attachToCurrentThread();
        corvanaRegisterBrowserScreens();
        root = kit::ViewController::make();
        show(root);
    }
    // Counts just the timeline requests, so thumbnails or other traffic do not disturb the number.
    size_t timelineRequests() const { return requestsTo("/1.1/statuses/user_timeline.json"); }
    // Goes 10 points past the last full position: content of 1000 in a view of 600 is scrolled to
    // 410. Content shorter than the view would give a negative offset, which the maximum turns
    // into 0.
    void scrollToEnd(QMBRUserPhotosGridViewController& grid) {
        auto& cv = *grid.collectionView();
        cv.setContentOffset({0, std::max(0.0, cv.contentSize().height - cv.bounds().height() + 10)});
    }
    std::shared_ptr<kit::ViewController> root;
};

TEST_F(MediaGridScreen, AUsersPagesArriveAsTheGridIsScrolledToItsEnd) {
    // The server numbers its answers by the order of asking and ignores the parameters: first 1000
    // to 971, then 970 to 941. What the grid really asked for is therefore checked separately from
    // the requests.
    int served = 0;
    signedIn.server.route("GET", "/1.1/statuses/user_timeline.json",
                          [&](const RecordedRequest&) { return Reply::json(photoPage(1000 - 30 * served++, 30)); }, true);
    auto shown = CorvanaScreenFactory::push(*root, "user.photos", kit::Value(kit::Value::Dictionary{{"screen_name", "ann"}}));
    auto grid = std::dynamic_pointer_cast<QMBRUserPhotosGridViewController>(shown);
    ASSERT_TRUE(grid);
    settle();
    EXPECT_EQ(grid->title(), "@ann");
    ASSERT_TRUE(waitFor([&] { return grid->filteredTimeline().size() == 30; }));
    EXPECT_FALSE(grid->showsSpinner());
    EXPECT_FALSE(grid->isLoading());
    EXPECT_EQ(grid->collectionView()->frame().size, grid->view()->bounds().size);
    EXPECT_FALSE(grid->collectionView()->visibleCells().empty());
    // Frames are compared next, so any layout still pending has to be done first.
    window->layoutIfNeeded();
    // What a window host repaints: the areas views report when what they show changes.
    std::vector<kit::Rect> redrawn;
    kit::View::setInvalidationHandler([&](kit::Window&, kit::Rect r) { redrawn.push_back(r); });
    // The handler refers to this frame: it goes however the test leaves it.
    struct HandlerReset {
        // Declared after the vector the handler writes to, so it runs before that vector is
        // destroyed, also when a failed ASSERT leaves the test early.
        ~HandlerReset() { kit::View::setInvalidationHandler(nullptr); }
    } handlerReset;
    for (const auto& cell : grid->collectionView()->visibleCells()) {
        // The cast is not checked; it relies on the grid filling its collection view with this one
        // kind of cell.
        auto& tile = static_cast<PXMosaicCollectionViewCell&>(*cell);
        EXPECT_EQ(tile.imageView()->frame(), tile.bounds()) << "the picture covers its tile";
        EXPECT_GT(tile.bounds().width(), 0);
        // A thumbnail arriving (or fading in) repaints its tile, which it can only do from a tile
        // that is its superview.
        for (const auto& part : {tile.imageView(), tile.playButton()})
            EXPECT_EQ(part->window(), window.get());
        // Its own thumbnail may have come and faded in already: start from a hidden picture.
        tile.imageView()->setAlpha(0);
        // Emptied after the picture was hidden, so that hiding it is not counted. What remains is
        // one report for the new image and one for the alpha.
        redrawn.clear();
        tile.imageView()->setImage(kit::Image::blank(4, 4));
        tile.imageView()->setAlpha(1);
        ASSERT_EQ(redrawn.size(), 2u);
        // Only the part of the tile the grid shows: a row cut by the grid's bottom edge repaints
        // the strip that can be seen.
        const auto& grid2 = grid->collectionView();
        // The visible part of the grid, in the same window coordinates as the areas the handler
        // receives, so the two can be intersected and compared.
        auto shown = grid2->convertRectToView(grid2->bounds(), nullptr);
        EXPECT_EQ(redrawn[0],
                  tile.imageView()->convertRectToView(tile.imageView()->bounds(), nullptr).intersection(shown));
    }
    // The scrolling below would go on filling the list, so the handler goes now; the guard merely
    // repeats this at the end.
    kit::View::setInvalidationHandler(nullptr);
    auto first = signedIn.server.requests().front().queryParams();
    // The pair is searched for anywhere in the query, because the order of the parameters does not
    // matter.
    EXPECT_NE(std::find(first.begin(), first.end(), std::pair<std::string, std::string>{"screen_name", "ann"}), first.end());

    // At the end: the next page, older than the oldest row; scrolling again meanwhile asks nothing.
    scrollToEnd(*grid);
    // Loading has to begin during the scroll itself; that is what lets the second scroll below be
    // recognised as superfluous.
    EXPECT_TRUE(grid->isLoading());
    scrollToEnd(*grid);
    ASSERT_TRUE(waitFor([&] { return grid->filteredTimeline().size() == 60; }));
    settleNetwork();
    // One request for the first page and one for the next, although the end was reached twice. The
    // network is given time to settle first, so a third request could not slip by uncounted.
    EXPECT_EQ(timelineRequests(), 2u);
    auto second = signedIn.server.requests().back().queryParams();
    // The first page ended with id 971, and that is the limit sent for the next one.
    EXPECT_NE(std::find(second.begin(), second.end(), std::pair<std::string, std::string>{"max_id", "971"}), second.end());
    // The second page runs from 970 to 941, so its oldest photo stands last in the grid.
    EXPECT_EQ(grid->filteredTimeline().back().url, "https://pbs.example/941.jpg");
    EXPECT_EQ(grid->collectionView()->numberOfItemsInSection(0), 60);
}

// This grid is given a finished timeline instead of a user name, so it has its items as soon as it
// opens and never asks the service.
TEST_F(MediaGridScreen, ATimelineScreensMediaShowAtOnceInAModalGrid) {
    auto timeline = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "");
    timeline->insertStatusToSortedTimelineNoCompare(row({.id = "3", .photos = {"https://p/a", "https://p/b"}}));
    timeline->insertStatusToSortedTimelineNoCompare(row({.id = "2", .text = "words"}));
    timeline->insertStatusToSortedTimelineNoCompare(row({.id = "1", .video = "https://p/v.jpg", .videoUrl = "https://v/v.mp4"}));
    // Index 1 is the row with words only, whose flag the helper set because of its text.
    timeline->statusAtIndex(1)->message()->setContainsImage(false);
    auto shown = CorvanaScreenFactory::present(*root, "mediagrid", kit::Value(kit::Value::Dictionary{{"timeline", kit::Value::object(timeline)}}));
    auto grid = std::dynamic_pointer_cast<QMBRUserPhotosGridViewController>(shown);
    ASSERT_TRUE(grid);
    settle();
    EXPECT_TRUE(grid->isModal());
    EXPECT_EQ(grid->title(), "Media Timeline");
    // Two photos from the first row, none from the second and the film from the third.
    ASSERT_EQ(grid->filteredTimeline().size(), 3u);
    EXPECT_EQ(grid->filteredTimeline()[2].url, "https://v/v.mp4");
    EXPECT_FALSE(grid->showsSpinner());
    // It never grows: a new row of the screen's and a scroll to the end change nothing.
    timeline->insertStatusToSortedTimelineNoCompare(row({.id = "0", .photos = {"https://p/late"}}));
    scrollToEnd(*grid);
    // Waits for the network even though nothing should be sent, so that a wrong request would have
    // arrived by the time they are counted.
    settleNetwork();
    EXPECT_EQ(grid->filteredTimeline().size(), 3u);
    EXPECT_EQ(timelineRequests(), 0u);
    // Done closes the grid's own navigation controller.
    auto done = grid->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->systemItem(), kit::BarButtonSystemItem::Done);
    ASSERT_TRUE(grid->navigationController());
    // What the root presents is the navigation controller made around the grid, so closing has to
    // dismiss that one.
    EXPECT_EQ(nav->presentedViewController().get(), grid->navigationController());
    done->sendAction();
    settle();
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(MediaGridScreen, InADarkThemeTheBarIsDarkWhetherTheGridIsPushedOrHasItsOwnStack) {
    // The colours are shared by the whole process, so the test puts them back at its end.
    QMBRColors::instance().setupColors(QMBRColors::Dark);
    const auto barColour = QMBRColors::instance().navBarBackgroundColor();
    // Without this check, a missing colour on both sides would pass for a match.
    ASSERT_TRUE(barColour);
    // An empty timeline is enough here, because the bar does not depend on any rows.
    signedIn.server.route("GET", "/1.1/statuses/user_timeline.json", Reply::json("[]"), true);
    auto timeline = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "");
    const std::pair<const char*, kit::Value> openers[] = {
        {"user.photos", kit::Value(kit::Value::Dictionary{{"screen_name", "ann"}})},
        {"mediagrid", kit::Value(kit::Value::Dictionary{{"timeline", kit::Value::object(timeline)}})},
    };
    // Both kinds are opened through the same call, but the first joins the existing stack while
    // the second brings its own. That is why they are also closed in different ways.
    for (const auto& [kind, params] : openers) {
        SCOPED_TRACE(kind);
        auto grid = std::dynamic_pointer_cast<QMBRUserPhotosGridViewController>(CorvanaScreenFactory::present(*root, kind, params));
        ASSERT_TRUE(grid);
        settle();
        ASSERT_TRUE(grid->navigationController());
        auto bar = grid->navigationController()->navigationBar();
        EXPECT_EQ(bar->barTintColor(), barColour);
        EXPECT_EQ(bar->barStyle(), kit::BarStyle::Black);
        if (grid->isModal()) grid->dismissViewControllerAnimated(false);
        else nav->popViewControllerAnimated(false);
        // The pushed grid asks for a timeline, and its answer should have arrived before the next
        // round begins.
        settleNetwork();
        settle();
    }
    QMBRColors::resetInstance();
}

TEST_F(MediaGridScreen, TapsOpenTheViewerThePlayerOrTheOutsideAppAndALongPressOpensTheTweet) {
    auto timeline = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "");
    const std::string youtu = QMBRBrowserUtils::youTubeShortPrefix() + "clip";
    auto original = message({.id = "50", .photos = {"https://p/rt"}, .screenName = "author"});
    timeline->insertStatusToSortedTimelineNoCompare(row({.id = "4", .photos = {"https://p/photo"}}));
    timeline->insertStatusToSortedTimelineNoCompare(row({.id = "3", .gif = "https://p/g.jpg", .videoUrl = "https://v/g.mp4"}));
    // The YouTube link in the text goes before the attached photo, so this tile leads out of the
    // app.
    timeline->insertStatusToSortedTimelineNoCompare(row({.id = "2", .text = "watch " + youtu, .photos = {"https://p/x"}}));
    timeline->insertStatusToSortedTimelineNoCompare(row({.id = "1", .rt = original, .screenName = SignedInFixture::kScreenName}));
    auto grid = std::dynamic_pointer_cast<QMBRUserPhotosGridViewController>(CorvanaScreenFactory::present(
        *root, "media.timeline", kit::Value(kit::Value::Dictionary{{"timeline", kit::Value::object(timeline)}})));
    ASSERT_TRUE(grid);
    settle();
    // Each row gives exactly one item, so the positions used below are those of the rows as they
    // were added.
    ASSERT_EQ(grid->filteredTimeline().size(), 4u);
    // The list already has entries from opening the grid, so the checks below count from here.
    const size_t before = CorvanaScreenFactory::opened().size();

    grid->singlePressImage(2);
    settle();
    ASSERT_FALSE(kit::Application::sharedApplication().openedURLs().empty());
    EXPECT_EQ(kit::Application::sharedApplication().openedURLs().back(), grid->filteredTimeline()[2].url);

    grid->singlePressImage(1);
    settle();
    // Exactly one more than before: the film was opened as a screen, and the YouTube tap before it
    // was not.
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), before + 1);
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "video");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["url"].toString(), "https://v/g.mp4");
    // The row was given as a gif, so the player is asked to start over at the end.
    EXPECT_TRUE(CorvanaScreenFactory::opened().back().params["repeat"].toBool());
    // The player may already have closed itself (its address does not load here); dismissing then
    // would take the grid itself away.
    if (grid->presentedViewController()) grid->dismissViewControllerAnimated(false);
    settle();

    grid->singlePressImage(0);
    // The viewer comes up once its background is prepared off the main thread.
    std::shared_ptr<KWEImageViewController> viewer;
    // The cast gives null both while nothing is presented and while some other screen is, so the
    // wait ends with the viewer itself.
    ASSERT_TRUE(waitFor([&] {
        viewer = std::dynamic_pointer_cast<KWEImageViewController>(grid->presentedViewController());
        return viewer != nullptr;
    }));
    EXPECT_EQ(viewer->imageInfo().imageURL, "https://p/photo");
    grid->dismissViewControllerAnimated(false);
    settle();

    grid->longPressImage(3);
    settle();
    const auto& detail = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(detail.kind, "detail");
    // The shared pointers are compared, so the detail must receive the original message itself and
    // not a copy. The retweeter's name and the retweet's own id travel beside it, since the
    // original does not know them.
    EXPECT_EQ(detail.params["message"].getObject<QMBRMessage>(), original);
    EXPECT_EQ(detail.params["rt_screen_name"].toString(), SignedInFixture::kScreenName);
    EXPECT_EQ(detail.params["rt_tweet_id"].toString(), "1");
}
