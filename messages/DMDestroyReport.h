#pragma once
// Deleting direct messages at the service, shared by the conversation list, the folder view and the
// thread: one destroy request heard by a report, and the removal of a confirmed message from the
// timelines that hold it, whose archives are then written. Main thread only.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"

// Hears one direct-message destroy request: `done` runs once, at the request's end, with whether the
// service answered with success and nothing failed before. Rows go only on success.
class DMDestroyReport final : public QMBRTwitterClientDelegate {
public:
    std::function<void(bool succeeded)> done;
    void twitterClientBegin(const Client&) override {}
    void twitterClientSucceededMessages(const Client&, const std::optional<Messages>&) override { m_ok = true; }
    void twitterClientFailed(const Client&) override { m_ok = false; }
    void twitterClientFailedWithError(const Client&, const std::string&) override { m_ok = false; }
    void twitterClientEnd(const Client&) override {
        if (auto d = std::exchange(done, nullptr)) d(m_ok);
    }

private:
    bool m_ok = false;
};

namespace DMDestroy {

// Asks the service to delete one message; `done` hears whether it did. Without a free client the
// request fails at once.
inline void destroyMessage(const std::string& statusId, std::function<void(bool succeeded)> done) {
    auto report = std::make_shared<DMDestroyReport>();
    report->done = std::move(done);
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(QMBRTwitterClient::kPoolType);
    if (!client) {
        report->twitterClientEnd(nullptr);
        return;
    }
    client->setDelegate(report);
    client->destroyDirectMessageWithID(statusId);
}

// Deletes one message the user picked, counted in the owner's `pending` until the service answered:
// a refusal is reported and changes nothing; `deleted` runs only when the service deleted it, and
// only while the owner lives.
template <class Owner>
void destroyOneMessage(const std::shared_ptr<Owner>& owner, size_t Owner::*pending, const std::string& statusId,
                       std::function<void(Owner&)> deleted) {
    std::weak_ptr<Owner> weak = owner;
    ++((*owner).*pending);
    destroyMessage(statusId, [weak, pending, deleted = std::move(deleted)](bool ok) {
        auto s = weak.lock();
        if (!s) return;
        --((*s).*pending);
        if (!ok) {
            if (auto sink = QMBRToastSink::shared()) sink->showError("Delete", "The message could not be deleted");
            return;
        }
        deleted(*s);
    });
}

// Writes a timeline's rows to its archive. An empty timeline removes its file, because writing no
// rows would leave the old file and deleted messages would come back at the next launch.
inline void writeArchive(const std::shared_ptr<QMBRTimeline>& t) {
    if (!t) return;
    if (t->count() == 0) {
        t->clearAndRemoveCache();
    } else {
        t->saveArchiveActive();
    }
}

// Removes a deleted message from each timeline holding it and writes those timelines' archives.
inline void removeMessage(const std::string& statusId, std::initializer_list<std::shared_ptr<QMBRTimeline>> timelines) {
    for (const auto& t : timelines) {
        if (!t) continue;
        const int32_t i = t->indexFromStatusId(statusId);
        if (i < 0) continue;
        t->removeAtIndex(i);
        writeArchive(t);
    }
}

}  // namespace DMDestroy
