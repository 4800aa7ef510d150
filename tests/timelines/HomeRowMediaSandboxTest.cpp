// Home's rows against the sandbox server: a GIF loops in its row and the screen stops and starts it
// as it leaves and comes back or scrolls; a quoted tweet's photo comes from the service into the
// quote box; the second long-tweet service's short link is expanded in place; and the Retweet Type
// sheet's "Add to Buffer" opens the composer queueing to Buffer.
#include <memory>
#include <string>
#include <vector>

#include "app/CorvanaScreenMakers.h"
#include "services/CorvanaScreenFactory.h"
#include "cells/HXTwitterCoreTextView.h"
#include "cells/PreviewImageCache.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellEmbeddedView.h"
#include "cells/QMBRVideoPlayerViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Deployment.h"
#include "kit/media/MediaPlayer.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRCache.h"
#include "model/QMBRCurrentAccount.h"
#include "net/BufferClient.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBROAuthConsumer.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "timelines/QMBRHomeTimelineViewController.h"

namespace {

using namespace corvana::testing;
using Home = QMBRHomeTimelineViewController;

class HomeRowMediaOnSandbox : public TimelineScreenTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        alice = m_sandbox.signIn("alice").userId;
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setObject(kit::Value(std::string("alice")), "userId");
        d.setObject(kit::Value(std::string("1")), "accountId");
        QMBRCurrentAccount::setRowId(1);
        d.setInteger(2, "inlinePhotosint");
        d.setBool(true, "autoPlayGifs");
        d.setBool(false, "autoPlayVideos");
        d.setBool(false, "autoPlayWifiOnly");
        d.setBool(true, "autoPlayMute");
        d.setBool(true, "quotedTweets");
        QMBRConfiguration::instance().reload();
        PreviewImageCache::Options options;
        options.diskFolder = QMBRCache::createImageCacheDirectory();
        m_cache = PreviewImageCache::make(options);
        PreviewImageView::setImageLoader(m_cache);
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        QMBRTweetPostViewController::dismiss();
        settle();
        QMBRIconRepository::resetInstance();
        InProcessSandbox::waitForIdleClients();
        settle();
        PreviewImageView::setImageLoader(nullptr);
        m_sandbox.stop();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
    }
    // A tweet of alice's own, newer than every seeded one, so that it is Home's top row.
    int64_t post(const std::string& text, const std::string& media = {}, int64_t quoted = 0) {
        auto& store = m_sandbox.store();
        sandbox::Tweet t;
        t.id = store.nextTweetId();
        t.userId = alice;
        t.createdAt = kit::Clock::current().now() - 30;
        t.text = text;
        t.media = media;
        if (quoted) {
            t.quotedId = quoted;
            t.text += " https://t.co/Q" + std::to_string(quoted);
        }
        if (!media.empty()) t.text += " https://t.co/M" + std::to_string(t.id);
        store.insertTweet(t);
        return t.id;
    }
    std::shared_ptr<Home> loadedHome() {
        auto s = Home::init();
        show(s);
        s->pulldownRefresh();
        EXPECT_TRUE(waitFor([&] { return s->timeline()->count() > 0 && !s->timeline()->isClientActive(); }));
        return s;
    }
    static std::shared_ptr<QMBRStatusAltCell> rowOf(const std::shared_ptr<Home>& s, int64_t id) {
        for (const auto& cell : s->tableView()->visibleCells()) {
            auto row = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell);
            if (row && row->status() && row->status()->message()->statusId() == std::to_string(id)) return row;
        }
        return nullptr;
    }

    InProcessSandbox m_sandbox;
    std::shared_ptr<PreviewImageCache> m_cache;
    int64_t alice = 0;
};

// The GIF's row loops the tweet's video instead of showing its still. Home stops it when another
// screen covers it and points it at the video again and plays when it is back; a scroll starts a
// visible player that is not playing.
TEST_F(HomeRowMediaOnSandbox, AGifLoopsInItsRowAndHomeStopsAndStartsIt) {
    const int64_t id = post("a moving picture", "gif");
    auto home = loadedHome();
    auto row = rowOf(home, id);
    ASSERT_TRUE(row);
    const auto message = row->status()->message();
    ASSERT_FALSE(message->gif_thumbnail().empty());
    ASSERT_NE(message->video_url().find("/tweet_video/" + std::to_string(id)), std::string::npos) << message->video_url();
    auto player = row->moviePlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->URL(), message->video_url());
    EXPECT_FALSE(row->previewView(0)) << "no still under the player";
    auto* engine = kit::RecordingMediaEngine::of(*player->player());
    ASSERT_TRUE(engine);
    player->player()->engineReady();
    ASSERT_TRUE(player->videoIsPlaying());

    // Covered by a pushed screen: stopped. Back on top: loaded again and playing.
    nav->pushViewController(kit::ViewController::make(), false);
    settle();
    EXPECT_FALSE(player->videoIsPlaying());
    const size_t before = engine->calls().size();
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(player->videoIsPlaying());
    const std::vector<std::string> again(engine->calls().begin() + long(before), engine->calls().end());
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "load " + message->video_url());

    // A player that stopped while the row stayed on screen starts with the next scroll step.
    player->stop();
    home->tableView()->setContentOffset({0, home->tableView()->contentOffset().y + 1});
    settle();
    EXPECT_TRUE(player->videoIsPlaying());
}

// The quoted tweet's first photo is downloaded from the service through the picture cache and
// shown in the quote box instead of the quoted author's avatar.
TEST_F(HomeRowMediaOnSandbox, AQuotedTweetsPhotoComesIntoTheQuoteBox) {
    const int64_t quoted = post("the quoted one", "photo:1");
    const int64_t id = post("look at this", "", quoted);
    auto home = loadedHome();
    auto row = rowOf(home, id);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->embeddedView()) << row->status()->message()->text();
    const auto qt = row->status()->message()->qt();
    ASSERT_TRUE(qt);
    ASSERT_EQ(qt->media().size(), 1u);
    auto box = row->embeddedView();
    EXPECT_FALSE(box->iconView());
    ASSERT_TRUE(waitFor([&] { return box->previewView() && box->previewView()->image(); }));
    EXPECT_EQ(box->loadedUrl(), qt->media().front());
    EXPECT_GT(box->previewView()->image()->size().width, 64) << "the photo itself, fitted into the 64-pt corner";
}

// With long tweets expanded, a short link of the second long-tweet service in a row's text brings
// the whole text into that row; the link is kept as the message's second-service link.
TEST_F(HomeRowMediaOnSandbox, TheSecondLongTweetServicesLinkIsExpandedInTheRow) {
    kit::UserDefaults::standardUserDefaults().setBool(true, "autoExpand");
    QMBRConfiguration::instance().reload();
    const std::string full = "The whole of it: the ferry waited, the gulls did not, and the tide came in early.";
    m_sandbox.store().exec("INSERT INTO service_state(service, user_id, key, value) VALUES('twitmore', 0, 'tm1', ?)",
                           {full});
    const int64_t id = post("The whole of it: the ferry... http://tmi.me/tm1");
    auto home = loadedHome();
    ASSERT_TRUE(waitFor([&] {
        auto row = rowOf(home, id);
        return row && row->status()->message()->text() == full;
    }));
    auto row = rowOf(home, id);
    EXPECT_EQ(row->status()->message()->tm(), "http://tmi.me/tm1");
    EXPECT_TRUE(row->status()->message()->tl().empty());
    ASSERT_TRUE(row->textView());
    EXPECT_EQ(row->textView()->text(), full);
}

// "Add to Buffer" is offered once the account has signed in to Buffer; it opens the composer over
// Home with the tweet quoted in the RT form, queueing to Buffer rather than posting.
TEST_F(HomeRowMediaOnSandbox, AddToBufferOpensTheComposerQueueingToBuffer) {
    corvanaInstallScreenMakers();
    kit::UserDefaults::standardUserDefaults().setInteger(2, "rtType");
    ASSERT_TRUE(BufferClient::myCustomAuth().saveAccessToken("queue-token"));
    const int64_t id = post("worth queueing");
    auto home = loadedHome();
    auto row = rowOf(home, id);
    ASSERT_TRUE(row);
    row->menuRt();
    settle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Add to Buffer"));
    clock.advance(0.5);
    settle();
    auto composer = QMBRTweetPostViewController::current();
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->bufferMode());
    // The composer leaves room for a comment before an RT quote.
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), " RT @alice: worth queueing");
    QMBRTweetPostViewController::dismiss();
    CorvanaScreenFactory::reset();
}

}  // namespace
