/*
 * Fills the screen factory with makers for search, discovery and map screens. A maker runs only
 * when its kind is asked for: it creates the screen, copies the request's parameters into it and
 * hands it back for the factory to show. The archive classes and the optional scripted position
 * are set up first, ahead of any maker.
 */
#include "search/SearchScreens.h"

#include <cstdlib>

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Deployment.h"
#include "kit/location/LocationManager.h"
#include "model/QMBRMessage.h"
#include "net/QMBRSavedSearches.h"
#include "search/QMBRMoment.h"
#include "search/QMBRLocationTableViewController.h"
#include "search/QMBRLocationViewController.h"
#include "search/QMBRMomentsViewController.h"
#include "search/QMBRNearbyListViewController.h"
#include "search/QMBRNearbyViewController.h"
#include "search/QMBRPinMapViewController.h"
#include "search/QMBRSearchMenuViewController.h"
#include "search/QMBRSearchViewController.h"
#include "search/QMBRSuggestedCategoryViewController.h"
#include "model/QMBRTrendLocations.h"
#include "search/QMBRTrendsViewController.h"
#include "search/QMBRUserSearchViewController.h"

namespace {

// Gives an empty string when params is no dictionary, the key is absent or its value is not a
// string, so the makers can pass the result on without checks of their own.
std::string stringParam(const kit::Value& params, const char* key) {
    if (!params.isDictionary()) return {};
    const auto& d = params.dictionary();
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.string() : std::string();
}

// A deployment can fix the position ("location.scripted = 51.5,-0.12"): scripted runs and window tests
// have no location service to ask.
void installScriptedLocation() {
    // The comma decides whether a position is set: without one, as in an empty value, no script is
    // installed.
    const std::string fixed = kit::deployment::value("location.scripted");
    const auto comma = fixed.find(',');
    if (comma == std::string::npos) return;
    char* end = nullptr;
    // strtod stops at the first character that cannot belong to a number. For "51.5,-0.12" the
    // comma is at index 4, so this reads 51.5 and the next call, starting at index 5, reads -0.12.
    // Text that is not a number reads as 0.
    const double lat = std::strtod(fixed.c_str(), &end);
    const double lon = std::strtod(fixed.c_str() + comma + 1, &end);
    kit::ScriptedLocationManager::setScript({kit::LocationFix{lat, lon}, std::nullopt});
}

}  // namespace

// Call before the first request for one of these kinds, as the factory logs an error and opens
// nothing for a kind it does not know. Registering a kind again replaces its earlier maker.
void corvanaRegisterSearchScreens() {
    QMBRSavedSearches::registerArchiveClass();
    QMBRTrendLocations::registerArchiveClass();
    QMBRMoment::registerArchiveClass();
    installScriptedLocation();
    CorvanaScreenFactory::registerMaker("search.tab", [](const kit::Value&) { return QMBRSearchMenuViewController::init(); });
    CorvanaScreenFactory::registerMaker("search", [](const kit::Value& params) {
        auto screen = QMBRSearchViewController::init();
        screen->passSearchPhrase(stringParam(params, "query"));
        return screen;
    });
    CorvanaScreenFactory::registerMaker("search.users", [](const kit::Value& params) {
        auto screen = QMBRUserSearchViewController::init();
        // Has to happen before the screen is returned: its viewDidLoad sends the request with
        // whatever query it holds by then.
        screen->setQuery(stringParam(params, "query"));
        return screen;
    });
    CorvanaScreenFactory::registerMaker("search.moments", [](const kit::Value&) { return QMBRMomentsViewController::init(); });
    CorvanaScreenFactory::registerMaker("search.trends", [](const kit::Value&) { return QMBRTrendsViewController::init(); });
    CorvanaScreenFactory::registerMaker("search.nearby.list", [](const kit::Value& params) {
        auto screen = QMBRNearbyListViewController::init();
        // The phrase is optional; a request without one passes an empty string.
        screen->setSearchPhrase(stringParam(params, "phrase"));
        return screen;
    });
    CorvanaScreenFactory::registerMaker("search.nearby", [](const kit::Value&) { return QMBRNearbyViewController::init(); });
    CorvanaScreenFactory::registerMaker("search.suggested", [](const kit::Value&) { return QMBRSuggestedCategoryViewController::init(); });
    // A place and the tweets around it: "location" (a location string) or a tweet's "message", with the
    // "screen_name" that titles the pin.
    CorvanaScreenFactory::registerMaker("location", [](const kit::Value& params) {
        auto screen = QMBRLocationTableViewController::init();
        screen->setUsername(stringParam(params, "screen_name"));
        std::string location = stringParam(params, "location");
        if (params.isDictionary()) {
            // The message is optional, and a value that holds no QMBRMessage is passed over.
            auto it = params.dictionary().find("message");
            if (it != params.dictionary().end())
                if (auto m = it->second.getObject<QMBRMessage>()) {
                    screen->setMessage(m);
                    // A location given in the request wins over the message. Otherwise the first
                    // non-empty of geo, geoCoord and place name is taken: with geo empty and
                    // geoCoord "51.5,-0.12", the place name is not looked at.
                    if (location.empty()) location = !m->geo().empty() ? m->geo() : !m->geoCoord().empty() ? m->geoCoord() : m->placeFullName();
                }
        }
        // Set last, once the fallback is settled; it is still empty when neither the request nor
        // the message names a place.
        screen->setViewLocation(location);
        return screen;
    });
    // "centre" carries a callback object rather than text, so it is read with getObject; without
    // it the map opens with no handler set.
    CorvanaScreenFactory::registerMaker("location.map", [](const kit::Value& params) {
        auto screen = QMBRLocationViewController::init();
        screen->setUsername(stringParam(params, "screen_name"));
        screen->setLocation(stringParam(params, "location"));
        // An opener that wants the moved centre (the compose screen's place chooser) passes "centre".
        if (params.isDictionary())
            if (auto it = params.dictionary().find("centre"); it != params.dictionary().end())
                if (auto handler = it->second.getObject<kit::CoordinateHandler>()) screen->setCentreHandler(*handler);
        return screen;
    });
    // Passes the parameters on whole; reading them is left to initWithParams.
    CorvanaScreenFactory::registerMaker("map", [](const kit::Value& params) { return QMBRPinMapViewController::initWithParams(params); });
}
