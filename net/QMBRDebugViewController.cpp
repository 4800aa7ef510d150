/*
 * Shows the recorded HTTP exchanges as a table, with an optional block of statistics text above
 * the rows. Each appearance reads the log file, asks the installed provider for its text and
 * reloads the table, so the rows are drawn from the list in memory and not from the file. Clearing
 * empties that list, writes it out and reloads. Selecting a row hands the shared record to a new
 * detail screen before pushing it.
 */
#include "net/QMBRDebugViewController.h"

#include "kit/foundation/DateFormat.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "net/QMBRDebugWebViewController.h"

std::shared_ptr<QMBRDebugViewController> QMBRDebugViewController::make(std::string logPath) {
    return std::make_shared<QMBRDebugViewController>(std::move(logPath));
}

std::string QMBRDebugViewController::path() const {
    // The default is resolved on each call and not stored, so loading and saving agree on the
    // file, and defaultPath() sees to its folder each time.
    return m_logPath.empty() ? QMBRDebugLog::defaultPath() : m_logPath;
}

void QMBRDebugViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setTitle("Response Log");
    auto clear = kit::BarButtonItem::withTitle("Clear", kit::BarButtonItemStyle::Plain);
    // The button is given a weak reference, so the controller is not kept alive by a button in its
    // own navigation item. shared_from_this() needs a controller that a shared_ptr already owns,
    // which make() provides.
    clear->setTarget(std::weak_ptr<QMBRDebugViewController>(
                         std::static_pointer_cast<QMBRDebugViewController>(shared_from_this())),
                     &QMBRDebugViewController::clearButtonPushed);
    navigationItem().setRightBarButtonItem(clear);
}

namespace {

std::function<std::string()>& statsProvider() {
    // One provider serves every instance of the screen. As a local static it is built on first
    // use, whichever of the setter or the screen comes first.
    static std::function<std::string()> provider;
    return provider;
}

}  // namespace

void QMBRDebugViewController::setStatsProvider(std::function<std::string()> provider) {
    statsProvider() = std::move(provider);
}

void QMBRDebugViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    loadDebugCache();
    // Calling an empty std::function throws, so the provider is tested before it is called.
    m_statsText = statsProvider() ? statsProvider()() : std::string();
    if (m_statsText.empty()) {
        tableView()->setTableHeaderView(nullptr);
    } else {
        // The label keeps 15 points free at each side and 8 above and below. In a table 320 wide
        // it is 290 wide, and text measured 40 high gives a header 56 high.
        const double width = tableView()->bounds().size.width;
        auto label = kit::Label::make({}, m_statsText);
        label->setNumberOfLines(0);
        label->setFont(kit::Font::systemFont(12));
        const kit::Size fits = label->sizeThatFits({width - 30, 1000});
        label->setFrame(kit::Rect(15, 8, width - 30, fits.height));
        auto header = kit::View::make(kit::Rect(0, 0, width, fits.height + 16));
        header->addSubview(label);
        tableView()->setTableHeaderView(header);
    }
    tableView()->reloadData();
}

void QMBRDebugViewController::loadDebugCache() {
    auto records = QMBRDebugLog::load(path());
    // After a clear the list in memory is already empty, so an empty file on the next appearance
    // still shows no rows.
    if (!records.empty()) m_debugObjs = std::move(records);
}

void QMBRDebugViewController::saveDebugCache() { QMBRDebugLog::save(m_debugObjs, path()); }

void QMBRDebugViewController::clearButtonPushed(kit::BarButtonItem&) {
    // The list is emptied before saving because saveDebugCache() writes whatever it holds; the
    // other order would write the old records back.
    m_debugObjs.clear();
    saveDebugCache();
    tableView()->reloadData();
}

std::string QMBRDebugViewController::rowTitle(const QMBRDebugObject& record) {
    // The date is optional and must be tested before it is dereferenced; a record without one
    // reads "200 (null)".
    std::string date = record.requestDate() ? kit::dateformat::format(*record.requestDate(), "dd MMM yyyy HH:mm")
                                            : "(null)";
    return std::to_string(record.statusCode()) + " " + date;
}

int64_t QMBRDebugViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return static_cast<int64_t>(m_debugObjs.size());
}

std::shared_ptr<kit::TableViewCell> QMBRDebugViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                           const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Subtitle, kCellIdentifier);
    // The vector does no range check of its own, so the row is tested before it is used as an
    // index.
    if (p.row < 0 || p.row >= static_cast<int64_t>(m_debugObjs.size())) return cell;
    auto& record = *m_debugObjs[static_cast<size_t>(p.row)];
    cell->textLabel()->setText(rowTitle(record));
    cell->detailTextLabel()->setText(record.url());
    return cell;
}

void QMBRDebugViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    // Deselecting comes before the range test, so the highlight goes even when there is no record
    // to open.
    table.deselectRowAtIndexPath(p, true);
    if (p.row < 0 || p.row >= static_cast<int64_t>(m_debugObjs.size())) return;
    auto detail = QMBRDebugWebViewController::make();
    // The record must be set before the push, since the detail screen reads it just once, when its
    // view loads.
    detail->setDebugObject(m_debugObjs[static_cast<size_t>(p.row)]);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}
