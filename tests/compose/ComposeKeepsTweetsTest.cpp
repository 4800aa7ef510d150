// What the composer does so that no tweet, photo or draft is lost: a failed post kept in Drafts, an
// unclear answer checked on the account's timeline, media refused rather than dropped from a
// scheduled tweet, an edit that carries its photos, and a draft that could not be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <ctime>
#include <filesystem>

#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeAttachments.h"
#include "compose/QMBRDraftsViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Image.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"
#include "compose/QMBRAttachmentView.h"
#include "model/QMBRColors.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "tests/compose/ComposeTestSupport.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace compose_keeps {

std::string png(int w, int h) {
    auto data = kit::Image::blank(w, h)->pngData();
    return std::string(data.begin(), data.end());
}

// The service's date form, for a moment `ago` seconds before now.
std::string twitterDate(double ago) {
    const std::time_t t = std::time_t(kit::Date::now().timeIntervalSince1970() - ago);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[64];
    std::strftime(out, sizeof out, "%a %b %d %H:%M:%S +0000 %Y", &tm);
    return out;
}

// An orange picture, easy to find in a screenshot.
std::string orangePng(int w, int h) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.55, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto picture = kit::Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    auto data = picture->pngData();
    return std::string(data.begin(), data.end());
}

// One of the account's own tweets as the timeline answers it.
std::string ownTweet(const std::string& id, const std::string& text, double ago = 5) {
    return R"({"created_at":")" + twitterDate(ago) + R"(","id":)" + id + R"(,"id_str":")" + id +
           R"(","full_text":")" + text +
           R"(","entities":{"hashtags":[],"user_mentions":[],"urls":[]},"user":{"id":5,"id_str":"5","name":"Me","screen_name":"me"}})";
}

class ComposeKeepsTweetsTest : public TwitterClientTest {
protected:
    // What the screen sent for the tweet: its own profile and contacts look-ups aside.
    std::vector<RecordedRequest> sent() const { return requestsBesideComposerLookups(server); }
    void SetUp() override {
        TwitterClientTest::SetUp();
        QMBROAuthClient::setTokenSource({{}, [](const std::string& rowId) {
                                             if (rowId == "1") return kit::OAuthToken{kTwitterCurrent.token, kTwitterCurrent.tokenSecret};
                                             return kit::OAuthToken{};
                                         }});
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
        server.route("POST", "/1.1/statuses/update.json", Reply::json(tweetJson("900")));
        server.route("POST", "/1.1/media/upload.json", Reply::json(R"({"media_id_string":"501"})"));
        m_sent = kit::NotificationCenter::defaultCenter().addObserver(this, "TweetSent",
                                                                       [this](const kit::Notification&) { ++tweetSent; });
    }
    void TearDown() override {
        m_sent = {};
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
        TwitterClientTest::TearDown();
    }
    std::shared_ptr<QMBRTweetPostViewController> open(const QMBRComposeRequest& request = {}) {
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen(request));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        return QMBRTweetPostViewController::current();
    }
    void type(QMBRTweetPostViewController& screen, const std::string& text) {
        ASSERT_TRUE(kit::testing::type(*screen.textView(), text));
    }
    // Every request has been answered and every client is back in the pool.
    bool settle(size_t requests) {
        return kit::RunLoop::main().runUntil([&] { return sent().size() >= requests && lent() == 0; }, 20);
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : sent()) out.push_back(r.method + " " + r.path);
        return out;
    }
    std::optional<RecordedRequest> last(const std::string& path) const {
        std::optional<RecordedRequest> found;
        for (const auto& r : sent()) {
            if (r.path == path) found = r;
        }
        return found;
    }
    static std::string form(const RecordedRequest& r, const std::string& key) {
        for (const auto& [k, v] : r.formParams()) {
            if (k == key) return v;
        }
        return "<missing>";
    }
    std::vector<std::string> drafts() {
        auto store = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
        store->getDrafts();
        return store->draftTitle();
    }
    std::shared_ptr<kit::AlertController> alert() { return kit::testing::presentedAlert(*window); }
    void cutUpdateReply() {
        Reply cut = Reply::json(tweetJson("900"));
        cut.dropAfterBytes = 10;
        server.route("POST", "/1.1/statuses/update.json", cut);
    }

    std::shared_ptr<kit::Window> window;
    int tweetSent = 0;
    kit::Token m_sent;
};

// The reply was cut off after the service had posted the tweet: the account's timeline shows it, so
// the user hears it was sent and nothing is kept as a draft.
TEST_F(ComposeKeepsTweetsTest, ACutReplyForAPostedTweetIsFoundAndReportedAsSent) {
    cutUpdateReply();
    server.route("GET", "/1.1/statuses/user_timeline.json",
                 Reply::json("[" + ownTweet("901", "made it &amp; more") + "," + ownTweet("800", "older") + "]"));
    auto screen = open();
    type(*screen, "made it & more");
    screen->sendButtonPushed();
    EXPECT_FALSE(QMBRTweetPostViewController::active()) << "one account: the composer closes at once";
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /1.1/statuses/update.json", "GET /1.1/statuses/user_timeline.json"}));
    EXPECT_TRUE(toasts->alerts.empty());
    EXPECT_TRUE(toasts->errors.empty());
    EXPECT_EQ(toasts->others, 1) << "\"Tweet sent\"";
    EXPECT_EQ(tweetSent, 1);
    EXPECT_TRUE(drafts().empty());
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "");
}

// Not on the timeline (or the timeline cannot be read): the tweet is kept in Drafts, with its quote
// link, and the alert says where. A later composer opened from outside with other text does not
// touch it.
TEST_F(ComposeKeepsTweetsTest, AnUnclearFailureNotOnTheTimelineIsKeptInDrafts) {
    struct Case {
        const char* name;
        Reply timeline;
    };
    const Case cases[] = {
        {"timeline without it", Reply::json("[" + ownTweet("800", "something else") + "]")},
        {"same words a day ago", Reply::json("[" + ownTweet("700", "worth reading", 86400) + "]")},
        {"timeline refused", Reply::text(503, "{}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto db = kit::sqlite::Database::open(QMBRDatabase::path());
            ASSERT_TRUE(db && db->exec("DELETE FROM drafts"));
        }
        toasts->alerts.clear();
        cutUpdateReply();
        server.route("GET", "/1.1/statuses/user_timeline.json", c.timeline);
        const size_t before = sent().size();
        QMBRComposeRequest quote;
        quote.mode = QMBRComposeRequest::Mode::Quote;
        quote.message = std::make_shared<QMBRMessage>();
        quote.message->setStatusId("4");
        quote.quoteLink = "https://twitter.com/ann/status/4";
        auto screen = open(quote);
        type(*screen, "worth reading");
        screen->sendButtonPushed();
        ASSERT_TRUE(settle(before + 2));
        ASSERT_EQ(toasts->alerts.size(), 1u);
        EXPECT_EQ(toasts->alerts[0].first, "Tweet Not Sent");
        EXPECT_NE(toasts->alerts[0].second.find("saved to Drafts"), std::string::npos) << toasts->alerts[0].second;
        EXPECT_EQ(tweetSent, 0);
        auto store = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
        store->getDrafts();
        EXPECT_EQ(store->draftTitle(), (std::vector<std::string>{"worth reading"}));
        EXPECT_EQ(store->draftHiddenLink(), (std::vector<std::string>{"https://twitter.com/ann/status/4"}));
    }

    // A link from outside opens a composer with its own text; the kept tweet stays in Drafts.
    QMBRComposeRequest outside;
    outside.text = "from a link";
    auto screen = open(outside);
    EXPECT_EQ(screen->textView()->text(), "from a link");
    EXPECT_EQ(drafts(), (std::vector<std::string>{"worth reading"}));
}

// Posting from two accounts: the first post's reply is cut but the tweet is on that account's
// timeline, so the second account posts next instead of the first being offered again.
TEST_F(ComposeKeepsTweetsTest, AChainedPostFoundAfterACutReplyGoesOnToTheNextAccount) {
    QMBROAuthClient::setTokenSource({{}, [](const std::string& rowId) {
                                         return kit::OAuthToken{"token-" + rowId, "secret-" + rowId};
                                     }});
    auto posts = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/1.1/statuses/update.json", [posts](const RecordedRequest&) {
        const int n = (*posts)++;
        Reply reply = Reply::json(tweetJson(std::to_string(900 + n)));
        if (n == 0) reply.dropAfterBytes = 10;
        return reply;
    });
    server.route("GET", "/1.1/statuses/user_timeline.json", Reply::json("[" + ownTweet("900", "both of us") + "]"));
    auto screen = open();
    type(*screen, "both of us");
    screen->setUserArray({"1", "2"});
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /1.1/statuses/update.json", "GET /1.1/statuses/user_timeline.json",
                                                 "POST /1.1/statuses/update.json"}));
    const auto requests = sent();
    EXPECT_NE(requests[1].header("Authorization").value_or("").find("token-1"), std::string::npos)
        << "looked up on the account that posted";
    EXPECT_NE(requests[2].header("Authorization").value_or("").find("token-2"), std::string::npos);
    EXPECT_TRUE(toasts->errors.empty());
    EXPECT_EQ(toasts->others, 1) << "one \"Tweet sent\"";
    EXPECT_FALSE(QMBRTweetPostViewController::active());
}

// A refusal is a clear answer: no timeline lookup, straight to Drafts.
TEST_F(ComposeKeepsTweetsTest, ARefusedTweetGoesToDraftsWithoutALookup) {
    server.route("POST", "/1.1/statuses/update.json", Reply::text(403, "{}", "application/json"));
    auto screen = open();
    type(*screen, "refused words");
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /1.1/statuses/update.json"}));
    EXPECT_EQ(drafts(), (std::vector<std::string>{"refused words"}));
    ASSERT_EQ(toasts->alerts.size(), 1u);
    EXPECT_EQ(toasts->alerts[0].first, "Tweet Not Sent");
}

// A refusal inside a 200 reply is a refusal too: no lookup, and the alert gives the service's reason.
TEST_F(ComposeKeepsTweetsTest, ARefusalInAnOkReplySaysWhatTheServiceSaid) {
    server.route("POST", "/1.1/statuses/update.json",
                 Reply::json(R"({"errors":[{"code":324,"message":"The validation of media ids failed."}]})"));
    auto screen = open();
    type(*screen, "refused at 200");
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /1.1/statuses/update.json"}));
    EXPECT_EQ(drafts(), (std::vector<std::string>{"refused at 200"}));
    ASSERT_EQ(toasts->alerts.size(), 1u);
    EXPECT_EQ(toasts->alerts[0].first, "Tweet Not Sent");
    EXPECT_NE(toasts->alerts[0].second.find("could not be sent. The validation of media ids failed."), std::string::npos)
        << toasts->alerts[0].second;
}

// The media id uploaded for a tweet that failed must not go out with the next one, which shows no
// attachment.
TEST_F(ComposeKeepsTweetsTest, MediaOfAFailedPostDoNotRideOnTheNextTweet) {
    server.route("POST", "/1.1/statuses/update.json", Reply::text(403, "{}", "application/json"));
    auto screen = open();
    type(*screen, "with a photo");
    ASSERT_TRUE(screen->attach()->attachPickedBytes(png(10, 10), "image/png", ""));
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(2));
    ASSERT_TRUE(last("/1.1/statuses/update.json"));
    EXPECT_EQ(form(*last("/1.1/statuses/update.json"), "media_ids"), "501");
    ASSERT_EQ(toasts->alerts.size(), 1u);
    EXPECT_NE(toasts->alerts[0].second.find("attach them again"), std::string::npos) << toasts->alerts[0].second;

    server.route("POST", "/1.1/statuses/update.json", Reply::json(tweetJson("902")));
    for (QMBRComposeRequest::Mode mode : {QMBRComposeRequest::Mode::New, QMBRComposeRequest::Mode::Quote}) {
        QMBRComposeRequest next;
        next.mode = mode;
        next.text = "from a link";
        if (mode == QMBRComposeRequest::Mode::Quote) {
            next.message = std::make_shared<QMBRMessage>();
            next.message->setStatusId("4");
            next.quoteLink = "https://twitter.com/ann/status/4";
        }
        const size_t before = sent().size();
        auto again = open(next);
        again->textView()->setText("plain words");
        again->updateTextLengthView();
        again->sendButtonPushed();
        ASSERT_TRUE(settle(before + 1));
        const auto r = last("/1.1/statuses/update.json");
        ASSERT_TRUE(r);
        EXPECT_EQ(form(*r, "status"), "plain words");
        EXPECT_EQ(form(*r, "media_ids"), "<missing>");
    }
}

// Scheduling cannot carry Twitter media: a photo or a video is refused with the reason, nothing is
// uploaded or scheduled, and the composer keeps the tweet and its attachments.
TEST_F(ComposeKeepsTweetsTest, AScheduledTweetWithTwitterMediaIsRefusedNotStripped) {
    server.route("POST", "/addschedule2.php", Reply::json(tweetJson("1")));
    kit::deployment::setOverride("corvana.schedulerBase", server.url("/"));
    struct Case {
        const char* mime;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"image/png", png(10, 10), "Tweets containing a Twitter photo cannot be scheduled"},
        {"video/mp4", std::string(1000, 'v'), "Tweets containing a Twitter video cannot be scheduled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        QMBRTwitterPost::shardInstance()->reset();  // the refused text stays in the state otherwise
        auto screen = open();
        type(*screen, "later");
        ASSERT_TRUE(screen->attach()->attachPickedBytes(c.bytes, c.mime, ""));
        screen->scheduleViewControllerDidDisappear("2026-12-24 10:00:00");
        screen->sendButtonPushed();
        kit::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Schedule Error");
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_TRUE(QMBRTweetPostViewController::active());
        EXPECT_EQ(screen->textView()->text(), "later");
        EXPECT_EQ(screen->attach()->attachments()->count(), 1u);
        alert()->dismissViewControllerAnimated(false);
        kit::RunLoop::main().runUntilIdle();
    }
    // Nothing to schedule at all is said too, not silently dropped.
    QMBRTwitterPost::shardInstance()->reset();
    auto empty = open();
    empty->scheduleViewControllerDidDisappear("2026-12-24 10:00:00");
    empty->sendButtonPushed();
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "A scheduled Tweet needs some text");

    EXPECT_EQ(sent().size(), 0u);
    EXPECT_EQ(toasts->others, 0) << "no \"Tweet scheduled\"";
}

// An edit of a tweet with photos fetches them, uploads them again with their descriptions, posts the
// new tweet with them and only then deletes the old one.
TEST_F(ComposeKeepsTweetsTest, AnEditCarriesThePhotosOfTheTweetItReplaces) {
    server.route("GET", "/media/a.png", Reply::text(200, png(12, 8), "image/png"));
    server.route("GET", "/media/b.png", Reply::text(200, png(8, 12), "image/png"));
    server.route("POST", "/1.1/media/metadata/create.json", Reply::text(200, "", "text/plain"));
    server.route("POST", "/1.1/statuses/destroy/77.json", Reply::json(tweetJson("77")));
    auto original = std::make_shared<QMBRMessage>();
    original->setStatusId("77");
    original->setText("tpyo here");
    original->setMedia({server.url("/media/a.png"), server.url("/media/b.png")});
    original->setMediaDescriptions({"", "the second"});
    QMBRComposeRequest edit;
    edit.mode = QMBRComposeRequest::Mode::Edit;
    edit.message = original;
    auto screen = open(edit);
    EXPECT_EQ(screen->title(), "Edit Tweet");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->attach()->attachments()->count() == 2; }, 20));
    EXPECT_FALSE(screen->isHudShown());
    const auto& photos = screen->attach()->attachments()->photos();
    EXPECT_EQ(photos[0].image->pixelWidth(), 12) << "in the tweet's order";
    EXPECT_EQ(photos[1].description, "the second");

    screen->textView()->setText("typo fixed");
    screen->updateTextLengthView();
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return last("/1.1/statuses/destroy/77.json").has_value() && lent() == 0; }, 20));
    const auto all = paths();
    const auto posted = std::find(all.begin(), all.end(), "POST /1.1/statuses/update.json");
    const auto deleted = std::find(all.begin(), all.end(), "POST /1.1/statuses/destroy/77.json");
    ASSERT_NE(posted, all.end());
    EXPECT_LT(posted, deleted) << "the old tweet goes only after the new one is posted";
    EXPECT_EQ(std::count(all.begin(), all.end(), "POST /1.1/media/upload.json"), 2);
    EXPECT_EQ(form(*last("/1.1/statuses/update.json"), "media_ids"), "501,501");
    EXPECT_EQ(form(*last("/1.1/statuses/update.json"), "status"), "typo fixed");
}

// Written next to the test binary for people to look at; the strip of the fetched photos must show.
TEST_F(ComposeKeepsTweetsTest, EditScreenshotsShowTheFetchedPhotosInLightAndDark) {
    server.route("GET", "/media/o.png", Reply::text(200, orangePng(300, 200), "image/png"));
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        QMBRColors::resetInstance();
        QMBRTweetPostViewController::dismiss();
        QMBRTwitterPost::resetSharedInstance();
        auto original = std::make_shared<QMBRMessage>();
        original->setStatusId("77");
        original->setText("A tweet with a photo, being edited");
        original->setMedia({server.url("/media/o.png")});
        QMBRComposeRequest edit;
        edit.mode = QMBRComposeRequest::Mode::Edit;
        edit.message = original;
        auto screen = open(edit);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->attach()->attachments()->count() == 1; }, 20));
        kit::RunLoop::main().runUntilIdle();
        kit::CairoContext ctx(540, 620);
        window->layoutIfNeeded();
        window->display(ctx);
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        const std::string name = theme == QMBRColors::Light ? "compose-edit-light.png" : "compose-edit-dark.png";
        EXPECT_TRUE(ctx.writePNG((folder / name).string()));
        int64_t orange = 0;
        for (int yy = 0; yy < 620; ++yy)
            for (int xx = 0; xx < 540; ++xx) {
                const uint32_t c = ctx.pixelAt(xx, yy);
                const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
                orange += r > 200 && g > 110 && g < 170 && b < 60;
            }
        EXPECT_GT(orange, 1000) << name << ": the photo's thumbnail is not on screen";
    }
}

// A photo that cannot be fetched again: the user is told, and the old tweet is kept when the new one
// goes out without it.
TEST_F(ComposeKeepsTweetsTest, AnEditWhosePhotoCannotBeFetchedKeepsTheOldTweet) {
    server.route("GET", "/media/gone.png", Reply::text(404, "", "text/plain"));
    server.route("POST", "/1.1/statuses/destroy/77.json", Reply::json(tweetJson("77")));
    auto original = std::make_shared<QMBRMessage>();
    original->setStatusId("77");
    original->setText("old words");
    original->setMedia({server.url("/media/gone.png")});
    QMBRComposeRequest edit;
    edit.mode = QMBRComposeRequest::Mode::Edit;
    edit.message = original;
    auto screen = open(edit);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 20));
    EXPECT_EQ(alert()->title(), "Edit Tweet");
    EXPECT_FALSE(screen->isHudShown());
    alert()->dismissViewControllerAnimated(false);
    kit::RunLoop::main().runUntilIdle();

    screen->textView()->setText("new words");
    screen->updateTextLengthView();
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(2));
    EXPECT_FALSE(last("/1.1/statuses/destroy/77.json")) << "the old tweet and its photo stay";
    EXPECT_EQ(tweetSent, 1);
}

// A draft that cannot be written leaves the composer open with the text, and says so.
TEST_F(ComposeKeepsTweetsTest, SaveDraftThatFailsKeepsTheComposerAndItsText) {
    {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db && db->exec("CREATE TRIGGER noinsert BEFORE INSERT ON drafts BEGIN SELECT RAISE(ABORT, 'full'); END"));
    }
    auto screen = open();
    type(*screen, "keep me");
    screen->closeButtonPushed();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Save Draft"));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(QMBRTweetPostViewController::active());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Draft Not Saved");
    EXPECT_EQ(screen->textView()->text(), "keep me");
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "keep me");
}

// Drafts hold no media: with a photo attached, Save Draft asks before it lets the photo go. Cancel
// keeps the composer as it was; "Save Text Only" stores the text and closes.
TEST_F(ComposeKeepsTweetsTest, SaveDraftWithAPhotoAsksBeforeTheDraftDropsIt) {
    auto screen = open();
    type(*screen, "words and a photo");
    ASSERT_TRUE(screen->attach()->attachPickedBytes(png(10, 10), "image/png", ""));
    auto saveDraft = [&] {
        screen->closeButtonPushed();
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Save Draft"));
        kit::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Save Draft");
        EXPECT_TRUE(drafts().empty()) << "nothing is stored before the answer";
    };
    ASSERT_NO_FATAL_FAILURE(saveDraft());
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Cancel"));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(QMBRTweetPostViewController::active());
    EXPECT_EQ(screen->textView()->text(), "words and a photo");
    EXPECT_EQ(screen->attach()->attachments()->count(), 1u);
    EXPECT_TRUE(drafts().empty());

    ASSERT_NO_FATAL_FAILURE(saveDraft());
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Save Text Only"));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(drafts(), (std::vector<std::string>{"words and a photo"}));
    EXPECT_FALSE(QMBRTweetPostViewController::active());
}

}  // namespace compose_keeps
