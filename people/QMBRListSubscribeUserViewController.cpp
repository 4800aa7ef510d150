/*
 * Shows the current account's lists and adds one given user to the list that is tapped.
 * viewDidLoad asks for the first page, and the base class asks for further ones through the same
 * getListInfoWithCursor. Page and add requests both go through a borrowed list client whose
 * callback holds the screen weakly and ignores replies once m_closed is set. Both report errors
 * through failed(), which shows a message in the overlay for a short time.
 */
#include "people/QMBRListSubscribeUserViewController.h"

#include "kit/foundation/RunLoop.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/windowOverlay.h"
#include "model/QMBRList.h"
#include "people/QMBRListClientCallback.h"

std::shared_ptr<QMBRListSubscribeUserViewController> QMBRListSubscribeUserViewController::init(
    std::optional<std::string> userName, std::optional<std::string> userId) {
    auto picker = std::make_shared<QMBRListSubscribeUserViewController>();
    picker->m_userName = std::move(userName);
    picker->m_userId = std::move(userId);
    // Read again in viewDidLoad and viewWillAppear, so requests go out under the account that is
    // current when the picker is shown.
    picker->m_screenName = QMBRAccount::sharedInstance().screenName();
    return picker;
}

std::shared_ptr<QMBRListSubscribeUserViewController> QMBRListSubscribeUserViewController::self() {
    return std::static_pointer_cast<QMBRListSubscribeUserViewController>(shared_from_this());
}

void QMBRListSubscribeUserViewController::viewDidLoad() {
    QMBRListPagedViewController::viewDidLoad();
    if (!m_overlay) m_overlay = windowOverlay::initWithView(view());
    m_screenName = QMBRAccount::sharedInstance().screenName();
    buildLoadingView();
    setupTable(true);
    tableView()->setBackgroundColor(kit::Color::blackColor());
    // m_currentCursor is still "-1" here, and m_paging is true from the start, so scrolling cannot
    // send a second request beside this one.
    getListInfoWithCursor(m_currentCursor);
    setTitle("Add to List");
    // The button belongs to this screen's own navigation item; a strong pointer in its handler
    // would keep the screen alive in a cycle.
    std::weak_ptr<QMBRListSubscribeUserViewController> weak = self();
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->saveButtonAction();
        }));
}

void QMBRListSubscribeUserViewController::viewWillAppear(bool animated) {
    QMBRListPagedViewController::viewWillAppear(animated);
    m_screenName = QMBRAccount::sharedInstance().screenName();
    applyAppearance();
}

void QMBRListSubscribeUserViewController::getListInfoWithCursor(const std::string& cursor) {
    std::weak_ptr<QMBRListSubscribeUserViewController> weak = self();
    auto client = QMBRListClientCallback::borrow([weak](QMBRTwitterListClient& c, bool ok) {
        auto s = weak.lock();
        // A closed picker shows nothing of a late reply.
        if (!s || s->m_closed) return;
        if (!ok) return s->failed();
        // An empty reply puts up the "no lists" alert and returns before the rows, the cursor or
        // the paging flag change.
        if (c.lists().empty()) {
            s->m_overlay->hide();
            auto alert = kit::AlertController::make("Error", kNoListsMessage, kit::AlertControllerStyle::Alert);
            alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
            s->presentViewController(alert, true);
            return;
        }
        // Pages are appended, so rows already shown keep their index. The cursor has to be
        // replaced before endPage allows paging again, or a scroll right after it would ask for
        // the page just received.
        s->m_lists.insert(s->m_lists.end(), c.lists().begin(), c.lists().end());
        s->m_currentCursor = c.nextCursor();
        s->endPage();
    });
    if (client) client->getListsWithScreenName(m_screenName, cursor);
}

void QMBRListSubscribeUserViewController::tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& path) {
    if (size_t(path.row) >= m_lists.size()) return;
    const auto& list = m_lists[size_t(path.row)];
    // Lets go of the hide timer left by an earlier error; otherwise it could take down this new
    // message within its two seconds.
    m_hideOverlay = {};
    m_overlay->setText("Adding to List...");
    m_overlay->show();
    std::weak_ptr<QMBRListSubscribeUserViewController> weak = self();
    auto client = QMBRListClientCallback::borrow([weak](QMBRTwitterListClient& c, bool ok) {
        auto s = weak.lock();
        if (!s || s->m_closed) return;
        if (!ok) return s->failed();
        // Success alone does not close the picker: the client's return text must also be
        // kDontHide.
        if (c.returnText() == QMBRTwitterListClient::kDontHide) {
            s->m_overlay->hide();
            s->close();
        }
    });
    if (!client) return;
    // The name wins when it is present. The id is used otherwise, and an empty string is sent if
    // neither was given.
    if (m_userName) client->subscribeUserToListScreen_nameUserName(list->slug(), m_screenName, *m_userName);
    else client->subscribeUserToListScreen_nameUserid(list->slug(), m_screenName, m_userId.value_or(""));
}

// Leaves the picker open, so another list can be tapped. The timer's token is kept in
// m_hideOverlay, where the next tap can drop it.
void QMBRListSubscribeUserViewController::failed() {
    m_overlay->setText("Error adding to list...");
    std::weak_ptr<QMBRListSubscribeUserViewController> weak = self();
    m_hideOverlay = kit::RunLoop::main().after(kErrorShowTime, [weak] {
        if (auto s = weak.lock()) s->m_overlay->hide();
    });
}

void QMBRListSubscribeUserViewController::saveButtonAction() { close(); }

void QMBRListSubscribeUserViewController::close() {
    // Set before dismissing, since the object may outlive its time on screen and a reply arriving
    // meanwhile must not touch the overlay or present an alert.
    m_closed = true;
    auto nav = navigationController();
    // Inside a navigation controller it is that controller which was presented, so it is the one
    // to check and dismiss. If neither was presented, closing just sets the flag.
    kit::ViewController& shown = nav ? static_cast<kit::ViewController&>(*nav) : *this;
    if (shown.presentingViewController()) shown.dismissViewControllerAnimated(true);
}
