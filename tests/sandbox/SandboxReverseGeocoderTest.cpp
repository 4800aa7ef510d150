// The reverse geocoder the app names positions with, against the sandbox's answer for it: the
// seeded cities by name, anywhere else nothing, and the setting that points the app there.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

#include "kit/foundation/RunLoop.h"
#include "kit/location/Geocoder.h"
#include "tests/sandbox/SandboxTestSupport.h"

namespace corvana::testing {
namespace {

std::string reverseGeocodingBase(sandbox::Sandbox& server) {
    std::istringstream conf(server.deploymentConfig());
    for (std::string line; std::getline(conf, line);) {
        if (line.starts_with("reverseGeocoding.base = ")) return line.substr(std::string("reverseGeocoding.base = ").size());
    }
    return {};
}

TEST(SandboxReverseGeocoder, NamesTheSeededCityNearAPositionAndNothingElsewhere) {
    SandboxFixture s;
    ASSERT_TRUE(s.started);
    const std::string base = reverseGeocodingBase(s.server());
    ASSERT_EQ(base, "http://127.0.0.1:" + std::to_string(s.port()) + "/geocoding");
    auto geocoder = kit::WebGeocoder::make(base, "SandboxTest/1.0", 0);
    struct Case {
        kit::LocationFix at;
        std::map<std::string, std::string> address;  // empty: no placemark
    };
    const Case cases[] = {
        {{52.520008, 13.404954}, {{"City", "Berlin"}, {"Country", "Germany"}, {"CountryCode", "DE"}, {"Name", "Berlin, Germany"}}},
        {{51.6, -0.3},
         {{"City", "London"}, {"State", "England"}, {"Country", "United Kingdom"}, {"CountryCode", "GB"},
          {"Name", "London, England, United Kingdom"}}},
        {{0, 0}, {}},
        {{52.52, 14.5}, {}},  // a degree east of Berlin: too far to be named after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.latitude << "," << c.at.longitude);
        std::optional<std::vector<kit::Placemark>> answer;
        geocoder->reverseGeocodeLocation(c.at, [&answer](std::vector<kit::Placemark> p) { answer = std::move(p); });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answer.has_value(); }, 30));
        if (c.address.empty()) {
            EXPECT_TRUE(answer->empty());
            continue;
        }
        ASSERT_EQ(answer->size(), 1u);
        EXPECT_EQ(answer->front().addressDictionary, c.address);
    }
    // The service's refusals for what is not a position, or a format it does not speak here.
    for (const char* path : {"/geocoding/reverse?format=jsonv2&lat=north&lon=1", "/geocoding/reverse?format=jsonv2&lat=91&lon=1",
                             "/geocoding/reverse?lat=52.5&lon=13.4"}) {
        auto r = s.client()->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 400) << path;
        EXPECT_NE(r->body.find("\"error\""), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace corvana::testing
