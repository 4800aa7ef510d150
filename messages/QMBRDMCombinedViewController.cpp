#include "messages/QMBRDMCombinedViewController.h"

#include "messages/MessagesScreens.h"

#include <cstdlib>
#include <unordered_set>

#include "services/CorvanaScreenFactory.h"
#include "services/CorvanaSectionBar.h"
#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "model/QMBRColors.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "messages/DMDestroyReport.h"
#include "messages/QMBRDMInboxViewController.h"
#include "messages/QMBRDirectMessageViewController.h"
#include "messages/QMBRDMSentViewController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

bool isGap(const QMBRStatus& row) {
    return row.message() && QMBRTimelineViewController::isGapMessage(*row.message());
}

void removeById(const std::shared_ptr<QMBRTimeline>& t, const std::string& statusId) {
    if (!t) return;
    const int32_t i = t->indexFromStatusId(statusId);
    if (i >= 0) t->removeAtIndex(i);
}

}  // namespace

// One "Delete Thread": how many destroy requests are still out and how many failed.
struct QMBRDMCombinedViewController::DeleteRun {
    size_t outstanding = 0;
    size_t failures = 0;
};

std::shared_ptr<QMBRDMCombinedViewController> QMBRDMCombinedViewController::init(
    const std::shared_ptr<QMBRDMInboxViewController>& inbox, const std::shared_ptr<QMBRDMSentViewController>& sent) {
    auto s = std::make_shared<QMBRDMCombinedViewController>();
    s->m_inbox = inbox;
    s->m_sent = sent;
    s->setTitle("Direct Messages");
    s->setBadge_enable(true);
    s->setDisableColorize(true);
    if (inbox) inbox->setCombinedViewController(s);
    if (sent) sent->setCombinedViewController(s);
    s->makeScratchTimeline();
    return s;
}

void QMBRDMCombinedViewController::makeScratchTimeline() {
    m_scratchRows.clear();
    auto t = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "");
    t->setReadTracker(defaults().boolForKey("tlTracker"));
    t->setAutoRefresh(false);
    t->setGetLatest20TweetOnHumanOperation(false);
    setTimeline(t);
}

void QMBRDMCombinedViewController::appendAllRows() {
    auto t = timeline();
    if (!t) return;
    // Only rows this timeline has not taken yet: a sorted insert walks the rows, so offering every
    // row again on each rebuild would cost the square of the messages held.
    for (const auto& box : {m_inbox.lock() ? m_inbox.lock()->timeline() : nullptr,
                            m_sent.lock() ? m_sent.lock()->timeline() : nullptr}) {
        if (!box) continue;
        QMBRTimeline::Rows fresh;
        for (const auto& row : box->timeline()) {
            if (row && m_scratchRows.insert(row.get()).second) fresh.push_back(row);
        }
        if (!fresh.empty()) t->appendStatuses(fresh);
    }
}

// ---- Conversations ----

void QMBRDMCombinedViewController::insertStatuses() {
    if (m_isLoaded) appendAllRows();
    m_usersArray.clear();
    m_sentUsersArray.clear();
    m_convoArray.clear();
    m_sentArray.clear();
    auto inbox = m_inbox.lock();
    auto sent = m_sent.lock();
    const std::string me_ = QMBRAccount::sharedInstance().screenName();
    std::unordered_set<std::string> partners, written;
    // One row per sender, the newest received message from each, in the received timeline's order.
    if (inbox && inbox->timeline()) {
        for (const auto& row : inbox->timeline()->timeline()) {
            if (!row || !row->message()) continue;
            const std::string& name = row->message()->screenName();
            if (name == me_ || !partners.insert(name).second) continue;
            m_usersArray.push_back(name);
            m_convoArray.push_back(row);
        }
    }
    // People written to who have not written back (kept for a second section that is not shown).
    if (sent && sent->timeline()) {
        for (const auto& row : sent->timeline()->timeline()) {
            if (!row || !row->message()) continue;
            const std::string recipient = row->message()->screenNameRecipient();
            if (partners.contains(recipient) || !written.insert(recipient).second) continue;
            m_sentUsersArray.push_back(recipient);
            m_sentArray.push_back(row);
        }
    }
    if (isViewLoaded()) tableView()->reloadData();
    copyBadge();
    hideReloadButton();
    m_lastRefresh = kit::Clock::current().now();
    kit::NotificationCenter::defaultCenter().post(kDmsRefreshed, kit::Value::object(me()));
}

void QMBRDMCombinedViewController::resetTimeline() {
    makeScratchTimeline();
    insertStatuses();
}

void QMBRDMCombinedViewController::pulldownRefresh() {
    // A pull has begun the refresh control already; a push or the thread's refresh button asks for
    // the pages without showing it.
    for (const std::shared_ptr<QMBRTimelineViewController>& box :
         {std::static_pointer_cast<QMBRTimelineViewController>(m_inbox.lock()),
          std::static_pointer_cast<QMBRTimelineViewController>(m_sent.lock())}) {
        auto t = box ? box->timeline() : nullptr;
        if (t && !t->isClientActive()) t->getTimelineWithPage(0, false);
    }
    auto inbox = m_inbox.lock();
    // The received timeline's load ends the spinner; with none under way nothing else would.
    if (!inbox || !inbox->timeline() || !inbox->timeline()->isClientActive()) endRefreshing();
    if (defaults().integerForKey("markReadHandler") == 2 && inbox && inbox->shownBadgeCount() >= 1) {
        inbox->clearButton();
        copyBadge();
    }
}

void QMBRDMCombinedViewController::hideReloadButton() {
    endRefreshing();
    copyBadge();
}

void QMBRDMCombinedViewController::clearButton() {
    auto inbox = m_inbox.lock();
    if (inbox) {
        inbox->clearButton();
        if (auto t = inbox->timeline()) t->saveArchiveActiveInBackground();
    }
    if (auto t = timeline()) t->markAllAsRead();
    if (isViewLoaded()) tableView()->reloadData();
    copyBadge();
}

void QMBRDMCombinedViewController::copyBadge() {
    if (auto inbox = m_inbox.lock()) {
        inbox->updateBadge();
        return;  // the inbox's count arrives through applySectionBadge
    }
    applySectionBadge(0);
}

void QMBRDMCombinedViewController::applySectionBadge(int32_t count) {
    const std::string value = count >= 1 ? std::to_string(count) : std::string();
    tabBarItem().badgeValue = value;
    auto nav = navigationController();
    if (!nav) return;
    nav->tabBarItem().badgeValue = value;
    auto navShared = std::static_pointer_cast<kit::ViewController>(nav->shared_from_this());
    if (auto item = CorvanaSectionBar::sideBarItem(navShared)) {
        item->setIsGlowing(count >= 1);
        item->setBadgeCount(count >= 1 ? count : 0);
    }
    if (auto bar = CorvanaSectionBar::sectionBar(*nav)) bar->refresh();
}

// ---- Opening threads ----

void QMBRDMCombinedViewController::openConversation(const std::string& screenName, int64_t userId) {
    normalScreenTimeline();
    kit::Value::Dictionary params;
    params["screen_name"] = screenName;
    params["user_id"] = userId;
    params["conversations"] = kit::Value::object(me());
    CorvanaScreenFactory::push(*this, "conversation", kit::Value(params));
}

void QMBRDMCombinedViewController::postButton() {
    kit::Value::Dictionary params;
    params["conversations"] = kit::Value::object(me());
    CorvanaScreenFactory::present(*this, kMessagesPeopleScreen, kit::Value(params));
}

void QMBRDMCombinedViewController::contactViewControllerDidDisappear(const std::string& screenName,
                                                                     const std::string& userId) {
    if (screenName.empty()) return;
    std::string name = screenName;
    if (name.starts_with("@")) name.erase(0, 1);
    openConversation(name, std::atoll(userId.c_str()));
}

// ---- Deleting a conversation ----

void QMBRDMCombinedViewController::deleteDMThread(const kit::IndexPath& indexPath) {
    const int32_t row = int32_t(indexPath.row);
    std::weak_ptr<QMBRDMCombinedViewController> weak = me();
    auto alert = kit::AlertController::make("Delete", "Are you sure you wish to delete this Direct Message thread?",
                                            kit::AlertControllerStyle::Alert);
    alert->addAction({"No", kit::AlertActionStyle::Cancel, {}});
    alert->addAction({"Yes", kit::AlertActionStyle::Default, [weak, row](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->deleteThreadAtRow(row);
                      }});
    presentViewController(alert, true);
}

void QMBRDMCombinedViewController::menuDeleteThread() {
    const int32_t row = voSelectedRow();
    if (row < 0 || row >= tableView()->numberOfRowsInSection(0)) return;
    deleteDMThread({0, row});
}

std::vector<kit::KeyCommand> QMBRDMCombinedViewController::keyCommands() {
    std::weak_ptr<QMBRDMCombinedViewController> weak = me();
    auto act = [weak](void (QMBRDMCombinedViewController::*fn)()) {
        return [weak, fn] {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };
    const uint32_t cmd = kit::KeyModifierCommand;
    return {
        {"n", cmd, "New Direct Message", act(&QMBRDMCombinedViewController::postButton)},
        {"f", cmd, "Search Messages", act(&QMBRDMCombinedViewController::focusSearch)},
        {kit::kKeyInputDownArrow, cmd, "Next Message", act(&QMBRDMCombinedViewController::nextTweet)},
        {kit::kKeyInputUpArrow, cmd, "Previous Message", act(&QMBRDMCombinedViewController::previousTweet)},
        {"r", cmd, "Reply", act(&QMBRDMCombinedViewController::menuReply)},
        {"d", cmd, "Delete Thread", act(&QMBRDMCombinedViewController::menuDeleteThread)},
    };
}

void QMBRDMCombinedViewController::deleteThreadAtRow(int32_t row) {
    normalScreenTimeline();
    if (row < 0 || size_t(row) >= m_convoArray.size()) return;
    auto convo = m_convoArray[size_t(row)];
    if (!convo || isGap(*convo)) return;
    const std::string partner = convo->message()->screenName();
    const std::string me_ = QMBRAccount::sharedInstance().screenName();
    auto inbox = m_inbox.lock();
    auto sent = m_sent.lock();

    std::vector<std::string> ids;
    for (const auto& box : {inbox ? inbox->timeline() : nullptr, sent ? sent->timeline() : nullptr}) {
        if (!box) continue;
        for (const auto& r : box->timeline()) {
            const auto& m = r->message();
            if (!m || isGap(*r)) continue;
            const bool mine = m->screenName() == me_ || m->screenNameRecipient() == me_;
            const bool theirs = m->screenName() == partner || m->screenNameRecipient() == partner;
            if (mine && theirs && std::find(ids.begin(), ids.end(), m->statusId()) == ids.end()) {
                ids.push_back(m->statusId());
            }
        }
    }
    if (ids.empty()) return;
    auto run = std::make_shared<DeleteRun>();
    run->outstanding = ids.size();
    m_pendingDeletes += ids.size();
    std::weak_ptr<QMBRDMCombinedViewController> weak = me();
    for (const auto& id : ids) {
        DMDestroy::destroyMessage(id, [weak, run, id](bool ok) {
            auto s = weak.lock();
            if (!s) return;
            --s->m_pendingDeletes;
            if (ok) {
                if (auto in = s->m_inbox.lock()) removeById(in->timeline(), id);
                if (auto out = s->m_sent.lock()) removeById(out->timeline(), id);
            } else {
                ++run->failures;
            }
            if (--run->outstanding == 0) s->deleteFinished(run);
        });
    }
}

void QMBRDMCombinedViewController::deleteFinished(const std::shared_ptr<DeleteRun>& run) {
    // Written even when a timeline is now empty (a save of no rows would leave the old file), so
    // deleted messages do not come back from the archive at the next launch.
    for (const auto& t : {m_inbox.lock() ? m_inbox.lock()->timeline() : nullptr,
                          m_sent.lock() ? m_sent.lock()->timeline() : nullptr}) {
        DMDestroy::writeArchive(t);
    }
    resetTimeline();
    if (run->failures > 0) {
        if (auto sink = QMBRToastSink::shared()) {
            sink->showError("Delete Thread", std::to_string(run->failures) +
                                                 (run->failures == 1 ? " message could not be deleted"
                                                                     : " messages could not be deleted"));
        }
    }
}

// ---- Screen ----

void QMBRDMCombinedViewController::viewDidLoad() {
    m_lastRefresh = 0;
    m_isLoaded = false;
    QMBRTimelineViewController::viewDidLoad();
    if (!timeline()) makeScratchTimeline();
    insertStatuses();
    tableView()->setBackgroundColor(kit::Color::groupTableViewBackgroundColor());
    loadSearchController();
    if (searchBar()) searchBar()->setPlaceholder("Search all direct messages");
}

void QMBRDMCombinedViewController::filterContentForSearchText(const std::string& text) {
    // The base searches the screen's own timeline (here the conversations' newest rows); the received
    // timeline stands in for it while it does.
    auto own = timeline();
    auto inbox = m_inbox.lock();
    setTimeline(inbox ? inbox->timeline() : nullptr);
    QMBRTimelineViewController::filterContentForSearchText(text);
    setTimeline(own);
}

void QMBRDMCombinedViewController::viewWillAppear(bool animated) {
    if (!m_isLoaded) {
        if (!timeline()) makeScratchTimeline();
        appendAllRows();
        m_isLoaded = true;
    }
    QMBRTimelineViewController::viewWillAppear(animated);
    tableView()->reloadData();
    if (m_refreshCache) {
        resetTimeline();
        m_refreshCache = false;
    }
    copyBadge();
    const double now = kit::Clock::current().now();
    if (m_refreshRequested && now - m_lastRefresh > kRefreshRequestAge) {
        pulldownRefresh();
        m_refreshRequested = false;
    }
}

void QMBRDMCombinedViewController::viewDidAppear(bool animated) {
    QMBRTimelineViewController::viewDidAppear(animated);
    copyBadge();
}

void QMBRDMCombinedViewController::viewWillDisappear(bool animated) {
    if (defaults().integerForKey("markReadHandler") == 1) clearButton();
    QMBRTimelineViewController::viewWillDisappear(animated);
}

void QMBRDMCombinedViewController::setupNavigationBar() {
    std::weak_ptr<QMBRDMCombinedViewController> weak = me();
    navigationItem().setTitle("Direct Messages");
    // The timelines' compose button, opening a new message here.
    setupPostButton([weak] {
        if (auto s = weak.lock()) s->postButton();
    });
    navigationItem().rightBarButtonItem()->view()->setAccessibilityLabel("New Direct Message");
    navigationItem().setLeftBarButtonItem(
        kit::BarButtonItem::withTitle("Options", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->actionButtonAction();
        }));
}

void QMBRDMCombinedViewController::actionButtonAction() {
    std::weak_ptr<QMBRDMCombinedViewController> weak = me();
    auto sheet = kit::AlertController::make("", "", kit::AlertControllerStyle::ActionSheet);
    sheet->addAction({"Mark all as read", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->clearButton();
                      }});
    sheet->addAction({"View by folder", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->viewByFolder();
                      }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentViewController(sheet, true);
}

std::shared_ptr<QMBRDirectMessageViewController> QMBRDMCombinedViewController::viewByFolder() {
    m_refreshRequested = true;
    auto folders = QMBRDirectMessageViewController::init(me());
    if (auto nav = navigationController()) nav->pushViewController(folders, true);
    return folders;
}

void QMBRDMCombinedViewController::updateFooterView() {
    if (isViewLoaded()) tableView()->setTableFooterView(nullptr);
}

int64_t QMBRDMCombinedViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    return section == 0 ? int64_t(m_convoArray.size()) : 0;
}

std::string QMBRDMCombinedViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) {
    return section == 0 ? "Conversations" : "Sent Messages";
}

std::optional<double> QMBRDMCombinedViewController::tableViewHeightForHeaderInSection(kit::TableView&, int64_t section) {
    return section == 0 ? std::optional<double>(kHeaderHeight) : std::nullopt;
}

std::shared_ptr<kit::View> QMBRDMCombinedViewController::tableViewViewForHeaderInSection(kit::TableView& table,
                                                                                         int64_t section) {
    if (section != 0) return nullptr;
    // The header's text takes the theme's colour, so it reads on dark themes too.
    auto header = std::make_shared<kit::View>(kit::Rect{0, 0, table.bounds().size.width, kHeaderHeight});
    auto label = kit::Label::make({16, 8, table.bounds().size.width - 32, kHeaderHeight - 12},
                                  tableViewTitleForHeaderInSection(table, section));
    label->setFont(kit::Font::boldSystemFont(15));
    label->setTextColor(QMBRColors::instance().textSubForeground());
    label->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    header->addSubview(label);
    return header;
}

std::shared_ptr<kit::TableViewCell> QMBRDMCombinedViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    const auto index = size_t(p.row);
    auto row = index < m_convoArray.size() ? m_convoArray[index] : nullptr;
    if (!row) return table.dequeueReusableCellWithIdentifierForIndexPath("Cell", p);
    if (isGap(*row)) {
        auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table.dequeueReusableCellWithIdentifier(kGapReuseRequested));
        if (!cell || resetCells()) cell = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, kGapReuseRequested);
        cell->index = int32_t(index);
        cell->root = std::static_pointer_cast<QMBRRowFocusListener>(me());
        cell->activityView()->stopAnimating();
        cell->updateFull(row, true);
        return cell;
    }
    std::shared_ptr<QMBRStatusAltCell> cell;
    if (!resetCells()) {
        cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(
            table.dequeueReusableCellWithIdentifier(QMBRStatusAltCell::kReuseIdentifier));
    }
    if (!cell) cell = QMBRStatusAltCell::initWithIsEven(true);
    cell->setRoot(std::static_pointer_cast<QMBRStatusAltCellRoot>(me()));
    cell->setIndex(int32_t(index));
    cell->setDisableColorize(true);
    cell->updateCell(row, true);
    return cell;
}

std::optional<double> QMBRDMCombinedViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                   const kit::IndexPath& p) {
    const auto index = size_t(p.row);
    if (index >= m_convoArray.size() || !m_convoArray[index]->message()) return 0.0;
    const auto& m = *m_convoArray[index]->message();
    if (isGapMessage(m)) return 0.0;
    double h = heightForMessage(m, !m.media().empty() || !m.video_url().empty());
    const int64_t theme = defaults().integerForKey("uiThemeUse");
    if (theme == 3 || theme == 4) h += 35;
    return h;
}

void QMBRDMCombinedViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    const auto index = size_t(p.row);
    if (p.section != 0 || index >= m_convoArray.size()) return;
    const auto& m = m_convoArray[index]->message();
    if (!m || isGapMessage(*m)) return;
    openConversation(m->screenName(), m->userId());
}
