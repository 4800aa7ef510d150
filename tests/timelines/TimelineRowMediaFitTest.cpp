// A tweet row holds its media: in every inline mode the tiles and the looping player end inside the
// row the list sized, for short and long texts, with the lines above the media, and for tweets from
// a page and from the stream alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cells/HXCoreTextView.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRVideoPlayerViewController.h"
#include "model/QMBRFonts.h"
#include "net/QMBRTwitterStreamReader.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace rowmediafit {

using namespace corvana::testing;

// Short enough to sit on one line, so the media start as high in the row as the text lets them.
// The long text below pushes them down over several lines.
const std::string kShortText = "short";
const std::string kLongText =
    "a tweet long enough to wrap onto a few lines of the row, with words and more words, and then some more words "
    "so that the narrower measure and the wider one part ways at least once on the way down to its last line, "
    "which is where the media start.";

// One case of the table: `make` is a factory, not a stored message, because the test runs each
// case eight times and wants a fresh message each time. `height` leaves out the quick buttons,
// which the test adds itself.
struct Row {
    const char* what;
    std::function<std::shared_ptr<QMBRMessage>()> make;
    // The height the list gives it with links in the text, from T (the text measured at W - 76) and
    // the spacing s of text size 0, which is 0.
    std::function<double(double T)> height;
};

std::shared_ptr<QMBRMessage> withPhotos(const std::string& id, const std::string& text, int count = 1) {
    auto m = message(id, "ann", text);
    std::vector<std::string> media;
    for (int i = 1; i <= count; ++i) media.push_back("https://pbs.example/media/" + id + "-" + std::to_string(i) + ".jpg");
    m->setMedia(media);
    return m;
}

// A tweet read from the stream, with its photo: the reader marks it with a popular count of "0".
std::shared_ptr<QMBRMessage> streamed(const std::string& id, const std::string& text) {
    // The same photo object goes into both `entities` and `extended_entities`, and its short link
    // ends the text as well. Both strings are pasted into the JSON unescaped, so `id` and `text`
    // must hold no quotes, backslashes or line breaks.
    const std::string photo = R"({"url":"https://t.co/p)" + id + R"(","display_url":"pic.twitter.com/p",)"
                              R"("expanded_url":"https://x/p","type":"photo","media_url_https":"https://img/)" +
                              id + R"(.jpg"})";
    const QMBRStreamItem item = QMBRTwitterStreamReader::readLine(
        R"({"id_str":")" + id + R"(","text":")" + text + R"( https://t.co/p)" + id + R"(","coordinates":null,)"
        R"("entities":{"media":[)" + photo + R"(]},"extended_entities":{"media":[)" + photo + R"(]},)"
        R"("user":{"id_str":"3","screen_name":"cleo","name":"Cleo"}})");
    EXPECT_EQ(item.kind, QMBRStreamItem::Kind::Message);
    EXPECT_EQ(item.message->popularCount(), std::optional<std::string>("0"));
    return item.message;
}

class TimelineRowMediaFit : public TimelineScreenTest {
protected:
    // Order matters: the flags are written straight to the defaults after `setSetting` has already
    // reloaded the configuration, so a second reload is needed before the screen is built. The
    // empty home page leaves the timeline without rows once the first request has ended, ready for
    // `shownAlone`.
    std::shared_ptr<HomeLikeScreen> screenIn(int64_t mode) {
        setSetting("inlinePhotosint", mode);
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setBool(true, "autoPlayGifs");
        d.setBool(true, "autoPlayVideos");
        d.setBool(false, "autoPlayWifiOnly");
        d.setBool(true, "autoPlayMute");
        QMBRConfiguration::instance().reload();
        routeHome("[]");
        auto s = HomeLikeScreen::make();
        show(s);
        loaded(s);
        return s;
    }
    // The row of this one tweet as the list shows it.
    std::shared_ptr<QMBRStatusAltCell> shownAlone(const std::shared_ptr<HomeLikeScreen>& s,
                                                  const std::shared_ptr<QMBRMessage>& m) {
        // Emptying the timeline first makes the new tweet row 0, which is the row read back below.
        // The result is null when that row has no cell or a cell of another kind, so callers check
        // it.
        s->timeline()->clear();
        hold(s, {m});
        settle();
        return std::dynamic_pointer_cast<QMBRStatusAltCell>(s->tableView()->cellForRowAtIndexPath({0, 0}));
    }
    // Every tile and the player lie inside the row's bounds; returns how many there were.
    static int checkInside(const QMBRStatusAltCell& cell, const std::string& what) {
        // A tile counts only while it has a superview; an unused one may exist without being
        // shown. Each view's bounds are converted to the cell's coordinates, so nesting inside
        // other views does not distort the comparison with the row.
        const kit::Rect row = cell.bounds();
        std::vector<std::shared_ptr<kit::View>> media;
        for (int i = 0; i < 4; ++i)
            if (auto& tile = cell.previewView(i); tile && tile->superview()) media.push_back(tile);
        if (auto& player = cell.moviePlayer()) media.push_back(player->view());
        for (const auto& v : media) {
            const kit::Rect r = v->convertRectToView(v->bounds(), &cell);
            EXPECT_GE(r.origin.y, 0) << what;
            EXPECT_GE(r.origin.x, 0) << what;
            EXPECT_LE(r.origin.x + r.size.width, row.size.width) << what;
            EXPECT_LE(r.origin.y + r.size.height, row.size.height)
                << what << ": the media end " << r.origin.y + r.size.height - row.size.height << " pt below the row";
        }
        // With no media the loop above checks nothing and would pass, so callers also require a
        // count above 0.
        return int(media.size());
    }
    // Measures at 1024 - 84 - 76 = 864 points, the W - 76 of `Row::height` with W = 940 in the
    // fixture's 1024-point window.
    static double T(const std::string& text) {
        return HXCoreTextView::measureFrameHeightForText(text, QMBRFonts::sharedInstance().fontName(), 12, 1024 - 84 - 76,
                                                         1, 0);
    }
};

TEST_F(TimelineRowMediaFit, MediaEndInsideTheirRowInEveryMode) {
    // A text 15 points high gives max(240, 100) + 26 = 266. As a text height is not negative, the
    // first term always wins here and the row comes to t + 251.
    auto plain = [](double t) { return std::max(t + 225, 100.0) + 26; };
    const std::vector<Row> rows = {
        {"one photo, short text", [] { return withPhotos("30", kShortText); }, plain},
        {"one photo, long text", [] { return withPhotos("31", kLongText); }, plain},
        {"three photos", [] { return withPhotos("32", kShortText, 3); }, plain},
        {"a GIF's player",
         [] {
             auto m = message("33", "ann", kShortText);
             // A GIF and a video both carry their address in `setVideo_url`; the thumbnail setter
             // is what tells the two cases apart.
             m->setGif_thumbnail("https://pbs.example/tweet_video_thumb/33.jpg");
             m->setVideo_url("https://video.example/tweet_video/33.mp4");
             return m;
         },
         plain},
        {"a video's player, long text",
         [] {
             auto m = message("34", "ann", kLongText);
             m->setVideo_thumbnail("https://pbs.example/ext_tw_video_thumb/34.jpg");
             m->setVideo_url("https://video.example/ext_tw_video/34.mp4");
             return m;
         },
         plain},
        {"a popular photo",
         [] {
             auto m = withPhotos("35", kShortText);
             // A count of "7" adds 20 points, while the streamed photo, whose count is "0", is
             // expected at the plain height.
             m->setPopularCount("7");
             return m;
         },
         [&](double t) { return plain(t) + 20; }},
        {"a reply's photo",
         [] {
             auto m = withPhotos("36", kShortText);
             m->setIn_reply_to_status_id("3");
             m->setIn_reply_to_screen_name("bob");
             return m;
         },
         [&](double t) { return plain(t) + 18; }},
        {"a retweeted photo",
         [] {
             auto m = withPhotos("37", "RT");
             m->setRtStatusId("5");
             // The photo belongs to the outer tweet, but the long text belongs to the retweeted
             // one.
             m->setRt(message("5", "bob", kLongText));
             return m;
         },
         [&](double t) { return plain(t) + 18; }},
        {"a streamed photo", [] { return streamed("38", kShortText); }, plain},
    };
    // A retweet's height follows the text of the tweet inside it: for id 37 that is `kLongText`,
    // not "RT". Both the id and the inner message must be there, otherwise the outer text is
    // measured.
    auto measured = [](const std::shared_ptr<QMBRMessage>& m) {
        const auto& shown = !m->rtStatusId().empty() && m->rt() ? *m->rt() : *m;
        return T(shown.textDisplay());
    };

    for (const bool quick : {false, true}) {
        // Set before `screenIn`, which leaves it alone. The buttons add 25 points, so a reply's
        // row then comes to t + 251 + 18 + 25 = t + 294.
        setSetting("quickActionButtons", quick ? 1 : 0);
        for (int64_t mode : {2, 3, 4, 5}) {
            auto s = screenIn(mode);
            for (const auto& r : rows) {
                const std::string what = std::string(r.what) + " in mode " + std::to_string(mode) +
                                         (quick ? " with quick buttons" : "");
                const auto m = r.make();
                auto cell = shownAlone(s, m);
                ASSERT_TRUE(cell) << what;
                EXPECT_DOUBLE_EQ(cell->bounds().size.height, r.height(measured(m)) + (quick ? 25 : 0)) << what;
                EXPECT_GT(checkInside(*cell, what), 0) << what << " shows its media";
            }
            // The next pass changes the settings and shows a new screen, so the fixture lets go of
            // this window first.
            window.reset();
        }
    }
}

// Without links in the text and at a larger text size, the rows measure their text and space their
// lines otherwise; the media still end inside.
TEST_F(TimelineRowMediaFit, MediaEndInsideTheirRowWithPlainTextAndLargerText) {
    // These two writes do not reload the configuration; the `setSetting` call after them does, so
    // it has to come last.
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setBool(false, "autoLink");
    d.setInteger(4, "fontSize");
    setSetting("quickActionButtons", 1);
    for (int64_t mode : {2, 3, 4, 5}) {
        auto s = screenIn(mode);
        // With a spacing of 0 this test would not cover the spaced lines it is meant for, so it
        // stops here.
        ASSERT_GT(QMBRStatusAltCell::spacingForFontSize(), 0);
        std::vector<std::shared_ptr<QMBRMessage>> tweets = {withPhotos("40", kShortText), withPhotos("41", kLongText, 2),
                                                            streamed("42", kLongText)};
        auto reply = withPhotos("43", kLongText);
        reply->setIn_reply_to_status_id("3");
        reply->setIn_reply_to_screen_name("bob");
        tweets.push_back(reply);
        auto retweet = withPhotos("44", "RT");
        retweet->setRtStatusId("5");
        retweet->setRt(message("5", "bob", kLongText));
        tweets.push_back(retweet);
        auto gif = message("45", "ann", kLongText);
        gif->setGif_thumbnail("https://pbs.example/tweet_video_thumb/45.jpg");
        gif->setVideo_url("https://video.example/tweet_video/45.mp4");
        tweets.push_back(gif);
        for (const auto& m : tweets) {
            const std::string what = "tweet " + m->statusId() + " in mode " + std::to_string(mode);
            auto cell = shownAlone(s, m);
            ASSERT_TRUE(cell) << what;
            // The fixed sums of the test above hold only for linked text at size 0, so the cell is
            // compared with the height the list itself reports for the row.
            EXPECT_DOUBLE_EQ(cell->bounds().size.height, *s->tableViewHeightForRowAtIndexPath(*s->tableView(), {0, 0}))
                << what;
            EXPECT_GT(checkInside(*cell, what), 0) << what << " shows its media";
        }
        window.reset();
    }
}

}  // namespace rowmediafit
