#pragma once
// Puts the compose tools in the order the user drags them into: the first four rows are the
// compose toolbar, the rest its overflow menu. Saving stores the order as one comma-separated
// string under "composeToolbar" and announces "composeToolbarChanged".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TableViewController.h"

class QMBRPostOptionsConfigTableViewController : public kit::TableViewController {
public:
    QMBRPostOptionsConfigTableViewController();
    // The screen inside its own navigation controller, ready to be presented modally.
    static std::shared_ptr<kit::NavigationController> makeNavigationController();

    static const std::string& defaultOrder();
    // The row icon of a tool for the running system version; empty when the tool has none.
    static std::string iconNameForTool(const std::string& title);
    static constexpr size_t kToolbarCount = 4;

    const std::vector<std::string>& options() const { return m_options; }

    void viewDidLoad() override;
    void closeButtonPushed();
    void saveButtonPushed();

    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::View> tableViewViewForHeaderInSection(kit::TableView& table, int64_t section) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewMoveRowAtIndexPath(kit::TableView&, const kit::IndexPath& from, const kit::IndexPath& to);

    // Whether a press-and-drag may reorder the rows (two or more tools).
    bool reorderingEnabled() const { return m_reorderingEnabled; }

private:
    void longPressed(kit::GestureRecognizer& g);
    std::vector<std::string> m_options;
    bool m_reorderingEnabled = false;
    std::optional<int64_t> m_dragRow;
};
