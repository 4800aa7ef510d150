#pragma once
// The users that match a query (the service's user search), one row per user; a tap opens the profile.
// Asks once, for the first page, when its view loads.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/QMBRToastSink.h"

class QMBRUser;

class QMBRUserSearchViewController : public kit::TableViewController, public QMBRTwitterUserClientDelegate {
public:
    static std::shared_ptr<QMBRUserSearchViewController> init();
    QMBRUserSearchViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

    const std::string& query() const { return m_query; }
    void setQuery(std::string q) { m_query = std::move(q); }
    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    int32_t currentPage() const { return m_currentPage; }
    bool paging() const { return m_paging; }
    void getUsersWithPage(int32_t page);
    // Whether a row is drawn as an even row (rows 0, 2, 4 ...).
    static bool isEvenRow(int64_t row) { return row % 2 == 0; }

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
    std::vector<std::shared_ptr<QMBRUser>> m_users;
    int32_t m_currentPage = 1;
    bool m_paging = true;
};
