/*
 * Shows a grouped table of suggestion categories and opens the chosen category's users. Loading
 * the view sends a request through a pooled client with this controller as its delegate, and the
 * answer comes back through the two twitterUserClient callbacks. The optional m_categories decides
 * what the table shows: while it is unset there is one spinner row, and once it is set there is
 * one row per category. A successful answer changes it and reloads the table, while a failure
 * leaves it alone and raises a toast.
 */
#include "search/QMBRSuggestedCategoryViewController.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRSuggestedCategory.h"
#include "search/QMBRSuggestedUsersViewController.h"
#include "net/QMBRToastSink.h"

std::shared_ptr<QMBRSuggestedCategoryViewController> QMBRSuggestedCategoryViewController::init() {
    return std::make_shared<QMBRSuggestedCategoryViewController>();
}

// Needs the controller to be owned by a shared_ptr, as init() arranges, because shared_from_this()
// is used. When the pool hands out no client, nothing is sent and the spinner row stays.
void QMBRSuggestedCategoryViewController::getCategories() {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    // The inner cast goes down to this class first, since the delegate interface is a separate
    // base that can only be reached from here. The delegate is set before the request so that the
    // answer has a receiver.
    client->setDelegate(std::static_pointer_cast<QMBRTwitterUserClientDelegate>(
        std::static_pointer_cast<QMBRSuggestedCategoryViewController>(shared_from_this())));
    client->getSuggestedUserCategories();
}

void QMBRSuggestedCategoryViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    auto& colors = QMBRColors::instance();
    if (auto table = tableView()) {
        table->setBackgroundColor(colors.themeIsDark() ? colors.scrollViewBackground() : kit::Color::rgb8(239, 239, 244));
        // Lines are drawn only in the light theme with the "separator" setting on; otherwise the
        // colour is cleared. A theme without a separator colour falls back to a 0.8 grey.
        const bool lines = !colors.themeIsDark() && kit::UserDefaults::standardUserDefaults().boolForKey("separator");
        table->setSeparatorColor(lines ? std::optional<kit::Color>(colors.separatorColor().value_or(kit::Color::gray(0.8)))
                                       : std::nullopt);
    }
    getCategories();
    setTitle("Suggested Users");
}

std::shared_ptr<kit::View> QMBRSuggestedCategoryViewController::tableViewViewForHeaderInSection(kit::TableView& table,
                                                                                               int64_t section) {
    auto header = std::make_shared<kit::View>(kit::Rect{0, 0, table.bounds().size.width, 36});
    // The label keeps 15 points free on each side: a table 320 wide gives it 290. The flexible
    // width preserves those margins when the header is resized.
    auto label = kit::Label::make({15, 12, table.bounds().size.width - 30, 20}, tableViewTitleForHeaderInSection(table, section));
    auto& colors = QMBRColors::instance();
    label->setTextColor(colors.themeIsDark() ? colors.textSubForeground() : kit::Color::darkGrayColor());
    label->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    header->addSubview(label);
    return header;
}

int64_t QMBRSuggestedCategoryViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return m_categories ? int64_t(m_categories->size()) : 1;
}

std::shared_ptr<kit::TableViewCell> QMBRSuggestedCategoryViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    // Cells are made anew instead of dequeued, so a spinner added to the loading row cannot turn
    // up in a category row.
    auto cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, "CategoryCell");
    auto& colors = QMBRColors::instance();
    cell->textLabel()->setTextColor(colors.textForground());
    cell->setBackgroundColor(colors.oddBackground());
    if (!m_categories) {
        // The loading row: an empty label and a spinner in the middle.
        cell->textLabel()->setText("");
        cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
        m_activityView = kit::ActivityIndicatorView::make(
        QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White : kit::ActivityIndicatorView::Style::Gray);
        auto content = cell->contentView();
        // A content view that has no width yet is replaced by the table's width for centring. At
        // 320 the spinner's left edge is 150, half the width less half of its own 20.
        const double width = content->bounds().size.width > 0 ? content->bounds().size.width : table.bounds().size.width;
        m_activityView->setFrame({width / 2 - 10, 12, 20, 20});
        m_activityView->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin);
        m_activityView->setHidesWhenStopped(true);
        m_activityView->startAnimating();
        content->addSubview(m_activityView);
        return cell;
    }
    if (path.row == 0 && m_activityView) m_activityView->removeFromSuperview();
    const auto& category = m_categories->at(size_t(path.row));
    cell->textLabel()->setText(category->name());
    cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void QMBRSuggestedCategoryViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // This check also keeps at() below from throwing on a row outside the list.
    if (!m_categories || size_t(path.row) >= m_categories->size()) return;  // the loading row does nothing
    const auto& category = m_categories->at(size_t(path.row));
    auto users = QMBRSuggestedUsersViewController::init();
    // The slug must be set before the push, because the users screen sends it as its query when
    // its view loads. The category supplies the name in that screen's title.
    users->setQuery(category->slug());
    users->setCategory(category);
    if (auto nav = navigationController()) nav->pushViewController(users, true);
}

void QMBRSuggestedCategoryViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    if (m_activityView) m_activityView->stopAnimating();
    // An empty list is never stored, so a set m_categories has at least one row.
    if (!client.categories().empty()) m_categories = client.categories();
    else m_categories.reset();
    if (auto table = tableView()) table->reloadData();
}

void QMBRSuggestedCategoryViewController::twitterUserClientFailed(QMBRTwitterUserClient& client) {
    // Stopping also hides the spinner, as it was made with hidesWhenStopped. Without a toast sink
    // the failure passes without a message.
    if (m_activityView) m_activityView->stopAnimating();
    if (auto toasts = QMBRToastSink::shared())
        toasts->showError("Error", client.failureText("The suggestion categories could not be loaded."));
}
