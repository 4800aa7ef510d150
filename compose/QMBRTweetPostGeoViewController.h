#pragma once
// The place chooser the compose screen opens from its location badge: the position itself ("Use
// Coordinates", or the map of it) and the Twitter places near it, points of interest and
// neighbourhoods first, then the wider areas. A choice attaches the chooser's position to the
// tweet, with the place when one was picked, and closes the chooser.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/components/MapView.h"
#include "kit/ui/TableViewController.h"
#include "kit/foundation/Value.h"

class QMBRPlace;
class QMBRTweetPostViewController;

class QMBRTweetPostGeoViewController final : public kit::TableViewController {
public:
    static constexpr const char* kUseCoordinates = "Use Coordinates";
    static constexpr const char* kViewCoordinates = "View or Change Coordinates";
    static constexpr double kRowHeight = 44;

    static std::shared_ptr<QMBRTweetPostGeoViewController> make(std::weak_ptr<QMBRTweetPostViewController> composer,
                                                                kit::Coordinate2D location);
    QMBRTweetPostGeoViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

    kit::Coordinate2D location() const { return m_location; }
    void setLocation(kit::Coordinate2D c) { m_location = c; }
    const std::vector<std::shared_ptr<QMBRPlace>>& pois() const { return m_pois; }
    const std::vector<std::shared_ptr<QMBRPlace>>& locations() const { return m_locations; }

    // The two place searches around the position; the reply that comes last decides the lists.
    void getPoi();
    void getLocations();
    // "Remove Location": the compose screen drops its location and the chooser closes.
    void removeLocation();

    void viewDidLoad() override;
    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 3; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kRowHeight;
    }
    std::optional<double> tableViewHeightForFooterInSection(kit::TableView&, int64_t section) override {
        return section == 0 ? 10.0 : 0.0;
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    void search(bool poi);
    void placesArrived(const std::vector<kit::Value>& places);
    // Attaches the chooser's position (with the place, when given) and closes the chooser.
    void attach(const QMBRPlace* place);
    void close();

    std::weak_ptr<QMBRTweetPostViewController> m_composer;
    kit::Coordinate2D m_location;
    std::vector<std::shared_ptr<QMBRPlace>> m_pois;
    std::vector<std::shared_ptr<QMBRPlace>> m_locations;
};
