/*
 * Builds one conversation's list by merging the rows of the inbox and sent timelines into a
 * private timeline and keeping those exchanged between the account and m_passedUser. The table
 * methods take their rows from m_convoArray, so rebuild() has to run before the table is reloaded.
 * pulldownRefresh() asks the two source timelines for new rows; the kDMRefreshed notification then
 * leads through hideReloadButton() to resetTimeline(), which rebuilds, marks the rows read and
 * reloads. The two source screens are held weakly, so each use locks them and goes on without them
 * when they are gone.
 */
#include "messages/QMBRDMConversationViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "messages/QMBRDMInboxViewController.h"
#include "messages/QMBRDMSentViewController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"

std::shared_ptr<QMBRDMConversationViewController> QMBRDMConversationViewController::init(
    std::string passedUser, std::weak_ptr<QMBRDMInboxViewController> inbox, std::weak_ptr<QMBRDMSentViewController> sent) {
    auto s = std::make_shared<QMBRDMConversationViewController>();
    s->m_passedUser = std::move(passedUser);
    s->m_inbox = std::move(inbox);
    s->m_sent = std::move(sent);
    s->setBadge_enable(true);
    s->setTitle("@" + s->m_passedUser);
    return s;
}

void QMBRDMConversationViewController::viewDidLoad() {
    QMBRTimelineViewController::viewDidLoad();
    // This first build fills m_convoArray but marks nothing read; marking is done in
    // resetTimeline().
    rebuild();
    tableView()->setTableHeaderView(nullptr);
}

void QMBRDMConversationViewController::rebuild() {
    // The merged timeline has no delegate, and auto refresh is off, so new rows come in through
    // the inbox and sent timelines and another rebuild().
    auto t = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "");
    t->setReadTracker(true);
    t->setAutoRefresh(false);
    t->setGetLatest20TweetOnHumanOperation(false);
    if (auto inbox = m_inbox.lock(); inbox && inbox->timeline()) t->appendStatuses(inbox->timeline()->allStatuses());
    if (auto sent = m_sent.lock(); sent && sent->timeline()) t->appendStatuses(sent->timeline()->allStatuses());
    setTimeline(t);
    const std::string me = QMBRAccount::sharedInstance().screenName();
    m_convoArray.clear();
    for (const auto& row : t->timeline()) {
        const auto& m = row->message();
        if (!m) continue;
        // Both flags must hold. With "ann" as the account and "bob" as the partner, a message from
        // bob to ann is kept, while one from ann to carl sets only the first flag and is left out.
        // The names are compared exactly, including case.
        const bool mine = m->screenName() == me || m->screenNameRecipient() == me;
        const bool theirs = m->screenName() == m_passedUser || m->screenNameRecipient() == m_passedUser;
        if (mine && theirs) m_convoArray.push_back(row);
    }
    // Heights cached for the previous rows would otherwise be used for whatever rows now stand at
    // the same indexes.
    invalidateHeightCache();
}

void QMBRDMConversationViewController::viewWillAppear(bool animated) {
    QMBRTimelineViewController::viewWillAppear(animated);
    tableView()->setTableFooterView(nullptr);
    // The observer's token is a member, so a strong capture in the callback would let the
    // registration keep its own screen alive.
    std::weak_ptr<QMBRDMConversationViewController> weak =
        std::static_pointer_cast<QMBRDMConversationViewController>(shared_from_this());
    m_refreshObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, QMBRDMInboxViewController::kDMRefreshed, [weak](const kit::Notification&) {
            if (auto s = weak.lock()) s->hideReloadButton();
        });
}

void QMBRDMConversationViewController::viewWillDisappear(bool animated) {
    // Replacing the token ends the registration, so refreshes are followed only between appearing
    // and disappearing; viewWillAppear() registers again.
    m_refreshObserver = {};
    QMBRTimelineViewController::viewWillDisappear(animated);
}

void QMBRDMConversationViewController::setupNavigationBar() {
    navigationItem().setTitle("@" + m_passedUser);
    std::weak_ptr<QMBRDMConversationViewController> weak =
        std::static_pointer_cast<QMBRDMConversationViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(nullptr);
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle("Reply", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->postButton();
        }));
}

void QMBRDMConversationViewController::postButton() {
    // present() is given no recipient, so the shared post must be prepared for the partner before
    // the composer opens.
    QMBRTwitterPost::shardInstance()->createDMPost(m_passedUser);
    auto nav = navigationController();
    QMBRTweetPostViewController::present(nav ? nav->shared_from_this() : shared_from_this());
}

// The spinner started here is ended by hideReloadButton(), which runs when kDMRefreshed arrives. A
// source that is gone casts to an empty pointer and is skipped, and one whose client is still
// active is not asked a second time.
void QMBRDMConversationViewController::pulldownRefresh() {
    beginRefreshing();
    for (const std::shared_ptr<QMBRTimelineViewController>& box :
         {std::static_pointer_cast<QMBRTimelineViewController>(m_inbox.lock()),
          std::static_pointer_cast<QMBRTimelineViewController>(m_sent.lock())}) {
        auto t = box ? box->timeline() : nullptr;
        if (t && !t->isClientActive()) t->getTimelineWithPage(0, false);
    }
}

// Serves as the handler of kDMRefreshed. The rows are marked read in resetTimeline() before the
// inbox updates its badge, and the result is then copied to this screen's own tab item; the other
// order would copy an older count.
void QMBRDMConversationViewController::hideReloadButton() {
    endRefreshing();
    resetTimeline();
    if (auto inbox = m_inbox.lock()) {
        inbox->updateBadge();
        tabBarItem().badgeValue = inbox->tabBarItem().badgeValue;
    }
}

void QMBRDMConversationViewController::resetTimeline() {
    rebuild();
    // Only this conversation's rows count as seen: the other conversations keep their unread state.
    for (const auto& row : m_convoArray) row->markAsRead();
    setFirstLoad(true);
    if (isViewLoaded()) tableView()->reloadData();
}

// When the base class reports a change, both source timelines are saved, because they own the
// archives, and the inbox badge is brought up to date. Without a change nothing is written.
bool QMBRDMConversationViewController::doReadTrack() {
    const bool changed = QMBRTimelineViewController::doReadTrack();
    if (changed) {
        for (const std::shared_ptr<QMBRTimelineViewController>& box :
             {std::static_pointer_cast<QMBRTimelineViewController>(m_inbox.lock()),
              std::static_pointer_cast<QMBRTimelineViewController>(m_sent.lock())}) {
            if (box && box->timeline()) box->timeline()->saveArchiveActiveInBackground();
        }
        if (auto inbox = m_inbox.lock()) inbox->updateBadge();
    }
    return changed;
}

int64_t QMBRDMConversationViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return int64_t(m_convoArray.size());
}

std::shared_ptr<kit::TableViewCell> QMBRDMConversationViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    const auto index = size_t(p.row);
    // A row past the end gives a plain cell instead of reading outside the array. A negative row
    // becomes a huge size_t and fails the same test.
    auto row = index < m_convoArray.size() ? m_convoArray[index] : nullptr;
    if (!row || !row->message()) return table.dequeueReusableCellWithIdentifierForIndexPath("Cell", p);
    const bool even = timeline() ? timeline()->isEven(int32_t(index)) : true;
    auto me = std::static_pointer_cast<QMBRDMConversationViewController>(shared_from_this());
    if (isGapMessage(*row->message())) {
        auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table.dequeueReusableCellWithIdentifier(kGapReuseRequested));
        // While resetCells() holds, a dequeued gap cell is thrown away and a new one made, so
        // cells in an outdated style do not come back.
        if (!cell || resetCells()) cell = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, kGapReuseRequested);
        cell->index = int32_t(index);
        cell->root = std::static_pointer_cast<QMBRRowFocusListener>(me);
        cell->activityView()->stopAnimating();
        cell->updateFull(row, even);
        return cell;
    }
    std::shared_ptr<QMBRStatusAltCell> cell;
    if (!resetCells()) {
        cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(
            table.dequeueReusableCellWithIdentifier(QMBRStatusAltCell::kReuseIdentifier));
    }
    // Reached with no cell either because the reuse queue had none or because resetCells() kept it
    // from being asked.
    if (!cell) cell = QMBRStatusAltCell::initWithIsEven(even);
    cell->setRoot(std::static_pointer_cast<QMBRStatusAltCellRoot>(me));
    cell->setIndex(int32_t(index));
    cell->updateCell(row, even);
    return cell;
}

// Missing rows and gap rows get no height. Other rows get the measured height, plus kThemeExtra
// under themes 3 and 4: a message measured at 80 becomes 115 there.
std::optional<double> QMBRDMConversationViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                        const kit::IndexPath& p) {
    const auto index = size_t(p.row);
    if (index >= m_convoArray.size() || !m_convoArray[index]->message()) return 0.0;
    const auto& m = *m_convoArray[index]->message();
    if (isGapMessage(m)) return 0.0;
    double h = heightForMessage(m, !m.media().empty());
    const int64_t theme = kit::UserDefaults::standardUserDefaults().integerForKey("uiThemeUse");
    if (theme == 3 || theme == 4) h += kThemeExtra;
    return h;
}

void QMBRDMConversationViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    // Deselecting comes first so that the highlight also goes away for gap rows and rows without a
    // message, which open nothing.
    table.deselectRowAtIndexPath(p, true);
    const auto index = size_t(p.row);
    if (index >= m_convoArray.size()) return;
    const auto& m = m_convoArray[index]->message();
    if (!m || isGapMessage(*m)) return;
    kit::Value::Dictionary params;
    params["message"] = kit::Value::object(m);
    CorvanaScreenFactory::push(*this, "detail", kit::Value(params));
}
