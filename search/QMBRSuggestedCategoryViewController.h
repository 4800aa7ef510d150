#pragma once
// "Suggested Users": the service's categories of suggested accounts, one row each; a tap opens the
// category's users. Asks once, when its view loads; a spinner row stands in until categories come.
#include <memory>
#include <optional>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "net/QMBRTwitterUserClient.h"

class QMBRSuggestedCategory;
namespace kit {
class ActivityIndicatorView;
}

class QMBRSuggestedCategoryViewController : public kit::TableViewController, public QMBRTwitterUserClientDelegate {
public:
    static std::shared_ptr<QMBRSuggestedCategoryViewController> init();
    QMBRSuggestedCategoryViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

    // Nothing until a non-empty list has arrived.
    const std::optional<std::vector<std::shared_ptr<QMBRSuggestedCategory>>>& categories() const { return m_categories; }
    const std::shared_ptr<kit::ActivityIndicatorView>& activityView() const { return m_activityView; }
    void getCategories();

    void viewDidLoad() override;
    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t) override { return "Categories"; }
    // The header title inset like the rows, in the theme's secondary text colour.
    std::shared_ptr<kit::View> tableViewViewForHeaderInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override;

private:
    std::optional<std::vector<std::shared_ptr<QMBRSuggestedCategory>>> m_categories;
    std::shared_ptr<kit::ActivityIndicatorView> m_activityView;
};
