// The thread's bubble menu and the deletion of one message.
#include <functional>
#include <memory>

#include "services/CorvanaHomeScreen.h"
#include "messages/DMDestroyReport.h"
#include "messages/DMModelData.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMThreadViewController.h"
#include "timelines/QMBRTimelineViewController.h"

// The base class's actions keep their places and "Delete" goes last. An item without a message id
// gets no "Delete", because the id is what the deletion request names.
std::vector<std::string> QMBRDMThreadViewController::editMenuActionsAt(size_t index) const {
    auto actions = kit::ChatViewController::editMenuActionsAt(index);
    auto item = messageDataAt(index);
    if (item && !item->messageId.empty()) actions.push_back("Delete");
    return actions;
}

// Actions other than "Delete", such as Copy, go to the base class. The item is looked up again by
// index here, and a missing item or an empty id ends quietly without a request.
void QMBRDMThreadViewController::performEditMenuActionAt(const std::string& action, size_t index) {
    if (action != "Delete") {
        kit::ChatViewController::performEditMenuActionAt(action, index);
        return;
    }
    auto item = messageDataAt(index);
    if (item && !item->messageId.empty()) deleteMessage(item->messageId);
}

void QMBRDMThreadViewController::deleteMessage(const std::string& statusId) {
    DMDestroy::destroyOneMessage<QMBRDMThreadViewController>(
        self(), &QMBRDMThreadViewController::m_pendingDeletes, statusId, [statusId](QMBRDMThreadViewController& s) {
            auto in = s.m_inbox.lock();
            auto out = s.m_sent.lock();
            // The rows must leave both timelines first, because buildThread makes its items from
            // those rows and would bring the bubble back.
            DMDestroy::removeMessage(statusId, {in ? in->timeline() : nullptr, out ? out->timeline() : nullptr});
            if (auto combined = s.m_combined.lock()) combined->resetTimeline();
            s.buildThread(true);
        });
}
