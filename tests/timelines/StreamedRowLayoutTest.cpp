// A tweet that comes in on the user stream lays out in its row exactly as the same tweet read from a
// page: the stream marks its tweets with a zero popular count, which must not push the media tile or
// the quote box down past what the row's height makes room for.
#include <gtest/gtest.h>

#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellEmbeddedView.h"
#include "net/QMBRTwitterJSONParser.h"
#include "net/QMBRTwitterStreamReader.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

class StreamedRowLayout : public TimelineScreenTest {
protected:
    struct Placed {
        double rowHeight = 0;
        kit::Rect tile, quote;
    };
    // The row the screen makes for the message, alone in the timeline.
    Placed place(const std::shared_ptr<HomeLikeScreen>& s, const std::shared_ptr<QMBRMessage>& m) {
        s->timeline()->clear();
        hold(s, {m});
        settle();
        auto row = std::dynamic_pointer_cast<QMBRStatusAltCell>(s->tableView()->cellForRowAtIndexPath({0, 0}));
        EXPECT_TRUE(row);
        if (!row) return {};
        Placed p;
        p.rowHeight = row->frame().height();
        if (row->previewView(0)) p.tile = row->previewView(0)->frame();
        if (row->embeddedView()) p.quote = row->embeddedView()->frame();
        return p;
    }
};

// One line of text, a photo under it and a quoted tweet below that.
const std::string kStreamedRowJson =
    R"({"created_at":"Wed Aug 27 13:08:45 +0000 2025","id":900,"id_str":"900","coordinates":null,)"
    R"("text":"a photo and a quote https://t.co/abc https://t.co/qqq","is_quote_status":true,"quoted_status_id_str":"800",)"
    R"("quoted_status":{"created_at":"Wed Aug 27 12:08:45 +0000 2025","id":800,"id_str":"800","coordinates":null,)"
    R"("text":"the quoted one","entities":{"hashtags":[],"user_mentions":[],"urls":[]},)"
    R"("user":{"id":6,"id_str":"6","name":"Bob","screen_name":"bob"}},)"
    R"("entities":{"hashtags":[],"user_mentions":[],"urls":[{"url":"https://t.co/qqq",)"
    R"("display_url":"twitter.com/bob/status/800","expanded_url":"https://twitter.com/bob/status/800","indices":[37,60]}],)"
    R"("media":[{"id_str":"1","type":"photo","media_url_https":"https://pbs.example/media/1.jpg","url":"https://t.co/abc",)"
    R"("display_url":"pic.twitter.com/abc","expanded_url":"https://twitter.com/ann/status/900/photo/1","indices":[20,36]}]},)"
    R"("user":{"id":5,"id_str":"5","name":"Ann","screen_name":"ann"}})";

TEST_F(StreamedRowLayout, AStreamedTweetPlacesItsPhotoAndQuoteAsThePagedOneDoes) {
    setSetting("inlinePhotosint", 2);
    setSetting("quotedTweets", 1);
    for (const bool quickButtons : {false, true}) {
        SCOPED_TRACE(quickButtons ? "with the quick buttons" : "without the quick buttons");
        setSetting("quickActionButtons", quickButtons);
        routeHome("[]");
        auto s = HomeLikeScreen::make();
        show(s);
        ASSERT_TRUE(loaded(s));
        auto paged = QMBRTwitterJSONParser::parseMessage(kStreamedRowJson, QMBRFilterScope::HomeTimeline, false);
        auto streamed = QMBRTwitterStreamReader::readLine(kStreamedRowJson).message;
        ASSERT_TRUE(paged && streamed);
        ASSERT_TRUE(streamed->popularCount()) << "the stream marks its tweets";

        const Placed fromPage = place(s, paged);
        const Placed fromStream = place(s, streamed);
        ASSERT_GT(fromPage.tile.height(), 0);
        ASSERT_GT(fromPage.quote.height(), 0);
        EXPECT_EQ(fromStream.rowHeight, fromPage.rowHeight);
        EXPECT_EQ(fromStream.tile, fromPage.tile);
        EXPECT_EQ(fromStream.quote, fromPage.quote);
        EXPECT_LE(fromStream.quote.maxY(), fromStream.rowHeight);

        // A popular count that is not zero is a popular tweet: its row and its tile make room for the line.
        streamed->setPopularCount("3");
        const Placed popular = place(s, streamed);
        EXPECT_EQ(popular.rowHeight, fromPage.rowHeight + 20);
        EXPECT_EQ(popular.tile.minY(), fromPage.tile.minY() + 18);
        window.reset();
    }
}

}  // namespace
