#include "timelines/QMBRUnreadsViewController.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TableView.h"
#include "net/QMBRTimeline.h"

std::shared_ptr<QMBRUnreadsViewController> QMBRUnreadsViewController::init() {
    auto screen = std::make_shared<QMBRUnreadsViewController>();
    screen->setTitle("Unread Tweets");
    return screen;
}

void QMBRUnreadsViewController::gatherUnread() {
    auto t = makeTimeline("");
    t->setReadTracker(kit::UserDefaults::standardUserDefaults().boolForKey("tlTracker"));
    t->setAutoRefresh(false);
    setBadge_enable(false);
    setDisableColorize(false);
    for (const auto& source : {m_friends.lock(), m_replys.lock(), m_inbox.lock()}) {
        auto from = source ? source->timeline() : nullptr;
        if (!from) continue;
        // Sorted in one by one; a row already held (the same id) is skipped.
        for (const auto& row : from->unreadStatuses()) t->insertStatusToSortedTimeline(row);
    }
    invalidateHeightCache();
    if (isViewLoaded()) reloadTable();
}

void QMBRUnreadsViewController::viewWillAppear(bool animated) {
    gatherUnread();
    QMBRTimelineViewController::viewWillAppear(animated);
}

// The timeline base's handling is left out on purpose: nothing of this list is tracked or kept.
void QMBRUnreadsViewController::viewWillDisappear(bool animated) {
    kit::TableViewController::viewWillDisappear(animated);
    stopHidingBarsOnSwipe(animated);  // the bars are for the next screen
    setTimeline(nullptr);
}

void QMBRUnreadsViewController::setupNavigationBar() {
    QMBRTimelineViewController::setupNavigationBar();
    std::weak_ptr<QMBRUnreadsViewController> weak = std::static_pointer_cast<QMBRUnreadsViewController>(self());
    auto item = kit::BarButtonItem::withImage(kit::imageNamed("1040-checkmark-toolbar"), kit::BarButtonItemStyle::Bordered,
                                              [weak](kit::BarButtonItem&) {
                                                  if (auto s = weak.lock()) s->clearButton();
                                              });
    item->setAccessibilityLabel("Mark timeline as read");
    navigationItem().setRightBarButtonItem(item);
    setTitle("Unread Tweets");
}

void QMBRUnreadsViewController::clearButton() {
    for (const auto& source : {m_friends.lock(), m_replys.lock(), m_inbox.lock()}) {
        if (auto from = source ? source->timeline() : nullptr) from->markAllAsRead();
    }
    setTimeline(nullptr);
    if (isViewLoaded()) reloadTable();
}
