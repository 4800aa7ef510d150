#pragma once
// Places from location strings: a coordinate pair read as it is, or an address looked up through the
// geocoding web API ("/maps/api/geocode/json?address=…" under the deployment's "geocoding.base").
// A lookup never runs on the main thread and a failure is no place, never (0, 0). Also the maps page
// a place is handed to ("maps?q=…" under "maps.base").
#include <functional>
#include <optional>
#include <string>

#include "kit/components/MapView.h"

namespace QMBRAddressLookup {

// The text without the prefixes "iPhone:" and "ÜT:" that some clients put before a position.
std::string withoutLocationPrefixes(std::string text);

// Two numbers separated by a comma or blanks (or both), latitude first ("51.5,-0.12", "51.5 -0.12");
// with longitudeFirst the longitude comes first (a tweet's "geo" value). Nothing unless both are
// numbers and together a place on the globe.
std::optional<kit::Coordinate2D> parseCoordinatePair(const std::string& text, bool longitudeFirst = false);

// The lookup address for a text; empty when no geocoding host is configured.
std::string geocodingURL(const std::string& address);
// The place of a geocoding reply: results[0].geometry.location (lat, lng).
std::optional<kit::Coordinate2D> placeFromReply(const std::string& body);
// "thoroughfare, locality" of a reverse-lookup reply with exactly one result; empty otherwise.
std::string streetAndLocalityFromReply(const std::string& body);

// Looks the address up and waits for the answer: only for background threads.
std::optional<kit::Coordinate2D> addressLocation(const std::string& address);
// Looks the address up in the background and answers on the main loop.
void lookUp(const std::string& address, std::function<void(std::optional<kit::Coordinate2D>)> done);
// The nearest street and locality of a position, in the background; answers "" when there is none
// or more than one candidate.
void reverseLookUp(kit::Coordinate2D c, std::function<void(std::string)> done);

// "<maps.base>/maps?q=lat,lon&fll=lat,lon" with five decimals; empty when no maps host is configured.
std::string mapsURL(kit::Coordinate2D c);

}  // namespace QMBRAddressLookup
