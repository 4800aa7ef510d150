/*
 * Holds the list rows, cursor and paging flag that the list screens share, and draws them in one
 * table. A scroll past the end sets the flag, puts up the footer and calls the subclass's
 * getListInfoWithCursor with the current cursor. The subclass is expected to add the reply to
 * m_lists, move m_currentCursor on and then call endPage, which clears the flag. Since the flag
 * starts out true, scrolling asks for nothing until a first page has ended.
 */
#include "people/QMBRListPagedViewController.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRList.h"
#include "people/QMBRListCell.h"

QMBRListPagedViewController::QMBRListPagedViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

void QMBRListPagedViewController::buildLoadingView(const std::string& text) {
    auto footer = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 30));
    footer->setBackgroundColor(std::nullopt);
    footer->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    if (text.empty()) {
        auto spinner = kit::ActivityIndicatorView::make(
        QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White : kit::ActivityIndicatorView::Style::Gray);
        // Centred in the 320-point strip: 150 plus half of the spinner's 20 is 160. The flexible
        // margins on both sides keep it centred when the footer is stretched.
        spinner->setFrame(kit::Rect(150, 2, 20, 20));
        spinner->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin);
        spinner->setHidesWhenStopped(true);
        spinner->startAnimating();
        footer->addSubview(spinner);
    } else {
        auto label = std::make_shared<kit::Label>(kit::Rect(0, 0, 320, 30));
        label->setText(text);
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setBackgroundColor(std::nullopt);
        label->setTextColor(QMBRColors::instance().themeIsDark() ? kit::Color::gray(1) : kit::Color::gray(0));
        label->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        footer->addSubview(label);
    }
    m_loadingView = footer;
}

void QMBRListPagedViewController::setupTable(bool separatorsOnDarkTheme) {
    auto table = tableView();
    QMBRColors& colors = QMBRColors::instance();
    // The user's "separator" setting must be on in either case. With it on, a dark theme still
    // gets no separators unless the caller passes true.
    const bool separators = kit::UserDefaults::standardUserDefaults().boolForKey("separator") &&
                            (separatorsOnDarkTheme || !colors.themeIsDark());
    // No separator colour draws no separators.
    table->setSeparatorColor(separators ? colors.separatorColor() : std::nullopt);
    table->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    table->setBackgroundColor(colors.scrollViewBackground());
}

void QMBRListPagedViewController::applyAppearance() {
    auto table = tableView();
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
    table->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
}

// Subclasses call this after storing a page's rows and cursor, because the redraw reads m_lists
// and the next scroll reads m_currentCursor. The flag is cleared even when the view has not been
// loaded; the table is left alone then.
void QMBRListPagedViewController::endPage() {
    m_paging = false;
    if (isViewLoaded()) {
        tableView()->setTableFooterView(nullptr);
        tableView()->reloadData();
    }
}

int64_t QMBRListPagedViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return int64_t(m_lists.size());
}

std::shared_ptr<kit::TableViewCell> QMBRListPagedViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = QMBRListCell::initWithFrame(kit::Rect(0, 0, table.bounds().size.width, kRowHeight), "QMBRListCell");
    // A row beyond m_lists yields a cell with no list in it instead of an out-of-range read. Rows
    // 0, 2, 4 pass true and rows 1, 3, 5 false, so neighbours can be told apart.
    if (size_t(path.row) < m_lists.size()) cell->updateByListFull(m_lists[size_t(path.row)], path.row % 2 == 0);
    return cell;
}

bool QMBRListPagedViewController::scrolledToEnd() {
    auto table = tableView();
    // The comparison is strict: with 440 points of content in a 400-point table, an offset of 40
    // is not yet past the end, but 41 is.
    return table->contentSize().height < table->contentOffset().y + table->bounds().size.height;
}

void QMBRListPagedViewController::scrollViewDidScroll(kit::ScrollView&) {
    if (!isViewLoaded() || m_paging || m_currentCursor == kLastCursor || !scrolledToEnd()) return;
    // Set before the table is touched, so that a scroll event caused by the footer or the reload
    // stops at the check above instead of asking for the same page twice.
    m_paging = true;
    tableView()->setTableFooterView(m_loadingView);
    tableView()->reloadData();
    getListInfoWithCursor(m_currentCursor);
}
