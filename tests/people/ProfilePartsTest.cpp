// The profile screen's parts that need no sandbox: the media-grid builder, the join line, the
// banner's parallax, and how a failed load or action is told apart (against a fake Twitter).
#include <gtest/gtest.h>

#include "cells/PreviewImageView.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "kit/foundation/DateFormat.h"
#include "kit/graphics/CairoContext.h"
#include "kit/foundation/Locale.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRUser.h"
#include "people/QMBRProfileMediaGrid.h"
#include "people/QMBRUserViewController.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

// The id is the text's hash modulo 100000, so the same text gets the same id each time within a
// run. Tests that need distinct rows therefore give each row its own text.
std::shared_ptr<QMBRStatus> row(const std::string& text, std::vector<std::string> media = {}, bool containsImage = false) {
    auto m = QMBRMessage::init();
    m->setStatusId(std::to_string(std::hash<std::string>{}(text) % 100000));
    m->setScreenName("ann");
    m->setText(text);
    m->setMedia(std::move(media));
    m->setContainsImage(containsImage);
    return QMBRStatus::initWithMessage(m);
}

// Joins the two fields of an item into one string, so that a single vector comparison checks
// thumbnails, addresses, order and count together, and a failure prints readable pairs.
std::vector<std::string> thumbnails(const std::vector<QMBRProfileMediaItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.thumbnail + " -> " + i.url);
    return out;
}

TEST(ProfileMediaGrid, BuildsItemsFromLinksGifsVideosAndMediaLists) {
    const std::string page = "http://" + QMBRLegacyPhotoLinks::host("twitpic.page") + "/abc";
    // The gif row has no media list: its item has to come from the gif thumbnail and the video
    // address alone.
    auto gif = row("a gif", {}, true);
    gif->message()->setGif_thumbnail("https://img/g.jpg");
    gif->message()->setVideo_url("https://v/g.mp4");
    // Here a media entry competes with the video fields. The video thumbnail must win, and the
    // media entry must not add a second item.
    auto video = row("a video", {"https://img/ignored.jpg"});
    video->message()->setVideo_thumbnail("https://img/v.jpg");
    video->message()->setVideo_url("https://v/v.mp4");
    // The retweeting row has no media of its own, so its one item can only come from the original
    // message nested in it.
    auto original = QMBRMessage::init();
    original->setText("the original");
    original->setMedia({"https://img/rt.jpg"});
    auto retweet = row("RT", {});
    retweet->message()->setRtStatusId("9");
    retweet->message()->setRt(original);

    // Six rows go in and six items come out: none from the plain text, one each from the legacy
    // link, the gif and the video, two from the media list and one from the retweet. The 0 is the
    // number of items the grid already holds.
    auto items = QMBRProfileMediaGrid::buildItems(
        {row("no media here"), row("see " + page + " now", {}, true), gif, video,
         // An https image link is not looked at: the media list gives the items.
         row("https://" + QMBRLegacyPhotoLinks::host("twitpic.page") + "/x", {"https://img/1.jpg", "https://img/2.jpg"}),
         retweet},
        0);
    // The legacy link's expected addresses are computed with the same converters, so this test
    // does not pin their format. For the other items ":large" is added to the thumbnail only, and
    // the address to open stays as given.
    EXPECT_EQ(thumbnails(items),
              (std::vector<std::string>{QMBRLegacyPhotoLinks::convertImageThumb(page) + " -> " + QMBRLegacyPhotoLinks::convertImage(page),
                                        "https://img/g.jpg:large -> https://v/g.mp4", "https://img/v.jpg:large -> https://v/v.mp4",
                                        "https://img/1.jpg:large -> https://img/1.jpg",
                                        "https://img/2.jpg:large -> https://img/2.jpg",
                                        "https://img/rt.jpg:large -> https://img/rt.jpg"}));
    // The retweet's item keeps the row it came from.
    EXPECT_EQ(items.back().status, retweet);
    // The items follow the order of the rows: index 0 is the legacy photo, 1 the gif and 2 the
    // video.
    EXPECT_FALSE(QMBRProfileMediaGrid::showsPlayButton(items[0]));
    EXPECT_TRUE(QMBRProfileMediaGrid::showsPlayButton(items[1]));
    EXPECT_TRUE(QMBRProfileMediaGrid::showsPlayButton(items[2]));
}

// The limit is checked between tweets and not inside one, so a tweet's pictures are never split.
// Starting from 5 items, the first tweet makes 5 + 4 = 9, which is above 8, and only the 4 new
// items are returned.
TEST(ProfileMediaGrid, StopsAfterTheTweetThatTakesTheGridAboveEight) {
    std::vector<std::shared_ptr<QMBRStatus>> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(row("t" + std::to_string(i), {"a" + std::to_string(i), "b", "c", "d"}));
    // 4 + 4 = 8 is not above 8; the third tweet takes it to 12 and is the last one read.
    EXPECT_EQ(QMBRProfileMediaGrid::buildItems(rows, 0).size(), 12u);
    // A fourth tweet would make 13 items if it were read, so an unchanged 12 shows that reading
    // stopped at the third.
    rows.push_back(row("t3", {"e"}));
    EXPECT_EQ(QMBRProfileMediaGrid::buildItems(rows, 0).size(), 12u);
    // Items already in the grid count.
    EXPECT_EQ(QMBRProfileMediaGrid::buildItems(rows, 5).size(), 4u);
}

TEST(ProfileMediaGrid, AppendsOnTheMainQueueAndLaysOutBigAndSmallCells) {
    // The test thread has to own the main run loop, because the append happens there and runUntil
    // below is what gives it a turn.
    kit::RunLoop::main().attachToCurrentThread();
    auto grid = QMBRProfileMediaGrid::make(kit::Rect(0, 0, 300, 600));
    std::vector<std::shared_ptr<QMBRStatus>> rows;
    // Sixteen pictures are on offer, but the same limit as in buildItems leaves 12 after the third
    // row.
    for (int i = 0; i < 4; ++i) rows.push_back(row("t" + std::to_string(i), {"a", "b", "c", "d"}));
    bool built = false;
    grid->addRows(rows, [&] { built = true; });
    EXPECT_TRUE(grid->items().empty()) << "nothing is appended off the main queue's turn";
    // Waits for the completion callback, with a limit of 10 so that a lost callback fails the test
    // and does not hang it.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return built; }, 10));
    ASSERT_EQ(grid->items().size(), 12u);
    grid->collectionView()->reloadData();
    auto layout = grid->collectionView()->collectionViewLayout();
    // The first cell takes the full width of 300, while the next is narrower than half of it.
    EXPECT_DOUBLE_EQ(layout->frameForItemAtIndexPath({0, 0})->size.width, 300);
    EXPECT_LT(layout->frameForItemAtIndexPath({0, 1})->size.width, 150);
}

TEST(ProfileJoinLine, CountsWholeDaysAndGroupsTheUserNumber) {
    // The grouping in "12,345,678" depends on the locale, so it is fixed before any line is built.
    kit::setCurrentLocale("en_US");
    // Only the start and the end of the line are compared, which leaves the date between them
    // unchecked.
    struct Case {
        double ageSeconds;
        int32_t tweets;
        std::string id;
        std::string startsWith, endsWith;
    };
    // A fixed present moment keeps the day counts independent of when the test runs.
    const kit::Date now = kit::Date(1767225600.0);
    // An account one hour old has no whole day, so no rate is shown and nothing is divided by
    // zero. At 3.5 days only 3 count, and 10 tweets over 3 days read as 3 a day. An old account
    // without tweets still shows its rate, as 0.
    const Case cases[] = {
        {3600, 5, "12", "Joined \n", "\nUser number 12"},
        {3.5 * 86400, 10, "12345678", "Joined ", " (3 tweets/day)\nUser number 12,345,678"},
        {400 * 86400, 0, "7", "Joined ", " (0 tweets/day)\nUser number 7"},
    };
    for (const auto& c : cases) {
        // The creation time is passed as text in the form Twitter uses. The offset "+0000" is
        // literal in the pattern, so the date must be formatted in UTC to match it.
        auto u = QMBRUser::init();
        u->setCreated_at(kit::dateformat::formatPosix(kit::Date(now.timeIntervalSince1970() - c.ageSeconds),
                                                     "%a %b %d %H:%M:%S +0000 %Y", "UTC"));
        u->setStatuses_count(c.tweets);
        u->setUser_id(c.id);
        const std::string line = QMBRUserViewController::joinLine(*u, now);
        EXPECT_TRUE(line.starts_with(c.startsWith)) << line;
        EXPECT_TRUE(line.ends_with(c.endsWith)) << line;
    }
    kit::setCurrentLocale("");
}

// Runs the profile screen against canned replies, for outcomes that need exact control over what
// the server says. A test calls routeUser first and openProfile second, since opening the screen
// sends the requests.
class ProfileWithFakeTwitter : public PeopleScreenTest {
protected:
    ProfileWithFakeTwitter() { kit::RunLoop::main().attachToCurrentThread(); }
    // The status applies to the user reply only. The timeline is always empty, and the
    // relationship always says that the shown user follows the account but is not followed back.
    void routeUser(const std::string& json, int status = 200) {
        signedIn.server.route("GET", "/1.1/users/show.json", Reply::json(json, status), true);
        signedIn.server.route("GET", "/1.1/statuses/user_timeline.json", Reply::json("[]"), true);
        signedIn.server.route("GET", "/1.1/friendships/show.json",
                              Reply::json(R"({"relationship":{"source":{"following":false,"followed_by":true,"blocking":false,"want_retweets":true}}})"),
                              true);
    }
    // A plain root screen goes under the profile, so that a profile which closes itself leaves
    // something to be recognised by. Idle clients alone would also be true before anything is
    // sent, hence the added request count.
    std::shared_ptr<QMBRUserViewController> openProfile(const std::string& name) {
        root = kit::ViewController::make();
        show(root);
        auto s = makeProfileScreen(name);
        nav->pushViewController(s, false);
        settle();
        waitFor([&] { return signedIn.server.requestCount() >= 2 && idleClients(); });
        return s;
    }
    static bool idleClients() {
        auto& pool = QMBRHttpClientPool::sharedInstance();
        return pool.activeClientCountWithType(4) == 0 && pool.activeClientCountWithType(0) == 0;
    }
    std::shared_ptr<kit::ViewController> root;
};

TEST_F(ProfileWithFakeTwitter, ALoadThatFailsOrNamesAnotherUserClosesTheScreenWithItsAlert) {
    struct Case {
        std::string name, reply;
        int status;
        std::string title, message;
    };
    // The last two cases have the same empty body and differ only in the status, so the choice
    // between "No such user" and "User error" has to come from the status. The first case is a
    // valid user with the wrong name.
    const Case cases[] = {
        {"ann", userJson({.screenName = "bob"}), 200, "No such user", "Sorry there is no such user by that name"},
        {"ann", "{}", 200, "No such user", "Sorry there is no such user by that name"},
        {"ann", "{}", 404, "User error", "Sorry there is either no user by that name or the request failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " " + std::to_string(c.status));
        routeUser(c.reply, c.status);
        auto s = openProfile(c.name);
        EXPECT_EQ(nav->topViewController(), root);
        auto alert = kit::testing::presentedAlert(*window);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        // The alert is dismissed before the next case, which would otherwise find this one still
        // showing.
        kit::testing::chooseAlertAction(*window, "OK");
        settle();
    }
}

TEST_F(ProfileWithFakeTwitter, AFailedFollowSaysSoAndLeavesTheProfileOpen) {
    routeUser(userJson({.screenName = "ann", .id = "55"}));
    // The refusal carries an empty error list, so the toast's text cannot come from the server.
    signedIn.server.route("POST", "/1.1/friendships/create.json", Reply::json(R"({"errors":[]})", 403), true);
    auto s = openProfile("ann");
    ASSERT_TRUE(s->userInfo());
    EXPECT_EQ(s->followsMessage(), std::optional<std::string>(" Follows you"));
    s->friendshipButtonAction();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/1.1/friendships/create.json") == 1 && idleClients(); }));
    EXPECT_EQ(nav->topViewController(), s);
    // A failed action is reported by a toast only; the alert belongs to a failed load, which also
    // closes the screen.
    EXPECT_FALSE(kit::testing::presentedAlert(*window));
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].second, "Could not follow @ann.");
    EXPECT_EQ(s->followMain()->titleForState(kit::ControlState::Normal), "Follow");
    // A click marks the relationship as existing before the answer comes, so a refusal has to take
    // that back.
    EXPECT_FALSE(s->friendshipExists());
}

TEST_F(ProfileWithFakeTwitter, BannerStretchesMovesAtHalfSpeedAndHides) {
    routeUser(userJson({.screenName = "ann"}));
    auto s = openProfile("ann");
    struct Case {
        double y;
        bool hidden;
        double top, height;
    };
    // At rest the banner is 150 high. Pulling down by 40 stretches it to 190 with its top at 0;
    // scrolling up by 100 moves it by 50. At 160 it still shows, and one point further it is
    // hidden.
    const Case cases[] = {{-40, false, 0, 190}, {0, false, 0, 150}, {100, false, -50, 150}, {160, false, -80, 150}, {161, true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        s->tv()->setContentOffset({0, c.y});
        EXPECT_EQ(s->bannerview()->isHidden(), c.hidden);
        // The top and height of a hidden case are fillers and are not compared.
        if (c.hidden) continue;
        EXPECT_DOUBLE_EQ(s->bannerview()->frame().origin.y, c.top);
        EXPECT_DOUBLE_EQ(s->bannerview()->frame().size.height, c.height);
        // The picture stays 40 taller than the banner at each offset, for example 230 when the
        // banner is stretched to 190.
        EXPECT_DOUBLE_EQ(s->bannerview()->imageView()->frame().size.height, c.height + 40);
    }
}

// The banner comes over HTTP as the service serves it (1500 x 500) and shows in the window above the
// header, where before it stood the banner colour (RGB 45, 45, 45 in light themes); one that cannot
// be had leaves the banner without a picture.
TEST_F(ProfileWithFakeTwitter, TheBannerShowsOnceItArrives) {
    constexpr uint32_t kBannerColour = 0xffc8209a;
    // With one flat, opaque colour any scaled or cropped part of the picture gives the same pixel,
    // so the check below can be exact.
    kit::CairoContext banner(1500, 500);
    banner.fillRect(kit::Rect(0, 0, 1500, 500), kit::Color::fromARGB(kBannerColour));
    const auto png = banner.pngData();
    // The profile names only "/banners/55"; the screen has to add the size part itself for this
    // route to answer.
    signedIn.server.route("GET", "/banners/55/mobile_retina",
                          Reply::text(200, std::string(png.begin(), png.end()), "image/png"));
    // The app's previews load through the shared cache.
    PreviewImageView::setImageLoader(PreviewImageCache::sharedInstance());
    // Resets the loader in a destructor, because a failed ASSERT leaves the test early and would
    // skip a plain call at the end.
    struct ForgetLoader {
        ~ForgetLoader() { PreviewImageView::setImageLoader(nullptr); }
    } forget;
    // The second round uses another address, so the shared cache cannot answer it with the first
    // round's picture.
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served ? "served" : "not found");
        const std::string address = signedIn.server.url(served ? "/banners/55" : "/banners/gone");
        routeUser(userJson({.screenName = "ann", .id = "55", .extra = R"(,"profile_banner_url":")" + address + "\""}));
        auto s = openProfile("ann");
        ASSERT_TRUE(s->userInfo());
        // The picture is a separate request that needs the loaded user's address, so it can still
        // be under way when the profile is ready.
        settleNetwork();
        EXPECT_EQ(static_cast<bool>(s->bannerview()->imageView()->image()), served);
        if (served) {
            // Left of the avatar and above the relationship strip: the banner and nothing over it.
            kit::CairoContext picture(1024, 768);
            window->display(picture);
            const kit::Point at = s->view()->convertPointToView({100, 110}, nullptr);
            EXPECT_EQ(picture.pixelAt(int(at.x), int(at.y)), kBannerColour)
                << std::hex << picture.pixelAt(int(at.x), int(at.y));
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

}  // namespace
