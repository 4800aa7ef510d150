/*
 * Turns location text into coordinates and coordinates into street names or a maps page address.
 * Pure functions build the request URLs and read the JSON replies, while a blocking fetch joins
 * the two and runs inside background jobs for the asynchronous calls. An empty URL means that the
 * service is switched off: it passes through the same path and comes out as no result, so callers
 * need no separate check.
 */
#include "net/QMBRAddressLookup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Url.h"
#include "kit/net/UrlSession.h"

namespace QMBRAddressLookup {

namespace {

constexpr double kTimeout = 15;

// Blocks the calling thread until the reply or the timeout. The integer division accepts any 2xx
// status: 204 / 100 is 2, while 404 / 100 is 4 and gives nothing.
std::optional<std::string> fetch(const std::string& url) {
    if (url.empty()) return std::nullopt;
    kit::UrlRequest request;
    request.url = url;
    request.redirectPolicy = kit::RedirectPolicy::Follow;
    auto reply = kit::UrlSession::fetchSync(request, kTimeout);
    if (!reply || reply->response.statusCode / 100 != 2) {
        kit::log::debug("geocoding", "lookup failed: " + url);
        return std::nullopt;
    }
    return reply->body;
}

// The services the location screens use when the deployment names none; a setting left empty turns
// the lookups and the maps page off.
std::string base(const char* key) {
    const std::string fallback = std::string_view(key) == "maps.base" ? "https://maps.google.com" : "https://maps.googleapis.com";
    std::string b = kit::deployment::value(key, fallback);
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b;
}

// The whole text must be one finite number. strtod stops at the first character it cannot use, so
// "12abc" fails the end test, and "nan" or "inf", which it does accept, fail isfinite.
std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// Removes the prefixes wherever they stand, not just at the start. Each search begins again at the
// front, so a prefix formed by joining the text around a removed one goes too.
std::string withoutLocationPrefixes(std::string text) {
    for (const std::string prefix : {"iPhone:", "ÜT:"})
        for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) text.erase(at, prefix.size());
    return text;
}

std::optional<kit::Coordinate2D> parseCoordinatePair(const std::string& text, bool longitudeFirst) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            // Empty pieces are not stored, so a run of separators counts as one: "51.5, -0.12"
            // yields exactly two parts.
            if (!current.empty()) parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next part
            // is collected.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    if (parts.size() != 2) return std::nullopt;
    auto a = number(parts[0]), b = number(parts[1]);
    if (!a || !b) return std::nullopt;
    // The coordinate takes latitude first. With longitudeFirst, "-0.12,51.5" gives a = -0.12 and b
    // = 51.5, and the swap makes {51.5, -0.12}.
    kit::Coordinate2D c = longitudeFirst ? kit::Coordinate2D{*b, *a} : kit::Coordinate2D{*a, *b};
    if (!kit::isValidCoordinate(c)) return std::nullopt;
    return c;
}

std::string geocodingURL(const std::string& address) {
    const std::string b = base("geocoding.base");
    if (b.empty()) return {};
    // Escaping keeps a space or "&" in the address from breaking the query apart.
    return b + "/maps/api/geocode/json?address=" + kit::url::escapeComponent(address) + "&sensor=true";
}

std::optional<kit::Coordinate2D> placeFromReply(const std::string& body) {
    auto doc = kit::Json::parse(body);
    if (!doc) return std::nullopt;
    auto results = doc->root()["results"];
    // Several results are fine here and the first one is taken, unlike the reverse lookup, which
    // wants exactly one.
    if (!results.isArray() || results.size() == 0) return std::nullopt;
    auto location = results.at(0)["geometry"]["location"];
    auto lat = location["lat"].getDouble(), lng = location["lng"].getDouble();
    if (!lat || !lng) return std::nullopt;
    kit::Coordinate2D c{*lat, *lng};
    if (!kit::isValidCoordinate(c)) return std::nullopt;
    return c;
}

std::string streetAndLocalityFromReply(const std::string& body) {
    auto doc = kit::Json::parse(body);
    if (!doc) return {};
    auto results = doc->root()["results"];
    if (!results.isArray() || results.size() != 1) return {};
    std::string street, locality;
    for (auto component : results.at(0)["address_components"].elements()) {
        auto name = component["long_name"].getString();
        if (!name) continue;
        for (auto type : component["types"].elements()) {
            auto t = type.getString();
            // The first component of each type wins, and a component that lists both types fills
            // both names.
            if (t == "route" && street.empty()) street = std::string(*name);
            if (t == "locality" && locality.empty()) locality = std::string(*name);
        }
    }
    if (street.empty() && locality.empty()) return {};
    return street + ", " + locality;
}

std::optional<kit::Coordinate2D> addressLocation(const std::string& address) {
    // With no host configured the URL is empty and fetch returns before any request is made.
    auto body = fetch(geocodingURL(address));
    if (!body) return std::nullopt;
    return placeFromReply(*body);
}

void lookUp(const std::string& address, std::function<void(std::optional<kit::Coordinate2D>)> done) {
    kit::dispatch::async<std::optional<kit::Coordinate2D>>([address] { return addressLocation(address); }, std::move(done));
}

namespace {

// The URL is built on the calling thread, so the job captures only a finished string and the
// reader function. An empty URL still goes through the job, so done is answered with "" in that
// case as well.
void reverse(kit::Coordinate2D c, std::string (*read)(const std::string&), std::function<void(std::string)> done) {
    const std::string b = base("geocoding.base");
    // The longest valid pair, "-90.000000,-180.000000", takes 22 characters.
    char latlng[64];
    std::snprintf(latlng, sizeof latlng, "%.6f,%.6f", c.latitude, c.longitude);
    const std::string url = b.empty() ? std::string() : b + "/maps/api/geocode/json?latlng=" + latlng + "&sensor=true";
    kit::dispatch::async<std::string>(
        [url, read] {
            auto body = fetch(url);
            return body ? read(*body) : std::string();
        },
        std::move(done));
}

}  // namespace

void reverseLookUp(kit::Coordinate2D c, std::function<void(std::string)> done) {
    reverse(c, &streetAndLocalityFromReply, std::move(done));
}

// For 51.5, -0.12 the query reads "maps?q=51.50000,-0.12000&fll=51.50000,-0.12000".
std::string mapsURL(kit::Coordinate2D c) {
    const std::string b = base("maps.base");
    if (b.empty()) return {};
    char q[128];
    std::snprintf(q, sizeof q, "maps?q=%.5f,%.5f&fll=%.5f,%.5f", c.latitude, c.longitude, c.latitude, c.longitude);
    return b + "/" + q;
}

}  // namespace QMBRAddressLookup
