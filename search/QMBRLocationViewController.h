#pragma once
// A place named by a location string on a plain map with one pin. A coordinate pair is used as it is;
// other text is looked up as an address in the background. In the compose screen's picker (a centre
// handler is set) a reticle marks the map's centre, the zoom is closer, and every settled move hands
// the centre to the handler.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/components/MapView.h"
#include "kit/ui/ViewController.h"

class windowOverlay;
namespace kit {
class ImageView;
class Label;
class SegmentedControl;
}  // namespace kit

class QMBRLocationViewController : public kit::ViewController, public kit::MapViewDelegate {
public:
    static constexpr double kSpan = 0.2;
    static constexpr double kPickerSpan = 0.04;

    static std::shared_ptr<QMBRLocationViewController> init();

    void setUsername(std::string name) { m_screenName = std::move(name); }
    void setLocation(const std::string& text);
    const std::string& userLocation() const { return m_userLocation; }
    // The picker's hook: called with the map's centre each time the map settles.
    void setCentreHandler(std::function<void(kit::Coordinate2D)> handler) { m_centreHandler = std::move(handler); }

    const std::shared_ptr<kit::MapView>& mapView() const { return m_mapView; }
    const std::shared_ptr<kit::ImageView>& reticle() const { return m_reticle; }
    std::shared_ptr<kit::Label> notFoundLabel() const { return m_notFound; }
    const std::optional<kit::Coordinate2D>& place() const { return m_place; }
    bool isLookingUp() const { return m_lookingUp; }

    void changeMap();
    void goToGoogleMaps();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void mapViewRegionDidChangeAnimated(kit::MapView&, bool animated) override;
    kit::MapPinStyle mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation&) override;

private:
    void placePin(kit::Coordinate2D c, const std::string& title);
    void showNotFound();

    std::shared_ptr<kit::MapView> m_mapView;
    std::shared_ptr<kit::SegmentedControl> m_buttonBarSegmentedControl;
    std::shared_ptr<kit::ImageView> m_reticle;
    std::shared_ptr<windowOverlay> m_overlay;
    std::shared_ptr<kit::Label> m_notFound;
    std::string m_screenName;
    std::string m_userLocation;
    std::function<void(kit::Coordinate2D)> m_centreHandler;
    std::optional<kit::Coordinate2D> m_place;
    bool m_lookingUp = false;
};
