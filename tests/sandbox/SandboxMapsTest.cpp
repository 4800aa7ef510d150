// Map tiles drawn on request, the address lookup over the seeded places, and the settings that point
// the app at them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "kit/graphics/Image.h"
#include "tests/sandbox/SandboxTestSupport.h"

namespace corvana::testing {
namespace {

// Both sides stay 0 when the picture does not decode, so a test that expects 256 fails without a
// separate error to check.
struct PngSize {
    int width = 0, height = 0;
};

// Cairo pulls the bytes through the callback, which copies from the string and moves `at` forward.
// The reader only borrows the string, which is enough because the whole PNG is read before the
// create call returns.
PngSize pngSize(const std::string& bytes) {
    struct Reader {
        const std::string* data;
        size_t at = 0;
    } reader{&bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* out, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // Cairo needs exactly the length it asks for, so a file that ends early is a read
            // error and leaves the surface in an error state.
            if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(out, r->data->data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    PngSize size;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        size = {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
    // On failure cairo hands back an error surface rather than null, so the one destroy serves
    // both outcomes.
    cairo_surface_destroy(surface);
    return size;
}

// The mean of the red, green and blue channels over a tile, 0 to 255.
double meanBrightness(const std::string& png) {
    // A tile that does not decode gives -1, which is below any real mean. The caller therefore has
    // to check for at least 0 before it takes a low value for a dark tile.
    auto image = kit::Image::decode(png);
    if (!image) return -1;
    double sum = 0;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            const uint32_t p = image->pixelAt(x, y);
            // The masks take the three colour bytes and leave the top one out. A pixel of
            // 0x00FF8000 adds 255 + 128 + 0 = 383, a mean of about 127.7 once divided by three.
            sum += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
        }
    return sum / (3.0 * image->pixelWidth() * image->pixelHeight());
}

TEST(SandboxMaps, TilesAreDrawnForEveryStyleAndOnlyInsideTheWorld) {
    SandboxFixture s;
    ASSERT_TRUE(s.started);
    // Holds the first tile fetched, standard/0/0/0, as the reference for the repeat, style and
    // brightness checks after the loop.
    std::string standard;
    for (const char* path : {"/maps/tiles/standard/0/0/0.png", "/maps/tiles/satellite/12/2046/1362.png",
                             "/maps/tiles/hybrid/3/7/7.png", "/maps/tiles/dark/12/2046/1362.png"}) {
        auto r = s.client()->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/png") << path;
        const auto size = pngSize(r->body);
        EXPECT_EQ(size.width, 256) << path;
        EXPECT_EQ(size.height, 256) << path;
        if (standard.empty()) standard = r->body;
    }
    // The same tile twice is the same picture; styles differ.
    EXPECT_EQ(s.client()->Get("/maps/tiles/standard/0/0/0.png")->body, standard);
    // Zoom, column and row are those of the reference tile, so only the style can make the
    // pictures differ.
    EXPECT_NE(s.client()->Get("/maps/tiles/satellite/0/0/0.png")->body, standard);
    // The dark style is the standard map by night: the same tile, much darker.
    const double day = meanBrightness(standard), night = meanBrightness(s.client()->Get("/maps/tiles/dark/0/0/0.png")->body);
    EXPECT_GT(day, 180);
    EXPECT_GE(night, 0);
    EXPECT_LT(night, 70);
    // At zoom z columns and rows run from 0 to 2^z - 1. At zoom 2 that is 0 to 3, so a 4 is
    // outside in either direction, while 7/7 at zoom 3 above is the last tile of its level. The
    // others fail by zoom, style name or a negative column.
    for (const char* path : {"/maps/tiles/standard/2/4/0.png", "/maps/tiles/standard/2/0/4.png", "/maps/tiles/standard/21/0/0.png",
                             "/maps/tiles/terrain/1/0/0.png", "/maps/tiles/standard/1/-1/0.png"}) {
        auto r = s.client()->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
}

TEST(SandboxMaps, AddressesResolveToSeededPlacesAndPositionsToTheNearestTown) {
    SandboxFixture s;
    ASSERT_TRUE(s.started);
    struct Case {
        const char* address;
        const char* lat;  // as the reply writes it; null: no result
    };
    // The same town is found by its bare name and by a longer lower-case form with region and
    // country, so both have to give the same latitude.
    const Case cases[] = {
        {"London", "51.500000"},
        {"london, england, united kingdom", "51.500000"},
        {"Paris, France", "48.860000"},
        {"Atlantis", nullptr},
    };
    for (const auto& c : cases) {
        // The addresses hold spaces and commas, so they are percent-encoded before they go into
        // the query.
        auto r = s.client()->Get(("/maps/api/geocode/json?address=" + sandbox::oauth::encode(c.address) + "&sensor=true").c_str());
        ASSERT_TRUE(r) << c.address;
        EXPECT_EQ(r->status, 200) << c.address;
        // An address nobody knows is still answered with HTTP 200; only the status and the empty
        // result list in the body tell the two outcomes apart.
        if (c.lat) {
            // Compared as text, not as a parsed number, so the six decimals are checked as well.
            EXPECT_NE(r->body.find(std::string("\"lat\":") + c.lat), std::string::npos) << r->body;
            EXPECT_NE(r->body.find("\"status\":\"OK\""), std::string::npos) << r->body;
        } else {
            EXPECT_NE(r->body.find("\"results\":[]"), std::string::npos) << r->body;
            EXPECT_NE(r->body.find("ZERO_RESULTS"), std::string::npos) << r->body;
        }
    }
    // The position is near the town, not on its stored coordinates, so an exact match would find
    // nothing.
    auto near = s.client()->Get("/maps/api/geocode/json?latlng=52.5,13.3&sensor=true");
    ASSERT_TRUE(near);
    EXPECT_NE(near->body.find("\"long_name\":\"Berlin\""), std::string::npos) << near->body;
    EXPECT_NE(near->body.find("\"route\""), std::string::npos) << near->body;
}

TEST(SandboxMaps, SearchAroundAPlaceAndEitherOfSeveralTerms) {
    SandboxFixture s;
    ASSERT_TRUE(s.started);
    // Around London within 5 km: only tweets placed there.
    auto near = s.get("/1.1/search/tweets.json", {{"geocode", "51.500000,-0.120000,5km"}, {"count", "100"}});
    ASSERT_TRUE(near);
    ASSERT_EQ(near->status, 200) << near->body;
    // The parsed reply needs a name of its own: `nearby` refers into it and would dangle if it
    // were taken from a temporary.
    const auto nearReply = nlohmann::json::parse(near->body);
    const auto& nearby = nearReply["statuses"];
    // Without this an empty reply would pass the loop below unchecked.
    ASSERT_FALSE(nearby.empty());
    for (const auto& t : nearby) {
        // Coordinates come longitude first, so index 1 is the latitude and index 0 the longitude.
        const auto& c = t["coordinates"]["coordinates"];
        // 5 km is about 0.045 degrees of latitude. Degrees of longitude are shorter at 51.5 north,
        // where the same distance is about 0.072, hence the wider limit on the next line.
        EXPECT_LT(std::abs(c[1].get<double>() - 51.5), 0.05) << t.dump();
        EXPECT_LT(std::abs(c[0].get<double>() + 0.12), 0.08) << t.dump();
    }
    // A radius in miles counts too: 5 miles around Paris holds no London tweet.
    auto paris = s.get("/1.1/search/tweets.json", {{"geocode", "48.86,2.35,5mi"}, {"count", "100"}});
    ASSERT_TRUE(paris);
    // 5 miles is about 8 km or 0.072 degrees of latitude, inside the 0.1 allowed; London lies more
    // than 2.6 degrees away.
    const auto aroundParis = nlohmann::json::parse(paris->body);
    for (const auto& t : aroundParis["statuses"])
        EXPECT_LT(std::abs(t["coordinates"]["coordinates"][1].get<double>() - 48.86), 0.1) << t.dump();

    // "a OR b": tweets with either; a "filter:" operator narrows nothing here. Read whole: the short
    // form of a long tweet can cut the matching word off.
    auto either = s.get("/1.1/search/tweets.json", {{"q", "#coffee OR #cpp filter:news"}, {"result_type", "popular"},
                                                    {"count", "100"}, {"tweet_mode", "extended"}});
    ASSERT_TRUE(either);
    const auto eitherReply = nlohmann::json::parse(either->body);
    const auto& both = eitherReply["statuses"];
    ASSERT_FALSE(both.empty());
    // Each term must turn up in some tweet, otherwise a search that honoured only one side of the
    // OR would pass the check made per tweet.
    bool coffee = false, cpp = false;
    for (const auto& t : both) {
        const std::string text = t["full_text"].get<std::string>();
        coffee |= text.find("#coffee") != std::string::npos;
        cpp |= text.find("#cpp") != std::string::npos;
        EXPECT_TRUE(text.find("#coffee") != std::string::npos || text.find("#cpp") != std::string::npos) << text;
    }
    EXPECT_TRUE(coffee && cpp);
}

TEST(SandboxMaps, DeploymentNamesTheTileTemplateAndTheLookupHosts) {
    SandboxFixture s;
    ASSERT_TRUE(s.started);
    // The settings are searched as text. The newline at the end of each expected line pins the end
    // of the value, so a longer address that merely starts the same does not match.
    const std::string conf = s.server().deploymentConfig();
    const std::string base = "http://127.0.0.1:" + std::to_string(s.port());
    EXPECT_NE(conf.find("maps.tileURL = " + base + "/maps/tiles/{style}/{z}/{x}/{y}.png\n"), std::string::npos) << conf;
    // The lookups ask "<geocoding.base>/maps/api/geocode/json", which the sandbox answers at its root.
    EXPECT_NE(conf.find("geocoding.base = " + base + "\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("maps.base = " + base + "/maps\n"), std::string::npos) << conf;
    // The page has to repeat the position it was asked for.
    auto page = s.client()->Get("/maps/maps?q=51.50000,-0.12000&fll=51.50000,-0.12000");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("51.50000,-0.12000"), std::string::npos);
}

}  // namespace
}  // namespace corvana::testing
