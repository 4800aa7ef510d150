// Merging pages into a timeline: the sorted insert, pages above and overlapping the rows held, the gap
// marker and its filling, caps, stripe parity, search results and quoted tweets arriving later.
#include <gtest/gtest.h>

#include "bench/TweetPageGenerator.h"
#include "kit/foundation/Memory.h"
#include "net/QMBRTwitterJSONParser.h"
#include "net/QMBRTwitterStreamReader.h"
#include "tests/model/QMBRTimelineTestSupport.h"
#include "tests/support/TestData.h"

namespace {

using namespace corvana::testing;
using Messages = QMBRTimeline::Messages;

// The count is kept as text, and a value above zero pins the record over the ordinary rows.
// Passing "0" builds a record that carries a count and still sorts by its id.
std::shared_ptr<QMBRMessage> popular(const std::string& id, const std::string& count = "12") {
    auto m = tweet(id);
    m->setPopularCount(count);
    return m;
}

// Direct messages need an explicit time because a comparison with one on either side goes by
// timestamp first and reaches the ids only when the times are equal.
std::shared_ptr<QMBRMessage> directMessage(const std::string& id, double at) {
    auto m = tweet(id, QMBRMessage::ReplyTypeDirectMessage);
    m->setTimestamp(kit::Date(at));
    return m;
}

// Changes the record it is given and hands back the same pointer, so a time can be set inside an
// initializer list without a named variable.
std::shared_ptr<QMBRMessage> at(std::shared_ptr<QMBRMessage> m, double time) {
    m->setTimestamp(kit::Date(time));
    return m;
}

// The shared fixture supplies the recording owner, the virtual clock and the builders. Reports to
// the owner are queued, so a test has to call settle() before it reads them.
class TimelineMerge : public TimelineTest {};

TEST_F(TimelineMerge, SortedInsertTable) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<QMBRMessage>> held;
        std::shared_ptr<QMBRMessage> added;
        // The return value tells where the row went: -1 when it landed above at least one other
        // row, 1 when it became the last row, 0 when its id was already held and nothing was
        // inserted. An empty timeline therefore gives 1.
        int32_t result;
        std::vector<std::string> order;
    };
    // Each case isolates one ordering rule. For the direct message 900 at time 1500, ids alone
    // would put it on top, but its time falls between 2000 and 1000, so it lands between 100 and
    // 50. The 20 and 21 digit ids exceed what 64 bits hold and would also sort wrongly as plain
    // text, where "9" follows "1".
    const Case cases[] = {
        {"same id changes nothing", {tweet("30"), tweet("20")}, tweet("20"), 0, {"30", "20"}},
        {"same id with leading zero", {tweet("30"), tweet("20")}, tweet("020"), 0, {"30", "20"}},
        {"ids compare as numbers", {tweet("1000")}, tweet("999"), 1, {"1000", "999"}},
        {"newer goes above", {tweet("999")}, tweet("1000"), -1, {"1000", "999"}},
        {"between two rows", {tweet("30"), tweet("10")}, tweet("20"), -1, {"30", "20", "10"}},
        {"beyond 64 bits", {tweet("99999999999999999999")}, tweet("100000000000000000000"), -1,
         {"100000000000000000000", "99999999999999999999"}},
        {"popular stays above newer", {popular("5"), tweet("3")}, tweet("9"), -1, {"5", "9", "3"}},
        {"new popular goes on top", {tweet("9"), tweet("3")}, popular("1"), -1, {"1", "9", "3"}},
        {"two popular by id", {popular("8"), popular("4"), tweet("9")}, popular("6"), -1, {"8", "6", "4", "9"}},
        {"a count of zero is not popular", {popular("2"), tweet("9"), tweet("3")}, popular("5", "0"), -1,
         {"2", "9", "5", "3"}},
        {"held with a zero count sorts by id", {tweet("9"), popular("7", "0"), tweet("3")}, tweet("8"), -1,
         {"9", "8", "7", "3"}},
        {"direct message by time though its id is larger", {at(tweet("100"), 2000), at(tweet("50"), 1000)},
         directMessage("900", 1500), -1, {"100", "900", "50"}},
        {"tweet by time against a direct message", {directMessage("900", 3000)}, at(tweet("100"), 4000), -1,
         {"100", "900"}},
        {"equal times fall back to ids", {directMessage("900", 1000)}, at(tweet("100"), 1000), 1, {"900", "100"}},
        {"appended below all", {tweet("30")}, tweet("10"), 1, {"30", "10"}},
        {"into an empty timeline", {}, tweet("10"), 1, {"10"}},
    };
    // Every case gets a timeline of its own, since an insert changes the rows that the next result
    // would depend on.
    for (const auto& c : cases) {
        auto t = holding(c.held);
        EXPECT_EQ(t->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(c.added)), c.result) << c.name;
        EXPECT_EQ(ids(*t), c.order) << c.name;
    }
}

TEST_F(TimelineMerge, NewPageGoesAboveAndIsReportedAfterTheClientsEnd) {
    auto t = holding(page(10, 1));
    // Drops whatever the setup recorded, so that the list compared below holds only this request's
    // begin and end.
    m_owner->events.clear();
    t->twitterClientBegin(nullptr);
    t->twitterClientSucceededMessages(nullptr, page(15, 11));
    t->twitterClientEnd(nullptr);
    EXPECT_EQ(ids(*t), idRange(15, 1));
    EXPECT_FALSE(t->isUpdating());

    // The owner hears of the end first; the rows come on a later turn, without the (finished) client.
    EXPECT_EQ(m_owner->events, (std::vector<std::string>{"begin", "end"}));
    // Runs the queued turn in which the rows are reported. Until then only begin and end have
    // reached the owner.
    settle();
    ASSERT_EQ(m_owner->reports.size(), 1u);
    EXPECT_FALSE(m_owner->reports[0].withClient);
    EXPECT_EQ(m_owner->reports[0].ids, idRange(15, 11));
    // The flag is still set after settling because this timeline has no archive, and it is a
    // successful write that clears it.
    EXPECT_TRUE(t->updated());
}

// The page 12 to 8 shares 10, 9 and 8 with the rows held, so only 12 and 11 are new. The repeated
// 12 is matched by id although it is a separate record, and the null entry is skipped. The report
// lists what was inserted, not what was delivered.
TEST_F(TimelineMerge, OverlappingPageAndDuplicatesInsertOnlyNewRows) {
    auto t = holding(page(10, 1));
    Messages delivered = page(12, 8);
    delivered.push_back(tweet("12"));  // the same tweet twice in one page
    delivered.push_back(nullptr);
    t->twitterClientSucceededMessages(nullptr, delivered);
    EXPECT_EQ(ids(*t), idRange(12, 1));
    settle();
    ASSERT_EQ(m_owner->reports.size(), 1u);
    EXPECT_EQ(m_owner->reports[0].ids, (std::vector<std::string>{"12", "11"}));
}

// A status of 0 is unread and 1 is read. A new row stays unread only when read tracking is on and
// the request was not for an older page; either condition failing marks it read.
TEST_F(TimelineMerge, ReadMarkingFollowsReadTrackerAndOlderPages) {
    struct Case {
        bool readTracker;
        int32_t page;
        int32_t expected;
    };
    for (auto c : {Case{true, 0, 0}, Case{false, 0, 1}, Case{true, 2, 1}}) {
        auto t = holding(page(10, 1));
        t->setReadTracker(c.readTracker);
        t->getNextTimelineWithPage(c.page, false);  // a page above 0 asks for rows to be read
        auto m = tweet("20");
        t->twitterClientSucceededMessages(nullptr, Messages{m});
        EXPECT_EQ(m->status(), c.expected) << c.readTracker << " page " << c.page;
        // The request to mark rows as read lasts for one page. If it survived the merge, the next
        // refresh would bring its new tweets in as already read.
        EXPECT_FALSE(t->shouldBeRead());
    }
}

// The 96 fetched tweets take indexes 0 to 95, the marker index 96 and the 20 held rows 97 to 116.
// The marker sorts like any row because its id is one below the oldest fetched tweet: 205 - 1 =
// 204.
TEST_F(TimelineMerge, PageOf96LeavesGapMarkerBelowOldestFetched) {
    auto t = holding(page(100, 81), "home.plist");
    Messages delivered = page(300, 205);  // 96 tweets, all newer than the rows held
    // Gives the oldest fetched tweet a time of its own, so the check below can tell that the
    // marker copies its timestamp from that tweet.
    delivered.back()->setTimestamp(kit::Date(5000));
    t->twitterClientSucceededMessages(nullptr, delivered);

    ASSERT_EQ(t->count(), 96 + 1 + 20);
    auto gap = t->statusAtIndex(96)->message();
    EXPECT_EQ(gap->screenName(), "GAP");
    EXPECT_EQ(gap->name(), "GAP");
    EXPECT_EQ(gap->text(), "this is hte GAP");
    EXPECT_EQ(gap->statusId(), "204");
    EXPECT_EQ(gap->source(), "204");
    // The location field carries the id of the newest row held before the merge. Together with the
    // marker's own id it bounds the hole: 204 at the top, 100 at the bottom.
    EXPECT_EQ(gap->location(), "100");
    EXPECT_EQ(gap->timestamp(), kit::Date(5000));
    EXPECT_EQ(gap->status(), 1);
    EXPECT_EQ(gap->replyType(), 0);
    EXPECT_EQ(t->statusAtIndex(95)->message()->statusId(), "205");
    EXPECT_EQ(t->statusAtIndex(97)->message()->statusId(), "100");
    settle();
    ASSERT_EQ(m_owner->reports.size(), 1u);
    // The marker is reported with the new rows, so the owner is told of 96 + 1 rows and can keep
    // its own row count in step.
    EXPECT_EQ(m_owner->reports[0].ids.size(), 97u);
    EXPECT_EQ(m_owner->reports[0].ids.back(), "204");
    EXPECT_EQ(t->badgeCount(), 96 + 20);  // the marker is read
}

// Each case breaks one condition for the marker and keeps the others. The page 300 to 206 has 95
// tweets, one short of the size that counts as full. With 204 held and 205 the oldest fetched, no
// id fits between them, so nothing can be missing.
TEST_F(TimelineMerge, NoGapMarkerWhenNothingCanBeMissing) {
    struct Case {
        const char* name;
        int64_t heldNewest;  // 0: empty
        int64_t pageNewest, pageOldest;
        bool archive;
    };
    const Case cases[] = {
        {"95 tweets", 100, 300, 206, true},
        {"first load into an empty timeline", 0, 300, 205, true},
        {"timeline without archive", 100, 300, 205, false},
        {"the page reached the rows held", 205, 300, 205, true},
        {"the next row is one below the oldest fetched", 204, 300, 205, true},
    };
    for (const auto& c : cases) {
        const std::string archive = c.archive ? std::string(c.name) + ".plist" : "";  // one file each
        // A newest id of 0 stands for a timeline that starts without rows. Otherwise 20 rows are
        // held, counted down from that id.
        auto t = c.heldNewest ? holding(page(c.heldNewest, c.heldNewest - 19), archive) : make(archive);
        t->twitterClientSucceededMessages(nullptr, page(c.pageNewest, c.pageOldest));
        for (const auto& row : t->allStatuses()) EXPECT_NE(row->message()->screenName(), "GAP") << c.name;
    }
}

// The marker has the id 204, the same as the first tweet of the page that fills it. Rows with an
// id already held are not inserted, so the marker must be gone before the merge or the real tweet
// 204 would be lost.
TEST_F(TimelineMerge, FillingAGapRemovesOnlyTheMarkerAskedFor) {
    auto t = holding(page(100, 81), "home.plist");
    t->twitterClientSucceededMessages(nullptr, page(300, 205));
    const int32_t gapIndex = t->indexFromStatusId("204");
    ASSERT_EQ(gapIndex, 96);

    // Names the marker to remove by its index. The next page uses the value up and sets it back to
    // 0, so it has to be set again for every fill.
    t->setGapRow(gapIndex);
    t->twitterClientSucceededMessages(nullptr, page(204, 150));
    EXPECT_TRUE(t->fromGap());
    EXPECT_EQ(t->gapRow(), 0);
    EXPECT_EQ(t->indexFromStatusId("204"), 96);  // now the real tweet 204, not the marker
    EXPECT_EQ(t->statusAtIndex(96)->message()->screenName(), "user204");
    // The 55 tweets from 204 to 150 replace the marker: 96 + 55 + 20 rows. Being fewer than 96,
    // they leave no new marker, although ids 149 to 101 are not held.
    EXPECT_EQ(t->count(), 96 + 55 + 20);
    for (const auto& row : t->allStatuses()) EXPECT_NE(row->message()->screenName(), "GAP");

    // A gap index that no longer points at a marker (rows arrived above it since) removes no tweet.
    const int32_t before = t->count();
    // Index 5 is the ordinary tweet 295. The row at the index is removed only if it is a marker.
    t->setGapRow(5);
    t->twitterClientSucceededMessages(nullptr, Messages{});
    EXPECT_EQ(t->count(), before);
    EXPECT_TRUE(t->fromGap());
    // An index far beyond the last row must be ignored as well, without reading past the end of
    // the list.
    t->setGapRow(100000);
    t->twitterClientSucceededMessages(nullptr, Messages{});
    EXPECT_EQ(t->count(), before);
}

// Popular records form a block on top, sorted by id among themselves, and the newer tweet 20 goes
// just below it. Ids 7 and 3 appear twice in the result: a popular record does not replace the
// ordinary row with the same id further down.
TEST_F(TimelineMerge, PopularTweetsStayOnTop) {
    auto t = holding(page(10, 1));
    t->twitterClientSucceededMessages(nullptr, Messages{popular("3"), tweet("20"), popular("7")});
    EXPECT_EQ(ids(*t), (std::vector<std::string>{"7", "3", "20", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
}

// A list above its cap is cut to one below it, both before and after the merge. Home with 1201
// rows is cut to 1199, gains 1 and stays at 1200, which is not above the cap. With 1200 rows
// nothing is cut first, the merge makes 1201, and the second cut leaves 1199. Mentions and Other
// do the same around 800, and a timeline without an archive is not cut.
TEST_F(TimelineMerge, CapsApplyBeforeAndAfterTheMerge) {
    struct Case {
        int32_t which;
        int64_t rows;
        int64_t newer;  // rows of the page, all above those held
        bool archive;
        int32_t after;
    };
    const Case cases[] = {
        {QMBRTimeline::Home, 1201, 1, true, 1200},     {QMBRTimeline::Home, 1200, 1, true, 1199},
        {QMBRTimeline::Home, 1180, 50, true, 1199},    {QMBRTimeline::Mentions, 801, 1, true, 800},
        {QMBRTimeline::Mentions, 800, 1, true, 799},   {QMBRTimeline::Other, 900, 1, true, 800},
        {QMBRTimeline::Home, 1300, 1, false, 1301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.which) + "/" + std::to_string(c.rows) + "+" + std::to_string(c.newer));
        const std::string archive =
            c.archive ? "cap" + std::to_string(c.which) + "-" + std::to_string(c.rows) + "-" + std::to_string(c.newer) + ".plist" : "";
        auto t = holding(page(5000, 5001 - c.rows), archive);
        t->setWhichTimeline(c.which);
        t->twitterClientSucceededMessages(nullptr, page(9000 + c.newer - 1, 9000));
        EXPECT_EQ(t->count(), c.after);
        EXPECT_EQ(t->statusAtIndex(0)->message()->statusId(), std::to_string(9000 + c.newer - 1));
        // The held ids run down from 5000, so the last survivor follows from how many old rows
        // remain. With 1200 rows after the merge and 1 of them new, 1199 old rows are left and the
        // bottom id is 5001 - 1199 = 3802.
        EXPECT_EQ(t->bottomStatusId(), std::to_string(5001 - (c.after - c.newer))) << "the oldest rows go";
    }
}

// Trimming never pulls the row being read out from under the reader, unless it lies so far down
// that keeping it would let the list grow without bound.
TEST_F(TimelineMerge, TrimmingKeepsTheReadersRowAndTheRowsAboveItUpToTwiceTheCap) {
    struct Case {
        const char* name;
        int64_t rows;
        std::optional<std::string> reading;
        int32_t after;
        bool releasesPages;  // the trim dropped enough rows to hand their pages back
    };
    // The Home cap is 1200, so the limit for the reader's row is 2400. Tweet 3750 is at index
    // 1250, so the first cut leaves 1251 rows and the 50 new ones make 1301. Tweet 2550 is at
    // index 2450, past the limit, so the list is cut as if nobody were reading; that first cut
    // drops 1301 rows at once, enough to release memory pages.
    const Case cases[] = {
        {"reading near the top", 1200, "4990", 1199, false},
        {"reading below the cap", 1260, "3750", 50 + 1251, false},  // row 1250 before the merge, 1300 after
        {"reading past twice the cap", 2500, "2550", 1199, true},
        {"reading row not held", 1260, "77", 1199, false},  // cut by 61, then by 50
        {"no reading row", 1260, std::nullopt, 1199, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the merge, because trimming looks up the owner's reading row at that
        // moment.
        m_owner->readingId = c.reading;
        auto t = holding(page(5000, 5001 - c.rows), std::string("reading-") + c.name + ".plist");
        t->setWhichTimeline(QMBRTimeline::Home);
        // The counter only matters as a difference, so it is read just before the merge. That
        // keeps releases from earlier cases out of the comparison.
        const int64_t releases = kit::memory::releasesStarted();
        t->mergeStreamed(page(9050, 9001));
        EXPECT_EQ(t->count(), c.after);
        EXPECT_EQ(kit::memory::releasesStarted() > releases, c.releasesPages);
        // What the long-session counts report: never fewer rows than the list holds after a merge.
        EXPECT_EQ(t->rowsAllowed(), std::max<size_t>(1200, size_t(c.after)));
        // Only the case that kept extra rows gets here, and it has a reading id, so the
        // dereference is valid. The reader's row is then the last one: everything below it was
        // still cut.
        if (c.after > 1199) {
            EXPECT_EQ(t->bottomStatusId(), *c.reading);
        }
        settle();
    }
    m_owner->readingId.reset();
}

// The stream's records merge as one report, in the order the stream sent them, however many there
// are: a delivery is not a page, so it neither leaves a gap marker nor takes a gap fill's place.
TEST_F(TimelineMerge, StreamedRecordsMergeOnceWithoutGapRules) {
    auto t = holding(page(100, 81), "home.plist");
    t->twitterClientSucceededMessages(nullptr, page(300, 205));
    ASSERT_EQ(t->indexFromStatusId("204"), 96);
    settle();
    m_owner->reports.clear();
    // Leaves a gap fill pending, as if the page for it were still on its way. The stream's
    // delivery must not use it up.
    t->setGapRow(96);

    Messages streamed;
    // The batch is 20 records larger than a full page and wholly newer than the rows held, so as a
    // page it would have left a second marker. The ids rise, oldest first, which is the reverse of
    // a page.
    for (int id = 400; id < 400 + int(QMBRTimeline::kGapPageSize) + 20; ++id) streamed.push_back(tweet(std::to_string(id)));
    t->mergeStreamed(streamed);
    settle();
    ASSERT_EQ(m_owner->reports.size(), 1u);
    std::vector<std::string> expected;
    for (const auto& m : streamed) expected.push_back(m->statusId());
    // The report keeps the order of arrival, while the list itself is sorted with the newest on
    // top. Code reading the report must not take its first entry for the top row.
    EXPECT_EQ(m_owner->reports[0].ids, expected);
    EXPECT_EQ(t->statusAtIndex(0)->message()->statusId(), streamed.back()->statusId());
    int markers = 0;
    for (const auto& row : t->allStatuses()) markers += row->message()->screenName() == "GAP";
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(t->gapRow(), 96);
    EXPECT_FALSE(t->fromGap());
}

// A tweet from the stream carries a popular count of "0"; it sorts in by its id among the paged rows,
// below a popular one, and stays there when the archive is read back.
TEST_F(TimelineMerge, StreamedTweetLandsByItsIdAmongPagedRows) {
    auto t = holding(Messages{popular("5"), tweet("100"), tweet("80"), tweet("60")}, "streamsort.plist");
    // The two raw string literals join into one line of JSON, the form in which the reader takes a
    // record.
    const QMBRStreamItem item = QMBRTwitterStreamReader::readLine(
        R"({"id_str":"90","text":"from the stream","coordinates":null,)"
        R"("user":{"id_str":"3","screen_name":"cleo","name":"Cleo"}})");
    ASSERT_EQ(item.kind, QMBRStreamItem::Kind::Message);
    t->mergeStreamed(Messages{item.message});
    settle();
    EXPECT_EQ(ids(*t), (std::vector<std::string>{"5", "100", "90", "80", "60"}));
    t->saveArchive();
    settle();
    // Creating a timeline on the same file reads the archive back, so the order is checked on
    // decoded records and not on those still in memory.
    auto reread = make("streamsort.plist");
    EXPECT_EQ(ids(*reread), (std::vector<std::string>{"5", "100", "90", "80", "60"}));
}

// One row arriving on top flips the parity, so the row that was even at index 0 is still even at
// index 1. Without the flip, every row on screen would change its stripe with each odd-sized
// merge.
TEST_F(TimelineMerge, StripesStayWithRowsOnScreen) {
    auto t = holding(page(10, 1));
    ASSERT_TRUE(t->isEven(0));
    t->twitterClientSucceededMessages(nullptr, Messages{tweet("11")});
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(t->isEven(i), i % 2 != 0) << i;
    // Two above and one appended below: an even count above keeps the parity.
    t->twitterClientSucceededMessages(nullptr, Messages{tweet("13"), tweet("12"), tweet("0")});
    EXPECT_FALSE(t->isEven(0));
    EXPECT_TRUE(t->isEven(1));
}

// A whole page merges as if each record were sorted in on its own, in the order delivered: the same
// rows in the same order, the same rows reported, and the same count above the rows held (stripes).
TEST_F(TimelineMerge, PageMergesAsTheSortedInsertOfEachRecordInTurn) {
    using Ids = std::vector<std::string>;
    struct Case {
        const char* name;
        Ids held;
        Ids delivered;
    };
    // Traced for the interleaved case: 25, 55, 45 and 35 land above some row, 5 goes to the end,
    // and 40 and the second 25 and 55 are already held. That reports 25, 55, 45, 5, 35 and counts
    // four rows above, an even number, so the stripes do not flip.
    const Case cases[] = {
        {"wholly newer", {"50", "40", "30"}, {"90", "80", "70", "60"}},
        {"wholly older", {"50", "40", "30"}, {"20", "10", "5"}},
        {"overlapping both ends", {"50", "40", "30", "20"}, {"60", "50", "45", "35", "30", "25", "20", "10"}},
        {"interleaved, unsorted, repeated", {"50", "40", "30", "20"}, {"25", "55", "40", "45", "25", "5", "55", "35"}},
        {"older ones first", {"50", "40"}, {"10", "20", "30", "60", "45", "1"}},
        {"only rows held", {"30", "20", "10"}, {"30", "20", "10"}},
        {"into no rows", {}, {"3", "9", "1", "9", "5"}},
        {"leading zeros and beyond 64 bits", {"100000000000000000000", "30", "20"},
         {"025", "25", "030", "99999999999999999999", "100000000000000000001"}},
    };
    // Builds new records on each call, so the two timelines share none and a change made by one
    // merge cannot show up in the other.
    auto messages = [](const Ids& idList) {
        Messages out;
        for (const auto& id : idList) out.push_back(tweet(id));
        return out;
    };
    for (const auto& c : cases) {
        auto merged = holding(messages(c.held));
        auto inTurn = holding(messages(c.held));
        merged->twitterClientSucceededMessages(nullptr, messages(c.delivered));

        Ids reported;
        int32_t above = 0;
        for (const auto& m : messages(c.delivered)) {
            const int32_t result = inTurn->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(m));
            if (result != 0) reported.push_back(m->statusId());
            // Adds one for each result of -1. The sum depends on the order of delivery: with 50
            // and 40 held, 10 followed by 20 counts the 20 as above a row, while 20 followed by 10
            // counts neither. The page merge has to give the same parity.
            above += result == -1;
        }
        EXPECT_EQ(ids(*merged), ids(*inTurn)) << c.name;
        EXPECT_EQ(merged->evenInv(), above % 2 != 0) << c.name;
        // Clears the reports left from building the timelines. It must come before settle(), which
        // delivers the one report being checked.
        m_owner->reports.clear();
        settle();
        ASSERT_EQ(m_owner->reports.size(), 1u) << c.name;
        EXPECT_EQ(m_owner->reports[0].ids, reported) << c.name;
    }
}

// Each record goes on top as it comes, so the last one delivered ends up first. Neither order nor
// duplicates are checked, which is why 5 appears both among the new rows and among the old.
TEST_F(TimelineMerge, ReverseSortPutsPageOnTopUnsorted) {
    auto t = holding(page(10, 1));
    t->setReverseSort(true);
    t->twitterClientSucceededMessages(nullptr, Messages{tweet("20"), tweet("5"), tweet("30")});
    EXPECT_EQ(ids(*t), (std::vector<std::string>{"30", "5", "20", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    EXPECT_FALSE(t->evenInv());  // rows put on top unchecked are not counted
    settle();
    // Here the report follows the rows from the top down, the reverse of the delivery, unlike the
    // sorted merge.
    EXPECT_EQ(m_owner->reports.at(0).ids, (std::vector<std::string>{"30", "5", "20"}));
}

// The 96 newer results would leave a marker if they came as a page. Search results skip the page
// rules altogether: no marker is added, and the pending gap row and the wish to mark rows read
// both stay set for the page they belong to.
TEST_F(TimelineMerge, SearchResultsSortInWithoutGapOrPageRules) {
    auto t = holding(page(100, 81), "search.plist");
    t->setReadTracker(true);
    t->setShouldBeRead(true);
    t->setGapRow(3);
    std::vector<kit::Value> results;
    for (const auto& m : page(300, 205)) results.push_back(kit::Value::object(m));
    // Search results arrive as loosely typed values, so an entry that is not a message has to be
    // skipped without spoiling the rest.
    results.push_back(kit::Value("not a tweet"));
    t->twitterSearchClientSucceededMessages(nullptr, results);
    EXPECT_EQ(t->count(), 96 + 20);
    EXPECT_EQ(t->unreadStatuses().size(), 96u + 20u);  // read tracking on: unread, whatever shouldBeRead says
    EXPECT_TRUE(t->shouldBeRead());
    EXPECT_EQ(t->gapRow(), 3);
    EXPECT_TRUE(t->updated());
    settle();
    EXPECT_EQ(m_owner->reports.at(0).ids.size(), 96u);
}

// The three rows cover the states a quote can be in: no record at all, an empty record standing in
// for it, and a full one. The first two are filled by matching the embedded id; the full one keeps
// its record even though a tweet with its id is delivered.
TEST_F(TimelineMerge, QuotedTweetsAttachToRowsStillWithoutThem) {
    auto quoting = tweet("50");
    quoting->setEmbeddedStatusId("7");
    auto placeholder = tweet("51");
    placeholder->setEmbeddedStatusId("8");
    placeholder->setQt(QMBRMessage::init());  // a quote known by id only
    auto complete = tweet("52");
    complete->setEmbeddedStatusId("7");
    auto shown = tweet("6");
    complete->setQt(shown);
    auto t = holding({complete, placeholder, quoting, tweet("40")}, "q.plist");
    // Clears the changed flag first, so that a file written by the end could only come from
    // attaching the quotes.
    t->setUpdated(false);

    auto q7 = tweet("7");
    auto q8 = tweet("8");
    // Tweet 99 is quoted by no row and is ignored. Tweet 7 comes twice as separate records, and
    // the first one is attached; the check compares pointers, so it can tell them apart.
    t->twitterClientSucceededEmbeddedMessages(nullptr, Messages{tweet("99"), q7, q8, tweet("7")});
    EXPECT_EQ(quoting->qt(), q7);
    EXPECT_EQ(placeholder->qt(), q8);
    EXPECT_EQ(complete->qt(), shown);
    EXPECT_TRUE(m_owner->events.empty());
    settle();
    // Two rows changed, but the owner gets a single refresh, and only on a later turn.
    EXPECT_EQ(m_owner->events, (std::vector<std::string>{"refresh"}));
    // Unchanged rows are not written for quotes alone.
    EXPECT_FALSE(QMBRCache::fileExists(archivePath("q.plist")));
}

// Pages as the Twitter client reads them: a generated home page, then a fixture tweet that quotes.
TEST_F(TimelineMerge, PagesReadFromJsonMergeAsRecords) {
    const std::string json = corvana::bench::TweetPageGenerator().homeTimelinePage(120);
    Messages all = QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline);
    ASSERT_EQ(all.size(), 120u);
    // The newest 100 arrive; the oldest 10 were already held, below a hole.
    auto t = holding(Messages(all.begin() + 110, all.end()), "home.plist");
    t->setWhichTimeline(QMBRTimeline::Home);
    // Records 100 to 109 are in neither part and form the hole. The list then has 100 fetched
    // rows, 1 marker and 10 held rows, 111 in all.
    t->twitterClientSucceededMessages(nullptr, Messages(all.begin(), all.begin() + 100));
    ASSERT_EQ(t->count(), 111);
    auto gap = t->statusAtIndex(100)->message();
    EXPECT_EQ(gap->screenName(), "GAP");
    EXPECT_EQ(gap->location(), all[110]->statusId());
    // The marker's id must lie strictly between the oldest fetched tweet and the first missing
    // one. If it equalled either, one of them would count as already held.
    EXPECT_EQ(kit::compareDecimal(gap->statusId(), all[99]->statusId()), std::strong_ordering::less);
    EXPECT_EQ(kit::compareDecimal(gap->statusId(), all[100]->statusId()), std::strong_ordering::greater);
    // Compares each row with the one above it. Strictly falling ids prove both the order and the
    // absence of duplicates, with the marker included.
    for (int32_t i = 1; i < t->count(); ++i) {
        EXPECT_EQ(kit::compareDecimal(t->statusAtIndex(i - 1)->message()->statusId(),
                                      t->statusAtIndex(i)->message()->statusId()),
                  std::strong_ordering::greater);
    }

    auto fixture = readFixture("tweets/plain.json");
    ASSERT_TRUE(fixture);
    auto quoted = QMBRTwitterJSONParser::parseMessage(*fixture, QMBRFilterScope::None, true);
    ASSERT_TRUE(quoted);
    auto quoting = tweet("1");
    quoting->setEmbeddedStatusId(quoted->statusId());
    t->twitterClientSucceededMessages(nullptr, Messages{quoting});
    // The quoting row has to be merged first, because quotes are attached only to rows the
    // timeline already holds.
    t->twitterClientSucceededEmbeddedMessages(nullptr, Messages{quoted});
    EXPECT_EQ(quoting->qt(), quoted);
}

// Both kinds of failure reach the owner between begin and end, the second with its text unchanged.
// A failure does not end the request by itself, so the end still has to be delivered.
TEST_F(TimelineMerge, ClientFailuresPassToTheOwner) {
    auto t = make();
    t->twitterClientBegin(nullptr);
    t->twitterClientFailed(nullptr);
    t->twitterClientFailedWithError(nullptr, "The network connection was lost.");
    t->twitterClientEnd(nullptr);
    EXPECT_EQ(m_owner->events, (std::vector<std::string>{"begin", "failed", "failed:The network connection was lost.",
                                                         "end"}));
    EXPECT_EQ(t->count(), 0);
}

// A missing page still produces one report, with no ids, so the owner hears that the request
// brought nothing. The changed flag stays clear, as there is nothing new to save.
TEST_F(TimelineMerge, NoPageReadsAsAnEmptyPage) {
    auto t = holding(page(3, 1));
    t->setUpdated(false);
    t->twitterClientSucceededMessages(nullptr, std::nullopt);
    EXPECT_EQ(t->count(), 3);
    EXPECT_FALSE(t->updated());
    settle();
    ASSERT_EQ(m_owner->reports.size(), 1u);
    EXPECT_TRUE(m_owner->reports[0].ids.empty());
}

// Only the fallback is exercised here: the test's owner names no scope, so the timeline derives it
// from its kind. The scope is worked out on each call, so changing the kind takes effect at once.
TEST_F(TimelineMerge, OwnerScopeFollowsWhichTimelineUnlessTheOwnerSays) {
    auto t = make();
    const std::pair<int32_t, QMBRFilterScope> table[] = {
        {QMBRTimeline::Home, QMBRFilterScope::HomeTimeline},
        {QMBRTimeline::Mentions, QMBRFilterScope::Mentions},
        {QMBRTimeline::DirectMessages, QMBRFilterScope::DirectMessages},
        {QMBRTimeline::List, QMBRFilterScope::ListTimeline},
        {QMBRTimeline::Other, QMBRFilterScope::Other},
    };
    for (auto [which, scope] : table) {
        t->setWhichTimeline(which);
        EXPECT_EQ(t->twitterClientFilterScope(nullptr), scope) << which;
    }
}

}  // namespace
