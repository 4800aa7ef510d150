#pragma once
// Deleting direct messages at the service, shared by the conversation list, the folder view and the
// thread: one destroy request and whether it succeeded, and the removal of a confirmed message from the
// timelines that hold it, whose archives are then written. Main thread only.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "net/QMBRTimeline.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"

namespace DMDestroy {

// Asks the service to delete one message; `done` runs once, at the request's end, with whether the
// service answered with success. Without a free client the request fails at once. No owner: each
// caller's `done` holds its screen weakly and looks for it itself.
inline void destroyMessage(const std::string& statusId, std::function<void(bool succeeded)> done) {
    auto deleted = std::make_shared<bool>(false);
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.destroyDirectMessageWithID(statusId); },
        {.messages = [deleted](const auto&) { *deleted = true; }, .ended = [deleted, done] { done(*deleted); }});
    if (!sent) done(false);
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
