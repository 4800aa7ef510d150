/*
 * Loads a user's lists one cursor page at a time and opens the timeline of a tapped one.
 * viewDidLoad asks for the first page with the starting cursor; a good answer appends its lists,
 * stores the cursor of the following page and then ends the page. The flag given to init picks
 * which of the two requests is sent.
 */
#include "people/QMBRListViewController.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRList.h"
#include "people/QMBRListClientCallback.h"
#include "people/QMBRListTimelineViewController.h"

std::shared_ptr<QMBRListViewController> QMBRListViewController::init(std::string screenName, bool mentions) {
    auto screen = std::make_shared<QMBRListViewController>();
    screen->m_screenName = std::move(screenName);
    screen->m_mentions = mentions;
    return screen;
}

void QMBRListViewController::viewDidLoad() {
    QMBRListPagedViewController::viewDidLoad();
    buildLoadingView("Loading more...");
    setupTable(true);
    getListInfoWithCursor(m_currentCursor);
    setTitle("Lists");
}

void QMBRListViewController::viewWillAppear(bool animated) {
    QMBRListPagedViewController::viewWillAppear(animated);
    applyAppearance();
}

void QMBRListViewController::getListInfoWithCursor(const std::string& cursor) {
    // Held weakly, so an answer that comes after the screen is gone finds no owner and is dropped.
    std::weak_ptr<QMBRListViewController> weak = std::static_pointer_cast<QMBRListViewController>(shared_from_this());
    auto client = QMBRListClientCallback::borrow([weak](QMBRTwitterListClient& c, bool ok) {
        auto s = weak.lock();
        // A failed page leaves paging on: nothing more is asked for on this screen.
        if (!s || !ok) return;
        s->m_lists.insert(s->m_lists.end(), c.lists().begin(), c.lists().end());
        s->m_currentCursor = c.nextCursor();
        // Called after both writes, so the rows and the cursor already belong to the same page.
        s->endPage();
    });
    if (!client) return;
    if (m_mentions) client->getListMentionsWithScreenName(m_screenName, cursor);
    else client->getListsWithScreenName(m_screenName, cursor);
}

void QMBRListViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // With 20 lists, row 20 opens nothing; a negative row turns into a huge size_t and is refused
    // as well.
    if (size_t(path.row) >= m_lists.size()) return;
    const auto& list = m_lists[size_t(path.row)];
    auto screen = QMBRListTimelineViewController::initWithDetails(list->screen_name(), list->name(), list->slug(), list);
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
