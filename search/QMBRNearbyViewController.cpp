/*
 * Shows tweets near the map's centre as pins, one for each author. Loading the view starts the
 * search for a position; a fix clears m_loading and centres the map, the resulting region change
 * sends a search, and its answer becomes pins. From then on each settled region searches again and
 * adds to the pins already there. A counter gives each kept tweet an id that its pin carries as a
 * tag, and a tap on the callout uses that tag to find the tweet and open its detail screen.
 */
#include "search/QMBRNearbyViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/SegmentedControl.h"
#include "model/QMBRMessage.h"
#include "model/windowOverlay.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "search/ParkPlaceMark.h"
#include "net/QMBRAddressLookup.h"
#include "search/QMBRMapTypeControl.h"

namespace {

std::string lowered(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can have
    // for bytes beyond ASCII.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int32_t randomColourIndex() {
    // The engine is seeded once and kept, so successive pins continue one sequence. The remainder
    // is 0, 1 or 2, matching the three entries of the colour table in mapViewStyleForAnnotation; a
    // change to one needs the other.
    static std::mt19937 engine{std::random_device{}()};
    return static_cast<int32_t>(engine() % 3);
}

}  // namespace

std::shared_ptr<QMBRNearbyViewController> QMBRNearbyViewController::init() {
    auto s = std::make_shared<QMBRNearbyViewController>();
    s->m_locationManager = kit::LocationManager::make();
    s->m_locationManager->setDelegate(std::static_pointer_cast<kit::LocationManagerDelegate>(s));
    return s;
}

// Turns the map's width in degrees into the whole number used as the search radius: 0.05 gives "2"
// and 1.25 gives "50". The unit is added by the caller.
std::string QMBRNearbyViewController::radiusForSpan(double longitudeDelta) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(static_cast<float>(longitudeDelta)) * 40);
    return text;
}

void QMBRNearbyViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // Set before the map gets its delegate, so region changes reported while the map is being set
    // up do not search before a position is known.
    m_loading = true;
    auto v = view();
    m_mapView = kit::MapView::make(v->bounds());
    m_mapView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_mapView->setDelegate(std::static_pointer_cast<kit::MapViewDelegate>(
        std::static_pointer_cast<QMBRNearbyViewController>(shared_from_this())));
    v->addSubview(m_mapView);
    m_buttonBarSegmentedControl =
        QMBRMapTypeControl::make(m_mapView, {30, 74, std::max(0.0, v->bounds().size.width - 70), 30});
    // The view is made at the screen's size and only then fitted to its place: a flexible width keeps
    // the control's 30-point inset on both sizes, where flexible margins would push it off the left.
    m_buttonBarSegmentedControl->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    // Inside the map (which fills the view, so the frame is the same): a native map shows the map's
    // own subviews over itself, and would cover a sibling.
    m_mapView->addSubview(m_buttonBarSegmentedControl);
    m_overlay = windowOverlay::initWithView(v);
    m_overlay->setText("Finding location...");
    m_overlay->show();
    m_locationManager->startUpdatingLocation();
    m_mapView->setShowsUserLocation(true);
}

void QMBRNearbyViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    if (m_mapView) QMBRMapTypeControl::followTheme(*m_mapView);
    setTitle("Nearby");
    // The unit has to be set before the first search, which appends it to the radius. This screen
    // uses kilometres whatever the setting.
    m_distanceType = "km";
    std::weak_ptr<QMBRNearbyViewController> weak = std::static_pointer_cast<QMBRNearbyViewController>(shared_from_this());
    auto item = kit::BarButtonItem::withImage(kit::imageNamed("1510-share"), kit::BarButtonItemStyle::Bordered,
                                              [weak](kit::BarButtonItem&) {
                                                  if (auto s = weak.lock()) s->postButton();
                                              });
    item->setTitle("Options");  // the spoken name of the image button
    // The button is made anew at each appearance, so its state is taken from m_passMessages, which
    // has a value once a search has been answered; searchAnswered enables a button already on
    // screen.
    item->setEnabled(m_passMessages.has_value());
    navigationItem().setRightBarButtonItem(item);
}

void QMBRNearbyViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    // Leaving the screen ends the wait for a position and hides the overlay at once, without the
    // delay used after a fix.
    m_locationManager->stopUpdatingLocation();
    if (m_mapView) m_mapView->setShowsUserLocation(false);
    if (m_overlay) m_overlay->hide();
}

void QMBRNearbyViewController::dismissOverlaySoon() {
    // The timer's closure holds the overlay weakly, so a pending timer does not keep it alive
    // after the screen has gone.
    std::weak_ptr<windowOverlay> overlay = m_overlay;
    m_overlayTimer = kit::RunLoop::main().after(kOverlayDelay, [overlay] {
        if (auto o = overlay.lock()) o->hide();
    });
}

void QMBRNearbyViewController::locationManagerDidUpdateLocation(kit::LocationManager& manager, const kit::LocationFix& fix) {
    // A new fix starts over: the next answer counts as the first again. Pins and the authors
    // already seen are not touched here.
    m_passMessages.reset();
    m_currPassMessages.clear();
    m_myLat = fix.latitude;
    m_myLong = fix.longitude;
    manager.stopUpdatingLocation();
    dismissOverlaySoon();
    // The search follows the region change the centring causes, so the flag goes before it.
    m_loading = false;
    if (m_mapView) {
        m_mapView->setUserLocation(kit::Coordinate2D{fix.latitude, fix.longitude});
        // Nothing is requested here directly; the delegate call for the new region does it. If the
        // map settles at this span of 0.05, radiusForSpan makes it a 2 km search.
        m_mapView->setRegion({{fix.latitude, fix.longitude}, {0.05, 0.05}}, true);
    }
}

void QMBRNearbyViewController::locationManagerDidFail(kit::LocationManager& manager, const std::string&) {
    manager.stopUpdatingLocation();
    dismissOverlaySoon();
    // With the flag clear, moving the map by hand still searches around its centre although no
    // position was found.
    m_loading = false;
    auto alert = kit::AlertController::make("Location Error",
                                            "We could not get your location, unfortunately this feature requires your location",
                                            kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
}

void QMBRNearbyViewController::mapViewRegionDidChangeAnimated(kit::MapView& map, bool) {
    if (m_loading) return;
    const auto region = map.region();
    char text[96];
    // Takes the map's centre, not the device's position. A centre of 12.5, -7.25 with a span of
    // 0.05 leads to the search value "12.500000%2C-7.250000%2C2km".
    std::snprintf(text, sizeof text, "%.6f%s%.6f", region.center.latitude, kEscapedComma, region.center.longitude);
    m_geocode = text;
    const std::string geocode = m_geocode + kEscapedComma + radiusForSpan(region.span.longitudeDelta) + m_distanceType;
    // Every settled region searches, even while an earlier search is still out: both add pins. A
    // search only goes out while the loading flag is clear, so a failure of any kind leaves it clear.
    QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(), [&](QMBRTwitterClient& client) { client.getResultsWithLocationWithPage10(geocode, 1); },
        {.messages = [this](const std::optional<Messages>& messages) { searchAnswered(messages); },
         .failed = [this](const QMBRRequestFailure&) { m_loading = false; }});
}

void QMBRNearbyViewController::searchAnswered(const std::optional<Messages>& messages) {
    m_loading = false;
    // An answer without a list is treated as an empty one: no pins are added, but m_passMessages
    // gets a value and the button is enabled.
    const Messages list = messages.value_or(Messages{});
    // Keeps the first answer since the last fix, while m_currPassMessages is overwritten by each
    // one.
    if (!m_passMessages) m_passMessages = list;
    m_currPassMessages = list;
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(true);
    addPins(list);
}

void QMBRNearbyViewController::addPins(const Messages& messages) {
    for (const auto& m : messages) {
        if (!m) continue;
        // The id is assigned before the author check, but the counter moves on only for a kept
        // tweet. With the counter at 4, "Bob" takes 4; "bob" is given 5 and skipped; "amy" then
        // takes 5. Ids among the kept tweets therefore stay distinct.
        m->setIdentifierId(m_totalId);
        // One pin an author: the same screen name, whatever its case. "bob" is not "bobby".
        const std::string name = lowered(m->screenName());
        // The names build up over all searches, so an author pinned for an earlier region gets no
        // second pin when the map moves.
        if (std::any_of(m_screenNames.begin(), m_screenNames.end(), [&](const std::string& n) { return lowered(n) == name; }))
            continue;
        m_messageStatuses.push_back(m);
        m_screenNames.push_back(m->screenName());
        // The tweet's own coordinates are preferred; the location text is the fallback and yields
        // a pin only if it parses as a coordinate pair.
        std::string position = m->geo().empty() ? m->location() : m->geo();
        // The tweet readers write "geo" latitude first, whichever of the reply's two forms it came from.
        auto place = QMBRAddressLookup::parseCoordinatePair(QMBRAddressLookup::withoutLocationPrefixes(position));
        if (place && m_mapView) {
            auto pin = ParkPlaceMark::initWithCoordinate(*place);
            pin->setTitle(m->screenName());
            pin->setSubTitle(m->text());
            pin->setMessage(m);
            // Must equal the id given to the tweet above, because the tag is all that
            // hitAnnotation gets to find it by.
            pin->setTagId(m_totalId);
            m_mapView->addAnnotation(pin);
        }
        ++m_totalId;
    }
}

kit::MapPinStyle QMBRNearbyViewController::mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation& a) {
    kit::MapPinStyle style;
    style.calloutOffset = {-5, 5};
    auto* pin = dynamic_cast<const ParkPlaceMark*>(&a);
    // An annotation of another class keeps the default style apart from the callout offset, and
    // gets no detail button.
    if (!pin) return style;
    auto* mutablePin = const_cast<ParkPlaceMark*>(pin);
    // The colour is drawn when the pin's style is first asked for and stored in the pin, so later
    // calls return the same colour instead of a new random one. The annotation arrives const,
    // hence the cast above.
    if (!pin->colourIndex()) mutablePin->setColourIndex(randomColourIndex());
    static const kit::Color colours[] = {kit::Color::rgb8(230, 60, 50), kit::Color::rgb8(60, 180, 75), kit::Color::rgb8(150, 70, 200)};
    style.color = colours[*pin->colourIndex()];
    style.hasDetailButton = true;
    // The same number comes back as the tag when the callout's button is tapped.
    style.detailTag = pin->getTagId();
    return style;
}

void QMBRNearbyViewController::mapViewCalloutAccessoryTapped(kit::MapView&, const std::shared_ptr<kit::MapAnnotation>&, int64_t tag) {
    hitAnnotation(tag);
}

// Searches the kept tweets one by one for the id and opens the first match; a tag that belongs to
// none of them does nothing.
void QMBRNearbyViewController::hitAnnotation(int64_t tag) {
    for (const auto& m : m_messageStatuses) {
        if (m->identifierId() != tag) continue;
        kit::Value::Dictionary params;
        params["message"] = kit::Value::object(m);
        CorvanaScreenFactory::push(*this, "detail", kit::Value(std::move(params)));
        return;
    }
}

void QMBRNearbyViewController::postButton() {
    auto sheet = kit::AlertController::make("", "", kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRNearbyViewController> weak = std::static_pointer_cast<QMBRNearbyViewController>(shared_from_this());
    sheet->addAction({"List of Nearby Tweets", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          // Pushed without parameters, so neither the map's centre nor its radius
                          // is handed on to the list.
                          if (auto s = weak.lock()) CorvanaScreenFactory::push(*s, "search.nearby.list");
                      }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentViewController(sheet, true);
}
