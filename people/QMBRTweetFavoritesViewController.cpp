/*
 * Turns one web page into rows of users through a chain of asynchronous steps.
 * requestPageWithCursor fetches the page, pageArrived extracts the ids, and lookUpNextBatch sends
 * a slice of them to a users client; the success callback appends the users and calls
 * lookUpNextBatch again. m_looked is the index in m_ids of the first id not yet asked for, and the
 * chain ends when it reaches the end of the list.
 */
#include "people/QMBRTweetFavoritesViewController.h"

#include <gumbo.h>

#include <cstring>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "model/QMBRAccount.h"
#include "net/QMBRHttpClientPool.h"

namespace {

// Depth-first, in document order: the "img" elements carrying data-user-id.
void collectUserIds(const GumboNode* node, std::vector<std::string>& out) {
    // Text and comment nodes end the descent here. The type is checked first because v is a union
    // whose element member is valid for element nodes.
    if (!node || node->type != GUMBO_NODE_ELEMENT) return;
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_IMG) {
        if (const GumboAttribute* a = gumbo_get_attribute(&e.attributes, "data-user-id")) out.emplace_back(a->value);
    }
    for (unsigned i = 0; i < e.children.length; ++i) collectUserIds(static_cast<const GumboNode*>(e.children.data[i]), out);
}

}  // namespace

std::shared_ptr<QMBRTweetFavoritesViewController> QMBRTweetFavoritesViewController::init(std::string statusId) {
    auto screen = std::make_shared<QMBRTweetFavoritesViewController>();
    screen->m_statusId = std::move(statusId);
    return screen;
}

std::string QMBRTweetFavoritesViewController::likedByPageURL(const std::string& statusId) {
    std::string base = kit::deployment::value("twitter.webBase", "https://" + QMBRAccount::twitterWebHost());
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/i/activity/favorited_popup?id=" + statusId;
}

std::vector<std::string> QMBRTweetFavoritesViewController::userIdsFromReply(const std::string& body) {
    std::vector<std::string> ids;
    auto doc = kit::Json::parse(body);
    // A body that is not JSON, or has no string under "htmlUsers", gives an empty list.
    if (!doc) return ids;
    auto html = doc->root()["htmlUsers"].getString();
    if (!html) return ids;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html->data(), html->size());
    if (!output) return ids;
    // The ids are copied into strings while the tree exists, since the attribute values belong to
    // it and go with gumbo_destroy_output.
    collectUserIds(output->root, ids);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return ids;
}

void QMBRTweetFavoritesViewController::requestPageWithCursor(QMBRTwitterUserClient& unused, const std::string&) {
    // The page is the web site's, fetched plainly: the users client lent for it goes straight back.
    unused.returnToPool();
    kit::UrlRequest request;
    request.url = likedByPageURL(m_statusId);
    auto body = std::make_shared<std::string>();
    // Held weakly because the screen owns the session through m_page; a reply that comes after the
    // screen is gone is dropped.
    std::weak_ptr<QMBRTweetFavoritesViewController> weak =
        std::static_pointer_cast<QMBRTweetFavoritesViewController>(shared_from_this());
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
    callbacks.didComplete = [weak, body](const std::optional<kit::UrlError>& error) {
        auto s = weak.lock();
        if (!s) return;
        s->m_page.reset();
        // A failed page leaves the list empty, without a message.
        if (!error) s->pageArrived(*body);
    };
    m_page = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_page->start();
}

void QMBRTweetFavoritesViewController::pageArrived(const std::string& body) {
    m_ids = userIdsFromReply(body);
    lookUpNextBatch();
}

void QMBRTweetFavoritesViewController::lookUpNextBatch() {
    if (m_looked >= m_ids.size()) return;
    // With 250 ids the batches are 0 to 99, 100 to 199 and 200 to 249, and m_looked moves to 100,
    // 200 and 250 before the matching request is sent.
    const size_t to = std::min(m_ids.size(), m_looked + kLookupBatch);
    std::string joined;
    for (size_t i = m_looked; i < to; ++i) joined += (i == m_looked ? "" : ",") + m_ids[i];
    m_looked = to;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    client->setDelegate(std::dynamic_pointer_cast<QMBRTwitterUserClientDelegate>(shared_from_this()));
    client->getFollowingsWithList(joined);
}

void QMBRTweetFavoritesViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    // The cursor "0" marks the end of the cursor paging; further batches come from m_ids instead.
    appendPage(client.users(), "0");
    lookUpNextBatch();
}
