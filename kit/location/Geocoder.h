#pragma once
// Names for positions: a reverse geocoder. One small interface with two implementations: a
// reverse-geocoding web service (the desktop has no system geocoder), and a scripted stand-in that
// tests drive. Every answer arrives on the main run loop as a list of placemarks; a failure, a
// timeout or a position the service cannot name is an empty list.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/LocationManager.h"

namespace kit {

struct Placemark {
    // Address dictionary keys.
    static constexpr const char* kCity = "City";
    static constexpr const char* kSubAdministrativeArea = "SubAdministrativeArea";
    static constexpr const char* kState = "State";
    static constexpr const char* kCountry = "Country";
    static constexpr const char* kCountryCode = "CountryCode";
    static constexpr const char* kName = "Name";

    LocationFix location;
    // Only the entries the service knew; a missing key means "not known", never "".
    std::map<std::string, std::string> addressDictionary;

    // The entry for key, or "" when there is none.
    std::string address(const std::string& key) const;
    bool operator==(const Placemark&) const = default;
};

using GeocodeCompletion = std::function<void(std::vector<Placemark>)>;

class Geocoder : public std::enable_shared_from_this<Geocoder> {
public:
    virtual ~Geocoder() = default;

    // A geocoder from the installed maker; without one, a scripted geocoder.
    static std::shared_ptr<Geocoder> make();
    using Maker = std::function<std::shared_ptr<Geocoder>()>;
    static void setMaker(Maker maker);

    // Looks the position up; `done` runs once, on the main run loop, never inside this call.
    virtual void reverseGeocodeLocation(const LocationFix& location, GeocodeCompletion done) = 0;
};

// The stand-in: answers with the scripted placemarks on the next turn of the main loop, or holds
// every request until the test answers it.
class ScriptedGeocoder : public Geocoder {
public:
    struct Script {
        // The answer to every request; none: requests wait for answerNext.
        std::optional<std::vector<Placemark>> answer;
    };
    static void setScript(Script script);
    // Every position asked for since the last reset, in order.
    static std::vector<LocationFix> requests();
    // Requests still waiting for an answer.
    static size_t pendingCount();
    // Answers the oldest waiting request now; false when none waits.
    static bool answerNext(std::vector<Placemark> placemarks);
    // Forgets the script, the requests and whatever was still waiting (unanswered).
    static void reset();

    void reverseGeocodeLocation(const LocationFix& location, GeocodeCompletion done) override;
};

// The web service: "<base>/reverse?format=jsonv2&lat=..&lon=.." answering one place whose
// "address" holds city/town/village, county, state and country, or {"error": ...}; names come in
// the user's preferred languages. Lookups run on the worker pool, at most one at a time and no
// closer together than `minimumInterval` seconds (the public service asks for no more than one a
// second): a request made while another runs waits, and replaces, answered with no placemarks,
// one that was already waiting for its turn.
class WebGeocoder : public Geocoder {
public:
    static constexpr const char* kDefaultBase = "https://nominatim.openstreetmap.org";
    static constexpr double kTimeoutSeconds = 15;

    // The user agent names the application, as the public service's usage policy asks.
    static std::shared_ptr<WebGeocoder> make(std::string base, std::string userAgent, double minimumInterval = 1.0);
    WebGeocoder(std::string base, std::string userAgent, double minimumInterval);

    void reverseGeocodeLocation(const LocationFix& location, GeocodeCompletion done) override;

    // The request address for a position; "" when no base is set.
    static std::string reverseURL(const std::string& base, const LocationFix& location);
    // The placemarks of a reply body: one for a place, none for an error or anything unreadable.
    static std::vector<Placemark> placemarksFromReply(const std::string& body);

private:
    std::string m_base;
    std::string m_userAgent;
    double m_minimumInterval;
};

}  // namespace kit
