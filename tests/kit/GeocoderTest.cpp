// The reverse geocoder over real HTTP on loopback: what it asks the web service, how it reads the
// service's replies, and that failures and superseded requests answer with no placemarks.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Locale.h"
#include "kit/foundation/RunLoop.h"
#include "kit/location/Geocoder.h"
#include "tests/support/FakeServer.h"

using corvana::testing::ChunkFeed;
using corvana::testing::FakeServer;
using corvana::testing::RecordedRequest;
using corvana::testing::Reply;

namespace {

constexpr const char* kGeocoderAgent = "GeocoderTest/1.0 (tests)";

// One request's answer, and whether it came on the main loop.
struct GeocodeAnswer {
    // Unset means no answer has come yet; an empty vector means the answer came and held no
    // placemarks. The tests rely on telling the two apart.
    std::optional<std::vector<kit::Placemark>> placemarks;
    bool onMainLoop = false;
};

// Starts a lookup and returns at once, before the answer is there. The result is shared with the
// callback, so it stays alive however late the callback runs; pass it to answered() before reading
// it.
std::shared_ptr<GeocodeAnswer> reverseGeocode(kit::Geocoder& geocoder, kit::LocationFix at) {
    auto answer = std::make_shared<GeocodeAnswer>();
    geocoder.reverseGeocodeLocation(at, [answer](std::vector<kit::Placemark> placemarks) {
        // Set before the placemarks, since those are what answered() watches: once they are there,
        // the flag is final too.
        answer->onMainLoop = kit::RunLoop::main().isLoopThread();
        answer->placemarks = std::move(placemarks);
    });
    return answer;
}

// Runs the main loop until the callback has stored its result, because the answer is delivered on
// that loop and would not come while the test merely blocked. The 30 bounds the wait, and a false
// result means nothing came.
bool answered(const std::shared_ptr<GeocodeAnswer>& a) {
    return kit::RunLoop::main().runUntil([&] { return a->placemarks.has_value(); }, 30);
}

// A name that occurs twice keeps its last value. Callers read the map with [], so a missing
// parameter shows up as an empty string and fails the comparison.
std::map<std::string, std::string> geocoderQuery(const RecordedRequest& r) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : r.queryParams()) out[k] = v;
    return out;
}

using Address = std::map<std::string, std::string>;

TEST(WebGeocoder, ReadsTheServicesRepliesIntoPlacemarks) {
    struct Case {
        const char* what;
        Reply reply;
        // Dictionaries are compared whole, so an entry too many fails as surely as a missing one.
        // For the Berlin reply, country_code "de" must come out as "DE" and display_name as
        // "Name", while place_id, lat and lon leave no entry.
        std::vector<Address> expected;  // one address dictionary per placemark
    };
    // A county or a state_district becomes the SubAdministrativeArea, and with only a county there
    // is no City at all. The later cases expect an empty list, whether the service reports an
    // error with status 200, answers 400 or 500, or sends something that is not complete JSON.
    const std::vector<Case> cases{
        {"a city",
         Reply::json(R"({"place_id":1,"lat":"52.5170365","lon":"13.3888599","display_name":"Berlin, Deutschland",)"
                     R"("address":{"city":"Berlin","state":"Berlin","country":"Deutschland","country_code":"de"}})"),
         {{{"City", "Berlin"}, {"State", "Berlin"}, {"Country", "Deutschland"}, {"CountryCode", "DE"},
           {"Name", "Berlin, Deutschland"}}}},
        // Smaller settlements are named by their size; each is the place's city.
        {"a town",
         Reply::json(R"({"address":{"town":"Bad Doberan","county":"Landkreis Rostock","country":"Deutschland"}})"),
         {{{"City", "Bad Doberan"}, {"SubAdministrativeArea", "Landkreis Rostock"}, {"Country", "Deutschland"}}}},
        {"a village",
         Reply::json(R"({"address":{"village":"Kühlungsborn","state_district":"Nordwest","country":"Deutschland"}})"),
         {{{"City", "Kühlungsborn"}, {"SubAdministrativeArea", "Nordwest"}, {"Country", "Deutschland"}}}},
        {"only a county",
         Reply::json(R"({"address":{"county":"Landkreis Rostock","country":"Deutschland"}})"),
         {{{"SubAdministrativeArea", "Landkreis Rostock"}, {"Country", "Deutschland"}}}},
        {"a position the service cannot name", Reply::json(R"({"error":"Unable to geocode"})"), {}},
        {"a place without an address", Reply::json(R"({"place_id":1,"lat":"1","lon":"2"})"), {}},
        {"a refusal", Reply::json(R"({"error":{"code":400,"message":"bad"}})", 400), {}},
        {"a server error", Reply::text(500, "oops"), {}},
        {"an HTML page", Reply::text(200, "<html><body>maintenance</body></html>", "text/html"), {}},
        {"a cut reply", Reply::json(R"({"address":{"city":"Ber)"), {}},
    };
    // Sets the preferred languages for this test's scope; they come back in the same order in the
    // Accept-Language header checked at the end.
    kit::ScopedLocale languages({.preferredLanguages = std::vector<std::string>{"de-DE", "en"}});
    FakeServer server;
    auto geocoder = kit::WebGeocoder::make(server.url("/nominatim/"), kGeocoderAgent, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Registering the same path again replaces the reply of the case before, so one server and
        // one geocoder serve the whole table.
        server.route("GET", "/nominatim/reverse", c.reply);
        // The position is the same in every case, so exactly one more request per case shows that
        // an earlier answer is not reused and that a failed lookup is not tried again.
        const size_t before = server.requestCount();
        auto answer = reverseGeocode(*geocoder, {52.520008, 13.404954});
        ASSERT_TRUE(answered(answer));
        EXPECT_TRUE(answer->onMainLoop);
        std::vector<Address> got;
        for (const auto& p : *answer->placemarks) got.push_back(p.addressDictionary);
        EXPECT_EQ(got, c.expected);
        ASSERT_EQ(server.requestCount(), before + 1);
    }
    // Every request names the position and the reply shape, says who asks and in which languages
    // the answer is wanted.
    const RecordedRequest r = server.requests().front();
    EXPECT_EQ(r.path, "/nominatim/reverse");
    auto q = geocoderQuery(r);
    EXPECT_EQ(q["format"], "jsonv2");
    // Coordinates are sent with six decimals, so 52.520008 arrives unchanged.
    EXPECT_EQ(q["lat"], "52.520008");
    EXPECT_EQ(q["lon"], "13.404954");
    EXPECT_EQ(r.header("User-Agent"), kGeocoderAgent);
    EXPECT_EQ(r.header("Accept-Language"), "de-DE, en");
}

TEST(WebGeocoder, AnUnreachableOrUnsetServiceAnswersNoPlacemarks) {
    std::string gone;
    {
        // The server ends with this block, leaving an address where nothing listens any more, so
        // the connection itself fails.
        FakeServer closed;
        gone = closed.url("/");
    }
    for (const std::string& base : {gone, std::string()}) {
        SCOPED_TRACE(base);
        // The pointer returned by make is a temporary that ends with this statement, so the answer
        // has to arrive although the test no longer holds the geocoder.
        auto answer = reverseGeocode(*kit::WebGeocoder::make(base, kGeocoderAgent, 0), {48.1, 11.5});
        ASSERT_TRUE(answered(answer));
        EXPECT_TRUE(answer->placemarks->empty());
        EXPECT_TRUE(answer->onMainLoop);
    }
}

// One lookup runs at a time: a request made meanwhile waits its turn, and a newer one takes its
// place (the older is answered with nothing and never sent).
TEST(WebGeocoder, ANewerWaitingRequestReplacesAnOlderOne) {
    FakeServer server;
    // Keeps the body of the first reply open until the test finishes it, which fixes the moment
    // the first lookup ends.
    auto held = std::make_shared<ChunkFeed>();
    server.route("GET", "/reverse", [held](const RecordedRequest& r) {
        const std::string lat = r.queryParams().empty() ? "" : geocoderQuery(r)["lat"];
        // A latitude of 1 is written as "1.000000" in the query. Only that request gets the held
        // reply; the others are answered immediately.
        if (lat == "1.000000") return Reply::streamed({}, held);
        return Reply::json(R"({"address":{"city":"Later"}})");
    });
    auto geocoder = kit::WebGeocoder::make(server.url("/"), kGeocoderAgent, 0);
    // The main loop does not run between these three calls, so the second is still waiting when
    // the third arrives and takes its place.
    auto first = reverseGeocode(*geocoder, {1, 1});
    auto second = reverseGeocode(*geocoder, {2, 2});
    auto third = reverseGeocode(*geocoder, {3, 3});
    ASSERT_TRUE(answered(second));
    EXPECT_TRUE(second->placemarks->empty());
    // Only the second has been answered so far: the first is still waiting for its body, and the
    // third for the first.
    EXPECT_FALSE(first->placemarks);
    EXPECT_FALSE(third->placemarks) << "waits while the first runs";

    // Completing the body ends the first lookup, and that lets the third one be sent.
    held->send(R"({"address":{"city":"First"}})");
    held->finish();
    ASSERT_TRUE(answered(first));
    ASSERT_EQ(first->placemarks->size(), 1u);
    EXPECT_EQ(first->placemarks->front().address("City"), "First");
    ASSERT_TRUE(answered(third));
    ASSERT_EQ(third->placemarks->size(), 1u);
    EXPECT_EQ(third->placemarks->front().address("City"), "Later");
    std::vector<std::string> asked;
    // Collects the latitudes in the order the server saw them, which shows that the third request
    // followed the first directly.
    for (const auto& r : server.requests()) asked.push_back(geocoderQuery(r)["lat"]);
    EXPECT_EQ(asked, (std::vector<std::string>{"1.000000", "3.000000"}));
}

}  // namespace
