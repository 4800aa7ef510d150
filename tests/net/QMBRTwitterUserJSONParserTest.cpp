/*
 * Turns user JSON into a QMBRUser through the static parseUser and checks the record through its
 * accessors. Two tests read the user fixture as it stands, one edits a parsed copy, and two build
 * their input inline. parseUser returns a record even for unusable input, so bad data shows up as
 * empty strings, zeros or clamped counts and not as a null result.
 */
#include "net/QMBRTwitterUserJSONParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/QMBRUser.h"
#include "tests/net/ReaderTestSupport.h"

using readertest::fixture;

namespace {

class UserReader : public readertest::ReaderTest {};

TEST_F(UserReader, ProfileWithLinksBannerAndAvatar) {
    auto u = QMBRTwitterUserJSONParser::parseUser(fixture("user.json"));
    // An assertion that stops the test, because the lines below dereference u.
    ASSERT_TRUE(u);
    EXPECT_EQ(u->user_id(), "6253282");
    EXPECT_EQ(u->screen_name(), "devdocs");
    EXPECT_EQ(u->name(), "Dev & Docs");
    EXPECT_EQ(u->created_at(), "Wed May 23 06:01:13 +0000 2007");
    EXPECT_EQ(u->location(), "San Francisco, CA");
    // The short, display and expanded forms are three separate values. Display and expanded differ
    // here only in scheme, http against https, so swapping them would fail.
    EXPECT_EQ(u->url(), "https://t.co/UrlLnk0001");
    EXPECT_EQ(u->display_url(), "http://developer.example.com");
    EXPECT_EQ(u->expanded_url(), "https://developer.example.com");
    // A description link shows its display form; one without a display form stays short.
    EXPECT_EQ(u->description(), "News & updates. Docs at http://docs.example.com/start and help at https://t.co/HelpLnk001");
    EXPECT_EQ(u->followers_count(), 6133636);
    EXPECT_EQ(u->friends_count(), 12);
    EXPECT_EQ(u->favourites_count(), 31);
    EXPECT_EQ(u->statuses_count(), 3656);
    EXPECT_EQ(u->listed_count(), 12936);
    EXPECT_TRUE(u->verified());
    EXPECT_FALSE(u->protected_());
    EXPECT_FALSE(u->following());
    // Banner and avatar variants depend on the screen: the same fixture gives mobile and _normal
    // on a 320 by 480 screen at scale 1.
    EXPECT_EQ(u->banner_url(), "https://pbs.twimg.com/profile_banners/6253282/1497491515/mobile_retina");
    EXPECT_EQ(u->profile_image_url(),
              "https://pbs.twimg.com/profile_images/880136122604507136/xHrnqf1T_bigger.jpg");
}

TEST_F(UserReader, NarrowScreenTakesTheSmallBanner) {
    // Size and scale are set before the parse so that they are in force when the image variants
    // are chosen.
    kit::DeviceInfo::current().setScreenSize(320, 480);
    kit::DeviceInfo::current().setScreenScale(1);
    auto u = QMBRTwitterUserJSONParser::parseUser(fixture("user.json"));
    EXPECT_EQ(u->banner_url(), "https://pbs.twimg.com/profile_banners/6253282/1497491515/mobile");
    EXPECT_EQ(u->profile_image_url(), "https://pbs.twimg.com/profile_images/880136122604507136/xHrnqf1T_normal.jpg");
}

TEST_F(UserReader, DescriptionLinkThatIsNotTheProfileUrlChangesOnlyTheDescription) {
    auto j = nlohmann::json::parse(fixture("user.json"));
    // Null and a missing key are two ways for a field to be absent, and both must read as an empty
    // string. The entities stay in the input, so the description links are still expanded while
    // the profile link fields remain empty.
    j["url"] = nullptr;
    j.erase("profile_banner_url");
    auto u = QMBRTwitterUserJSONParser::parseUser(j.dump());
    EXPECT_EQ(u->url(), "");
    EXPECT_EQ(u->display_url(), "");
    EXPECT_EQ(u->expanded_url(), "");
    EXPECT_EQ(u->banner_url(), "");
    EXPECT_EQ(u->description(), "News & updates. Docs at http://docs.example.com/start and help at https://t.co/HelpLnk001");
}

TEST_F(UserReader, BadInputGivesAnEmptyOrPartialRecord) {
    // In turn: a null root, no text, an array root, an object cut off after a key, and a string
    // root. The input is streamed into the failure message to tell which one broke.
    for (const char* json : {"null", "", "[1]", "{\"id_str\":", "\"x\""}) {
        auto u = QMBRTwitterUserJSONParser::parseUser(json);
        ASSERT_TRUE(u) << json;
        EXPECT_EQ(u->user_id(), "") << json;
    }
    // Nearly every field has the wrong type or range. The count 99999999999 does not fit in 32
    // bits and is clamped to 2147483647, the quoted "12" becomes 0 and is not converted, and the
    // numeric name becomes empty. The id is kept as text, so its length does not matter.
    auto u = QMBRTwitterUserJSONParser::parseUser(
        R"({"id_str":"99999999999999999999999","followers_count":99999999999,"friends_count":"12","name":7,
            "entities":{"url":{"urls":[null,{"url":null}]},"description":[]},"profile_banner_url":null,"verified":"yes"})");
    EXPECT_EQ(u->user_id(), "99999999999999999999999");
    EXPECT_EQ(u->followers_count(), 2147483647);
    EXPECT_EQ(u->friends_count(), 0);
    EXPECT_EQ(u->name(), "");
    EXPECT_EQ(u->banner_url(), "");
    EXPECT_TRUE(u->verified());
}

TEST_F(UserReader, DescriptionLinksInsideDisplayTextsAreReplacedOnce) {
    // Each link's display text holds the next link four times; replacing link by link over the whole
    // description multiplied it by four per link.
    nlohmann::json urls = nlohmann::json::array();
    // Link 1 displays as x.co/ followed by four copies of link 2, and so on. The i < 5 condition
    // ends the chain, since there is no sixth link to point at.
    for (int i = 1; i <= 5; ++i) {
        std::string display = "x.co/";
        for (int k = 0; k < 4 && i < 5; ++k) display += "https://t.co/D" + std::to_string(i + 1) + ",";
        urls.push_back({{"url", "https://t.co/D" + std::to_string(i)}, {"display_url", display},
                        {"expanded_url", "https://x.co/"}});
    }
    const nlohmann::json j = {{"id_str", "1"}, {"screen_name", "anna"}, {"description", "about https://t.co/D1"},
                              {"entities", {{"description", {{"urls", urls}}}}}};
    auto u = QMBRTwitterUserJSONParser::parseUser(j.dump());
    ASSERT_TRUE(u);
    // One pass turns D1 into its display text, which leaves D2 visible. D3 could appear only if
    // the inserted text were scanned again.
    EXPECT_NE(u->description().find("https://t.co/D2"), std::string::npos) << u->description();
    EXPECT_EQ(u->description().find("https://t.co/D3"), std::string::npos) << u->description();
    // Expanding the whole chain would give 4 * 4 * 4 * 4 = 256 copies of the last display text,
    // over 2000 characters and more than the input holds.
    EXPECT_LE(u->description().size(), j.dump().size());
}

}  // namespace
