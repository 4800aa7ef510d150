// Maps for the app's map screens: square tiles drawn on request (land, water, a road grid and the
// graticule, in a standard, dark, satellite or hybrid style), an address lookup in the shape of the
// geocoding web API over the seeded places, a reverse geocoder in the shape of the public
// OpenStreetMap one that names the seeded cities, and the maps page a place is handed to.
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

constexpr int kTile = 256;

double latitudeOf(double worldY, double world) {
    const double n = std::numbers::pi * (1 - 2 * worldY / world);
    return std::atan(std::sinh(n)) * 180 / std::numbers::pi;
}

// Water where a smooth field of the position is high: the same at every zoom, so tiles join up.
bool isWater(double lat, double lon) {
    const double f = std::sin(lat * 0.35) * std::cos(lon * 0.27) + 0.6 * std::sin((lat + lon) * 0.9) +
                     0.25 * std::cos(lat * 3.1 - lon * 2.3);
    return f > 0.75;
}

std::string drawTile(const std::string& style, int z, int x, int y) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTile, kTile);
    cairo_t* cr = cairo_create(surface);
    const bool photo = style == "satellite" || style == "hybrid";
    const bool dark = style == "dark";  // the standard map by night
    const double world = kTile * std::exp2(z);
    // Land and water, in blocks of 4 pixels.
    for (int py = 0; py < kTile; py += 4) {
        const double lat = latitudeOf(y * kTile + py + 2, world);
        for (int px = 0; px < kTile; px += 4) {
            const double lon = (x * kTile + px + 2) / world * 360 - 180;
            const bool water = isWater(lat, lon);
            if (photo) {
                const double shade = 0.05 * std::sin(lat * 40 + lon * 31);
                if (water) cairo_set_source_rgb(cr, 0.08, 0.16 + shade, 0.28);
                else cairo_set_source_rgb(cr, 0.24 + shade, 0.30 + shade, 0.18);
            } else if (dark) {
                if (water) cairo_set_source_rgb(cr, 0.09, 0.13, 0.19);
                else cairo_set_source_rgb(cr, 0.17, 0.18, 0.20);
            } else if (water) {
                cairo_set_source_rgb(cr, 0.67, 0.82, 0.93);
            } else {
                cairo_set_source_rgb(cr, 0.93, 0.92, 0.89);
            }
            cairo_rectangle(cr, px, py, 4, 4);
            cairo_fill(cr);
        }
    }
    // Roads: a grid whose spacing halves as the zoom grows, so a closer look shows more streets.
    if (style != "satellite") {
        const double spacing = 360.0 / std::exp2(std::clamp(z + 2, 2, 22));
        const double lonLeft = x * kTile / world * 360 - 180;
        const double lonRight = (x + 1) * kTile / world * 360 - 180;
        const double latTop = latitudeOf(y * kTile, world), latBottom = latitudeOf((y + 1) * kTile, world);
        cairo_set_line_width(cr, z >= 12 ? 3 : 1.5);
        if (photo) cairo_set_source_rgba(cr, 1, 0.85, 0.4, 0.8);
        else if (dark) cairo_set_source_rgb(cr, 0.30, 0.31, 0.34);
        else cairo_set_source_rgb(cr, 1, 1, 1);
        for (double lon = std::ceil(lonLeft / spacing) * spacing; lon < lonRight; lon += spacing) {
            const double px = (lon + 180) / 360 * world - x * kTile;
            cairo_move_to(cr, px, 0);
            cairo_line_to(cr, px, kTile);
        }
        auto worldY = [&](double lat) {
            const double r = lat * std::numbers::pi / 180;
            return (1 - std::log(std::tan(r) + 1 / std::cos(r)) / std::numbers::pi) / 2 * world - y * kTile;
        };
        for (double lat = std::ceil(latBottom / spacing) * spacing; lat < latTop; lat += spacing) {
            cairo_move_to(cr, 0, worldY(lat));
            cairo_line_to(cr, kTile, worldY(lat));
        }
        cairo_stroke(cr);
    }
    // The tile's edge, faint, so the grid of tiles can be seen when looking for a seam.
    if (dark) cairo_set_source_rgba(cr, 1, 1, 1, 0.04);
    else cairo_set_source_rgba(cr, 0, 0, 0, 0.06);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, kTile - 1, kTile - 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(surface);
    return out;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string result(const std::string& formatted, const std::string& locality, const std::string& country, double lat, double lon) {
    std::string components = "[" +
        json::Object().str("long_name", "High Street").str("short_name", "High St").raw("types", "[\"route\"]").done() + "," +
        json::Object().str("long_name", locality).str("short_name", locality).raw("types", "[\"locality\",\"political\"]").done() + "," +
        json::Object().str("long_name", country).str("short_name", country).raw("types", "[\"country\",\"political\"]").done() + "]";
    char location[96];
    std::snprintf(location, sizeof location, "{\"lat\":%.6f,\"lng\":%.6f}", lat, lon);
    return json::Object().str("formatted_address", formatted).raw("address_components", components)
        .raw("geometry", std::string("{\"location\":") + location + ",\"location_type\":\"APPROXIMATE\"}").done();
}

}  // namespace

void addMapsRoutes(Sandbox& s) {
    s.route("GET", "/maps/tiles/:style/:z/:x/:y.png", [](Request& r) {
        const std::string style = r.capture("style");
        if (style != "standard" && style != "dark" && style != "satellite" && style != "hybrid") return Response::text(404, "no such style");
        char* end = nullptr;
        const long z = std::strtol(r.capture("z").c_str(), &end, 10);
        const long x = std::strtol(r.capture("x").c_str(), &end, 10);
        const long y = std::strtol(r.capture("y").c_str(), &end, 10);
        if (z < 0 || z > 20 || x < 0 || y < 0 || x >= (1L << z) || y >= (1L << z)) return Response::text(404, "no such tile");
        Response out = Response::text(200, drawTile(style, int(z), int(x), int(y)), "image/png");
        out.headers.emplace_back("Cache-Control", "max-age=86400");
        return out;
    }, {.auth = Auth::None, .family = "maps", .limit = 1000000});

    // The geocoding web API: "address" looks a place up by name ("Paris", "Paris, France"); "latlng"
    // answers the nearest place. Anything unknown is ZERO_RESULTS, as the real service says.
    s.route("GET", "/maps/api/geocode/json", [&s](Request& r) {
        std::vector<std::string> results;
        if (r.has("latlng")) {
            const std::string v = r.param("latlng");
            const auto comma = v.find(',');
            if (comma == std::string::npos) return Response::json(R"({"results":[],"status":"INVALID_REQUEST"})");
            const double lat = std::atof(v.c_str()), lon = std::atof(v.c_str() + comma + 1);
            for (const auto& row : s.store().rows("SELECT name, country, lat, lon FROM places WHERE place_type = 'city' "
                                                  "ORDER BY (lat - ?) * (lat - ?) + (lon - ?) * (lon - ?) LIMIT 1",
                                                  {lat, lat, lon, lon}))
                results.push_back(result("High Street, " + row[0] + ", " + row[1], row[0], row[1], lat, lon));
        } else {
            const std::string address = lower(trimmed(r.param("address")));
            if (address.empty()) return Response::json(R"({"results":[],"status":"INVALID_REQUEST"})");
            for (const auto& row : s.store().rows("SELECT name, full_name, country, lat, lon FROM places ORDER BY key")) {
                const std::string name = lower(row[0]), full = lower(row[1]), country = lower(row[2]);
                if (address == name || address == full || address == name + ", " + country || address == full + ", " + country) {
                    results.push_back(result(row[1] + ", " + row[2], row[0], row[2], std::atof(row[3].c_str()),
                                             std::atof(row[4].c_str())));
                    break;
                }
            }
        }
        return Response::json("{\"results\":" + json::array(results) + ",\"status\":\"" + (results.empty() ? "ZERO_RESULTS" : "OK") + "\"}");
    }, {.auth = Auth::None, .family = "geocode", .limit = 100000});

    // The reverse geocoder ("/reverse?format=jsonv2&lat=..&lon=.."): the seeded city within half a
    // degree of the position, with its address broken down as the public service does; anywhere
    // else the service's "Unable to geocode". A position that is not one is refused, as there.
    s.route("GET", "/geocoding/reverse", [&s](Request& r) {
        const std::string format = r.has("format") ? r.param("format") : "xml";
        if (format != "json" && format != "jsonv2")
            return Response::json(R"({"error":{"code":400,"message":"Only the JSON formats are answered here."}})", 400);
        char* end = nullptr;
        const std::string latText = r.param("lat"), lonText = r.param("lon");
        const double lat = std::strtod(latText.c_str(), &end);
        const bool latOk = !latText.empty() && *end == '\0';
        const double lon = std::strtod(lonText.c_str(), &end);
        const bool lonOk = !lonText.empty() && *end == '\0';
        if (!latOk || !lonOk || std::abs(lat) > 90 || std::abs(lon) > 180)
            return Response::json(R"({"error":{"code":400,"message":"Parameter 'lat' and 'lon' must be valid coordinates."}})", 400);
        const auto rows = s.store().rows("SELECT woeid, name, full_name, country, country_code, lat, lon FROM places "
                                         "WHERE place_type = 'city' AND (lat - ?) * (lat - ?) + (lon - ?) * (lon - ?) <= 0.25 "
                                         "ORDER BY (lat - ?) * (lat - ?) + (lon - ?) * (lon - ?) LIMIT 1",
                                         {lat, lat, lon, lon, lat, lat, lon, lon});
        if (rows.empty()) return Response::json(R"({"error":"Unable to geocode"})");
        const auto& row = rows[0];
        const std::string& name = row[1];
        const std::string& country = row[3];
        // "London, England" names the state the city lies in; "Tokyo, Japan" only the country.
        const auto comma = row[2].find(", ");
        const std::string state = comma == std::string::npos ? std::string() : row[2].substr(comma + 2);
        json::Object address;
        address.str("city", name);
        if (!state.empty() && state != country) address.str("state", state);
        address.str("country", country).str("country_code", lower(row[4]));
        const std::string display = name + (state.empty() || state == country ? "" : ", " + state) + ", " + country;
        return Response::json(json::Object()
                                  .num("place_id", std::atoll(row[0].c_str()))
                                  .str("licence", "Data from the sandbox's seeded places")
                                  .str("lat", row[5]).str("lon", row[6])
                                  .str("category", "boundary").str("type", "administrative").num("place_rank", 16)
                                  .str("addresstype", "city").str("name", name).str("display_name", display)
                                  .raw("address", address.done())
                                  .done());
    }, {.auth = Auth::None, .family = "geocode", .limit = 100000});

    // The page a place is handed to.
    s.route("GET", "/maps/maps", [](Request& r) {
        return Response::text(200, "<!DOCTYPE html><html><head><title>Map</title></head><body><h1>" +
                                       escapeMarkup(r.param("q"), false) + "</h1></body></html>",
                              "text/html;charset=utf-8");
    }, {.auth = Auth::None, .family = "web", .limit = 100000});
}

}  // namespace sandbox
