#pragma once
// "Liked": the users who liked one tweet. The liker ids come from the web site's liked-by page (a
// JSON reply carrying an HTML fragment, read with an HTML parser: every <img> with a data-user-id),
// and are looked up 100 at a time, one batch after the other, so the rows keep the page's batches in
// order.
#include <memory>
#include <string>
#include <vector>

#include "kit/net/UrlSession.h"
#include "people/QMBRUserListViewController.h"

class QMBRTweetFavoritesViewController : public QMBRUserListViewController {
public:
    static constexpr size_t kLookupBatch = 100;

    static std::shared_ptr<QMBRTweetFavoritesViewController> init(std::string statusId);
    // "<web site>/i/activity/favorited_popup?id=<statusId>"; the web site is the deployment setting
    // "twitter.webBase".
    static std::string likedByPageURL(const std::string& statusId);
    // The data-user-id of every <img> of the reply's "htmlUsers" fragment, in document order (repeats kept).
    static std::vector<std::string> userIdsFromReply(const std::string& body);

    const std::string& statusId() const { return m_statusId; }
    const std::vector<std::string>& ids() const { return m_ids; }

    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    // The likers come in one answer: scrolling to the foot asks for no further page.
    void scrollViewDidScroll(kit::ScrollView&) override {}

protected:
    // The first "page" is the liked-by page itself.
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override;
    std::string listTitle() const override { return "Liked"; }

private:
    void pageArrived(const std::string& body);
    void lookUpNextBatch();

    std::string m_statusId;
    std::vector<std::string> m_ids;
    size_t m_looked = 0;
    std::shared_ptr<kit::UrlSession> m_page;
};
