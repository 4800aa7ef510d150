/*
 * Shows the place a location string names as one pin, on a map that fills the view. The text and,
 * for the picker, the centre handler have to be set before the view loads, because viewDidLoad
 * decides on the reticle and then starts changeMap. The coordinate comes from the text itself or
 * from a background lookup, and placePin keeps it in m_place for the maps button. The handler is
 * fed separately, by the map's reports of its moves.
 */
#include "search/QMBRLocationViewController.h"

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/SegmentedControl.h"
#include "model/windowOverlay.h"
#include "search/ParkPlaceMark.h"
#include "net/QMBRAddressLookup.h"
#include "search/QMBRMapTypeControl.h"

std::shared_ptr<QMBRLocationViewController> QMBRLocationViewController::init() {
    return std::make_shared<QMBRLocationViewController>();
}

void QMBRLocationViewController::setLocation(const std::string& text) {
    m_userLocation = QMBRAddressLookup::withoutLocationPrefixes(text);
}

void QMBRLocationViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    setTitle("Location");
    auto v = view();
    m_mapView = kit::MapView::make(v->bounds());
    m_mapView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_mapView->setAutoresizesSubviews(true);
    // The controller and delegate bases are not related to each other, so the pointer is cast down
    // to this class first and then to the delegate.
    m_mapView->setDelegate(std::static_pointer_cast<kit::MapViewDelegate>(
        std::static_pointer_cast<QMBRLocationViewController>(shared_from_this())));
    v->addSubview(m_mapView);
    m_buttonBarSegmentedControl = QMBRMapTypeControl::make(m_mapView, {30, 10, std::max(0.0, v->bounds().size.width - 70), 30});
    m_buttonBarSegmentedControl->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    // Inside the map, which fills the view: a native map covers siblings but shows its own subviews.
    m_mapView->addSubview(m_buttonBarSegmentedControl);
    std::weak_ptr<QMBRLocationViewController> weak = std::static_pointer_cast<QMBRLocationViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(QMBRMapTypeControl::mapsButton([weak] {
        if (auto s = weak.lock()) s->goToGoogleMaps();
    }));
    if (m_centreHandler) {
        const kit::Size size = m_mapView->bounds().size;
        // Half of 22 is 11, so in a map of 320 by 400 the reticle starts at 149, 189 and its
        // middle lies on 160, 200. The flexible margins on its four sides keep it centred when the
        // map changes size.
        m_reticle = kit::ImageView::make(kit::imageNamed("reticle.png"), {size.width / 2 - 11, size.height / 2 - 11, 22, 22});
        m_reticle->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin |
                                       kit::AutoresizingFlexibleTopMargin | kit::AutoresizingFlexibleBottomMargin);
        m_reticle->setAccessibilityLabel("Map centre");
        m_mapView->addSubview(m_reticle);
    }
    changeMap();
}

void QMBRLocationViewController::placePin(kit::Coordinate2D c, const std::string& title) {
    m_place = c;
    if (!m_mapView) return;
    auto pin = ParkPlaceMark::initWithCoordinate(c);
    pin->setTitle(title);
    pin->setSubTitle(m_userLocation);
    // Drops the pin of an earlier changeMap, so the new one stands alone.
    m_mapView->removeAllAnnotations();
    m_mapView->addAnnotation(pin);
    const double span = m_centreHandler ? kPickerSpan : kSpan;
    m_mapView->setRegion({c, {span, span}}, true);
}

void QMBRLocationViewController::showNotFound() {
    if (!m_mapView || m_notFound) return;
    m_notFound = kit::Label::make({0, 60, m_mapView->bounds().size.width, 40}, "This place could not be found.");
    m_notFound->setTextAlignment(kit::TextAlignment::Center);
    m_notFound->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_notFound->setBackgroundColor(kit::Color::gray(1, 0.8));
    m_mapView->addSubview(m_notFound);
}

void QMBRLocationViewController::changeMap() {
    // A coordinate pair needs no lookup and is placed at once. The test after it stops an empty
    // text, or one of blanks and commas, from being looked up.
    if (auto pair = QMBRAddressLookup::parseCoordinatePair(m_userLocation)) return placePin(*pair, "sometitle");
    if (m_userLocation.find_first_not_of(" ,") == std::string::npos) return showNotFound();
    if (!m_overlay) m_overlay = windowOverlay::initWithView(view());
    m_overlay->setText("Finding location...");
    m_overlay->show();
    m_lookingUp = true;
    std::weak_ptr<QMBRLocationViewController> weak = std::static_pointer_cast<QMBRLocationViewController>(shared_from_this());
    // Copied, so the callback has the name without reaching into a screen that may have closed.
    const std::string title = m_screenName;
    QMBRAddressLookup::lookUp(m_userLocation, [weak, title](std::optional<kit::Coordinate2D> place) {
        auto s = weak.lock();
        if (!s) return;
        // Runs for both outcomes, so a failed lookup takes the overlay down too.
        s->m_lookingUp = false;
        if (s->m_overlay) s->m_overlay->hide();
        if (place) s->placePin(*place, title);
        else s->showNotFound();
    });
}

void QMBRLocationViewController::mapViewRegionDidChangeAnimated(kit::MapView& map, bool) {
    if (m_centreHandler) m_centreHandler(map.centerCoordinate());
}

void QMBRLocationViewController::goToGoogleMaps() {
    // Empty until placePin has run, so the button does nothing before a first place is found.
    if (!m_place) return;
    const std::string url = QMBRAddressLookup::mapsURL(*m_place);
    if (url.empty()) return;
    // On the next pass of the main loop, after the button has finished its own work.
    kit::RunLoop::main().post([url] { kit::Application::sharedApplication().openURL(url); });
}

kit::MapPinStyle QMBRLocationViewController::mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation&) {
    kit::MapPinStyle style;
    style.color = kit::Color::rgb8(150, 70, 200);
    style.calloutOffset = {-5, 5};
    return style;
}

void QMBRLocationViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    if (m_mapView) QMBRMapTypeControl::followTheme(*m_mapView);
}
