#pragma once
// Chooses the place whose trends the trends screen shows: the world, a country, or a town of a country.
// Lists the places the service reports, keeps that list per account in "<id>-trendplaces.plist" so it
// shows at once next time, and writes the choice to "trendLocation" and "trendLocation2".
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "net/QMBRTwitterTrendsClient.h"

class QMBRTrendLocations;

class QMBRTrendsSelectionViewController : public kit::TableViewController, public QMBRTwitterTrendsClientDelegate {
public:
    static std::shared_ptr<QMBRTrendsSelectionViewController> init();
    QMBRTrendsSelectionViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

    // Always with the account id, also for the account "1".
    static std::string archiveName(const std::string& accountId) { return accountId + "-trendplaces.plist"; }

    const std::vector<std::shared_ptr<QMBRTrendLocations>>& locations() const { return m_locations; }
    bool isIndex() const { return m_isIndex; }
    const std::string& selectedCountryName() const { return m_selectedCountryName; }
    const std::string& currentWoeId() const { return m_currentWoeId; }
    // The entries section 1 lists in the current state.
    std::vector<std::shared_ptr<QMBRTrendLocations>> sectionOneEntries() const;
    // The text and checkmark of a row, for tests and drawing.
    struct RowInfo {
        std::string text;
        bool checked = false;
        bool disclosure = false;
    };
    RowInfo rowInfo(int64_t section, int64_t row) const;

    void getLocations();
    void loadArchive();
    void saveArchive() const;
    void selectRow(int64_t section, int64_t row);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    void twitterTrendsClientSucceeded(QMBRTwitterTrendsClient& client) override;
    // The places kept from last time stay; the user is told the list could not be brought up to date.
    void twitterTrendsClientFailed(QMBRTwitterTrendsClient&) override;

private:
    void choose(const std::string& name, const std::string& woeid);
    std::vector<std::shared_ptr<QMBRTrendLocations>> m_locations;
    bool m_isIndex = true;
    std::string m_selectedCountryName, m_selectedCountryCode, m_selectedWoeId;
    std::string m_currentWoeId;
};
