#pragma once
// A scrolling list of sections and rows. Content size and the visible rows come from the
// delegate's heights; cells are asked of the data source only for visible rows, taken back when
// they scroll out and handed out again by reuse identifier. Reloads, inserts and deletes keep the
// content offset (clamped when the content becomes too short for it). A tap selects a row; a
// swipe opens a row's edit actions.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {

class TableView;

struct IndexPath {
    int64_t section = 0;
    int64_t row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

struct TableViewRowAction {
    enum class Style { Default, Destructive, Normal };
    Style style = Style::Default;
    std::string title;
    std::optional<Color> backgroundColor;
    std::function<void(const TableViewRowAction&, const IndexPath&)> handler;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int64_t numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int64_t tableViewNumberOfRowsInSection(TableView&, int64_t section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    virtual std::string tableViewTitleForHeaderInSection(TableView&, int64_t) { return {}; }
    virtual std::string tableViewTitleForFooterInSection(TableView&, int64_t) { return {}; }
    virtual bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // Swipe to delete is offered only by a data source that commits edits.
    virtual bool implementsCommitEditingStyle() const { return false; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // nullopt: the table's rowHeight (sectionHeaderHeight, sectionFooterHeight) applies.
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, int64_t) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, int64_t) { return std::nullopt; }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int64_t) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int64_t) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(TableView&, TableViewCell&, const IndexPath&) {}
    virtual bool tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // Another path selects that row instead; nullopt selects nothing.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& p) { return p; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView&, const IndexPath& p) { return p; }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    }
    // Empty: the standard "Delete" (when the data source commits edits).
    virtual std::vector<TableViewRowAction> tableViewEditActionsForRowAtIndexPath(TableView&, const IndexPath&) {
        return {};
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView&, std::optional<IndexPath>) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
public:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    static std::shared_ptr<TableView> make(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain) {
        return std::make_shared<TableView>(frame, style);
    }

    TableViewStyle style() const { return m_style; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> d) { m_dataSource = std::move(d); m_needsReload = true; }
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> d) {
        m_delegate = d;
        setScrollDelegate(d);
        m_needsReload = true;
    }

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double h) { m_rowHeight = h; }
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double h) { m_sectionHeaderHeight = h; }
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double h) { m_sectionFooterHeight = h; }
    std::shared_ptr<View> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> v);
    std::optional<Color> separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(std::optional<Color> c) { m_separatorColor = std::move(c); }

    // Cells.
    void registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory);
    // A cell given back earlier, or one from the registered factory, or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // Never null: makes a default cell when nothing is registered for the identifier.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifierForIndexPath(const std::string& identifier,
                                                                                 const IndexPath& indexPath);
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    size_t reusableCellCount(const std::string& identifier) const;

    // Geometry, in content coordinates.
    int64_t numberOfSections();
    int64_t numberOfRowsInSection(int64_t section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    Rect rectForSection(int64_t section);
    Rect rectForHeaderInSection(int64_t section);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    std::vector<IndexPath> indexPathsForRowsInRect(Rect rect);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // Changes. The data source already answers with the new rows when these are called.
    void reloadData();
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void insertSections(const std::set<int64_t>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::set<int64_t>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::set<int64_t>& sections, TableViewRowAnimation animation);
    // Heights that follow their rows: with this on, a batch of inserts, deletes and reloads asks the
    // delegate only for the heights of the rows inserted, reloaded or named below, and every other
    // row keeps the height it had. A batch that names no row still asks for every height. For long
    // lists whose rows change height only when they say so: thousands of rows need not be asked
    // for every row that comes in.
    bool keepsRowHeightsThroughUpdates() const { return m_keepsRowHeights; }
    void setKeepsRowHeightsThroughUpdates(bool keep) { m_keepsRowHeights = keep; }
    // These rows (as they are before the batch) are asked for their heights again; their cells stay.
    void reloadRowHeightsAtIndexPaths(const std::vector<IndexPath>& paths);
    // Something every row's height depends on changed: the next change (or layout) asks for them all.
    void setNeedsRowHeights() {
        m_needsGeometry = true;
        m_onlyHeaderOrFooter = false;
        setNeedsLayout();
    }
    // How many changes went through as a full reload because the data source's counts did not
    // add up (the platform throws there).
    size_t inconsistentUpdateCount() const { return m_inconsistentUpdates; }

    // Selection (by code: no delegate calls).
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const { return {m_selected.begin(), m_selected.end()}; }
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool a) { m_allowsSelection = a; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool a) { m_allowsMultipleSelection = a; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool a) { m_allowsSelectionDuringEditing = a; }
    // What a user's tap on a row does: the delegate's will/did calls around the selection.
    void userSelectRowAtIndexPath(const IndexPath& indexPath);

    // Editing.
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    // What a swipe across a row does: opens its actions (true when it has any).
    bool beginSwipeEditingRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> swipedRow() const { return m_swipedRow; }
    const std::vector<TableViewRowAction>& shownRowActions() const { return m_rowActions; }
    // Taps the open row's action with this title; false when there is none.
    bool performRowAction(const std::string& title);
    void endSwipeEditing();

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    std::string debugDetail() const override;

protected:
    void contentOffsetDidChange() override;

private:
    struct SectionGeometry {
        double top = 0;
        double header = 0;
        double footer = 0;
        std::vector<double> rowTops;  // rows + 1 entries, from the end of the header
        int64_t rows() const { return static_cast<int64_t>(rowTops.size()) - 1; }
        double bottom() const { return top + header + rowTops.back() + footer; }
    };
    struct Update {
        enum class Kind { InsertRows, DeleteRows, ReloadRows, RowHeights, Sections } kind;
        std::vector<IndexPath> paths;
    };

    // What a batch changed, for heights that follow their rows: per section, the rows deleted (as
    // they were) and inserted (as they are), sorted, and the rows whose heights are asked again.
    struct RowChanges {
        std::vector<SectionGeometry> before;
        std::map<int64_t, std::vector<int64_t>> deletes, inserts;
        std::set<IndexPath> asked;
    };
    void ensureGeometry();
    void computeGeometry(const RowChanges* changes = nullptr);
    // Geometry again after a change that set m_needsGeometry: the rows' heights kept when only a
    // header or footer view changed.
    void refreshGeometry();
    bool rowCountsUnchanged();
    void needsHeaderOrFooterPlaced();
    // The label a footer title is shown and measured in.
    std::shared_ptr<class Label> footerLabel(const std::string& title) const;
    void layoutCells();
    void enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& path);
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& path);
    void keepOffsetValid();
    void applyUpdates(std::vector<Update> updates);
    void removeHeaderViews();

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight = 44;
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    std::optional<Color> m_separatorColor;

    bool m_needsReload = true;
    // The table's header or footer view changed: the rows stay, only their places are measured again.
    bool m_needsGeometry = false;
    bool m_onlyHeaderOrFooter = false;  // all that m_needsGeometry waits for is a header or footer view
    std::vector<SectionGeometry> m_sections;
    double m_headerViewHeight = 0;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visible;
    std::map<int64_t, std::shared_ptr<View>> m_sectionHeaders;
    std::map<int64_t, std::shared_ptr<View>> m_sectionFooters;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reusePool;
    std::map<std::string, std::function<std::shared_ptr<TableViewCell>()>> m_factories;
    std::set<IndexPath> m_selected;
    std::optional<IndexPath> m_highlighted;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    bool m_allowsSelectionDuringEditing = false;
    bool m_editing = false;
    std::optional<IndexPath> m_swipedRow;
    std::vector<TableViewRowAction> m_rowActions;
    int m_updateDepth = 0;
    std::vector<Update> m_pending;
    size_t m_inconsistentUpdates = 0;
    bool m_keepsRowHeights = false;
    bool m_layingOut = false;
};

}  // namespace kit
