/*
 * Shows a grouped table: two fixed rows for the position itself, then two sections of nearby
 * places. Loading the view sends two searches, and both replies end in placesArrived, which fills
 * the lists that the row count, cell and selection code read through the same section-to-list
 * choice. A pick hands the position, and the place if there is one, to the composer's location
 * object and pops the screen. The map row instead leaves the chooser on the stack and feeds each
 * new centre back through a handler. The composer is held weakly, so it is locked before each use.
 */
#include "compose/QMBRTweetPostGeoViewController.h"

#include <cstdio>

#include "services/CorvanaScreenFactory.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeLocation.h"
#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRPlace.h"
#include "net/QMBRTwitterClient.h"

namespace {

// Fixed notation keeps tiny coordinates out of exponent form: 51.5 gives "51.50000000". The
// longest longitude, "-180.00000000", takes 13 characters of the 64.
std::string fixed8(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8f", v);
    return buf;
}

}  // namespace

std::shared_ptr<QMBRTweetPostGeoViewController> QMBRTweetPostGeoViewController::make(
    std::weak_ptr<QMBRTweetPostViewController> composer, kit::Coordinate2D location) {
    // Shared ownership is needed from the start, because viewDidLoad calls shared_from_this. The
    // position must be set before the view loads, since loading starts the searches around it.
    auto s = std::make_shared<QMBRTweetPostGeoViewController>();
    s->m_composer = std::move(composer);
    s->m_location = location;
    return s;
}

void QMBRTweetPostGeoViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Location");
    // The button belongs to this controller's own navigation item, so a strong capture would be a
    // cycle that keeps the chooser alive.
    std::weak_ptr<QMBRTweetPostGeoViewController> weak =
        std::static_pointer_cast<QMBRTweetPostGeoViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle("Remove Location", kit::BarButtonItemStyle::Bordered, [weak](auto&) {
            if (auto s = weak.lock()) s->removeLocation();
        }));
    if (!kit::UserDefaults::standardUserDefaults().boolForKey("separator")) tableView()->setSeparatorColor(std::nullopt);
    // Neither search waits for the other, so the replies may come in either order.
    getPoi();
    getLocations();
}

void QMBRTweetPostGeoViewController::getPoi() { search(true); }
void QMBRTweetPostGeoViewController::getLocations() { search(false); }

// The flag only reaches the client; placesArrived is not told which search a reply answers. poi is
// captured by reference, so the first lambda has to run before this method returns.
void QMBRTweetPostGeoViewController::search(bool poi) {
    QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(),
        [&](QMBRTwitterClient& client) {
            client.getPlaces(fixed8(m_location.latitude), fixed8(m_location.longitude), poi);
        },
        {.values = [this](const std::vector<kit::Value>& places) { placesArrived(places); }});
}

// Sorts by each place's own type, whichever search brought it: a poi, a neighborhood and a city
// give two pois and one location. Both lists are built aside and replaced together, so old and new
// places never mix.
void QMBRTweetPostGeoViewController::placesArrived(const std::vector<kit::Value>& values) {
    std::vector<std::shared_ptr<QMBRPlace>> pois, locations;
    size_t found = 0;
    for (const auto& v : values) {
        auto place = v.getObject<QMBRPlace>();
        // Values that hold no place are not counted, so a reply made only of them is treated as
        // empty.
        if (!place) continue;
        ++found;
        // The type is read here because the next statement moves the pointer away.
        const bool near = place->place_type() == "poi" || place->place_type() == "neighborhood";
        (near ? pois : locations).push_back(std::move(place));
    }
    // A reply without places leaves what the chooser shows.
    if (found == 0) return;
    m_pois = std::move(pois);
    m_locations = std::move(locations);
    // The searches can also be started from outside, before there is a view; the lists are then
    // just kept for the table to read later.
    if (isViewLoaded()) tableView()->reloadData();
}

// An empty list still reports one row, which the cell code leaves blank. With three pois and no
// locations the sections have 2, 3 and 1 rows, so a row index must be checked against the list
// before use.
int64_t QMBRTweetPostGeoViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    if (section == 0) return 2;
    const auto& list = section == 1 ? m_pois : m_locations;
    return list.empty() ? 1 : int64_t(list.size());
}

std::shared_ptr<kit::TableViewCell> QMBRTweetPostGeoViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    // A reused cell still carries its former row's look, so colours, accessory and both texts are
    // set again on each pass.
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Subtitle, "Cell");
    const bool dark = QMBRColors::instance().themeIsDark();
    cell->textLabel()->setBackgroundColor(kit::Color::clearColor());
    cell->detailTextLabel()->setBackgroundColor(kit::Color::clearColor());
    cell->textLabel()->setTextColor(dark ? kit::Color::rgb8(160, 161, 178) : kit::Color::blackColor());
    cell->textLabel()->setHighlightedTextColor(dark ? kit::Color::rgb8(55, 58, 65) : kit::Color::whiteColor());
    cell->detailTextLabel()->setTextColor(dark ? kit::Color::whiteColor() : kit::Color::darkGrayColor());
    cell->setSelectionStyle(dark ? kit::TableViewCellSelectionStyle::Gray : kit::TableViewCellSelectionStyle::Blue);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    std::string text, detail;
    if (p.section == 0) {
        text = p.row == 0 ? kUseCoordinates : kViewCoordinates;
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        const auto& list = p.section == 1 ? m_pois : m_locations;
        if (size_t(p.row) < list.size()) {
            text = list[size_t(p.row)]->name();
            if (p.section == 1) detail = list[size_t(p.row)]->street_address();
        }
    }
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText(detail);
    return cell;
}

void QMBRTweetPostGeoViewController::tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) {
    if (p.section == 0 && p.row == 1) {
        // Latitude comes first in this text, as in "51.50740,-0.12780", while
        // updateLocationWithCoords takes longitude first.
        char at[64];
        std::snprintf(at, sizeof at, "%.5f,%.5f", m_location.latitude, m_location.longitude);
        // The location map, with a reticle over its centre: each move attaches the centre to the
        // tweet (without a place) and becomes this chooser's position.
        std::weak_ptr<QMBRTweetPostGeoViewController> self =
            std::static_pointer_cast<QMBRTweetPostGeoViewController>(shared_from_this());
        // The handler travels with the map screen and may outlive both others, so it holds them
        // weakly. The composer is captured separately and still gets the new centre when the
        // chooser is gone.
        auto moved = std::make_shared<kit::CoordinateHandler>([self, composer = m_composer](kit::Coordinate2D c) {
            if (auto chooser = self.lock()) chooser->setLocation(c);
            if (auto screen = composer.lock()) screen->attach()->location()->updateLocationWithCoords(c.longitude, c.latitude, "", "");
        });
        CorvanaScreenFactory::push(*this, "location.map",
                                   kit::Value(kit::Value::Dictionary{{"screen_name", std::string("My Current Location")},
                                                                     {"location", std::string(at)},
                                                                     {"centre", kit::Value::object(moved)}}));
        return;
    }
    // Stays null for "Use Coordinates" and for the blank row of an empty list, so both attach the
    // bare position.
    const QMBRPlace* place = nullptr;
    if (p.section > 0) {
        const auto& list = p.section == 1 ? m_pois : m_locations;
        if (size_t(p.row) < list.size()) place = list[size_t(p.row)].get();
    }
    attach(place);
}

// Without a place the id and name go out empty. The chooser closes even when the composer no
// longer exists.
void QMBRTweetPostGeoViewController::attach(const QMBRPlace* place) {
    if (auto composer = m_composer.lock()) {
        // The chooser's position goes with the place, not the place's own centre.
        composer->attach()->location()->updateLocationWithCoords(m_location.longitude, m_location.latitude,
                                                                 place ? place->place_id() : std::string(),
                                                                 place ? place->full_name() : std::string());
    }
    close();
}

void QMBRTweetPostGeoViewController::removeLocation() {
    if (auto composer = m_composer.lock()) composer->attach()->location()->removeLocation();
    close();
}

// Both callers make this their last step, as the pop may give up the navigation stack's hold on
// this object.
void QMBRTweetPostGeoViewController::close() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
