#pragma once
// The compose screen's location: the "Location" menu, a fix from the location service, attaching
// it (exactly or as a nearby area, with an optional map link), the badge that shows it, removing
// it, and what goes with the tweet (coordinates or a place) and to the profile when it is sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/location/LocationManager.h"
#include "net/QMBRTwitterUserClient.h"

namespace kit {
class AlertController;
class Geocoder;
class Label;
}  // namespace kit
class QMBRTweetPostGeoViewController;
class QMBRTweetPostViewController;
class QMBRTwitterPost;

class QMBRComposeLocation final : public kit::LocationManagerDelegate,
                                  public QMBRTwitterUserClientDelegate,
                                  public std::enable_shared_from_this<QMBRComposeLocation> {
public:
    static constexpr const char* kMenuTitle = "Location";

    static std::shared_ptr<QMBRComposeLocation> make(std::weak_ptr<QMBRTweetPostViewController> screen);
    ~QMBRComposeLocation() override;

    // Removes an attached location at once; otherwise the menu (to be presented by the caller).
    std::shared_ptr<kit::AlertController> locationButtonPushed();
    // Shows the badge and starts the location service; the map link follows the fix when asked.
    void getCurrentLocation(bool mapLink);
    void updateLocationWithCoords(double longitude, double latitude, const std::string& placeId,
                                  const std::string& placeName);
    // The place chooser for the attached position, pushed over the compose screen (the badge's tap);
    // null when nothing is attached.
    std::shared_ptr<QMBRTweetPostGeoViewController> openPlaces();
    // Detaches the location, stops the location service and clears what would go with the tweet.
    void removeLocation();
    // Stops the location service (the screen went away); what is attached stays.
    void disableUpdating();
    // "Geotag all": a fix for the tweet each time the screen comes up, without the menu or the
    // progress overlay; the exact position when `precise`, else the area around it.
    void geotag(bool precise);

    // Posts the compose state with the attached location when one goes with the tweet; false when
    // none does (the caller posts plainly).
    bool post(QMBRTwitterPost& state);
    // The same for a scheduled tweet: the coordinates go with it (a place cannot, the send checks
    // refuse that first); false when no position goes with the tweet.
    bool postWithSchedule(QMBRTwitterPost& state, const std::string& schedule);
    // When the tweet is sent: the position to the profile, when asked for and known.
    void updateProfileLocation();
    // The web map link of a position.
    static std::string mapLink(double latitude, double longitude);

    double currentlat() const { return m_currentlat; }
    double currentlong() const { return m_currentlong; }
    const std::string& placeId() const { return m_placeId; }
    bool locationTweet() const { return m_locationTweet; }
    bool locationRough() const { return m_locationRough; }
    bool locationProfile() const { return m_locationProfile; }
    const std::shared_ptr<kit::Label>& geoButton() const { return m_geoButton; }
    const std::shared_ptr<kit::LocationManager>& locationManager() const { return m_locationManager; }

    void locationManagerDidUpdateLocation(kit::LocationManager&, const kit::LocationFix& fix) override;
    void locationManagerDidFail(kit::LocationManager&, const std::string& error) override;
    // The profile's location is updated on the side of a post the user is watching instead: its
    // answer, or its failure, is nothing the user asked to see.
    void twitterUserClientSucceeded(QMBRTwitterUserClient&) override {}
    // Nothing to tell: the profile location is a side effect of attaching a place; the tweet keeps its place.
    void twitterUserClientFailed(QMBRTwitterUserClient&) override {}

private:
    explicit QMBRComposeLocation(std::weak_ptr<QMBRTweetPostViewController> screen) : m_screen(std::move(screen)) {}
    // What a chosen menu entry attaches.
    enum class Attachment { Exact, Nearby, MapLink, Profile };
    void choose(Attachment what);
    void showBadge(const std::string& text);

    std::weak_ptr<QMBRTweetPostViewController> m_screen;
    double m_currentlat = 0;
    double m_currentlong = 0;
    std::string m_placeId;
    bool m_locationTweet = false;
    bool m_locationRough = false;
    bool m_locationProfile = false;
    bool m_showMap = false;
    uint64_t m_attaches = 0;  // counts attaches and removals, so a late city answer is recognised
    std::shared_ptr<kit::LocationManager> m_locationManager;
    std::shared_ptr<kit::Geocoder> m_geocoder;  // names the attached position for the badge
    std::shared_ptr<kit::Label> m_geoButton;
};
