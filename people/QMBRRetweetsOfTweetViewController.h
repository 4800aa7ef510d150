#pragma once
// "Retweeted By": the users who retweeted one tweet. The retweeter ids come page by page by cursor;
// they are looked up 100 at a time, the first batch at once and each further batch (or the next page
// of ids) when the user reaches the end of the list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "people/QMBRUserListViewController.h"

class QMBRRetweetsOfTweetViewController : public QMBRUserListViewController {
public:
    static constexpr size_t kLookupBatch = 100;

    static std::shared_ptr<QMBRRetweetsOfTweetViewController> init(std::string statusId);

    const std::string& statusId() const { return m_statusId; }
    const std::vector<std::string>& ids() const { return m_ids; }
    int32_t idCount() const { return m_idCount; }
    bool loading() const { return m_loading; }

    // The next lookup batch, or the next page of ids once every id received is looked up.
    void getNextPage();

    void scrollViewDidScroll(kit::ScrollView&) override;
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    void twitterUserClientSucceededWithIdList(QMBRTwitterUserClient& client, const kit::Value& ids) override;
    bool respondsTo(Optional o) const override { return o == Optional::SucceededWithIdList; }

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override;
    std::string listTitle() const override { return "Retweeted By"; }
    bool showsSearchBar() const override { return false; }

private:
    std::string m_statusId;
    std::vector<std::string> m_ids;
    int32_t m_idCount = 0;
    bool m_loading = true;
};
