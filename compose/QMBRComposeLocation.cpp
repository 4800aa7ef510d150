/*
 * Carries one location from request to tweet. A menu choice or geotag() starts the location
 * service through getCurrentLocation(), and a fix arrives in updateLocationWithCoords(), which
 * stores the position, marks the screen's location button and shows the badge. A geocoder answer
 * may later replace the badge's coordinates with a city name. The mode flags decide what post(),
 * postWithSchedule() and updateProfileLocation() send, while removeLocation() resets position,
 * place and flags together. The screen is held weakly and locked on each use, so its callbacks do
 * nothing once it has gone.
 */
#include "compose/QMBRComposeLocation.h"

#include <cstdio>

#include "cells/QMBRMenu.h"
#include "compose/QMBRTweetPostGeoViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Deployment.h"
#include "kit/graphics/Font.h"
#include "kit/location/Geocoder.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRShortenerClient.h"

namespace {

std::string format(const char* pattern, double a, double b) {
    char buf[96];
    // snprintf cuts the text at the buffer's end instead of writing past it; a latitude and
    // longitude at six decimals take far less than 96 bytes.
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

}  // namespace

std::shared_ptr<QMBRComposeLocation> QMBRComposeLocation::make(std::weak_ptr<QMBRTweetPostViewController> screen) {
    // The constructor is private, so make_shared cannot reach it. The object must be owned by a
    // shared_ptr because the delegates and callbacks come from shared_from_this().
    return std::shared_ptr<QMBRComposeLocation>(new QMBRComposeLocation(std::move(screen)));
}

QMBRComposeLocation::~QMBRComposeLocation() {
    // locationManager() hands out shared ownership, so the manager can outlive this object;
    // stopping it here ends its updates.
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
}

std::shared_ptr<kit::AlertController> QMBRComposeLocation::locationButtonPushed() {
    // One non-zero coordinate is enough to count as attached: latitude 0 with longitude 12.5 leads
    // to removal, not to the menu.
    if (m_currentlat != 0 || m_currentlong != 0 || !m_placeId.empty()) {
        removeLocation();
        return nullptr;
    }
    // The menu entries hold a weak pointer, so an open sheet does not keep this object alive and a
    // late choice does nothing.
    std::weak_ptr<QMBRComposeLocation> weak = shared_from_this();
    auto attach = [weak](Attachment what) {
        return [weak, what] {
            if (auto self = weak.lock()) self->choose(what);
        };
    };
    QMBRMenu menu;
    menu.add("Attach Exact Location", attach(Attachment::Exact))
        .add("Attach Nearby Location", attach(Attachment::Nearby))
        .add("Add Map Link", attach(Attachment::MapLink))
        .add("Update Profile Location", attach(Attachment::Profile));
    return menu.sheet(kMenuTitle);
}

void QMBRComposeLocation::choose(Attachment what) {
    if (auto s = m_screen.lock()) s->showHud("Getting location...");
    getCurrentLocation(what == Attachment::MapLink);
    // Assigning all three flags makes the entries exclusive. MapLink matches none of them, so
    // post() returns false and the position reaches the tweet only as a link in its text.
    m_locationTweet = what == Attachment::Exact;
    m_locationRough = what == Attachment::Nearby;
    m_locationProfile = what == Attachment::Profile;
}

void QMBRComposeLocation::showBadge(const std::string& text) {
    auto s = m_screen.lock();
    if (!s || !s->view()) return;
    if (!m_geoButton) {
        m_geoButton = kit::Label::make();
        m_geoButton->setFont(kit::Font::systemFont(12));
        m_geoButton->setTextColor(kit::Color::grayColor());
        m_geoButton->setAccessibilityLabel("Location");
        // A tap on the badge offers the places near the attached position.
        m_geoButton->setUserInteractionEnabled(true);
        // This object owns the label, so a strong capture in the label's recognizer would form a
        // cycle and neither would be freed.
        std::weak_ptr<QMBRComposeLocation> weak = shared_from_this();
        m_geoButton->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
            if (auto self = weak.lock()) self->openPlaces();
        }));
        s->view()->addSubview(m_geoButton);
    }
    const kit::Rect b = s->view()->bounds();
    // The frame is worked out on each call, so it follows the view's current size: a 320 by 480
    // view gives x 8, y 456, width 304, height 20.
    m_geoButton->setFrame(kit::Rect(8, b.height() - 24, b.width() - 16, 20));
    m_geoButton->setText(text);
    // Undoes the hiding done by removeLocation() and locationManagerDidFail(), which set both the
    // hidden flag and alpha 0.
    m_geoButton->setHidden(false);
    m_geoButton->setAlpha(0.7);
}

void QMBRComposeLocation::getCurrentLocation(bool mapLink) {
    m_showMap = mapLink;
    showBadge("Locating...");
    // The previous manager is stopped before its pointer is replaced; otherwise it could go on
    // reporting beside the new one.
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    m_locationManager = kit::LocationManager::make();
    m_locationManager->setDelegate(std::static_pointer_cast<kit::LocationManagerDelegate>(shared_from_this()));
    m_locationManager->startUpdatingLocation();
}

void QMBRComposeLocation::locationManagerDidUpdateLocation(kit::LocationManager&, const kit::LocationFix& fix) {
    // The callee takes longitude first. The empty strings clear any place id attached earlier and
    // send the badge to the geocoder for its name.
    updateLocationWithCoords(fix.longitude, fix.latitude, {}, {});
}

void QMBRComposeLocation::locationManagerDidFail(kit::LocationManager&, const std::string&) {
    auto s = m_screen.lock();
    if (!s) return;
    s->dismissHud();
    if (m_geoButton) {
        m_geoButton->setAlpha(0);
        m_geoButton->setHidden(true);
    }
    auto a = kit::AlertController::make("Location Error",
                                        "We could not get your location, unfortunately this feature requires your location",
                                        kit::AlertControllerStyle::Alert);
    a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    s->presentViewController(a, true);
}

std::string QMBRComposeLocation::mapLink(double latitude, double longitude) {
    std::string host = kit::deployment::value("maps.base", "https://maps.google.com");
    while (host.ends_with('/')) host.pop_back();
    // Trailing slashes are gone from the host by now, so exactly one separates it from the path.
    // Latitude comes first: 51.5 and -0.12 give the query 51.500000,-0.120000.
    return host + "/maps?q=" + format("%.6f,%.6f", latitude, longitude);
}

void QMBRComposeLocation::updateLocationWithCoords(double longitude, double latitude, const std::string& placeId,
                                                   const std::string& placeName) {
    auto s = m_screen.lock();
    // With the screen gone nothing is stored, so a late fix cannot change the attachment.
    if (!s) return;
    s->dismissHud();
    m_currentlong = longitude;
    m_currentlat = latitude;
    m_placeId = placeId;
    s->setPlaceId(placeId);
    if (m_showMap) {
        if (auto shortener = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRShortenerClient>()) {
            // The screen, not this object, is the delegate and receives the short link. With no
            // idle client the link is skipped, and the flag is still cleared below, so later fixes
            // do not append it again.
            shortener->setDelegate(std::static_pointer_cast<QMBRShortenerClientDelegate>(s));
            shortener->shortenAndAppend(mapLink(latitude, longitude));
        }
    }
    // Raised before the early return for named places, so a lookup still running for an older
    // position cannot overwrite the new name. If this attach gets 4 and a removal makes the
    // counter 5, the answer carrying 4 is dropped.
    const uint64_t attach = ++m_attaches;
    s->setLocationButton(true);
    showBadge(placeName.empty() ? format("%.6f, %.6f", latitude, longitude) : placeName);
    m_showMap = false;
    if (!placeName.empty()) return;
    // The badge names the city once the position is looked up: only an answer of exactly one
    // placemark names it, and one that comes after a later attach or a removal is dropped.
    if (!m_geocoder) m_geocoder = kit::Geocoder::make();
    std::weak_ptr<QMBRComposeLocation> weak = shared_from_this();
    // The coordinates are captured by value, so the badge text matches the position that was
    // looked up.
    m_geocoder->reverseGeocodeLocation({latitude, longitude}, [weak, attach, latitude, longitude](std::vector<kit::Placemark> placemarks) {
        auto self = weak.lock();
        if (!self || attach != self->m_attaches || placemarks.size() != 1) return;
        std::string name = placemarks[0].address(kit::Placemark::kCity);
        if (name.empty()) name = placemarks[0].address(kit::Placemark::kSubAdministrativeArea);
        if (name.empty()) return;
        // An exact attachment keeps rounded coordinates before the name, as in "51.50, -0.12
        // London"; otherwise the name stands alone.
        self->showBadge(self->m_locationTweet ? format("%.2f, %.2f ", latitude, longitude) + name : name);
    });
}

void QMBRComposeLocation::removeLocation() {
    // Makes any geocoder answer still on its way stale, so it cannot bring the badge back.
    ++m_attaches;
    m_currentlat = m_currentlong = 0;
    m_placeId.clear();
    // Nothing more may be attached behind the user's back: the service stops and no flag stays set.
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    m_locationTweet = m_locationRough = m_locationProfile = m_showMap = false;
    if (auto s = m_screen.lock()) {
        s->setPlaceId("");
        s->setLocationButton(false);
    }
    if (m_geoButton) {
        m_geoButton->setAlpha(0);
        m_geoButton->setHidden(true);
    }
}

std::shared_ptr<QMBRTweetPostGeoViewController> QMBRComposeLocation::openPlaces() {
    auto s = m_screen.lock();
    // Needs a position, not just a place id: with both coordinates at 0 there is nothing to search
    // around.
    if (!s || (m_currentlat == 0 && m_currentlong == 0)) return nullptr;
    auto nav = s->navigationController();
    if (!nav) return nullptr;
    auto chooser = QMBRTweetPostGeoViewController::make(m_screen, {m_currentlat, m_currentlong});
    nav->pushViewController(chooser, true);
    return chooser;
}

void QMBRComposeLocation::geotag(bool precise) {
    // Takes the same path as choose() but without the progress overlay. The profile flag is
    // cleared below, so automatic tagging does not change the profile.
    getCurrentLocation(false);
    m_locationTweet = precise;
    m_locationRough = !precise;
    m_locationProfile = false;
}

void QMBRComposeLocation::disableUpdating() {
    // The manager and the position are kept; the next getCurrentLocation() creates a new manager.
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
}

bool QMBRComposeLocation::post(QMBRTwitterPost& state) {
    if (!m_locationTweet && !m_locationRough) return false;
    // A place id wins over coordinates, in exact and nearby mode alike.
    if (!m_placeId.empty()) {
        state.postWithPlaceId(m_placeId);
        return true;
    }
    // Before the first fix both coordinates are 0, so the result is false and the caller posts
    // without a location.
    if (m_currentlat == 0 || m_currentlong == 0) return false;
    char lat[32], lon[32];
    std::snprintf(lat, sizeof lat, "%f", m_currentlat);
    std::snprintf(lon, sizeof lon, "%f", m_currentlong);
    if (m_locationRough) state.post(lat, lon, false);
    else state.post(lat, lon);
    return true;
}

bool QMBRComposeLocation::postWithSchedule(QMBRTwitterPost& state, const std::string& schedule) {
    // Follows the same flag and coordinate checks as post(), but does not consult the place id.
    if (!m_locationTweet && !m_locationRough) return false;
    if (m_currentlat == 0 || m_currentlong == 0) return false;
    char lat[32], lon[32];
    std::snprintf(lat, sizeof lat, "%f", m_currentlat);
    std::snprintf(lon, sizeof lon, "%f", m_currentlong);
    if (m_locationRough) state.postWithSchedule(lat, lon, schedule, false);
    else state.postWithSchedule(lat, lon, schedule);
    return true;
}

void QMBRComposeLocation::updateProfileLocation() {
    if (!m_locationProfile || m_currentlat == 0 || m_currentlong == 0) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    // The answers come back to this object, whose two handlers are empty, so the result stays
    // silent. With no idle client the update is skipped without a retry.
    client->setDelegate(std::static_pointer_cast<QMBRTwitterUserClientDelegate>(shared_from_this()));
    client->updateLocation(format("location=iPhone: %f,%f", m_currentlat, m_currentlong));
}
