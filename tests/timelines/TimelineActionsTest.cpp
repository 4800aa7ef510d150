// Link routing, held-link menus, mutes, keyboard, in-timeline search and full screen of the timeline
// screen base, driven through the notifications the rows post and the menus chosen by title.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "cells/HXCoreTextView.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Deployment.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationItem.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TextField.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFilter.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "net/QMBRHttpClientPool.h"
#include "timelines/QMBRMentionsViewController.h"
#include "browser/KWEImageViewController.h"
#include "people/QMBRListSubscribeUserViewController.h"
#include "timelines/QMBRActionSheet.h"
#include "timelines/QMBRUserTimelineViewController.h"
#include "timelines/QMBRResultsTimelineViewControllerTableViewController.h"

using namespace corvana::testing;

namespace {

// Keeps each toast as one joined line instead of showing it, in order of arrival, so a test can
// compare the whole message at once and read the newest with lines.back(). A missing detail is
// written as an empty string, which leaves the last bar in place: a success or info toast with
// only a title reads "info|#bignews has been unmuted|".
struct AllToasts : QMBRToastSink {
    std::vector<std::string> lines;  // "kind|title|detail"
    void showError(const std::string& t, const std::string& d) override { lines.push_back("error|" + t + "|" + d); }
    void showSuccess(const std::string& t, const std::optional<std::string>& d) override {
        lines.push_back("success|" + t + "|" + d.value_or(""));
    }
    void showInfo(const std::string& t, const std::optional<std::string>& d) override {
        lines.push_back("info|" + t + "|" + d.value_or(""));
    }
    void showAlert(const std::string& t, const std::string& m) override { lines.push_back("alert|" + t + "|" + m); }
};

// Puts one signed-in timeline screen, loaded from an empty page, in front of each test. The
// constructor does the whole set-up, so the screen is already shown when the test body starts.
// Tests then act through tap, holdLink and choose, and read the outcome from the screen factory,
// the application's opened URLs, the recorded toasts, the filter table and the local server's
// requests.
class TimelineActions : public TimelineScreenTest {
protected:
    // Waits on the main run loop, not by blocking, so that answers still on their way can be
    // delivered while the client count falls to zero.
    void TearDown() override {
        // Requests the menus start (mutes, reports) end before the screen and its server go.
        kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 20);
        TimelineScreenTest::TearDown();
    }
    TimelineActions() {
        // The factory's list of opened screens and the application's list of opened URLs are
        // shared by the whole process. Both are emptied first, or a test that expects no screen or
        // an exact URL list would see what an earlier one left.
        CorvanaScreenFactory::reset();
        kit::Application::sharedApplication().reset();
        // Installed before the screen is made, so toasts from its first load land here too and not
        // in a sink left by another test.
        QMBRToastSink::setShared(all);
        auto& d = kit::UserDefaults::standardUserDefaults();
        // This is the account the mute tests rely on: insertMute writes "1" by default and the
        // stored rows are expected to carry it.
        d.setObject(kit::Value(std::string("1")), "accountId");
        // The database has to exist before its filter table can be checked, so the order of these
        // two calls matters.
        EXPECT_TRUE(QMBRDatabase::createEditableCopyOfDatabaseIfNeeded());
        EXPECT_TRUE(QMBRDatabase::checkFilterTableExists());
        // Muting from the menu also posts to the service. These answers let such requests finish,
        // which TearDown waits for.
        signedIn.server.route("POST", "/1.1/mutes/users/create.json", Reply::json("{}"));
        signedIn.server.route("POST", "/1.1/mutes/users/destroy.json", Reply::json("{}"));
        // The route must stand before the screen is shown, because the first appearance already
        // sends the request.
        routeHome("[]");
        screen = HomeLikeScreen::make("");
        show(screen);
        EXPECT_TRUE(loaded(screen));  // the first appearance asks for the newest page
        // Drops whatever the first load reported, so lines.back() in a test speaks of that test's
        // own action.
        all->lines.clear();
    }
    ~TimelineActions() override { CorvanaScreenFactory::reset(); }

    // Sends the notification a row's text view posts for a tapped link, so the screen is reached
    // through its observer and not by a direct call. The tweet may be null, as for the plain links
    // that need no photo lookup.
    void tap(const std::string& link, const std::shared_ptr<QMBRMessage>& m = nullptr) {
        kit::NotificationCenter::defaultCenter().post(HXCoreTextView::kURLNotification,
                                                      HXCoreTextView::tapNotificationObject(link, m));
        settle();
    }
    // Holds a link and answers the menu it opened (empty when none opened).
    std::vector<std::string> holdLink(const std::string& link, const std::shared_ptr<QMBRMessage>& m = message("9")) {
        // The rectangle is the place of the press in the screen's own view.
        // MenusThatFollowAChoiceOpenWhereTheFirstWasPressed expects the same four numbers back as
        // the anchor of the later menus, so change them together.
        kit::NotificationCenter::defaultCenter().post(
            HXCoreTextView::kURLLongPressNotification,
            HXCoreTextView::holdNotificationObject(link, m, screen->view(), {10, 10, 40, 20}));
        settle();
        // A menu object without a controller counts as no menu. Callers that index into the
        // returned titles must therefore be sure that a menu opens for their link.
        auto menu = screen->shownMenu();
        return menu && menu->controller() ? menu->titles() : std::vector<std::string>{};
    }
    // Picks an entry by its exact title, then moves the test clock by wait. Entries that open
    // something only after the menu has gone need 0.5 here; with 0 their screen has not opened
    // yet. The ASSERT lines end only this helper when they fail, so the calling test runs on after
    // the failure is recorded.
    void choose(const std::string& title, double wait = 0) {
        auto menu = screen->shownMenu();
        ASSERT_TRUE(menu && menu->controller()) << "no menu for " << title;
        ASSERT_TRUE(menu->controller()->chooseAction(title)) << title;
        settle();
        if (wait > 0) {
            clock.advance(wait);
            settle();
        }
    }
    // Points into the factory's own list, so the pointer must not be kept across a reset or
    // another opened screen. It is null when nothing has opened, which is why tests assert it
    // before reading kind or params.
    const CorvanaScreenFactory::Opened* last() const {
        const auto& o = CorvanaScreenFactory::opened();
        return o.empty() ? nullptr : &o.back();
    }
    // One row of the filter table. An empty expires stands for SQL NULL, which is how a mute
    // without an end is stored.
    struct MuteRow {
        std::string user, title;
        std::optional<double> expires;
        std::string account;
    };
    // Reads the table through a connection of its own, so it shows what was really stored and not
    // what the screen holds in memory. IFNULL turns the unused one of user and title into "",
    // which lets a test join the two, and the order by id makes the result comparable as a list.
    std::vector<MuteRow> muteRows() {
        std::vector<MuteRow> out;
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        auto st = db->prepare("SELECT IFNULL(user, ''), IFNULL(title, ''), expires, accountid FROM globalfilter ORDER BY id");
        while (st->step() == kit::sqlite::Statement::Step::Row) {
            out.push_back({st->text(0), st->text(1), st->isNull(2) ? std::nullopt : std::optional(st->real(2)), st->text(3)});
        }
        return out;
    }
    // Writes a mute behind the screen's back: no toast, no notification and no request follow. A
    // column name cannot be bound as a parameter, so it is pasted into the statement and must be a
    // literal such as "user" or "title"; the account and the value are bound. The NULL expiry
    // makes the mute last until it is removed.
    void insertMute(const std::string& column, const std::string& value, const std::string& account = "1") {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        auto st = db->prepare("INSERT INTO globalfilter (accountid, " + column + ", expires) VALUES (?, ?, NULL)");
        st->bind(1, account).bind(2, value);
        ASSERT_EQ(st->step(), kit::sqlite::Statement::Step::Done);
    }

    // Created by its initializer, before the constructor body runs, so it is ready when the body
    // hands it over as the shared sink.
    std::shared_ptr<AllToasts> all = std::make_shared<AllToasts>();
    std::shared_ptr<HomeLikeScreen> screen;
};

// ---- Likes and retweets ----

// One tweet shown three times: as itself and inside a retweet on Home, and in Mentions. A like or a
// retweet from one row shows on all of them with the counts the service answered, and a second tap
// while the first request is out sends nothing.
TEST_F(TimelineActions, ALikeOrARetweetShowsOnEveryRowOfTheTweetInEveryList) {
    // Turns on the small like and retweet buttons that this test taps in the rows.
    setSetting("quickActionButtons", 1);
    setSetting("rtType", 0);
    auto home = HomeLikeScreen::make("");
    show(home);
    ASSERT_TRUE(loaded(home));
    // Starts the tweet at 7 likes and 3 retweets. The service will answer 8 and 4, so a row that
    // was not updated is told apart from one that was.
    auto counted = [](std::shared_ptr<QMBRMessage> m) {
        m->setFavoriteCount("7");
        m->setRetweetCount("3");
        return m;
    };
    // The three tweets with id 100 are separate objects: one inside the retweet 250, one on its
    // own, one in Mentions. An update that reached only the object whose button was tapped would
    // leave the other two at their old counts.
    auto wrapper = message("250", "bob");
    auto inner = counted(message("100"));
    wrapper->setRt(inner);
    wrapper->setRtStatusId("100");
    auto original = counted(message("100"));
    hold(home, {wrapper, original});
    auto mentions = QMBRMentionsViewController::init();
    // Asks for the table without showing the screen, so Mentions has a list to hold its tweet
    // although it does not appear in this test.
    mentions->tableView();
    auto mentioned = counted(message("100"));
    hold(mentions, {mentioned});

    // Builds a tweet's JSON around the given fields. They come first and the text that follows
    // opens with a comma, so fields must be neither empty nor end in a comma. Its result can
    // itself be a field's value, as in the retweet answer below.
    auto tweet = [](const std::string& id, const std::string& fields) {
        return "{" + fields + R"(,"created_at":"Wed Aug 27 13:08:45 +0000 2008","id":)" + id + R"(,"id_str":")" + id +
               R"(","full_text":"tweet )" + id + R"(","user":{"id":5,"id_str":"5","name":"Ann","screen_name":"ann"}})";
    };
    signedIn.server.route("POST", "/1.1/favorites/create.json",
                          Reply::json(tweet("100", R"("favorited":true,"favorite_count":8,"retweet_count":3)")));
    // The service answers a retweet with a new tweet, 300, that wraps the original. The new count
    // of 4 stands only on the inner tweet 100, so it has to be taken from there.
    signedIn.server.route("POST", "/1.1/statuses/retweet/100.json",
                          Reply::json(tweet("300", R"("retweeted_status":)" +
                                                       tweet("100", R"("favorite_count":8,"retweet_count":4)"))));
    auto cellAt = [&](int row) {
        return std::dynamic_pointer_cast<QMBRStatusAltCell>(home->tableView()->cellForRowAtIndexPath({0, row}));
    };
    // Draws the cell into a recording context and asks whether that exact string was drawn. This
    // catches a row whose tweet was updated but whose drawing still uses the old count.
    auto drawn = [](QMBRStatusAltCell& cell, const std::string& text) {
        kit::RecordingContext context;
        cell.display(context);
        return context.drewString(text);
    };
    auto idle = [] { return QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; };
    // Counts the requests the server received for one path; each comparison adds 1 when it holds
    // and 0 when not.
    auto sent = [&](const std::string& path) {
        size_t n = 0;
        for (const auto& r : signedIn.server.requests()) n += r.path == path;
        return n;
    };
    // Rows follow the order given to hold: the retweet is row 0, the tweet itself row 1. The cells
    // are fetched once and kept, so the later checks look at these same rows and not at freshly
    // made ones.
    auto originalRow = cellAt(1), wrapperRow = cellAt(0);
    ASSERT_TRUE(originalRow && wrapperRow);
    ASSERT_EQ(originalRow->status()->message(), original);
    ASSERT_TRUE(drawn(*wrapperRow, "7"));

    // Both taps come with no settling in between, so the second one falls while the first request
    // is still out.
    ASSERT_TRUE(kit::testing::tap(*originalRow->smallLikeButton()));
    ASSERT_TRUE(kit::testing::tap(*originalRow->smallLikeButton()));
    // Waiting for the pool to go idle as well as for the flag matters: a wrongly sent second
    // request would otherwise still be on its way when the requests are counted.
    ASSERT_TRUE(waitFor([&] { return original->favorited() && idle(); }));
    EXPECT_EQ(sent("/1.1/favorites/create.json"), 1u);
    // The row might take the second tap as taking the like back; no request to the destroy path
    // shows that it did not.
    EXPECT_EQ(sent("/1.1/favorites/destroy.json"), 0u);
    for (const auto& m : {original, inner, mentioned}) {
        EXPECT_EQ(m->favoriteCount(), "8");
        EXPECT_TRUE(m->favorited());
    }
    EXPECT_TRUE(wrapperRow->smallLikeButton()->isSelected()) << "the retweet's row shows the like too";
    EXPECT_TRUE(drawn(*wrapperRow, "8"));

    ASSERT_TRUE(kit::testing::tap(*originalRow->smallRetweetButton()));
    ASSERT_TRUE(kit::testing::tap(*originalRow->smallRetweetButton()));
    // A request seen by the server is not yet an answer handled, so the wait also asks for an idle
    // pool before the counts are compared.
    ASSERT_TRUE(waitFor([&] { return sent("/1.1/statuses/retweet/100.json") > 0 && idle(); }));
    EXPECT_EQ(sent("/1.1/statuses/retweet/100.json"), 1u);
    for (const auto& m : {original, inner, mentioned}) EXPECT_EQ(m->retweetCount(), "4");
    EXPECT_TRUE(drawn(*wrapperRow, "4"));
    EXPECT_TRUE(drawn(*originalRow, "4"));
}

// ---- Tapped links ----

TEST_F(TimelineActions, TappedLinksOpenTheirScreensByKind) {
    // Each case names the kind of screen expected and the one parameter that carries the link. A
    // user link loses its "@" but keeps its case, so "@Bob" gives "Bob", while a hashtag keeps its
    // "#". A collection link is reduced to its number, but a link to a single tweet goes on whole
    // as a plain link.
    struct Case {
        std::string link, kind, key, value;
    } cases[] = {
        {"@Bob", "profile", "screen_name", "Bob"},
        {"#Rust", "search", "query", "#Rust"},
        {"https://twitter.com/i/timelines/123456", "collection", "timeline_id", "123456"},
        {"https://twitter.com/bob/status/1", "link", "url", "https://twitter.com/bob/status/1"},
        {"https://example.com/a", "link", "url", "https://example.com/a"},
    };
    for (const auto& c : cases) {
        // Clears the previous case's screen, so a link that opened nothing fails at last() instead
        // of passing on old data.
        CorvanaScreenFactory::reset();
        tap(c.link);
        ASSERT_TRUE(last()) << c.link;
        EXPECT_EQ(last()->kind, c.kind) << c.link;
        EXPECT_EQ(last()->params[c.key].toString(), c.value) << c.link;
        // The timeline has to be on top again before the next case, since a tap is not routed
        // while another screen covers it.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // With the browser setting left alone, web links stay inside the app as well.
    EXPECT_TRUE(kit::Application::sharedApplication().openedURLs().empty());
}

TEST_F(TimelineActions, OwnSchemeAndBrowserModeOneGoToTheDesktopNotToAScreen) {
    // The app's own scheme is tapped before browserMode is set, so it goes to the desktop without
    // the help of that setting. The web link needs the mode: the test before this one opens the
    // same kind of link in a screen.
    tap("corvana:///post?text=hi");
    kit::UserDefaults::standardUserDefaults().setInteger(1, "browserMode");
    tap("https://example.com/b");
    EXPECT_TRUE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(kit::Application::sharedApplication().openedURLs(),
              (std::vector<std::string>{"corvana:///post?text=hi", "https://example.com/b"}));
}

TEST_F(TimelineActions, ATapWhileARowIsSwipedIsSwallowedAndTheNextTapWorks) {
    // The flag is spent by the first tap. The second, identical tap goes through although nobody
    // has set the flag back.
    screen->setPreventLinks(true);
    tap("@ann");
    EXPECT_TRUE(CorvanaScreenFactory::opened().empty());
    tap("@ann");
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->kind, "profile");
}

TEST_F(TimelineActions, LinksAreNotRoutedOnceTheScreenHasGone) {
    // Covers the timeline with another screen. The notification is still posted to the centre, so
    // it is the covered screen that must leave it alone.
    nav->pushViewController(kit::ViewController::make(), false);
    settle();
    tap("@ann");
    EXPECT_TRUE(CorvanaScreenFactory::opened().size() == 0);
}

// ---- Photos and videos ----

TEST(TimelineLegacyPhotoLinks, WhichLinksArePhotoLinks) {
    const std::pair<const char*, bool> cases[] = {
        {"http://twitpic.com/abc", true},       {"HTTP://YFROG.COM/x", true},
        {"http://plixi.com/p/1", true},         {"http://plixi.com/q", false},
        {"http://instagram.com/p/x", true},     {"http://www.instagram.com/p/x", true},
        {"https://pbs.twimg.com/media/a.jpg", true}, {"http://moby.to/abc", false},
        {"http://youtu.be/abc", false},         {"https://example.com/twitpic.com", false},
    };
    for (const auto& [link, expected] : cases) EXPECT_EQ(QMBRTimelineViewController::isImage(link), expected) << link;
}

TEST_F(TimelineActions, LegacyPhotoLinkShowsTheLastServiceLinkOfTheTextSkippingLongTweetLinks) {
    auto m = message("5", "ann",
                     "look http://twitpic.com/abc and \"http://yfrog.com/xyz\" and http://tl.gd/twitpic.com/q more");
    // The tapped link is the twitpic one, yet the viewer gets the yfrog one, because the tweet's
    // text is searched and its last photo link wins. The tl.gd link comes later and contains
    // "twitpic.com", but it is passed over. The quotation marks around the yfrog link do not end
    // up in the address, and ":iphone" is added to it.
    tap("http://twitpic.com/abc", m);
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->kind, "viewer");
    EXPECT_EQ(last()->params["url"].toString(), "http://yfrog.com/xyz:iphone");
    auto info = last()->params["info"].getObject<KWEImageInfo>();
    ASSERT_TRUE(info);
    // The tweet's whole text serves as the description of the picture, and a picture from such a
    // service gets no OAuth header.
    EXPECT_EQ(info->altText, m->text());
    EXPECT_FALSE(info->oauthHeader);
}

TEST_F(TimelineActions, TwitterPhotoOfARetweetTakesIndexAndAltTextFromTheRetweetedTweet) {
    auto inner = message("4", "bob", "inner text");
    // The photos are set only on the inner tweet. The wrapper has none, so the index 1, the two
    // images and the alt text below can only come from the retweeted one.
    inner->setMedia({"https://pbs.twimg.com/a.jpg", "https://pbs.twimg.com/b.jpg"});
    auto wrapper = message("5", "ann", "RT outer");
    wrapper->setRtStatusId("4");
    wrapper->setRt(inner);
    screen->goToPageLink(wrapper, "https://pbs.twimg.com/b.jpg");
    settle();
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->params["url"].toString(), "https://pbs.twimg.com/b.jpg");
    EXPECT_EQ(last()->params["index"].toInt(), 1);
    EXPECT_EQ(last()->params["images"].size(), 2u);
    EXPECT_EQ(last()->params["info"].getObject<KWEImageInfo>()->altText, "inner text");

    // A picture that is not among the tweet's photos opens the viewer without one.
    CorvanaScreenFactory::reset();
    // Takes down the viewer from the first half, so the second link is opened from the timeline
    // again.
    screen->dismissViewControllerAnimated(false);
    settle();
    screen->goToPageLink(wrapper, "https://pbs.twimg.com/zzz.jpg");
    settle();
    ASSERT_TRUE(last());
    // An address that is not in the list gives an empty url and index 0; the unknown address
    // itself is not passed on.
    EXPECT_EQ(last()->params["url"].toString(), "");
    EXPECT_EQ(last()->params["index"].toInt(), 0);
}

TEST_F(TimelineActions, ProtectedMediaGetsTheSignatureOfExactlyItsOwnUrl) {
    auto m = message("5");
    const std::string url = "https://ton.twitter.com/1.1/ton/data/dm/1/2/abc.jpg";
    // The wanted picture is deliberately second in the list, so code that simply took the tweet's
    // first photo would give the viewer the wrong address.
    m->setMedia({"https://ton.twitter.com/other.jpg", url});
    screen->goToPageLink(m, url);
    settle();
    ASSERT_TRUE(last());
    auto info = last()->params["info"].getObject<KWEImageInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->imageURL, url);
    ASSERT_TRUE(info->oauthHeader);
    EXPECT_NE(info->oauthHeader->find("OAuth "), std::string::npos);
    // A protected picture is opened alone: no images list is passed along with it.
    EXPECT_FALSE(last()->params.contains("images"));
    EXPECT_NE(*info->oauthHeader, std::make_shared<QMBROAuthClient>()->getCustomRequestSignature(m->media()[0]));
}

TEST_F(TimelineActions, GifAndVideoThumbnailsOpenThePlayer) {
    auto m = message("5");
    // The tapped address equals the GIF thumbnail, not the video. The match on the thumbnail is
    // what leads to the player, which then receives the video's address, and repeat is on because
    // the tweet has a GIF thumbnail.
    m->setVideo_url("https://video.twimg.com/v.mp4");
    m->setGif_thumbnail("https://pbs.twimg.com/gif.jpg");
    screen->goToPageLink(m, "https://pbs.twimg.com/gif.jpg");
    settle();
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->kind, "player");
    EXPECT_TRUE(last()->params["repeat"].toBool());
    EXPECT_EQ(last()->params["url"].toString(), "https://video.twimg.com/v.mp4");
}

TEST_F(TimelineActions, ViewerStepsThroughPhotosAndStopsAtTheEnds) {
    auto m = message("5");
    m->setMedia({"https://pbs.twimg.com/a.jpg", "https://pbs.twimg.com/b.jpg"});
    // With two photos the valid indexes are 0 and 1, so next from 1 and previous from 0 have
    // nowhere to go. The clock then moves a full second, longer than the usual delay, to show that
    // nothing was merely postponed.
    screen->imageViewerDidPressNext(m, m->media(), 1);
    screen->imageViewerDidPressPrevious(m, m->media(), 0);
    clock.advance(1);
    settle();
    EXPECT_TRUE(CorvanaScreenFactory::opened().empty());
    // From index 0 the next photo is b.jpg. After 0.4 seconds it has not opened, and after 0.4 +
    // 0.2 = 0.6 it has, which puts the delay between the two.
    screen->imageViewerDidPressNext(m, m->media(), 0);
    clock.advance(0.4);
    settle();
    EXPECT_TRUE(CorvanaScreenFactory::opened().empty()) << "the next photo waits for the viewer to go";
    clock.advance(0.2);
    settle();
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->params["url"].toString(), "https://pbs.twimg.com/b.jpg");
}

// ---- Held links: menus ----

TEST_F(TimelineActions, HeldLinksOfferTheMenuOfTheirKind) {
    // Titles are compared as whole lists, so a changed order fails as well as a missing entry.
    // Mute stands at index 4, a place that the mute test below reads directly.
    const std::vector<std::string> mention = {"Go to User", "Direct Message", "Recent Tweets", "Add to List",
                                              "Mute",       "Report for Spam", "Cancel"};
    EXPECT_EQ(holdLink("@bob"), mention);
    // Each menu is closed before the next link is held, so shownMenu() then speaks of the new one.
    screen->shownMenu()->controller()->chooseAction("Cancel");
    settle();
    EXPECT_EQ(holdLink("#tag"), (std::vector<std::string>{"Post with Hashtag", "Search", "Mute", "Cancel"}));
    screen->shownMenu()->controller()->chooseAction("Cancel");
    settle();
    const std::vector<std::string> photo = {"Open Photo", "Tweet Link", "Share Photo", "Open in Browser",
                                            "Copy URL",   "Email URL",  "Cancel"};
    EXPECT_EQ(holdLink("https://pbs.twimg.com/media/x.jpg"), photo);
    // The photo menu is also checked by type, since its titles alone would not tell which sheet
    // class was used.
    EXPECT_TRUE(dynamic_cast<QMBRMessageActionSheet*>(screen->shownMenu().get()));
    screen->shownMenu()->controller()->chooseAction("Cancel");
    settle();
    // A video short link is a plain link; "Read Later" needs a read-later account whatever the service.
    kit::UserDefaults::standardUserDefaults().setInteger(1, "instaPaperType");
    // "Read Later" is missing here although a service has just been chosen, because no user name
    // is stored yet. Once instaPaperUser is set below, it appears at index 1, right after "Open
    // Link".
    const std::vector<std::string> link = {"Open Link", "Tweet Link", "Share Link", "Open in Browser",
                                           "Open with Mobilizer", "Copy URL", "Email URL", "Cancel"};
    EXPECT_EQ(holdLink("http://youtu.be/abc"), link);
    // The tag is the id of the tweet the link was held in; holdLink uses tweet "9" when it is
    // given none.
    EXPECT_EQ(screen->shownMenu()->tag(), "9");
    screen->shownMenu()->controller()->chooseAction("Cancel");
    settle();
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(std::string("reader")), "instaPaperUser");
    EXPECT_EQ(holdLink("https://example.com")[1], "Read Later");
}

TEST_F(TimelineActions, OwnSchemeHeldOpensNoMenu) {
    // Holding such a link does what tapping it does: it goes straight to the desktop, and the
    // empty list says that no menu opened.
    EXPECT_TRUE(holdLink("corvana:///post").empty());
    EXPECT_EQ(kit::Application::sharedApplication().openedURLs(), std::vector<std::string>{"corvana:///post"});
}

TEST_F(TimelineActions, MenuEntriesActAtOnceOrHalfASecondLater) {
    holdLink("@bob");
    // No time passes on the test clock here, so the profile has to open as part of the choice
    // itself.
    choose("Go to User");
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->kind, "profile");
    EXPECT_EQ(last()->params["screen_name"].toString(), "bob");
    nav->popToRootViewControllerAnimated(false);
    settle();

    holdLink("@bob");
    choose("Direct Message");
    // The one screen counted is the profile from the step before. It stays at one until the clock
    // has moved half a second, and only then does the conversation become the second.
    EXPECT_EQ(CorvanaScreenFactory::opened().size(), 1u) << "the message screen waits for the menu to go";
    clock.advance(0.5);
    settle();
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), 2u);
    EXPECT_EQ(last()->kind, "conversation");
    nav->popToRootViewControllerAnimated(false);
    settle();

    // From here on the factory builds real screens, which the checks on the composer below need.
    corvanaInstallScreenMakers();
    holdLink("#Tag");
    choose("Post with Hashtag", 0.5);
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->kind, "compose");
    EXPECT_EQ(last()->params["text"].toString(), "#Tag");
    // The composer opens with the tag and a blank after it, answering no tweet.
    auto made = std::dynamic_pointer_cast<kit::NavigationController>(last()->screen.lock());
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRTweetPostViewController>(made->topViewController()));
    // The composer's text lives in a post shared across the app, so it can be read without going
    // through the text field.
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "#Tag ");
    EXPECT_FALSE(QMBRTwitterPost::shardInstance()->replyMessage());
    // Closes the composer before the test ends, so it does not stay up over the timeline.
    QMBRTweetPostViewController::dismiss();
    settle();
}

TEST_F(TimelineActions, UserMenuOpensTheUsersTweetsAndTheAddToListPicker) {
    corvanaInstallScreenMakers();
    holdLink("@bob");
    choose("Recent Tweets");
    ASSERT_TRUE(last());
    auto tweets = std::dynamic_pointer_cast<QMBRUserTimelineViewController>(last()->screen.lock());
    ASSERT_TRUE(tweets) << last()->kind;
    // The user name arrives without its "@", both here and in the list picker below.
    EXPECT_EQ(tweets->screenName(), "bob");
    EXPECT_EQ(nav->topViewController(), tweets);
    nav->popToRootViewControllerAnimated(false);
    settle();

    holdLink("@bob");
    // The picker comes half a second after the choice and is presented in a navigation controller
    // of its own, while the user's tweets were pushed at once onto the timeline's.
    choose("Add to List", 0.5);
    ASSERT_TRUE(last());
    auto picker = std::dynamic_pointer_cast<kit::NavigationController>(last()->screen.lock());
    ASSERT_TRUE(picker) << last()->kind;
    auto lists = std::dynamic_pointer_cast<QMBRListSubscribeUserViewController>(picker->topViewController());
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->userName(), std::optional<std::string>("bob"));
    EXPECT_TRUE(last()->presented);
}

TEST_F(TimelineActions, CopyUrlPutsTheLinkOnThePasteboardAndSaysSo) {
    holdLink("https://example.com/x");
    choose("Copy URL");
    EXPECT_EQ(kit::Pasteboard::generalPasteboard().string(), "https://example.com/x");
    ASSERT_FALSE(all->lines.empty());
    // The whole link is repeated in the message, and it comes as an alert line, not as a success
    // or info toast.
    EXPECT_EQ(all->lines.back(), "alert|URL|https://example.com/x has been copied to the clipboard");
}

TEST_F(TimelineActions, ReadLaterSavesToTheServiceTheSettingsName) {
    // One answer from one service. An outcome that starts with "error|" is compared with the toast
    // line; any other is compared with the overlay's text, and the loop branches on that prefix.
    struct Case {
        int64_t type;
        std::string baseKey, path;
        int status;
        std::string outcome;  // the overlay's last text, or the error toast
    };
    // The setting's number selects the service: 0, 1 and 2 post to three different paths, each
    // with a success status of its own. On failure Instapaper and Readability ask for the login to
    // be checked, while Pocket reports the status number.
    const std::vector<Case> cases = {
        {0, "instapaper.base", "/api/add", 201, "Sent to Instapaper"},
        {0, "instapaper.base", "/api/add", 404, "error|Instapaper|Please check your Instapaper username & password"},
        {1, "pocket.base", "/v2/add", 200, "Sent to Pocket"},
        {1, "pocket.base", "/v2/add", 401, "error|Error|The service answered with status 401"},
        {2, "readability.base", "/api/rest/v1/bookmarks", 202, "Sent to Readability"},
        {2, "readability.base", "/api/rest/v1/bookmarks", 500, "error|Readability|Please check your Readability login details"},
    };
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setObject(kit::Value(std::string("reader@example.com")), "instaPaperUser");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseKey + " " + std::to_string(c.status));
        all->lines.clear();
        // Sends the service's base address to the local test server, so the request is answered by
        // the route set below and does not leave the machine.
        kit::deployment::setOverride(c.baseKey, "http://127.0.0.1:" + std::to_string(signedIn.server.port()));
        // A little late, so the overlay's first text is seen.
        Reply reply = Reply::text(c.status, "", "text/plain");
        reply.delaySeconds = 0.3;
        signedIn.server.route("POST", c.path, reply);
        d.setInteger(c.type, "instaPaperType");
        // Taken before the choice, so the check for before + 1 shows that exactly one request was
        // sent for it.
        const size_t before = signedIn.server.requestCount();
        holdLink("https://example.com/story", message("9", "bob", "a story"));
        choose("Read Later");
        auto overlay = screen->overlay();
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->text(), "Saving for later");
        EXPECT_TRUE(overlay->isShown());
        // Success changes the overlay's text and failure hides it, so either one ends the wait.
        // Waiting for the text alone would run out of time in the error cases.
        ASSERT_TRUE(waitFor([&] { return overlay->text() != "Saving for later" || !overlay->isShown(); }));
        ASSERT_EQ(signedIn.server.requestCount(), before + 1);
        EXPECT_NE(signedIn.server.requests().back().body.find("example.com"), std::string::npos)
            << signedIn.server.requests().back().body;
        if (c.outcome.rfind("error|", 0) == 0) {
            // On an error the overlay is already gone when the toast is read; on success it stays
            // up with its new text until the clock has moved on by one second.
            EXPECT_FALSE(overlay->isShown());
            ASSERT_FALSE(all->lines.empty());
            EXPECT_EQ(all->lines.back(), c.outcome);
        } else {
            EXPECT_EQ(overlay->text(), c.outcome);
            EXPECT_TRUE(overlay->isShown());
            clock.advance(1.0);
            settle();
            EXPECT_FALSE(overlay->isShown());
        }
    }
}

TEST_F(TimelineActions, MenusThatFollowAChoiceOpenWhereTheFirstWasPressed) {
    holdLink("@bob");
    auto first = screen->shownMenu();
    ASSERT_TRUE(first && first->controller());
    // The frame is copied now, because the first menu is gone by the time the second one is
    // compared with it.
    const auto at = first->controller()->view()->frame();
    choose("Mute", 0.5);
    auto duration = screen->shownMenu();
    ASSERT_TRUE(duration && duration->controller());
    // The second menu has no press of its own. It has to carry over the view and the rectangle
    // given by holdLink, or it would open somewhere else.
    EXPECT_EQ(duration->anchorView(), screen->view());
    EXPECT_EQ(duration->anchorRect(), (kit::Rect{10, 10, 40, 20}));
    EXPECT_EQ(duration->controller()->view()->frame().origin, at.origin);
    choose("Cancel");

    // The same rule is checked on a second path, the mobilizer choice, so it does not hold for
    // mutes alone.
    holdLink("https://example.com/a");
    choose("Open with Mobilizer", 0.5);
    ASSERT_TRUE(screen->shownMenu());
    EXPECT_EQ(screen->shownMenu()->anchorRect(), (kit::Rect{10, 10, 40, 20}));
}

TEST_F(TimelineActions, ShareLinkHangsTheShareSheetFromTheTweetsRow) {
    // The link is held in the second tweet, so the sheet must hang from row 1. Code that always
    // took the first row would be caught.
    hold(screen, {message("60", "annie", "hello"), message("59", "bob", "bye")});
    holdLink("https://example.com/a", screen->timeline()->statusAtIndex(1)->message());
    choose("Share Link", 0.5);
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->kind, "share");
    EXPECT_EQ(last()->params["url"].toString(), "https://example.com/a");
    EXPECT_EQ(last()->params["view"].getObject<kit::View>(), screen->tableView()->cellForRowAtIndexPath({0, 1}));
}

// Every entry of the held-link menus runs its own action: what it opened says which entry ran.
TEST_F(TimelineActions, EachHeldLinkMenuEntryRunsItsOwnAction) {
    // "kind|url|query|text|mobilizer" of the last screen opened, and the URLs handed to the desktop.
    auto effect = [this] {
        std::string out;
        if (const auto* o = last()) {
            out = o->kind;
            for (const char* key : {"url", "query", "text"}) {
                if (o->params.contains(key)) out += "|" + o->params[key].toString();
            }
            if (o->params.contains("mobilizer")) out += "|" + std::to_string(o->params["mobilizer"].toInt());
        }
        for (const auto& url : kit::Application::sharedApplication().openedURLs()) out += " open " + url;
        return out;
    };
    const std::string page = "https://example.com/a";
    const std::string photo = "https://pbs.twimg.com/media/x.jpg";
    struct Case {
        std::string link;
        std::vector<std::pair<std::string, double>> choices;  // entry, then the wait after it
        std::string expected;  // a prefix of effect()
    };
    // Two menus in a row are written as two choices, the first with the 0.5 seconds the second
    // menu needs to open. Expected strings that begin with " open " also say that no screen was
    // opened, since a screen's kind would come first.
    const std::vector<Case> cases = {
        {"#tag", {{"Search", 0}}, "search|#tag"},
        {"#tag", {{"Post with Hashtag", 0.5}}, "compose|#tag"},
        {page, {{"Open Link", 0}}, "link|" + page},
        {page, {{"Tweet Link", 0.5}}, "compose|" + page},
        {page, {{"Open in Browser", 0}}, " open " + page},
        {page, {{"Email URL", 0}}, " open mailto:?subject="},
        {page, {{"Open with Mobilizer", 0.5}, {"Reader view", 0}}, "browser|" + page + "|1"},
        {page, {{"Open with Mobilizer", 0.5}, {"Corvana Reader", 0}}, "browser|" + page + "|2"},
        {photo, {{"Open Photo", 0}}, "viewer"},
        {photo, {{"Tweet Link", 0.5}}, "compose|" + photo},
        {photo, {{"Open in Browser", 0}}, " open " + photo},
        {photo, {{"Email URL", 0}}, " open mailto:?subject="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link + " " + c.choices.back().first);
        // Both records feed effect(), so both are emptied, or one case's link would still show in
        // the next.
        CorvanaScreenFactory::reset();
        kit::Application::sharedApplication().reset();
        holdLink(c.link);
        for (const auto& [title, wait] : c.choices) choose(title, wait);
        const std::string got = effect();
        // rfind with position 0 tests for a prefix only. This lets the photo case stop at "viewer"
        // and the mail cases stop before the subject text.
        EXPECT_EQ(got.rfind(c.expected, 0), 0u) << got;
        // An entry may have presented its screen or pushed it; both are undone so that the
        // timeline is in front for the next hold.
        screen->dismissViewControllerAnimated(false);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }

    // Each mute duration stores its own expiry.
    clock.setNow(1'699'999'999.2);
    // Each pass costs half a second before the duration menu comes. The first mute is made at
    // 1'699'999'999.7 and the second at 1'700'000'000.2, and both round to 1'700'000'000 before
    // the duration is added. "Forever" stores no expiry at all.
    const struct {
        const char* entry;
        std::optional<double> expires;
    } durations[] = {{"1 Day", 1'700'000'000 + 86400}, {"1 Month", 1'700'000'000 + 2629743}, {"Forever", std::nullopt}};
    for (const auto& d : durations) {
        SCOPED_TRACE(d.entry);
        holdLink("@carol");
        choose("Mute", 0.5);
        choose(d.entry);
        const auto rows = muteRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].user, "carol");
        EXPECT_EQ(rows[0].expires, d.expires);
        // Removes the row again, so the next pass also finds exactly one.
        ASSERT_TRUE(screen->unmute("@carol"));
    }

    // Unmute removes the held user's row; Report for Spam reports that user.
    insertMute("user", "dave");
    holdLink("@dave");
    choose("Unmute");
    EXPECT_TRUE(muteRows().empty());
    signedIn.server.route("POST", "/1.1/users/report_spam.json", Reply::json("{}"));
    holdLink("@dave");
    choose("Report for Spam");
    // The report is sent in the background, so the server's list is polled. The body must name the
    // held user, which shows that the entry acted on this link.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : signedIn.server.requests())
            if (r.path == "/1.1/users/report_spam.json") return r.body.find("screen_name=dave") != std::string::npos;
        return false;
    }));
}

TEST_F(TimelineActions, TheSearchButtonOpensTheSearchBarWithoutTheKeyboard) {
    // The counterpart of the key command: the bar does not exist until the button's action makes
    // it, and its field then takes the focus, ready for typing.
    auto button = screen->searchButton();
    ASSERT_TRUE(button);
    const auto& right = screen->navigationItem().rightBarButtonItems();
    EXPECT_EQ(std::count(right.begin(), right.end(), button), 1);
    // Appearing again does not add it twice.
    screen->viewWillAppear(false);
    EXPECT_EQ(std::count(right.begin(), right.end(), button), 1);
    EXPECT_FALSE(screen->searchBar());
    button->sendAction();
    settle();
    ASSERT_TRUE(screen->searchBar());
    EXPECT_TRUE(screen->searchBar()->isFirstResponder());
}

// ---- Mutes ----

TEST_F(TimelineActions, MutingAUserFromTheMenuStoresTheRowAnnouncesItAndAsksTwitter) {
    clock.setNow(1'699'999'999.2);  // the duration menu comes 0.5 s later
    // Filled by the observer below with the filter object from the notification, so the test can
    // check what other screens are told and not just what is stored.
    std::shared_ptr<QMBRFilter> announced;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(this, "addFilter", [&](const kit::Notification& n) {
        announced = n.userInfo["filter"].getObject<QMBRFilter>();
    });
    // The capital letter is deliberate: the stored and the announced name are in lower case,
    // "bob", while the menu's title and the toast keep "@Bob" as it was held.
    holdLink("@Bob");
    choose("Mute", 0.5);
    auto menu = screen->shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "How long would you like to mute @Bob for");
    EXPECT_EQ(menu->titles(), (std::vector<std::string>{"1 Day", "1 Week", "1 Month", "Forever", "Cancel"}));
    choose("1 Week");
    const auto rows = muteRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].user, "bob");
    EXPECT_EQ(rows[0].account, "1");
    ASSERT_TRUE(rows[0].expires);
    // The choice is made at 1'699'999'999.2 + 0.5 = 1'699'999'999.7, which rounds to
    // 1'700'000'000; one week adds 604'800 seconds.
    EXPECT_DOUBLE_EQ(*rows[0].expires, 1'700'000'000 + 604800);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->screenName(), "bob");
    EXPECT_EQ(all->lines.back(), "info|Mute|@Bob will be muted for 1 week");
    // The row and the toast are there at once, but the request to the service runs on its own and
    // has to be waited for.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : signedIn.server.requests())
            if (r.path == "/1.1/mutes/users/create.json") return true;
        return false;
    }));
    // The next hold on the same user, in any case, offers "Unmute".
    EXPECT_EQ(holdLink("@BOB")[4], "Unmute");
}

TEST_F(TimelineActions, ExpiryByDurationCode) {
    // The time is rounded to whole seconds first, so 1000.6 becomes 1001 before the duration is
    // added. "f" gives no expiry, and a code that is not known adds nothing: the mute ends at the
    // rounded present.
    const double now = 1000.6;
    EXPECT_EQ(QMBRTimelineViewController::muteExpiry("d", now), 1001 + 86400);
    EXPECT_EQ(QMBRTimelineViewController::muteExpiry("w", now), 1001 + 604800);
    EXPECT_EQ(QMBRTimelineViewController::muteExpiry("m", now), 1001 + 2629743);
    EXPECT_EQ(QMBRTimelineViewController::muteExpiry("f", now), std::nullopt);
    EXPECT_EQ(QMBRTimelineViewController::muteExpiry("x", now), 1001);
}

TEST_F(TimelineActions, HashtagMuteKeepsItsCaseAndIsRemovedByAnyCase) {
    // Called directly with the duration code, without menus. A hashtag goes into the title column
    // with its "#" and its capitals, unlike a user name, which is stored in lower case.
    ASSERT_TRUE(screen->muteUserLength("#BigNews", "f"));
    ASSERT_EQ(muteRows().size(), 1u);
    EXPECT_EQ(muteRows()[0].title, "#BigNews");
    EXPECT_FALSE(muteRows()[0].expires);
    EXPECT_EQ(all->lines.back(), "info|Mute|#BigNews will be muted until removed");
    // The removal ignores case, and its toast repeats the name as given here, not as it was
    // stored.
    EXPECT_TRUE(screen->unmute("#bignews"));
    EXPECT_TRUE(muteRows().empty());
    EXPECT_EQ(all->lines.back(), "info|#bignews has been unmuted|");
}

TEST_F(TimelineActions, UnmuteRemovesExactlyThatNameOfThisAccount) {
    // The names hold "_" and "%", which SQL's LIKE reads as wildcards. Matched as patterns, "a_b"
    // would also take "axb" and "#a%" would also take "#abc". Five rows go in and three must stay:
    // those two neighbours and the "a_b" of account 2.
    insertMute("user", "a_b");
    insertMute("user", "axb");
    insertMute("user", "a_b", "2");
    insertMute("title", "#a%");
    insertMute("title", "#abc");
    screen->unmute("@A_B");
    screen->unmute("#a%");
    std::vector<std::string> left;
    for (const auto& r : muteRows()) left.push_back(r.user + r.title + "/" + r.account);
    EXPECT_EQ(left, (std::vector<std::string>{"axb/1", "a_b/2", "#abc/1"}));
}

TEST_F(TimelineActions, FirstMuteTurnsFilteringOnOnlyWhenEverySwitchIsOff) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    // One switch that is already on shows that the user has made a choice, so a mute leaves
    // useFilter alone. With filterDM off again, no switch is on and the next mute turns filtering
    // on, so that it has an effect.
    d.setBool(true, "filterDM");
    screen->muteUserLength("#one", "d");
    EXPECT_FALSE(d.boolForKey("useFilter"));
    d.setBool(false, "filterDM");
    screen->muteUserLength("#two", "d");
    EXPECT_TRUE(d.boolForKey("useFilter"));
}

TEST_F(TimelineActions, AMuteThatCannotBeStoredIsNotAnnounced) {
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    // Without its table the insert must fail. The test then follows the rest of the chain: the
    // call returns false, no filter is announced, an error toast is shown and the service is not
    // asked to mute, so nothing claims a mute that was not stored.
    ASSERT_TRUE(db->exec("DROP TABLE globalfilter"));
    bool announced = false;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        this, "addFilter", [&](const kit::Notification&) { announced = true; });
    EXPECT_FALSE(screen->muteUserLength("@bob", "d"));
    EXPECT_FALSE(announced);
    ASSERT_FALSE(all->lines.empty());
    // Only the start of the line is compared, because the rest is the reason for the failure and
    // its wording is not fixed here.
    EXPECT_EQ(all->lines.back().rfind("error|Mute|", 0), 0u);
    for (const auto& r : signedIn.server.requests()) EXPECT_NE(r.path, "/1.1/mutes/users/create.json");
}

// ---- Keyboard ----

TEST_F(TimelineActions, ArrowCommandsMoveTheFocusAndStopAtTheEnds) {
    hold(screen, messages(103, 101));
    settle();
    auto& app = kit::Application::sharedApplication();
    const uint32_t cmd = kit::KeyModifierCommand;
    // With nothing focused yet, the up arrow goes to the first row instead of doing nothing.
    EXPECT_TRUE(app.sendKeyCommand(kit::kKeyInputUpArrow, cmd));
    EXPECT_EQ(screen->voSelectedRow(), 0);
    // The list has three rows, 103 to 101, so four presses go 1, 2, 2, 2: the focus stays on the
    // last row and does not wrap round.
    for (int i = 0; i < 4; ++i) app.sendKeyCommand(kit::kKeyInputDownArrow, cmd);
    EXPECT_EQ(screen->voSelectedRow(), 2);
    app.sendKeyCommand(kit::kKeyInputUpArrow, cmd);
    EXPECT_EQ(screen->voSelectedRow(), 1);
    std::vector<std::string> titles;
    for (const auto& k : screen->keyCommands()) titles.push_back(k.discoverabilityTitle);
    EXPECT_EQ(titles, (std::vector<std::string>{"Compose", "Search timeline", "Next Tweet", "Previous Tweet", "Reply",
                                                "Retweet", "Like"}));
}

TEST_F(TimelineActions, ReplyOnAFocusedRowOffScreenDoesNothing) {
    hold(screen, messages(140, 101));
    settle();
    // The list has 40 rows, so 35 is a valid row but has no cell on screen. The reply goes through
    // the focused row's cell, so without one nothing may be composed, and no other tweet may be
    // answered in its place.
    screen->setVoSelectedRow(35);  // far below the visible rows
    screen->menuReply();
    EXPECT_TRUE(screen->composed.empty());
    screen->setVoSelectedRow(0);
    screen->menuReply();
    ASSERT_EQ(screen->composed.size(), 1u);
    EXPECT_EQ(screen->composed[0].kind, QMBRStatusAltCellCompose::Kind::Reply);
}

// ---- Search ----

TEST_F(TimelineActions, SearchMatchesTextOrNamePrefixNeverGaps) {
    // A gap row marks missing tweets and has a name and a text like a real one. The empty search,
    // which returns all the others, must leave it out too, and so must a search for its own word.
    auto gap = message("50", "GAP", "this is hte GAP");
    gap->setName("GAP");
    hold(screen, {message("60", "annie", "hello"), message("59", "bo", "the ANN report"), message("58", "zed", "nothing"),
                  message("57", "ånnika", "x"), gap, message("56", "an", "nope")});
    // For "ann", tweet 60 matches by name, 59 by its text and 57 because "ånnika" is compared
    // without accents. 56 is left out: its name "an" is shorter than the search and its text does
    // not contain it. Matches keep the order of the timeline.
    struct Case {
        std::string text;
        std::vector<std::string> ids;
    } cases[] = {
        {"ann", {"60", "59", "57"}},      // name prefix, text any case (longer than "bo"), accents ignored
        {"", {"60", "59", "58", "57", "56"}},
        {"GAP", {}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        screen->filterContentForSearchText(c.text);
        std::vector<std::string> ids;
        for (const auto& r : screen->filteredTimeline()) ids.push_back(r->message()->statusId());
        EXPECT_EQ(ids, c.ids) << "search " << c.text;
    }
}

TEST_F(TimelineActions, TypingInTheSearchBarShowsMatchesOverTheListWithoutARequest) {
    hold(screen, {message("60", "annie", "hello"), message("59", "bob", "bye")});
    // Compared again on the last line, to show that opening, typing, choosing a result and
    // clearing all work on the tweets already loaded.
    const auto before = signedIn.server.requests().size();
    ASSERT_TRUE(kit::Application::sharedApplication().sendKeyCommand("f", kit::KeyModifierCommand));
    auto bar = screen->searchBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isFirstResponder());
    // "by" is found only in the text "bye" of tweet 59, so a single result is expected.
    bar->insertText("by");
    settle();
    auto results = screen->resultsTableViewController();
    ASSERT_TRUE(results && results->parentViewController());
    EXPECT_EQ(results->tableView()->numberOfRowsInSection(0), 1);
    // Row 0 of the results is tweet 59, while row 0 of the timeline below is tweet 60. The detail
    // screen shows which of the two lists the index was looked up in.
    kit::IndexPath first{0, 0};
        results->tableViewDidSelectRowAtIndexPath(*results->tableView(), first);
    settle();
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->kind, "detail");
    EXPECT_EQ(last()->params["message"].getObject<QMBRMessage>()->statusId(), "59");
    nav->popToRootViewControllerAnimated(false);
    settle();
    bar->clear();
    settle();
    // Clearing the text takes the result list off the screen, though its controller still exists.
    EXPECT_FALSE(results->parentViewController());
    EXPECT_EQ(signedIn.server.requests().size(), before);
}

// ---- Full screen ----

TEST_F(TimelineActions, TwoShakesGoFullScreenAndBackToTheSameFrame) {
    setSetting("shakeMode", 1);
    auto table = screen->tableView();
    // A copy of the frame, together with the superview below, is what the second shake must bring
    // back.
    const auto frame = table->frame();
    auto super = table->superview();
    screen->accelerometerSensorDetected();
    EXPECT_TRUE(screen->isFullScreen());
    EXPECT_TRUE(kit::Application::sharedApplication().isStatusBarHidden());
    // In full screen the table is moved to a different parent view, not just made larger, so the
    // way back has to restore both parent and frame.
    EXPECT_NE(table->superview(), super);
    EXPECT_EQ(table->frame().width(), 1024);
    screen->accelerometerSensorDetected();
    EXPECT_FALSE(screen->isFullScreen());
    EXPECT_EQ(table->superview(), super);
    EXPECT_EQ(table->frame(), frame);
    // Leaving full screen also has to let the idle timer run again, or the display would be kept
    // awake.
    EXPECT_FALSE(kit::Application::sharedApplication().isIdleTimerDisabled());
}

TEST_F(TimelineActions, OpeningAProfileLeavesFullScreenFirst) {
    setSetting("shakeMode", 1);
    // Enters full screen by a direct call and not by a shake, because this test is about the way
    // out: the profile must not open while the table sits outside its own view.
    screen->toggleFullScreenTimeline();
    ASSERT_TRUE(screen->isFullScreen());
    tap("@ann");
    EXPECT_FALSE(screen->isFullScreen());
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->kind, "profile");
}

TEST_F(TimelineActions, ShakeInRefreshModeRefreshes) {
    setSetting("shakeMode", 2);
    // The new page has to be routed before the shake that asks for it. It holds the tweets 12, 11
    // and 10, which gives the count of three.
    routeHome(pageJson(12, 10));
    screen->accelerometerSensorDetected();
    ASSERT_TRUE(loaded(screen));
    // The same shake toggles full screen under setting 1, so this makes sure that only the refresh
    // ran.
    EXPECT_FALSE(screen->isFullScreen());
    EXPECT_EQ(screen->timeline()->count(), 3);
}

TEST_F(TimelineActions, ErrorBarTextBecomesAnErrorToast) {
    screen->showErrorBar("rate limited");
    EXPECT_EQ(all->lines.back(), "error|Error|rate limited");
    screen->addErrorBar();
    // The bar's view exists after this call but is fully transparent, since the message itself was
    // given as a toast.
    EXPECT_EQ(screen->errorView()->alpha(), 0);
}

}  // namespace
