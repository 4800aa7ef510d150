#include "search/SearchScreens.h"

#include <cstdlib>

#include "app/CorvanaScreenFactory.h"
#include "kit/foundation/Deployment.h"
#include "kit/location/LocationManager.h"
#include "net/QMBRSavedSearches.h"
#include "search/QMBRMoment.h"
#include "search/QMBRMomentsViewController.h"
#include "search/QMBRNearbyListViewController.h"
#include "search/QMBRSearchMenuViewController.h"
#include "search/QMBRSearchViewController.h"
#include "search/QMBRTrendLocations.h"
#include "search/QMBRTrendsViewController.h"
#include "search/QMBRUserSearchViewController.h"

namespace {

std::string stringParam(const kit::Value& params, const char* key) {
    if (!params.isDictionary()) return {};
    const auto& d = params.dictionary();
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.string() : std::string();
}

// A deployment can fix the position ("location.scripted = 51.5,-0.12"): scripted runs and window tests
// have no location service to ask.
void installScriptedLocation() {
    const std::string fixed = kit::deployment::value("location.scripted");
    const auto comma = fixed.find(',');
    if (comma == std::string::npos) return;
    char* end = nullptr;
    const double lat = std::strtod(fixed.c_str(), &end);
    const double lon = std::strtod(fixed.c_str() + comma + 1, &end);
    kit::ScriptedLocationManager::setScript({kit::LocationFix{lat, lon}, std::nullopt});
}

}  // namespace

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
        screen->setQuery(stringParam(params, "query"));
        return screen;
    });
    CorvanaScreenFactory::registerMaker("search.moments", [](const kit::Value&) { return QMBRMomentsViewController::init(); });
    CorvanaScreenFactory::registerMaker("search.trends", [](const kit::Value&) { return QMBRTrendsViewController::init(); });
    CorvanaScreenFactory::registerMaker("search.nearby.list", [](const kit::Value& params) {
        auto screen = QMBRNearbyListViewController::init();
        screen->setSearchPhrase(stringParam(params, "phrase"));
        return screen;
    });
}
