#pragma once
// The users of one suggested category ("Suggested <name> Users"), one row each; a tap opens the
// profile. One request, when the view loads, brings them all.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/QMBRToastSink.h"

class QMBRSuggestedCategory;
class QMBRUser;

class QMBRSuggestedUsersViewController : public kit::TableViewController, public QMBRTwitterUserClientDelegate {
public:
    static std::shared_ptr<QMBRSuggestedUsersViewController> init();
    QMBRSuggestedUsersViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

    const std::string& query() const { return m_query; }
    void setQuery(std::string slug) { m_query = std::move(slug); }
    const std::shared_ptr<QMBRSuggestedCategory>& category() const { return m_category; }
    void setCategory(std::shared_ptr<QMBRSuggestedCategory> c) { m_category = std::move(c); }
    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    int32_t currentPage() const { return m_currentPage; }
    bool paging() const { return m_paging; }

    // The page is not sent: one request brings the whole category.
    void getUsersWithPage(int32_t page);
    void getUsers();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return int64_t(m_users.size()); }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    // The rows shown stay; the user is told the page did not come.
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override;

private:
    std::string m_query;
    std::shared_ptr<QMBRSuggestedCategory> m_category;
    std::vector<std::shared_ptr<QMBRUser>> m_users;
    int32_t m_currentPage = 1;
    bool m_paging = true;
};
