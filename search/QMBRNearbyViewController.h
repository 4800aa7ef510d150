#pragma once
// Recent tweets around the user on a map. It finds the position, centres the map there, and each time
// the visible region settles searches for tweets within a radius taken from the region's width. Each
// author counts once (the first tweet decides) and becomes a pin when that tweet has a position; a
// pin's callout opens the tweet. The options button leads to the same search as a list.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/components/MapView.h"
#include "kit/foundation/Token.h"
#include "kit/location/LocationManager.h"
#include "kit/ui/ViewController.h"

class ParkPlaceMark;
class QMBRMessage;
class windowOverlay;
namespace kit {
class SegmentedControl;
}

class QMBRNearbyViewController : public kit::ViewController,
                                 public kit::LocationManagerDelegate,
                                 public kit::MapViewDelegate {
public:
    using Messages = std::vector<std::shared_ptr<QMBRMessage>>;
    static constexpr const char* kEscapedComma = "%2C";
    static constexpr double kOverlayDelay = 1.0;

    static std::shared_ptr<QMBRNearbyViewController> init();

    const std::shared_ptr<kit::MapView>& mapView() const { return m_mapView; }
    const std::shared_ptr<kit::SegmentedControl>& mapTypeControl() const { return m_buttonBarSegmentedControl; }
    const std::shared_ptr<kit::LocationManager>& locationManager() const { return m_locationManager; }
    const std::shared_ptr<windowOverlay>& overlay() const { return m_overlay; }
    bool isLoading() const { return m_loading; }
    const std::string& geocode() const { return m_geocode; }
    const std::string& distanceType() const { return m_distanceType; }
    const Messages& messageStatuses() const { return m_messageStatuses; }
    const std::vector<std::string>& screenNames() const { return m_screenNames; }
    int32_t totalId() const { return m_totalId; }
    bool hasResults() const { return m_passMessages.has_value(); }

    // The radius searched for a region: its longitude span times 40, whole.
    static std::string radiusForSpan(double longitudeDelta);
    // Pins for a result set: one per new author whose first tweet has a position.
    void addPins(const Messages& messages);
    // Opens the tweet behind the pin with this id.
    void hitAnnotation(int64_t tag);
    // The options sheet ("List of Nearby Tweets").
    void postButton();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void locationManagerDidUpdateLocation(kit::LocationManager&, const kit::LocationFix& fix) override;
    void locationManagerDidFail(kit::LocationManager&, const std::string& error) override;

    void mapViewRegionDidChangeAnimated(kit::MapView&, bool animated) override;
    kit::MapPinStyle mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation&) override;
    void mapViewCalloutAccessoryTapped(kit::MapView&, const std::shared_ptr<kit::MapAnnotation>&, int64_t tag) override;

private:
    void searchAnswered(const std::optional<Messages>& messages);
    void dismissOverlaySoon();

    std::shared_ptr<kit::LocationManager> m_locationManager;
    std::shared_ptr<kit::MapView> m_mapView;
    std::shared_ptr<kit::SegmentedControl> m_buttonBarSegmentedControl;
    std::shared_ptr<windowOverlay> m_overlay;
    kit::Token m_overlayTimer;
    bool m_loading = false;
    std::string m_geocode;
    std::string m_distanceType = "km";
    double m_myLat = 0, m_myLong = 0;
    Messages m_messageStatuses;
    std::vector<std::string> m_screenNames;
    int32_t m_totalId = 0;
    std::optional<Messages> m_passMessages;
    Messages m_currPassMessages;
};
