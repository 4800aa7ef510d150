/*
 * Turns a tweet's place or a location string into one pin, then searches for tweets around it. The
 * place has to be set before the view loads, since viewDidLoad builds the map and ends in
 * changeMap. That gets the coordinate at once or from a background lookup, and placePin stores it
 * in m_location. Timeline requests and the maps button do nothing while m_location is empty, so
 * placePin asks for the first page itself.
 */
#include "search/QMBRLocationTableViewController.h"

#include <cstdio>

#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/TableView.h"
#include "model/QMBRMessage.h"
#include "model/windowOverlay.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "search/ParkPlaceMark.h"
#include "net/QMBRAddressLookup.h"
#include "search/QMBRMapTypeControl.h"

std::shared_ptr<QMBRLocationTableViewController> QMBRLocationTableViewController::init() {
    auto s = std::make_shared<QMBRLocationTableViewController>();
    auto t = s->makeTimeline("");
    t->setReadTracker(false);
    t->setGetLatest20TweetOnHumanOperation(true);
    s->setBadge_enable(false);
    s->setDisableColorize(false);
    return s;
}

void QMBRLocationTableViewController::setViewLocation(const std::string& text) {
    // Only stores the text; once the view has loaded, changeMap has to be called for the map to
    // follow.
    m_userLocation = QMBRAddressLookup::withoutLocationPrefixes(text);
}

void QMBRLocationTableViewController::viewDidLoad() {
    QMBRTimelineViewController::viewDidLoad();
    setTitle("Location");
    const double width = view()->bounds().size.width > 0 ? view()->bounds().size.width : 320;
    m_mapView = kit::MapView::make({0, 0, width, 170});
    m_mapView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_mapView->setAutoresizesSubviews(true);
    m_mapView->setDelegate(std::static_pointer_cast<kit::MapViewDelegate>(
        std::static_pointer_cast<QMBRLocationTableViewController>(shared_from_this())));
    if (auto gradient = kit::imageNamed("mapgradient.png")) {
        auto shade = kit::ImageView::make(gradient);
        shade->setFrame({0, 145, width, 25});
        shade->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        m_mapView->addSubview(shade);
    }
    // At a width of 320 the control gets 250 and ends at 280, 40 short of the right edge. Under 70
    // the width would turn negative, so it is held at 0.
    m_buttonBarSegmentedControl = QMBRMapTypeControl::make(m_mapView, {30, 10, std::max(0.0, width - 70), 30});
    m_buttonBarSegmentedControl->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_mapView->addSubview(m_buttonBarSegmentedControl);
    if (auto table = tableView()) table->setTableHeaderView(m_mapView);
    // The navigation item keeps the action, so a strong pointer here would keep the screen alive
    // through its own button.
    std::weak_ptr<QMBRLocationTableViewController> weak =
        std::static_pointer_cast<QMBRLocationTableViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(QMBRMapTypeControl::mapsButton([weak] {
        if (auto s = weak.lock()) s->goToGoogleMaps();
    }));
    changeMap();
}

void QMBRLocationTableViewController::placePin(kit::Coordinate2D c, const std::string& title, const std::string& subtitle) {
    // Stored before the timeline is asked below, because the request returns early without it.
    m_location = c;
    if (m_mapView) {
        auto pin = ParkPlaceMark::initWithCoordinate(c);
        pin->setTitle(title);
        pin->setSubTitle(subtitle);
        m_mapView->removeAllAnnotations();
        m_mapView->addAnnotation(pin);
        m_mapView->setRegion({c, {kSpan, kSpan}}, true);
    }
    if (auto t = timeline()) timelineRequestForPageSince_id(*t, 1, "");
}

void QMBRLocationTableViewController::showNotFound() {
    if (!m_mapView) return;
    // A second failure finds the label in place and adds no other.
    if (!m_notFound) {
        m_notFound = kit::Label::make({0, 60, m_mapView->bounds().size.width, 40}, "This place could not be found.");
        m_notFound->setTextAlignment(kit::TextAlignment::Center);
        m_notFound->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        m_notFound->setBackgroundColor(kit::Color::gray(1, 0.8));
        m_mapView->addSubview(m_notFound);
    }
}

void QMBRLocationTableViewController::changeMap() {
    std::string address;
    std::string title = m_screenName, subtitle = m_userLocation;
    if (m_message && !m_message->placeId().empty()) {
        // A tweet's Twitter place wins over its coordinates.
        address = m_message->placeFullName() + ", " + m_message->placeCountry();
        title = m_message->placeFullName();
        subtitle = m_message->placeCountry();
    } else if (auto pair = QMBRAddressLookup::parseCoordinatePair(m_userLocation)) {
        placePin(*pair, "sometitle", m_userLocation);
        return;
    } else {
        address = m_userLocation;
    }
    // A place with neither name nor country gives just a comma and a space, and a location string
    // may be blank. Neither names anything to look up, while "Berlin, Germany" passes.
    if (address.find_first_not_of(" ,") == std::string::npos) return showNotFound();
    if (!m_overlay) m_overlay = windowOverlay::initWithView(view());
    m_overlay->setText("Finding location...");
    m_overlay->show();
    // Set before the lookup starts, so that an answer arriving at once still ends with it false.
    m_lookingUp = true;
    std::weak_ptr<QMBRLocationTableViewController> weak =
        std::static_pointer_cast<QMBRLocationTableViewController>(shared_from_this());
    // The title and subtitle travel as copies, because the locals are gone when a later answer
    // comes. The screen may be gone too, hence the weak pointer.
    QMBRAddressLookup::lookUp(address, [weak, title, subtitle](std::optional<kit::Coordinate2D> place) {
        auto s = weak.lock();
        if (!s) return;
        s->m_lookingUp = false;
        if (s->m_overlay) s->m_overlay->hide();
        if (place) s->placePin(*place, title, subtitle);
        else s->showNotFound();
    });
}

void QMBRLocationTableViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) {
    // Until the pin stands there is nowhere to search around; the pin asks for page 1 itself.
    if (!m_location) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return;
    // Set before the request, so the answer has this timeline to go to.
    client->setDelegate(t.shared_from_this());
    char value[96];
    // Latitude comes first, then longitude and radius, as in 37.774900,-122.419400,2mi. The
    // longest valid pair makes 26 characters, well within the buffer.
    std::snprintf(value, sizeof value, "%.6f,%.6f,%s", m_location->latitude, m_location->longitude, kRadius);
    client->getResultsWithLocationWithPage(value, page, sinceId);
}

void QMBRLocationTableViewController::goToGoogleMaps() {
    // The place the pin stands on; a place that was never found has nothing to hand over.
    if (!m_location) return;
    const std::string url = QMBRAddressLookup::mapsURL(*m_location);
    if (!url.empty()) kit::Application::sharedApplication().openURL(url);
}

kit::MapPinStyle QMBRLocationTableViewController::mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation&) {
    kit::MapPinStyle style;
    style.color = kit::Color::rgb8(150, 70, 200);
    style.calloutOffset = {-5, 5};
    return style;
}

void QMBRLocationTableViewController::viewWillAppear(bool animated) {
    QMBRTimelineViewController::viewWillAppear(animated);
    // The theme may have changed while another screen was in front, so the map is matched again on
    // each appearance.
    if (m_mapView) QMBRMapTypeControl::followTheme(*m_mapView);
}
