#pragma once
// One place on a map with its pin, for screens that show where something is (a tweet's position in
// its detail). Made by the screen factory's "map" kind from "lat", "lon", "title" and optional
// "subtitle" and "span" (degrees); its view can be embedded as a child screen's.
#include <memory>
#include <string>

#include "kit/components/MapView.h"
#include "kit/foundation/Value.h"
#include "kit/ui/ViewController.h"

class QMBRPinMapViewController : public kit::ViewController, public kit::MapViewDelegate {
public:
    static constexpr double kDefaultSpan = 0.01;
    // Null when the parameters name no place on the globe.
    static std::shared_ptr<QMBRPinMapViewController> initWithParams(const kit::Value& params);

    kit::Coordinate2D coordinate() const { return m_coordinate; }
    const std::shared_ptr<kit::MapView>& mapView() const { return m_mapView; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    kit::MapPinStyle mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation&) override;

private:
    kit::Coordinate2D m_coordinate;
    double m_span = kDefaultSpan;
    std::string m_title, m_subtitle;
    std::shared_ptr<kit::MapView> m_mapView;
};
