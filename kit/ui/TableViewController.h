#pragma once
// A screen whose view is a table, with itself as the table's data source and delegate. The
// first appearance loads the rows; each appearance clears the selection unless told not to.
#include <memory>

#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

namespace kit {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : m_style(style) {}

    std::shared_ptr<TableView> tableView();
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelection; }
    void setClearsSelectionOnViewWillAppear(bool c) { m_clearsSelection = c; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated = false) override;

    int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return 0; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override;

private:
    TableViewStyle m_style;
    std::shared_ptr<TableView> m_tableView;
    bool m_clearsSelection = true;
    bool m_loadedOnce = false;
};

}  // namespace kit
