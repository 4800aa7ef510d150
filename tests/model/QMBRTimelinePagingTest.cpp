// Asking for pages, the refresh timer on the virtual clock, and the archive file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "tests/model/QMBRTimelineTestSupport.h"

namespace {

using namespace corvana::testing;
using Messages = QMBRTimeline::Messages;

class TimelinePaging : public TimelineTest {};

TEST_F(TimelinePaging, SinceIdTable) {
    struct Case {
        const char* name;
        int64_t rows;
        bool autoload;
        int32_t page;
        bool next;
        bool latest20;
        std::string sinceId;
    };
    const Case cases[] = {
        {"19 rows ask for the newest page", 19, true, 0, false, false, ""},
        {"20 rows pass the newest id", 20, true, 0, false, false, "20"},
        {"manual refresh passes the newest id", 20, false, 1, false, false, "20"},
        {"manual refresh with latest-20 asks for the newest page", 20, false, 1, false, true, ""},
        {"automatic refresh ignores latest-20", 20, true, 0, false, true, "20"},
        {"older page passes the bottom id", 20, false, 2, true, true, "1"},
        {"older page with too few rows", 19, false, 2, true, false, ""},
    };
    for (const auto& c : cases) {
        m_owner->requests.clear();
        auto t = holding(page(c.rows, 1));
        t->setGetLatest20TweetOnHumanOperation(c.latest20);
        if (c.next) {
            t->getNextTimelineWithPage(c.page, c.autoload);
        } else {
            t->getTimelineWithPage(c.page, c.autoload);
        }
        ASSERT_EQ(m_owner->requests.size(), 1u) << c.name;
        EXPECT_EQ(m_owner->requests[0].page, c.page) << c.name;
        EXPECT_EQ(m_owner->requests[0].sinceId, c.sinceId) << c.name;
        EXPECT_EQ(t->shouldBeRead(), c.page > 0) << c.name;
        EXPECT_EQ(t->lastReloadTime(), kit::Date::now()) << c.name;
    }
}

TEST_F(TimelinePaging, NothingWithoutAccountOrWhileARequestRuns) {
    auto t = make();
    auto client = std::make_shared<QMBRTwitterClient>();
    t->twitterClientBegin(client);
    EXPECT_TRUE(t->isClientActive());
    EXPECT_EQ(t->activeTwitterClient(), client);
    t->getTimelineWithPage(0, false);
    EXPECT_TRUE(m_owner->requests.empty());
    t->twitterClientEnd(client);
    EXPECT_EQ(m_owner->events, (std::vector<std::string>{"begin", "end"}));  // the client is dropped first
    t->getTimelineWithPage(0, false);
    EXPECT_EQ(m_owner->requests.size(), 1u);

    EXPECT_TRUE(QMBRAccount::sharedInstance().setUserToken(std::nullopt));
    t->getTimelineWithPage(0, false);
    EXPECT_EQ(m_owner->requests.size(), 1u);
}

TEST_F(TimelinePaging, AutomaticLoadsKeep240SecondsApart) {
    auto t = make();
    t->getTimelineWithPage(0, true);
    m_clock.advance(200);
    t->getTimelineWithPage(0, true);
    EXPECT_EQ(m_owner->requests.size(), 1u);
    t->getTimelineWithPage(0, false);  // the user may always ask
    EXPECT_EQ(m_owner->requests.size(), 2u);
    m_clock.advance(240);
    t->getTimelineWithPage(0, true);
    EXPECT_EQ(m_owner->requests.size(), 2u) << "exactly 240 s is still too soon";
    m_clock.advance(1);
    t->getTimelineWithPage(0, true);
    EXPECT_EQ(m_owner->requests.size(), 3u);

    // A device clock set back does not hold automatic loads off until it catches up.
    m_clock.setNow(m_clock.now() - 86400);
    t->getTimelineWithPage(0, true);
    EXPECT_EQ(m_owner->requests.size(), 4u);
    t->removeLastReloadTime();
    EXPECT_FALSE(t->lastReloadTime());
}

TEST_F(TimelinePaging, RequestTimeStoredUnderLogTimeForArchivedTimelines) {
    auto withArchive = make("home.plist");
    withArchive->setLogTime("homeLastRefresh");
    withArchive->getTimelineWithPage(0, false);
    EXPECT_EQ(defaults().objectForKey("homeLastRefresh").getDate(), kit::Date::now());

    auto without = make();
    without->setLogTime("otherLastRefresh");
    without->getTimelineWithPage(0, false);
    EXPECT_TRUE(defaults().objectForKey("otherLastRefresh").isNull());
}

class TimelineTimer : public TimelineTest {
protected:
    void setInterval(int64_t setting) { defaults().setInteger(setting, "refreshInterval"); }
};

TEST_F(TimelineTimer, FiresAtTheIntervalSkipsWithin240SecondsAndStopsOnSuspend) {
    setInterval(1);  // 60 s
    auto t = make("home.plist");
    t->setAutoRefresh(true);
    t->activate();
    EXPECT_TRUE(t->isTimerRunning());
    m_clock.advance(59);
    EXPECT_TRUE(m_owner->requests.empty());
    m_clock.advance(1);
    ASSERT_EQ(m_owner->requests.size(), 1u);
    EXPECT_EQ(m_owner->requests[0].page, 0);
    m_clock.advance(240);  // firings at 120, 180, 240 and 300 s are within 240 s of the load at 60 s
    EXPECT_EQ(m_owner->requests.size(), 1u);
    EXPECT_TRUE(t->isTimerRunning());
    m_clock.advance(60);
    EXPECT_EQ(m_owner->requests.size(), 2u);

    // A manual request restarts the period.
    m_clock.advance(30);
    t->getTimelineWithPage(0, false);
    m_clock.advance(59);
    EXPECT_EQ(m_owner->requests.size(), 3u);

    t->suspend();
    EXPECT_FALSE(t->isTimerRunning());
    m_clock.advance(3600);
    EXPECT_EQ(m_owner->requests.size(), 3u);
    t->activate();
    m_clock.advance(60);
    EXPECT_EQ(m_owner->requests.size(), 4u);
}

TEST_F(TimelineTimer, RunsOnlyWithAutoRefreshAndAnInterval) {
    struct Case {
        bool autoRefresh;
        int64_t setting;
        double fireAfter;  // 0: no timer
    };
    for (auto c : {Case{true, 0, 0}, Case{true, 9, 0}, Case{false, 1, 0}, Case{true, 8, 1800}, Case{true, 3, 120}}) {
        setInterval(c.setting);
        m_owner->requests.clear();
        auto t = make();
        t->setAutoRefresh(c.autoRefresh);
        t->restartTimer();
        EXPECT_EQ(t->isTimerRunning(), c.fireAfter > 0) << c.setting;
        if (c.fireAfter > 0) {
            m_clock.advance(c.fireAfter - 1);
            EXPECT_TRUE(m_owner->requests.empty());
            m_clock.advance(1);
            EXPECT_EQ(m_owner->requests.size(), 1u) << c.setting;
        }
        t->stopTimer();
    }
}

TEST_F(TimelineTimer, DoesNotKeepTheTimelineAlive) {
    setInterval(1);
    auto t = make();
    t->setAutoRefresh(true);
    t->restartTimer();
    std::weak_ptr<QMBRTimeline> weak = t;
    t.reset();
    EXPECT_TRUE(weak.expired());
    m_clock.advance(600);
    EXPECT_TRUE(m_owner->requests.empty());
}

class TimelineArchive : public TimelineTest {};

TEST_F(TimelineArchive, RoundTripKeepsTheNewest251RowsAndTheirReadStates) {
    auto messages = page(2000, 802);  // 1199 rows
    for (size_t i = 0; i < messages.size(); ++i) messages[i]->setStatus(i % 3 == 0 ? 0 : 1);
    auto t = holding(messages, "home.plist");
    t->setWhichTimeline(QMBRTimeline::Home);
    t->twitterClientSucceededMessages(nullptr, Messages{tweet("2001")});
    EXPECT_EQ(t->count(), 1200);
    settle();
    EXPECT_FALSE(t->updated());

    const auto stored = archivedRows("home.plist");
    ASSERT_EQ(stored.size(), 251u);
    EXPECT_EQ(stored.front()->message()->statusId(), "2001");
    EXPECT_EQ(stored.back()->message()->statusId(), "1751");

    // A new screen's timeline, without read tracking, keeps the stored read states.
    m_owner->reports.clear();
    auto again = make("home.plist");
    EXPECT_FALSE(again->readTracker());
    ASSERT_EQ(again->count(), 251);
    EXPECT_EQ(ids(*again), idRange(2001, 1751));
    for (int32_t i = 1; i < 251; ++i) {
        EXPECT_EQ(again->statusAtIndex(i)->message()->status(), messages[size_t(i - 1)]->status()) << i;
    }
    EXPECT_EQ(again->statusAtIndex(0)->message()->status(), 0);  // merged unread under read tracking
    ASSERT_EQ(m_owner->reports.size(), 1u);
    EXPECT_FALSE(m_owner->reports[0].withClient);
    EXPECT_EQ(m_owner->reports[0].ids.size(), 251u);
}

// A stream merges one row at a time, many a second: the first merge saves at once, the merges
// that follow within a few seconds share one later save, which holds every row they brought.
TEST_F(TimelineArchive, StreamedMergesShareOneSaveAFewSecondsLater) {
    auto t = holding(page(10, 1), "home.plist");
    t->setWhichTimeline(QMBRTimeline::Home);
    t->twitterClientSucceededMessages(nullptr, Messages{tweet("11")});
    settle();
    EXPECT_EQ(archivedRows("home.plist").size(), 11u);

    for (int id = 12; id <= 60; ++id) {
        t->twitterClientSucceededMessages(nullptr, Messages{tweet(std::to_string(id))});
        m_clock.advance(0.05);
    }
    settle();
    EXPECT_EQ(archivedRows("home.plist").size(), 11u) << "no save for each merge";
    EXPECT_TRUE(t->updated());
    m_clock.advance(QMBRTimeline::kMergeSaveInterval);
    settle();
    const auto stored = archivedRows("home.plist");
    ASSERT_EQ(stored.size(), 60u);
    EXPECT_EQ(stored.front()->message()->statusId(), "60");
    EXPECT_FALSE(t->updated());

    // A timeline that goes before its save was due leaves nothing running.
    t->twitterClientSucceededMessages(nullptr, Messages{tweet("61")});
    std::weak_ptr<QMBRTimeline> weak = t;
    t.reset();
    EXPECT_TRUE(weak.expired());
    m_clock.advance(2 * QMBRTimeline::kMergeSaveInterval);
    settle();
    EXPECT_EQ(archivedRows("home.plist").size(), 60u);
}

// A stream's deletes come many a minute too: removals share the merges' paced save, and the file
// ends up without every removed row.
// What the user is told over any screen.
struct RecordedToasts : QMBRToastSink {
    std::vector<std::string> errors;
    void showError(const std::string& title, const std::string& detail) override { errors.push_back(title + ": " + detail); }
    void showSuccess(const std::string&, const std::optional<std::string>&) override {}
    void showInfo(const std::string&, const std::optional<std::string>&) override {}
    void showAlert(const std::string&, const std::string&) override {}
};

// The archive cannot be written (a folder stands where the file goes, as a full disk fails the same
// save): the user hears of it once, the save is tried again quietly, and a later failure after a
// success is told again.
TEST_F(TimelineArchive, AFailingSaveIsToldOnceAndRetriedQuietlyUntilItSucceeds) {
    auto toasts = std::make_shared<RecordedToasts>();
    QMBRToastSink::setShared(toasts);
    const std::string file = archivePath("home.plist");
    std::filesystem::create_directories(file);
    auto t = holding(page(10, 1), "home.plist");
    t->setWhichTimeline(QMBRTimeline::Home);
    t->twitterClientSucceededMessages(nullptr, Messages{tweet("11")});
    settle();
    const std::vector<std::string> told{
        "Timelines Not Saved: Corvana cannot write its timeline cache to disk. It keeps trying; check that the disk "
        "has free space."};
    EXPECT_EQ(toasts->errors, told);
    EXPECT_TRUE(t->updated());

    // Retries and new merges fail the same way without a word more.
    for (int i = 0; i < 3; ++i) {
        t->twitterClientSucceededMessages(nullptr, Messages{tweet(std::to_string(12 + i))});
        m_clock.advance(QMBRTimeline::kMergeSaveInterval);
        settle();
    }
    EXPECT_EQ(toasts->errors, told);
    EXPECT_TRUE(t->updated());

    // Room again: the next retry, with no new rows to prompt it, writes everything.
    std::filesystem::remove(file);
    m_clock.advance(QMBRTimeline::kMergeSaveInterval);
    settle();
    EXPECT_EQ(archivedRows("home.plist").size(), 14u);
    EXPECT_FALSE(t->updated());

    std::filesystem::remove(file);
    std::filesystem::create_directories(file);
    t->twitterClientSucceededMessages(nullptr, Messages{tweet("20")});
    m_clock.advance(QMBRTimeline::kMergeSaveInterval);
    settle();
    EXPECT_EQ(toasts->errors.size(), 2u);
    std::filesystem::remove(file);
    QMBRToastSink::setShared(nullptr);
}

TEST_F(TimelineArchive, RemovalsShareOnePacedSave) {
    auto t = holding(page(20, 1), "home.plist");
    t->setWhichTimeline(QMBRTimeline::Home);
    t->removeAtIndex(t->indexFromStatusId("20"));
    t->saveArchiveSoon();
    settle();
    EXPECT_EQ(archivedRows("home.plist").size(), 19u) << "the first removal is written at once";

    for (const char* id : {"19", "18", "5"}) {
        t->removeAtIndex(t->indexFromStatusId(id));
        t->saveArchiveSoon();
        m_clock.advance(0.5);
    }
    settle();
    EXPECT_EQ(archivedRows("home.plist").size(), 19u) << "no write for each removal";
    EXPECT_TRUE(t->updated());
    m_clock.advance(QMBRTimeline::kMergeSaveInterval);
    settle();
    const auto stored = archivedRows("home.plist");
    ASSERT_EQ(stored.size(), 16u);
    EXPECT_EQ(stored.front()->message()->statusId(), "17");
    for (const auto& row : stored) EXPECT_NE(row->message()->statusId(), "5");
    EXPECT_FALSE(t->updated());
}

TEST_F(TimelineArchive, UnreadableFilesLoadNothing) {
    auto good = holding(page(10, 1), "good.plist");
    good->saveArchiveActive();
    const auto bytes = QMBRCache::loadWithFilename(archivePath("good.plist"));
    ASSERT_TRUE(bytes && bytes->size() > 40);

    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"garbage", std::vector<uint8_t>(300, 0x5a)},
        {"truncated", std::vector<uint8_t>(bytes->begin(), bytes->begin() + std::ptrdiff_t(bytes->size() / 2))},
        {"empty", {}},
        {"not a list", *kit::KeyedArchiver::archivedDataWithRootObject(kit::Value("rows"))},
        {"a list of strings", *kit::KeyedArchiver::archivedDataWithRootObject(
                                  kit::Value(kit::Value::Array{kit::Value("1"), kit::Value("2")}))},
    };
    for (const auto& [name, content] : files) {
        m_owner->reports.clear();
        QMBRCache::saveWithFilename(archivePath("bad.plist"), content);
        auto t = make("bad.plist");
        EXPECT_EQ(t->count(), 0) << name;
        EXPECT_TRUE(m_owner->reports.empty()) << name;
    }
}

TEST_F(TimelineArchive, LoadingCanBeRefused) {
    holding(page(10, 1), "home.plist")->saveArchiveActive();
    auto t = make("home.plist", false);
    t->activate();
    t->prefetch();
    EXPECT_EQ(t->count(), 0);
    EXPECT_TRUE(m_owner->reports.empty());
}

TEST_F(TimelineArchive, SuspendWritesWhenChangedAndActivateReadsBack) {
    auto t = holding(page(10, 1), "home.plist");
    t->setUpdated(true);
    t->suspend();  // on this thread
    EXPECT_EQ(archivedRows("home.plist").size(), 10u);
    EXPECT_FALSE(t->updated());

    std::filesystem::remove(archivePath("home.plist"));
    t->suspend();
    EXPECT_FALSE(QMBRCache::fileExists(archivePath("home.plist"))) << "unchanged rows are not written again";

    t->twitterClientSucceededMessages(nullptr, Messages{tweet("11")});
    settle();
    t->disactivate();
    EXPECT_EQ(t->count(), 0);
    EXPECT_EQ(archivedRows("home.plist").size(), 11u);
    t->activate();
    EXPECT_EQ(ids(*t), idRange(11, 1));

    t->disactivateNoArchive();
    EXPECT_EQ(t->count(), 0);
    t->saveArchive();  // rows all gone: the last file stays
    EXPECT_EQ(archivedRows("home.plist").size(), 11u);
}

TEST_F(TimelineArchive, ClearAndRemoveCacheLeavesAnEmptyList) {
    auto t = holding(page(10, 1), "home.plist");
    t->saveArchiveActive();
    t->clearAndRemoveCache();
    EXPECT_EQ(t->count(), 0);
    ASSERT_TRUE(QMBRCache::fileExists(archivePath("home.plist")));
    EXPECT_TRUE(archivedRows("home.plist").empty());
    m_owner->reports.clear();
    make("home.plist");
    EXPECT_TRUE(m_owner->reports.empty());
}

TEST_F(TimelineArchive, BackgroundSaveWritesTheRowsAsTheyWereWhenAsked) {
    auto t = holding(page(10, 1), "home.plist");
    t->saveArchiveActiveInBackground();
    t->clear();
    t->appendStatuses({QMBRStatus::initWithMessage(tweet("99"))});
    settle();
    EXPECT_EQ(archivedRows("home.plist").size(), 10u);
}

// The rows are encoded when the save is asked for: a field set afterwards (marking rows read while the
// file is still being written) reaches neither the file nor, through it, another thread.
TEST_F(TimelineArchive, BackgroundSaveTakesTheRecordsFieldsWhenAsked) {
    auto t = holding(page(10, 1), "home.plist");
    t->setUpdated(true);
    t->saveArchiveInBackground();
    t->markAllAsReadInBackground();  // a second save, of read rows, queued behind the first
    t->statusAtIndex(0)->message()->setText("changed after both saves");
    kit::dispatch::waitUntilIdle();
    EXPECT_TRUE(t->updated()) << "the outcome of a write is applied on the main thread";
    m_clock.runUntilIdle();
    EXPECT_FALSE(t->updated());
    const auto stored = archivedRows("home.plist");
    ASSERT_EQ(stored.size(), 10u);
    for (const auto& row : stored) {
        EXPECT_EQ(row->message()->status(), 1);
        EXPECT_NE(row->message()->text(), "changed after both saves");
    }
}

// The same for the records a row holds: a retweet's inner record changed after the save asked for
// the file is written as it was.
TEST_F(TimelineArchive, BackgroundSaveTakesRetweetedRecordsAsTheyWereWhenAsked) {
    auto retweet = tweet("10");
    retweet->setRt(tweet("5"));
    auto t = holding({retweet, tweet("9")}, "home.plist");
    t->saveArchiveActiveInBackground();
    retweet->rt()->setText("changed after the save");
    retweet->setRt(nullptr);
    settle();
    const auto stored = archivedRows("home.plist");
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_TRUE(stored[0]->message()->rt());
    EXPECT_EQ(stored[0]->message()->rt()->text(), "tweet 5");
}

// A record that holds itself cannot be written, on either road: the file stays as it was and the
// timeline stays changed.
TEST_F(TimelineArchive, ARowThatCannotBeEncodedLeavesTheFileAndTheChange) {
    auto loop = tweet("10");
    loop->setRt(loop);
    auto t = holding({loop, tweet("9")}, "loop.plist");
    t->setUpdated(true);
    t->saveArchive();
    EXPECT_TRUE(t->updated());
    t->saveArchiveInBackground();
    settle();
    EXPECT_TRUE(t->updated());
    EXPECT_FALSE(std::filesystem::exists(archivePath("loop.plist")));
    loop->setRt(nullptr);
}

TEST_F(TimelineArchive, AFailedWriteLeavesTheTimelineChanged) {
    std::filesystem::create_directories(archivePath("blocked.plist"));  // a folder where the file should go
    auto t = holding(page(10, 1), "blocked.plist");
    t->setUpdated(true);
    t->saveArchive();
    EXPECT_TRUE(t->updated());
    t->saveArchiveInBackground();
    settle();
    EXPECT_TRUE(t->updated());

    std::filesystem::remove(archivePath("blocked.plist"));
    t->saveArchive();
    EXPECT_FALSE(t->updated());
    EXPECT_EQ(archivedRows("blocked.plist").size(), 10u);
}

TEST_F(TimelineArchive, TimelineWithoutArchiveWritesNothing) {
    auto t = holding(page(10, 1));
    EXPECT_FALSE(t->hasArchive());
    EXPECT_TRUE(t->archiverCachePath().empty());
    t->setUpdated(true);
    t->saveArchiveActive();
    t->clearAndRemoveCache();
    EXPECT_TRUE(std::filesystem::is_empty(QMBRCache::createArchiverCacheDirectory()));
}

}  // namespace
