/*
 * Lists the users behind a tweet's retweets in two stages: pages of ids are gathered first, then
 * looked up in batches to get the users. getNextPage drives both, looking up ids not yet used and
 * asking for another id page when none are left. m_idCount marks how far into m_ids the lookups
 * have gone, and a cursor of "0" means there are no more id pages.
 */
#include "people/QMBRRetweetsOfTweetViewController.h"

#include "kit/ui/TableView.h"
#include "net/QMBRHttpClientPool.h"

std::shared_ptr<QMBRRetweetsOfTweetViewController> QMBRRetweetsOfTweetViewController::init(std::string statusId) {
    auto screen = std::make_shared<QMBRRetweetsOfTweetViewController>();
    screen->m_statusId = std::move(statusId);
    return screen;
}

void QMBRRetweetsOfTweetViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) {
    client.getRetweetsOfStatusId(m_statusId, cursor);
}

void QMBRRetweetsOfTweetViewController::twitterUserClientSucceededWithIdList(QMBRTwitterUserClient& client,
                                                                             const kit::Value& ids) {
    if (ids.isArray()) {
        for (const auto& id : ids.array()) {
            // Ids may come as strings or numbers; both are kept as text, and other kinds are
            // skipped.
            if (id.isString()) m_ids.push_back(id.string());
            else if (id.isNumber()) m_ids.push_back(std::to_string(id.toInt()));
        }
    }
    // An empty next cursor is stored as "0", so getNextPage stops instead of asking again.
    setCurrentCursor(client.nextCursor().empty() ? "0" : client.nextCursor());
    m_loading = false;
    getNextPage();
}

void QMBRRetweetsOfTweetViewController::getNextPage() {
    if (size_t(m_idCount) >= m_ids.size()) {
        if (currentCursor() == "0") {
            // Nothing more to fetch: a load started at the end of the list is over.
            m_loading = false;
            if (isViewLoaded()) tableView()->setTableFooterView(nullptr);
            return;
        }
        m_loading = true;
        getUserInfoWithCursor(currentCursor());
        return;
    }
    const size_t from = size_t(m_idCount);
    // The last batch may be short: with 5 ids left and a larger batch, it ends at the list's end.
    const size_t to = std::min(m_ids.size(), from + kLookupBatch);
    std::string joined;
    for (size_t i = from; i < to; ++i) joined += (i == from ? "" : ",") + m_ids[i];
    m_idCount = int32_t(to);
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    client->setDelegate(std::dynamic_pointer_cast<QMBRTwitterUserClientDelegate>(shared_from_this()));
    client->getFollowingsWithList(joined);
}

void QMBRRetweetsOfTweetViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    // A lookup reply: its users join the rows; it says nothing about the ids' cursor.
    m_loading = false;
    // Passing the current cursor back leaves the id paging where it was.
    appendPage(client.users(), currentCursor());
}

void QMBRRetweetsOfTweetViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    if (!isViewLoaded() || &scrollView != tableView().get()) return;
    // Must be strictly past the end: offset 520 plus height 480 does not trigger on a content
    // height of 1000, but offset 521 does.
    if (!(scrollView.contentOffset().y + scrollView.bounds().size.height > scrollView.contentSize().height)) return;
    if (currentCursor() == "0" && size_t(m_idCount) == m_ids.size()) return;
    if (m_loading) return;
    m_loading = true;
    tableView()->setTableFooterView(loadingView());
    tableView()->reloadData();
    getNextPage();
}
