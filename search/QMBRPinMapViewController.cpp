/*
 * Builds a one-pin map screen from a parameter dictionary. initWithParams checks the coordinate
 * and fills the fields; loadView reads them later to make the map, its pin and its region, so a
 * change after that would not reach the map already built.
 */
#include "search/QMBRPinMapViewController.h"

#include <cstdlib>
#include <optional>

#include "search/ParkPlaceMark.h"
#include "search/QMBRMapTypeControl.h"

namespace {

// Accepts a double, an int or text. Text counts when strtod consumes the whole string: "51.5"
// gives 51.5, while "51.5N" and "" give nothing.
std::optional<double> numberParam(const kit::Value::Dictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    if (it->second.isDouble() || it->second.isInt()) return it->second.toDouble();
    if (it->second.isString()) {
        char* end = nullptr;
        const std::string& s = it->second.string();
        const double v = std::strtod(s.c_str(), &end);
        if (!s.empty() && end == s.c_str() + s.size()) return v;
    }
    return std::nullopt;
}

std::string stringParam(const kit::Value::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.string() : std::string();
}

}  // namespace

std::shared_ptr<QMBRPinMapViewController> QMBRPinMapViewController::initWithParams(const kit::Value& params) {
    if (!params.isDictionary()) return nullptr;
    const auto& d = params.dictionary();
    auto lat = numberParam(d, "lat"), lon = numberParam(d, "lon");
    if (!lat || !lon || !kit::isValidCoordinate({*lat, *lon})) return nullptr;
    auto s = std::make_shared<QMBRPinMapViewController>();
    s->m_coordinate = {*lat, *lon};
    // A zero, negative or unreadable span leaves kDefaultSpan in place.
    if (auto span = numberParam(d, "span"); span && *span > 0) s->m_span = *span;
    s->m_title = stringParam(d, "title");
    s->m_subtitle = stringParam(d, "subtitle");
    return s;
}

void QMBRPinMapViewController::loadView() {
    // The size is a starting value; the flexible mask lets the map follow the view that holds it.
    m_mapView = kit::MapView::make({0, 0, 320, 200});
    m_mapView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_mapView->setDelegate(std::static_pointer_cast<kit::MapViewDelegate>(
        std::static_pointer_cast<QMBRPinMapViewController>(shared_from_this())));
    auto pin = ParkPlaceMark::initWithCoordinate(m_coordinate);
    pin->setTitle(m_title);
    pin->setSubTitle(m_subtitle);
    m_mapView->addAnnotation(pin);
    // The same span serves latitude and longitude. No animation, so the map opens on the place
    // instead of travelling there.
    m_mapView->setRegion({m_coordinate, {m_span, m_span}}, false);
    setView(m_mapView);
}

kit::MapPinStyle QMBRPinMapViewController::mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation&) {
    kit::MapPinStyle style;
    style.color = kit::Color::rgb8(150, 70, 200);
    return style;
}

void QMBRPinMapViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // The map is null until loadView has run.
    if (m_mapView) QMBRMapTypeControl::followTheme(*m_mapView);
}
