// The thread's bubble menu and the deletion of one message.
#include <functional>
#include <memory>

#include "app/CorvanaHomeScreen.h"
#include "messages/DMDestroyReport.h"
#include "messages/DMModelData.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMThreadViewController.h"
#include "model/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "timelines/QMBRTimelineViewController.h"


std::vector<std::string> QMBRDMThreadViewController::editMenuActionsAt(size_t index) const {
    auto actions = kit::ChatViewController::editMenuActionsAt(index);
    auto item = messageDataAt(index);
    if (item && !item->messageId.empty()) actions.push_back("Delete");
    return actions;
}

void QMBRDMThreadViewController::performEditMenuActionAt(const std::string& action, size_t index) {
    if (action != "Delete") {
        kit::ChatViewController::performEditMenuActionAt(action, index);
        return;
    }
    auto item = messageDataAt(index);
    if (item && !item->messageId.empty()) deleteMessage(item->messageId);
}

void QMBRDMThreadViewController::deleteMessage(const std::string& statusId) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(QMBRTwitterClient::kPoolType);
    auto report = std::make_shared<DMDestroyReport>();
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    ++m_pendingDeletes;
    report->done = [weak, statusId](bool ok) {
        auto s = weak.lock();
        if (!s) return;
        --s->m_pendingDeletes;
        if (!ok) {
            if (auto sink = QMBRToastSink::shared()) sink->showError("Delete", "The message could not be deleted");
            return;
        }
        for (const auto& box : {s->m_inbox.lock(), s->m_sent.lock()}) {
            auto t = box ? box->timeline() : nullptr;
            if (!t) continue;
            const int32_t i = t->indexFromStatusId(statusId);
            if (i < 0) continue;
            t->removeAtIndex(i);
            // A timeline left empty must not come back from its old archive at the next launch.
            if (t->count() == 0) {
                t->clearAndRemoveCache();
            } else {
                t->saveArchiveActive();
            }
        }
        if (auto combined = s->m_combined.lock()) combined->resetTimeline();
        s->buildThread(true);
    };
    if (!client) {
        report->twitterClientEnd(nullptr);
        return;
    }
    client->setDelegate(report);
    client->destroyDirectMessageWithID(statusId);
}
