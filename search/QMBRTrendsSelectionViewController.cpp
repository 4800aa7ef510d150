/*
 * Shows one table at two levels, countries and then the towns of one country, with m_isIndex
 * telling which. Both levels are filtered out of the single list m_locations, which comes first
 * from the archive and is then replaced by the service's reply. Tapping a country stores it in the
 * m_selected fields and reloads the same table; tapping a place to use writes it to the user
 * defaults and leaves the screen. rowInfo, selectRow and the row count share one row layout and
 * have to be changed together.
 */
#include "search/QMBRTrendsSelectionViewController.h"

#include <algorithm>

#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "model/QMBRTrendLocations.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

constexpr const char* kWorldwide = "Set Location to Worldwide";

}  // namespace

std::shared_ptr<QMBRTrendsSelectionViewController> QMBRTrendsSelectionViewController::init() {
    return std::make_shared<QMBRTrendsSelectionViewController>();
}

// The archive is read before the request is made. The other way round, a reply that came at once
// could be overwritten by the older saved list.
void QMBRTrendsSelectionViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    m_isIndex = true;
    loadArchive();
    getLocations();
    setTitle("Trend Locations");
}

void QMBRTrendsSelectionViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    if (auto table = tableView()) {
        if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
        table->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    }
    m_isIndex = true;
    // Read on each appearance, for the checkmarks that rowInfo sets. With nothing stored it is
    // empty, and the worldwide row is then not checked.
    m_currentWoeId = defaults().stringForKey("trendLocation2").value_or("");
}

void QMBRTrendsSelectionViewController::getLocations() {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterTrendsClient>();
    if (!client) return;
    // Cast in two steps: shared_from_this() gives a pointer to a controller base, and the delegate
    // interface is a separate base of this class, so the way to it leads through the class itself.
    client->setDelegate(std::static_pointer_cast<QMBRTwitterTrendsClientDelegate>(
        std::static_pointer_cast<QMBRTrendsSelectionViewController>(shared_from_this())));
    client->getTrendLocations();
}

void QMBRTrendsSelectionViewController::loadArchive() {
    auto list = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRTrendLocations>(QMBRCache::createArchiverCacheDirectory() +
                                                                                archiveName(QMBRCurrentAccount::rowIdText()));
    // An empty result, as on a first run, leaves m_locations and the table as they are.
    if (list.empty()) return;
    m_locations = std::move(list);
    if (auto table = tableView()) table->reloadData();
}

void QMBRTrendsSelectionViewController::saveArchive() const {
    kit::KeyedArchiver::archiveRootObject(m_locations, QMBRCache::createArchiverCacheDirectory() + archiveName(QMBRCurrentAccount::rowIdText()));
}

void QMBRTrendsSelectionViewController::twitterTrendsClientFailed(QMBRTwitterTrendsClient&) {
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", "Could not load the trend places.");
}

void QMBRTrendsSelectionViewController::twitterTrendsClientSucceeded(QMBRTwitterTrendsClient& client) {
    auto list = client.locations();
    // Sorted once, here: sectionOneEntries keeps the order of m_locations, and the archive is
    // written after the sort, so neither the filtered lists nor a list loaded later needs sorting
    // again. A place without a name sorts as the empty text, before the named ones.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return kit::text::compare(a->name().value_or(""), b->name().value_or(""), kit::text::CaseInsensitive) < 0;
    });
    m_locations = std::move(list);
    if (auto table = tableView()) table->reloadData();
    saveArchive();
}

std::vector<std::shared_ptr<QMBRTrendLocations>> QMBRTrendsSelectionViewController::sectionOneEntries() const {
    std::vector<std::shared_ptr<QMBRTrendLocations>> out;
    for (const auto& place : m_locations) {
        const std::string type = place->placeType().value_or("");
        // Reads as: at the index, countries; otherwise, towns whose country code is the selected
        // one. With "CA" selected, a "Town" of "CA" is listed, one of "US" is not, and places of
        // other types appear at neither level.
        if (m_isIndex ? type == "Country" : type == "Town" && place->countryCode().value_or("") == m_selectedCountryCode)
            out.push_back(place);
    }
    return out;
}

int64_t QMBRTrendsSelectionViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    // The worldwide row is there at both levels; the second row, for the whole country, has a
    // meaning only once a country is selected.
    if (section == 0) return m_isIndex ? 1 : 2;
    return int64_t(sectionOneEntries().size());
}

std::string QMBRTrendsSelectionViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) {
    if (section == 0) return {};
    return m_isIndex ? std::string("Countries") : "Cities or Towns in " + m_selectedCountryName;
}

// Answers from the current level, so the same section and row give another text after m_isIndex
// changes. A row beyond the entries gives an empty text without marks.
QMBRTrendsSelectionViewController::RowInfo QMBRTrendsSelectionViewController::rowInfo(int64_t section, int64_t row) const {
    if (section == 0) {
        if (row == 0) return {kWorldwide, m_currentWoeId == "1", false};
        return {"Set Location to " + m_selectedCountryName, m_currentWoeId == m_selectedWoeId, false};
    }
    const auto entries = sectionOneEntries();
    if (row < 0 || size_t(row) >= entries.size()) return {};
    const auto& place = entries[size_t(row)];
    // Countries get the disclosure sign even when the stored place is that country; the check then
    // shows one level down, on the "Set Location to" row.
    if (m_isIndex) return {place->name().value_or(""), false, true};
    return {place->name().value_or(""), place->woeid().value_or("") == m_currentWoeId, false};
}

std::shared_ptr<kit::TableViewCell> QMBRTrendsSelectionViewController::tableViewCellForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath& path) {
    const RowInfo info = rowInfo(path.section, path.row);
    // Made anew for each request instead of reused, so no mark from another row can be left on it.
    auto cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, "TrendCell");
    auto& colors = QMBRColors::instance();
    cell->textLabel()->setText(info.text);
    cell->textLabel()->setTextColor(colors.textForground());
    cell->setBackgroundColor(colors.oddBackground());
    cell->setAccessoryType(info.checked      ? kit::TableViewCellAccessoryType::Checkmark
                           : info.disclosure ? kit::TableViewCellAccessoryType::DisclosureIndicator
                                             : kit::TableViewCellAccessoryType::None);
    return cell;
}

void QMBRTrendsSelectionViewController::tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& path) {
    selectRow(path.section, path.row);
}

void QMBRTrendsSelectionViewController::selectRow(int64_t section, int64_t row) {
    if (section == 0) {
        if (row == 0) return choose("Worldwide", "1");
        if (!m_isIndex) return choose(m_selectedCountryName, m_selectedWoeId);
        return;
    }
    // A copy taken at the current level, so `place` stays valid when m_isIndex changes below.
    const auto entries = sectionOneEntries();
    if (row < 0 || size_t(row) >= entries.size()) return;
    const auto& place = entries[size_t(row)];
    if (m_isIndex) {
        // A country opens its towns; choosing it is the row above them.
        m_isIndex = false;
        // The name, code and id are set before the reload, because the header, the filter and the
        // second row of section 0 read them while the table is rebuilt.
        m_selectedCountryName = place->country().value_or("");
        m_selectedCountryCode = place->countryCode().value_or("");
        m_selectedWoeId = place->woeid().value_or("");
        if (auto table = tableView()) {
            table->reloadData();
            // The country may have been tapped far down the list; this brings the top of the towns
            // into view.
            table->scrollRectToVisible({0, 0, 1, 1}, true);
        }
        return;
    }
    choose(place->name().value_or(""), place->woeid().value_or(""));
}

// Name and id are stored together, since the trends screen shows the one and requests by the
// other. They are written before the pop, so that the screen that appears next reads the new
// place.
void QMBRTrendsSelectionViewController::choose(const std::string& name, const std::string& woeid) {
    auto& d = defaults();
    d.setObject(kit::Value(name), "trendLocation");
    d.setObject(kit::Value(woeid), "trendLocation2");
    d.synchronize();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
