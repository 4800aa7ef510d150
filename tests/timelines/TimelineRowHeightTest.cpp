// Row heights: the fixed rows, the tweet row's parts (retweet, reply, popular, media modes, quick
// buttons, quoted tweet), and that measured heights follow the settings and the row's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "cells/HXCoreTextView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/TextHeightCache.h"
#include "model/QMBRFonts.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "timelines/QMBRTweetRowHeight.h"

namespace {

using namespace corvana::testing;

const std::string kShort = "short";
const std::string kLong =
    "a tweet long enough to wrap onto several lines of the row, with words and more words, and then some more "
    "words so that the measured text is clearly taller than one line at any of the widths used here; and to be "
    "sure of it on a wide window, a second sentence that carries on for a good while longer than the first one did, "
    "saying nothing much at all but saying it at length, line after line after line of the row.";

class TimelineRowHeight : public TimelineScreenTest {
protected:
    std::shared_ptr<HomeLikeScreen> screenWithInlineMode(int64_t mode) {
        setSetting("inlinePhotosint", mode);
        routeHome("[]");
        auto s = HomeLikeScreen::make();
        show(s);
        loaded(s);
        return s;
    }
    // The text height the rule measures at the row's font for a width.
    double textHeight(const std::string& text, double width) const {
        return HXCoreTextView::measureFrameHeightForText(text, QMBRFonts::sharedInstance().fontName(), 12, width, 1, 0);
    }
    double height(const std::shared_ptr<HomeLikeScreen>& s, const std::shared_ptr<QMBRMessage>& m,
                  bool containsMedia = false) {
        s->timeline()->clear();
        s->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
        if (containsMedia) return s->cellHeightForIndexContainsMedia(0, true);
        return *s->tableViewHeightForRowAtIndexPath(*s->tableView(), {0, 0});
    }
    const double W = 1024 - 84;
};

TEST_F(TimelineRowHeight, TweetRowsFollowTheirParts) {
    auto s = screenWithInlineMode(0);
    ASSERT_EQ(s->fontSize(), 12);
    ASSERT_EQ(s->fontSpacing(), 0);  // text size 0: no extra spacing
    const double T = textHeight(kLong, W - 76);
    ASSERT_GT(T + 26, 60);

    auto plain = message("10", "ann", kShort);
    EXPECT_EQ(height(s, plain), 60);
    auto longPlain = message("10", "ann", kLong);
    EXPECT_DOUBLE_EQ(height(s, longPlain), T + 26);

    auto retweet = message("11", "bob", "RT");
    retweet->setRtStatusId("5");
    retweet->setRt(message("5", "ann", kLong));
    EXPECT_DOUBLE_EQ(height(s, retweet), T + 26 + 18);

    auto reply = message("12", "ann", kLong);
    reply->setIn_reply_to_status_id("3");
    reply->setIn_reply_to_screen_name("bob");
    EXPECT_DOUBLE_EQ(height(s, reply), T + 26 + 18);
    reply->setIn_reply_to_screen_name("");  // a reply needs both fields
    EXPECT_DOUBLE_EQ(height(s, reply), T + 26);

    auto popular = message("13", "ann", kLong);
    popular->setPopularCount("4");
    EXPECT_DOUBLE_EQ(height(s, popular), T + 26 + 20);

    setSetting("quickActionButtons", 1);
    EXPECT_EQ(height(s, message("14", "ann", kShort)), 85);
    auto dm = message("15", "ann", kShort);
    dm->setReplyType(1);
    EXPECT_EQ(height(s, dm), 60);  // direct messages never get the quick buttons
}

TEST_F(TimelineRowHeight, MediaModesSizeTheRow) {
    auto withPhoto = [](const std::string& text) {
        auto m = message("20", "ann", text);
        m->setMedia({"https://pbs.example/media/1.jpg"});
        return m;
    };
    {
        auto s = screenWithInlineMode(1);  // small thumbnails: narrower text, at least 106 pt
        EXPECT_EQ(height(s, withPhoto(kShort)), 106);
        EXPECT_DOUBLE_EQ(height(s, withPhoto(kLong)), std::max(textHeight(kLong, W - 161) + 26, 106.0));
        window.reset();
    }
    auto s = screenWithInlineMode(2);  // full width: the picture's 225 pt under the text
    const double T = textHeight(kShort, W - 76);
    EXPECT_DOUBLE_EQ(height(s, withPhoto(kShort)), std::max(T + 225, 100.0) + 26);
    // Counting the media list out sizes the row as if it had none.
    EXPECT_EQ(height(s, withPhoto(kShort), true), 60);
}

// The media mode is taken up as the view loads: the rows measured before the first appearance (at
// launch, those that fill the window) make room for their pictures already, and keep that height.
TEST_F(TimelineRowHeight, RowsMeasuredBeforeTheFirstAppearanceHaveTheirMedia) {
    setSetting("inlinePhotosint", 2);
    routeHome("[]");
    auto s = HomeLikeScreen::make();
    auto photo = message("20", "ann", kShort);
    photo->setMedia({"https://pbs.example/media/1.jpg"});
    s->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(photo));
    s->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(message("19", "ann", kShort)));
    auto table = s->tableView();  // the view loaded, not yet shown
    EXPECT_EQ(s->inlinePhotos(), 2);
    const double withPicture = std::max(textHeight(kShort, W - 76) + 225, 100.0) + 26;
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).height(), withPicture);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 60);
    show(s);
    ASSERT_TRUE(loaded(s));
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).height(), withPicture);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 60);
}

// A GIF or a video has no photo in the media list, yet its still shows as a tile under the text: the
// row makes room for it as for a photo, or the tile is cut off by the row below.
TEST_F(TimelineRowHeight, GifAndVideoStillsTakeRoomLikeAPhoto) {
    auto gif = message("21", "ann", kShort);
    gif->setGif_thumbnail("https://pbs.example/tweet_video_thumb/21.jpg");
    gif->setVideo_url("https://video.example/tweet_video/21.mp4");
    auto video = message("22", "ann", kShort);
    video->setVideo_thumbnail("https://pbs.example/ext_tw_video_thumb/22.jpg");
    {
        auto s = screenWithInlineMode(1);
        EXPECT_EQ(height(s, gif), 106);
        EXPECT_EQ(height(s, video), 106);
        window.reset();
    }
    for (int64_t mode : {2, 5}) {
        SCOPED_TRACE("inline mode " + std::to_string(mode));
        auto s = screenWithInlineMode(mode);
        const double full = std::max(textHeight(kShort, W - 76) + 225, 100.0) + 26;
        EXPECT_DOUBLE_EQ(height(s, gif), full);
        EXPECT_DOUBLE_EQ(height(s, video), full);
        EXPECT_EQ(height(s, gif, true), 60);  // counted out like the media list
        window.reset();
    }
}

TEST_F(TimelineRowHeight, QuotedTweetBoxAddsItsHeight) {
    setSetting("quotedTweets", 1);
    auto s = screenWithInlineMode(0);
    auto quoting = [](std::shared_ptr<QMBRMessage> q) {
        auto m = message("30", "ann", kShort);
        m->setEmbeddedStatusId(q->statusId());
        m->setQt(std::move(q));
        return m;
    };
    const double box = std::max<double>(float(QMBRStatusAltCell::getTextboxHeightWithWidth(kShort, float(W - 150)) + 24), 42);
    EXPECT_DOUBLE_EQ(height(s, quoting(message("3", "bob", kShort))), 60 + 20 + box);
    auto withMedia = message("3", "bob", kShort);
    withMedia->setMedia({"https://pbs.example/media/2.jpg"});
    EXPECT_DOUBLE_EQ(height(s, quoting(withMedia)), 60 + 20 + 74);  // a short quote with media is 74 pt
    EXPECT_EQ(height(s, quoting(message("3", "bob", "(null)"))), 60);
    setSetting("quotedTweets", 0);
    EXPECT_EQ(height(s, quoting(message("3", "bob", kShort))), 60);
}

// The stream lays out its tweets' texts on a worker as it reads them. What it lays out must be what
// the row measures, to the width and the font, or the main thread lays every text out again.
TEST_F(TimelineRowHeight, TextsLaidOutAheadOnAWorkerAreTheOnesTheRowMeasures) {
    setSetting("quotedTweets", 1);
    auto withPhoto = message("61", "ann", kLong + " photo");
    withPhoto->setMedia({"https://pbs.example/media/1.jpg"});
    auto retweet = message("62", "bob", "RT");
    retweet->setRtStatusId("5");
    retweet->setRt(message("5", "ann", kLong + " retweeted"));
    auto quoting = message("63", "ann", kShort + " quoting");
    auto quoted = message("3", "bob", kLong + " quoted");
    quoted->setMedia({"https://pbs.example/media/2.jpg"});
    quoting->setEmbeddedStatusId(quoted->statusId());
    quoting->setQt(quoted);
    for (int64_t mode : {0, 1, 2}) {
        SCOPED_TRACE("inline mode " + std::to_string(mode));
        auto s = screenWithInlineMode(mode);
        for (const auto& m : {message("60", "ann", kLong + " plain"), withPhoto, retweet, quoting}) {
            SCOPED_TRACE(m->statusId());
            text_height_cache::clear();
            const auto settings = QMBRTweetRowHeight::currentTextSettings();
            std::thread([&] { QMBRTweetRowHeight::measureTextsAhead(*m, settings); }).join();
            const size_t ahead = text_height_cache::size();
            EXPECT_EQ(ahead, m == quoting ? 2u : 1u);
            height(s, m);
            EXPECT_EQ(text_height_cache::size(), ahead);
        }
        window.reset();
    }
    // Rows measured another way are left to their measure.
    setSetting("autoLink", 0);
    text_height_cache::clear();
    QMBRTweetRowHeight::measureTextsAhead(*withPhoto, QMBRTweetRowHeight::currentTextSettings());
    EXPECT_EQ(text_height_cache::size(), 0u);
}

TEST_F(TimelineRowHeight, GapAndMuffledRowsHaveFixedHeights) {
    auto s = screenWithInlineMode(0);
    auto gap = message("40", QMBRTimeline::kGapName, QMBRTimeline::kGapText);
    EXPECT_EQ(height(s, gap), 44);
    setSetting("muffleRetweets", 1);
    auto retweet = message("41", "bob", kLong);
    retweet->setRtStatusId("5");
    retweet->setRt(message("5", "ann", kLong));
    EXPECT_EQ(height(s, retweet), QMBRStatusAltCell::spacingForFontSize() + 44);
}

// Heights are kept between reloads, so they must follow a new text size and a rewritten text.
TEST_F(TimelineRowHeight, KeptHeightsFollowTextSizeAndRewrittenText) {
    auto s = screenWithInlineMode(0);
    auto m = message("50", "ann", kShort);
    EXPECT_EQ(height(s, m), 60);
    s->timeline()->clear();
    s->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    s->tableView()->reloadData();

    m->setText(kLong);
    m->setTextDisplay(kLong);
    s->tlUpdate(s->timeline()->statusAtIndex(0));
    const double atSize0 = textHeight(kLong, W - 76) + 26;
    EXPECT_DOUBLE_EQ(*s->tableViewHeightForRowAtIndexPath(*s->tableView(), {0, 0}), atSize0);
    EXPECT_DOUBLE_EQ(s->tableView()->rectForRowAtIndexPath({0, 0}).height(), atSize0);

    setSetting("fontSize", 7);
    s->fontSizeChanged();
    EXPECT_EQ(s->fontSize(), 22);
    const double atSize7 = *s->tableViewHeightForRowAtIndexPath(*s->tableView(), {0, 0});
    EXPECT_GT(atSize7, atSize0);
    EXPECT_DOUBLE_EQ(s->tableView()->rectForRowAtIndexPath({0, 0}).height(), atSize7);
}

TEST(TimelineFontSize, TextSizeAndInlineModeMapping) {
    const std::pair<int64_t, int32_t> sizes[] = {{0, 12}, {1, 13}, {2, 14}, {3, 15}, {4, 16},
                                                 {5, 18}, {6, 20}, {7, 22}, {8, 14}, {-1, 14}};
    for (const auto& [setting, points] : sizes) EXPECT_EQ(QMBRTimelineViewController::fontSizeForTextSize(setting), points);
    const std::pair<int64_t, int32_t> modes[] = {{0, 0}, {1, 1}, {5, 5}, {6, 0}, {-2, 0}};
    for (const auto& [setting, mode] : modes) EXPECT_EQ(QMBRTimelineViewController::inlinePhotosForSetting(setting), mode);
}

}  // namespace
