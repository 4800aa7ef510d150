#pragma once
// Tweets posted within a chosen radius of the device's position, as an ordinary timeline, optionally
// limited to a phrase. It finds the position each time it appears, then searches around it; the radius
// (2, 5, 10, 25, 50 or 100) is chosen from a bar button and kept in "nearbyRadius", the unit follows
// the metric setting.
#include <memory>
#include <string>

#include "kit/location/LocationManager.h"
#include "timelines/QMBRTimelineViewController.h"

class windowOverlay;

class QMBRNearbyListViewController : public QMBRTimelineViewController, public kit::LocationManagerDelegate {
public:
    static constexpr const char* kRadii[] = {"2", "5", "10", "25", "50", "100"};
    static constexpr const char* kEscapedComma = "%2C";

    static std::shared_ptr<QMBRNearbyListViewController> init();

    void setSearchPhrase(std::string phrase) { m_searchPhrase = std::move(phrase); }
    const std::string& searchPhrase() const { return m_searchPhrase; }
    const std::string& geocode() const { return m_geocode; }
    const std::string& distance() const { return m_distance; }
    const std::string& distanceType() const { return m_distanceType; }
    // "5 km": what the radius button reads.
    std::string radiusTitle() const { return m_distance + " " + m_distanceType; }
    const std::shared_ptr<kit::LocationManager>& locationManager() const { return m_locationManager; }
    const std::shared_ptr<windowOverlay>& overlay() const { return m_overlay; }

    // The radius sheet and a choice from it (0-5 a radius, anything else keeps the radius); either way
    // the search starts over around the last position.
    void postButton();
    void chooseRadius(int64_t index);

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void locationManagerDidUpdateLocation(kit::LocationManager&, const kit::LocationFix& fix) override;
    void locationManagerDidFail(kit::LocationManager&, const std::string& error) override;

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string&) override {
        timelineRequestForPageSince_id(t, page, sinceId);
    }

private:
    // The first page around the position: the geocode value with its separator before the radius.
    void requestFirstPage(const std::string& separator);
    std::string m_searchPhrase;
    std::string m_geocode;
    std::string m_distance = "5";
    std::string m_distanceType = "mi";
    std::shared_ptr<kit::LocationManager> m_locationManager;
    std::shared_ptr<windowOverlay> m_overlay;
};
