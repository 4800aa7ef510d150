/*
 * Gives timeline tests rows to feed in and a trace to check. The fixture hands one recording owner
 * to the timelines it makes, and that owner notes requests, client steps and results as short
 * texts in one ordered list, keeping request arguments and inserted ids beside it. Rows are built
 * newest first, and ids() and idRange() give the real and the expected order in the same form.
 * Disk contents and queued reports are ready to check only after settle().
 */
#pragma once
// What the timeline tests share: an owner that records what the timeline tells it, tweet builders, and a
// fixture with a signed-in account and a way to let background saves and queued reports finish.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "model/QMBRCache.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "tests/model/ModelTestSupport.h"

namespace corvana::testing {

class RecordingOwner : public QMBRTimelineDelegate {
public:
    struct Request {
        int32_t page = 0;
        std::string sinceId;
        std::string maxId;
    };
    struct Report {
        bool withClient = false;
        std::vector<std::string> ids;
    };

    void timelineRequestForPageSince_id(QMBRTimeline&, int32_t page, const std::string& sinceId) override {
        requests.push_back({page, sinceId, {}});
        events.push_back("request");
    }
    // Both request kinds land in the same list; a plain page request leaves maxId empty, while
    // this one carries the value it was given.
    void timelineRequestForPageSince_idMax_id(QMBRTimeline&, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override {
        requests.push_back({page, sinceId, maxId});
        events.push_back("requestGap");
    }
    void timelineClientBegin(QMBRTimeline&, const Client&) override { events.push_back("begin"); }
    void timelineClientEnd(QMBRTimeline& t, const Client&) override {
        // The active state is noted during the callback, because a test that asks afterwards could
        // see a later state.
        events.push_back(t.isClientActive() ? "end(active)" : "end");
    }
    void timelineClientSucceededInsertedStatuses(QMBRTimeline&, const Client& client, const Rows& rows) override {
        Report r{client != nullptr, {}};
        for (const auto& row : rows) r.ids.push_back(row->message()->statusId());
        reports.push_back(std::move(r));
        events.push_back("inserted");
    }
    void timelineClientFailed(QMBRTimeline&, const Client&) override { events.push_back("failed"); }
    void timelineClientFailedWithError(QMBRTimeline&, const Client&, const std::string& error) override {
        events.push_back("failed:" + error);
    }
    void timelineClientRequiresRefresh(QMBRTimeline&, const Client&) override { events.push_back("refresh"); }
    std::optional<std::string> timelineReadingStatusId(QMBRTimeline&) override { return readingId; }

    std::vector<Request> requests;
    std::vector<Report> reports;
    std::vector<std::string> events;
    std::optional<std::string> readingId;  // the row the reader is at
};

// A status of 0 is unread and 1 is read, so a tweet is unread unless the caller says otherwise.
inline std::shared_ptr<QMBRMessage> tweet(const std::string& id, int32_t replyType = 0, int32_t status = 0) {
    auto m = QMBRMessage::init();
    m->setStatusId(id);
    m->setScreenName("user" + id);
    m->setText("tweet " + id);
    m->setReplyType(replyType);
    m->setStatus(status);
    return m;
}

// Tweets with ids from newest down to oldest, newest first, as a page arrives.
inline std::vector<std::shared_ptr<QMBRMessage>> page(int64_t newest, int64_t oldest) {
    // Both ends are included: page(10, 1) gives ten tweets, and a newest id below the oldest gives
    // none.
    std::vector<std::shared_ptr<QMBRMessage>> out;
    for (int64_t id = newest; id >= oldest; --id) out.push_back(tweet(std::to_string(id)));
    return out;
}

inline std::vector<std::string> ids(const QMBRTimeline& t) {
    std::vector<std::string> out;
    for (const auto& row : t.allStatuses()) out.push_back(row->message()->statusId());
    return out;
}

inline std::vector<std::string> idRange(int64_t newest, int64_t oldest) {
    std::vector<std::string> out;
    for (int64_t id = newest; id >= oldest; --id) out.push_back(std::to_string(id));
    return out;
}

class TimelineTest : public ModelTest {
protected:
    TimelineTest() {
        signInAs("me");
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a refused
        // token is recorded as a failure and the test still runs.
        EXPECT_TRUE(QMBRAccount::sharedInstance().setUserToken(kit::OAuthToken{"key", "secret"}));
    }
    // Runs while m_owner still exists, so work a test left pending ends here and does not reach
    // into the next test.
    ~TimelineTest() override { settle(); }

    std::shared_ptr<QMBRTimeline> make(const std::string& archive = {}, bool loadArchive = true) {
        return QMBRTimeline::initWithDelegate(m_owner, archive, loadArchive);
    }
    // A timeline with read tracking holding these rows as they are, without telling the owner.
    std::shared_ptr<QMBRTimeline> holding(const std::vector<std::shared_ptr<QMBRMessage>>& messages,
                                          const std::string& archive = {}) {
        auto t = make(archive);
        t->setReadTracker(true);
        for (const auto& m : messages) t->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
        return t;
    }
    // Background writes finish, then the main loop runs what was queued for it.
    void settle() {
        // The order matters: a finishing background task may queue work for the main loop, and
        // running the loop first would leave that work waiting.
        kit::dispatch::waitUntilIdle();
        m_clock.runUntilIdle();
    }
    static std::string archivePath(const std::string& name) {
        // The name is simply appended, so the directory has to end with its separator.
        return QMBRCache::createArchiverCacheDirectory() + name;
    }
    static std::vector<std::shared_ptr<QMBRStatus>> archivedRows(const std::string& name) {
        return kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRStatus>(archivePath(name));
    }

    // Timelines made through make() in one test share this owner, so their events mix in one list.
    std::shared_ptr<RecordingOwner> m_owner = std::make_shared<RecordingOwner>();
};

}  // namespace corvana::testing
