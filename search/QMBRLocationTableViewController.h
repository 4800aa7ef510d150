#pragma once
// A place on a map above the recent tweets posted within 2 miles of it. The place comes from a tweet's
// Twitter place, or from a location string: a coordinate pair is used as it is, any other text is
// looked up as an address (in the background). A place that cannot be found shows no pin, searches
// nothing and says so. The profile's location row and a tweet's position open it.
#include <memory>
#include <optional>
#include <string>

#include "kit/components/MapView.h"
#include "timelines/QMBRTimelineViewController.h"

class QMBRMessage;
class windowOverlay;
namespace kit {
class Image;
class Label;
class SegmentedControl;
}  // namespace kit

class QMBRLocationTableViewController : public QMBRTimelineViewController, public kit::MapViewDelegate {
public:
    static constexpr double kSpan = 0.0015;
    static constexpr const char* kRadius = "2mi";

    static std::shared_ptr<QMBRLocationTableViewController> init();

    void setUsername(std::string name) { m_screenName = std::move(name); }
    // The location string, without the prefixes some clients put before a position.
    void setViewLocation(const std::string& text);
    const std::string& userLocation() const { return m_userLocation; }
    void setMessage(std::shared_ptr<QMBRMessage> m) { m_message = std::move(m); }
    void setUserImage(std::shared_ptr<kit::Image> i) { m_userImage = std::move(i); }
    void setProfileImage(std::shared_ptr<kit::Image> i) { m_userImage = std::move(i); }

    const std::shared_ptr<kit::MapView>& mapView() const { return m_mapView; }
    const std::shared_ptr<kit::SegmentedControl>& mapTypeControl() const { return m_buttonBarSegmentedControl; }
    // Where the tweets are searched; nothing until the pin stands.
    const std::optional<kit::Coordinate2D>& location() const { return m_location; }
    // The line shown over the map when the place could not be found.
    std::shared_ptr<kit::Label> notFoundLabel() const { return m_notFound; }
    bool isLookingUp() const { return m_lookingUp; }

    // Places the pin (looking the place up when it needs to) and asks for the first page.
    void changeMap();
    // Hands the place to the maps page.
    void goToGoogleMaps();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string&) override {
        timelineRequestForPageSince_id(t, page, sinceId);
    }

    kit::MapPinStyle mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation&) override;

private:
    void placePin(kit::Coordinate2D c, const std::string& title, const std::string& subtitle);
    void showNotFound();

    std::shared_ptr<kit::MapView> m_mapView;
    std::shared_ptr<kit::SegmentedControl> m_buttonBarSegmentedControl;
    std::shared_ptr<windowOverlay> m_overlay;
    std::shared_ptr<kit::Label> m_notFound;
    std::string m_screenName;
    std::string m_userLocation;
    std::shared_ptr<kit::Image> m_userImage;
    std::shared_ptr<QMBRMessage> m_message;
    std::optional<kit::Coordinate2D> m_location;
    bool m_lookingUp = false;
};
