/*
 * Shows the received or the sent direct messages in one table by swapping the timeline behind it.
 * makeFolderTimeline builds that timeline and sets m_inbox, which requestFolderPage later reads to
 * choose between the received and the sent request. Replies return through the timelineClient
 * methods, which end the loading state and, on success, save the archive and mark the conversation
 * list for a rebuild. Before a folder is replaced, its running request is cancelled and its rows
 * are saved, then the timeline is deactivated and dropped.
 */
#include "messages/QMBRDirectMessageViewController.h"

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/TableView.h"
#include "messages/DMDestroyReport.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMInboxViewController.h"
#include "messages/QMBRDMSentViewController.h"
#include "model/QMBRColors.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

namespace {

kit::UserDefaults& dmViewDefaults() { return kit::UserDefaults::standardUserDefaults(); }

}  // namespace

// Both archive names must be set before makeFolderTimeline runs, since it opens one of them. The
// list is held weakly, so this screen does not keep it alive, and later uses have to lock it
// first.
std::shared_ptr<QMBRDirectMessageViewController> QMBRDirectMessageViewController::init(
    std::weak_ptr<QMBRDMCombinedViewController> list) {
    auto s = std::make_shared<QMBRDirectMessageViewController>();
    s->m_list = std::move(list);
    s->setTitle("Direct Messages");
    s->m_inboxFileName = QMBRDMInboxViewController::archiveFilenameForAccount(QMBRCurrentAccount::rowIdText());
    s->m_sentFileName = QMBRDMSentViewController::archiveFilenameForAccount(QMBRCurrentAccount::rowIdText());
    s->makeFolderTimeline(false, false);
    return s;
}

// The switched flag is true when the user changed folders and false on first creation or a reset;
// it is passed on as the timeline's get-latest setting. Read tracking, automatic refresh and the
// badge belong to received messages, so the sent folder turns all three off, while the inbox takes
// the first two from the user defaults.
void QMBRDirectMessageViewController::makeFolderTimeline(bool sent, bool switched) {
    m_inbox = !sent;
    // The flag is raised only around makeTimeline, so a success callback fired while the archive
    // is being read does not save that archive again or mark the conversation list.
    m_loadingArchive = true;
    auto t = makeTimeline(sent ? m_sentFileName : m_inboxFileName);
    m_loadingArchive = false;
    if (sent) {
        t->setReadTracker(false);
        t->setAutoRefresh(false);
        setBadge_enable(false);
    } else {
        t->setWhichTimeline(QMBRTimeline::DirectMessages);
        t->setReadTracker(dmViewDefaults().boolForKey("tlTracker"));
        t->setAutoRefresh(dmViewDefaults().boolForKey("refreshDms"));
        if (!t->autoRefresh()) t->stopTimer();
        setBadge_enable(true);
    }
    t->setGetLatest20TweetOnHumanOperation(switched);
    setDisableColorize(true);
}

void QMBRDirectMessageViewController::viewDidLoad() {
    QMBRTimelineViewController::viewDidLoad();
    m_toolbar = std::make_shared<kit::View>(kit::Rect{0, 0, view()->bounds().size.width, kToolbarHeight});
    m_toolbar->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_toolbar->setBackgroundColor(QMBRColors::instance().navBarIsDark() ? kit::Color::gray8(20)
                                                                        : kit::Color::rgb8(186, 195, 200, 51));
    m_switch = kit::SegmentedControl::make({"Inbox", "Sent"});
    m_switch->setFrame({30, 7, 220, 30});
    m_switch->setSelectedSegmentIndex(0);
    // The controls are members of this screen and hold their handlers, so a strong capture would
    // form a cycle that keeps the screen alive for good.
    std::weak_ptr<QMBRDirectMessageViewController> weak =
        std::static_pointer_cast<QMBRDirectMessageViewController>(shared_from_this());
    m_switch->addTarget([weak](kit::Control&) {
        if (auto s = weak.lock()) s->toggleFolder();
    }, kit::ControlEventValueChanged);
    m_reload = kit::Button::make(kit::ButtonType::System);
    m_reload->setTitle("Refresh");
    m_reload->setAccessibilityLabel("Refresh");
    // Placed from the right edge: on a 375 point wide toolbar the button starts at 285 and ends at
    // 365. The flexible left margin keeps that 10 point gap when the width changes.
    m_reload->setFrame({m_toolbar->bounds().size.width - 90, 7, 80, 30});
    m_reload->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_reload->addTarget([weak](kit::Control&) {
        if (auto s = weak.lock()) s->reloadButton();
    }, kit::ControlEventTouchUpInside);
    m_toolbar->addSubview(m_switch);
    m_toolbar->addSubview(m_reload);
    tableView()->setTableHeaderView(m_toolbar);
    // Matches the segment selected above and the inbox timeline that init created before the view
    // existed.
    m_inbox = true;
}

void QMBRDirectMessageViewController::setupNavigationBar() {
    navigationItem().setTitle("Direct Messages");
    // A tweet, as on the timelines: the folders are a view of messages, not a conversation.
    setupPostButton();
}

// The reload button stays enabled during a load because pressing it then cancels the request. The
// folder switch is locked instead, so the folder cannot be changed by it mid-load. Both controls
// may still be null before viewDidLoad, hence the checks.
void QMBRDirectMessageViewController::showSpinner(bool spinning) {
    m_spinning = spinning;
    if (m_reload) {
        m_reload->setTitle(spinning ? "Loading" : "Refresh");
        m_reload->setEnabled(true);
    }
    if (m_switch) m_switch->setEnabled(!spinning);
}

void QMBRDirectMessageViewController::resetTimeline() {
    if (auto t = timeline()) {
        if (t->isClientActive()) t->clientCancel();
        t->saveArchiveActive();
        t->disactivateNoArchive();
    }
    // The names are derived again from the current account, so a reset after an account change
    // opens that account's archives. This has to follow the save above and precede
    // makeFolderTimeline.
    m_inboxFileName = QMBRDMInboxViewController::archiveFilenameForAccount(QMBRCurrentAccount::rowIdText());
    m_sentFileName = QMBRDMSentViewController::archiveFilenameForAccount(QMBRCurrentAccount::rowIdText());
    setTimeline(nullptr);
    // The chosen folder survives a reset: segment 1 reopens Sent. Without a switch, before the
    // view is loaded, the inbox is used.
    const bool sent = m_switch && m_switch->selectedSegmentIndex() == 1;
    makeFolderTimeline(sent, false);
    setFirstLoad(true);
    invalidateHeightCache();
    if (isViewLoaded()) reloadTable();
}

// Runs after the control has changed its value, so the selected segment already names the folder
// to open. The old timeline is saved before it is dropped, then the new folder's first page is
// requested at once with an empty since id, whatever its archive held.
void QMBRDirectMessageViewController::toggleFolder() {
    if (auto t = timeline()) {
        if (t->isClientActive()) t->clientCancel();
        t->saveArchiveActive();
        t->disactivateNoArchive();
    }
    updateFooterView();
    setTimeline(nullptr);
    const bool sent = m_switch && m_switch->selectedSegmentIndex() == 1;
    makeFolderTimeline(sent, true);
    invalidateHeightCache();
    if (auto t = timeline()) {
        QMBRClientRequest::send<QMBRTwitterClient>(
            [&](QMBRTwitterClient& client) {
                if (sent) {
                    client.getSentDirectMessagesWithPage(1, "");
                } else {
                    client.getDirectMessagesWithPage(1, "");
                }
            },
            t->requestCallbacks());
    }
    if (isViewLoaded()) reloadTable();
    showSpinner(true);
}

void QMBRDirectMessageViewController::reloadButton() {
    auto t = timeline();
    if (!t) return;
    if (t->isClientActive()) {
        t->clientCancel();
        showSpinner(false);
        return;
    }
    t->getTimelineWithPage(0, false);
    // Asks the timeline whether a request is really running, so the button does not stay on
    // "Loading" when none was started.
    showSpinner(t->isClientActive());
}

void QMBRDirectMessageViewController::requestFolderPage(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                                        const std::string& maxId) {
    const bool inbox = m_inbox;
    // Here sent means that the request went out, not the Sent folder. When it did not, the loading
    // state is left as it was, since no reply would come to end it.
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) {
            if (inbox) {
                // An empty maxId selects the overload without an upper bound, as for page 1 of a
                // refresh; loading with a bound passes the id through.
                if (maxId.empty()) client.getDirectMessagesWithPage(page, sinceId);
                else client.getDirectMessagesWithPage(page, sinceId, maxId);
            } else {
                if (maxId.empty()) client.getSentDirectMessagesWithPage(page, sinceId);
                else client.getSentDirectMessagesWithPage(page, sinceId, maxId);
            }
        },
        t.requestCallbacks());
    if (!sent) return;
    showSpinner(true);
}

void QMBRDirectMessageViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                     const std::string& sinceId) {
    requestFolderPage(t, page, sinceId, {});
}

void QMBRDirectMessageViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                           const std::string& sinceId,
                                                                           const std::string& maxId) {
    requestFolderPage(t, page, sinceId, maxId);
}

void QMBRDirectMessageViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& t, const Client& client,
                                                                              const Rows& inserted) {
    QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(t, client, inserted);
    // Reading the folder's archive is not a load.
    if (m_loadingArchive || &t != timeline().get()) return;
    showSpinner(false);
    t.saveArchive();
    if (auto list = m_list.lock()) list->setRefreshCache(true);
}

// A failure ends the loading state, which also unlocks the folder switch. Unlike a success, it
// neither saves the archive nor marks the conversation list.
void QMBRDirectMessageViewController::timelineClientFailed(QMBRTimeline& t, const Client& client) {
    QMBRTimelineViewController::timelineClientFailed(t, client);
    showSpinner(false);
}

void QMBRDirectMessageViewController::timelineClientFailedWithError(QMBRTimeline& t, const Client& client,
                                                                    const std::string& error) {
    QMBRTimelineViewController::timelineClientFailedWithError(t, client, error);
    showSpinner(false);
}

// ---- Deleting one message ----

kit::TableViewRowAction QMBRDirectMessageViewController::directMessageDeleteAction() {
    std::weak_ptr<QMBRDirectMessageViewController> weak =
        std::static_pointer_cast<QMBRDirectMessageViewController>(shared_from_this());
    return {kit::TableViewRowAction::Style::Destructive, "Delete", std::nullopt,
            [weak](const kit::TableViewRowAction&, const kit::IndexPath& at) {
                auto s = weak.lock();
                if (!s) return;
                // The swipe is closed before the deletion starts, because the row stays in the
                // table until the service has confirmed.
                s->tableView()->endSwipeEditing();
                s->deleteMessageAtRow(int32_t(at.row));
            }};
}

void QMBRDirectMessageViewController::deleteMessageAtRow(int32_t row) {
    auto t = timeline();
    // With 5 rows, indexes 0 to 4 pass, while -1 and 5 are refused. Gap rows and messages without
    // an id are refused next, as they name nothing the service could delete.
    if (!t || row < 0 || row >= t->count()) return;
    const auto& m = t->timeline()[size_t(row)]->message();
    if (!m || m->statusId().empty() || isGapMessage(*m)) return;
    // The id is copied because rows can move or vanish while the request runs; the completion
    // finds the message by id, not by row.
    const std::string statusId = m->statusId();
    DMDestroy::destroyOneMessage<QMBRDirectMessageViewController>(
        std::static_pointer_cast<QMBRDirectMessageViewController>(shared_from_this()),
        &QMBRDirectMessageViewController::m_pendingDeletes, statusId, [statusId](QMBRDirectMessageViewController& s) {
            auto list = s.m_list.lock();
            auto in = list ? list->inboxViewController() : nullptr;
            auto out = list ? list->sentViewController() : nullptr;
            // This folder keeps rows of its own, so the message has to be removed here as well as
            // from the conversation list's two timelines. If the list is gone, null stands in for
            // both of them. The list is reset last, once the rows have been removed.
            DMDestroy::removeMessage(statusId,
                                     {s.timeline(), in ? in->timeline() : nullptr, out ? out->timeline() : nullptr});
            s.invalidateHeightCache();
            if (s.isViewLoaded()) s.reloadTable();
            if (list) list->resetTimeline();
        });
}
