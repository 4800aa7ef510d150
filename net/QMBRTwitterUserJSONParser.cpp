/*
 * Builds one user record from a Twitter user object, given as text or as an already parsed value.
 * Fields are copied one by one and only when present in the right kind, so the rest keep what
 * QMBRUser::init gives them. The link entities come last because they need the user's own address
 * and the unescaped description: they supply the display and expanded forms of the profile link
 * and replace short links in the description.
 */
#include "net/QMBRTwitterUserJSONParser.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/system/DeviceInfo.h"
#include "model/QMBRUser.h"
#include "net/QMBRShortLinks.h"
#include "net/QMBRTwitterJSONReading.h"

using kit::JsonValue;
using namespace QMBRJSONReading;

namespace {

bool wideScreen() {
    const auto& device = kit::DeviceInfo::current();
    return device.screenWidth() * std::max(device.screenScale(), 1.0) > 320;
}

// A count as a 32-bit integer, clamped; nothing for other kinds.
std::optional<int32_t> count32(JsonValue v) {
    if (!v.isNumber()) return std::nullopt;
    const int64_t n = v.getInt64OrDefault(0);
    // A count of 3,000,000,000 becomes 2,147,483,647; a bare cast would turn it into a negative
    // number.
    return int32_t(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

struct ProfileLink {
    std::optional<std::string> url, display, expanded;
};

void readLinks(JsonValue list, std::vector<ProfileLink>& out) {
    for (JsonValue item : list.elements()) {
        if (!item.isObject()) continue;
        ProfileLink l;
        if (auto s = item["url"].getString()) l.url = unescaped(*s);
        if (auto s = item["display_url"].getString()) {
            std::string shown = unescaped(*s);
            l.display = s->find("http://") == std::string_view::npos ? "http://" + shown : std::move(shown);
        }
        if (auto s = item["expanded_url"].getString()) l.expanded = unescaped(*s);
        out.push_back(std::move(l));
    }
}

}  // namespace

std::shared_ptr<QMBRUser> QMBRTwitterUserJSONParser::parseUser(std::string_view json) {
    auto doc = parseUtf8(json);
    // Text that does not parse gives a blank record, not null, and so does a value that is not an
    // object in the overload below.
    if (!doc) return QMBRUser::init();
    return parseUser(doc->root());
}

std::shared_ptr<QMBRUser> QMBRTwitterUserJSONParser::parseUser(JsonValue o) {
    auto u = QMBRUser::init();
    if (!o.isObject()) return u;
    if (auto id = idText(o["id_str"])) u->setUser_id(*id);
    if (auto s = o["screen_name"].getString()) u->setScreen_name(unescaped(*s));
    if (auto s = o["name"].getString()) u->setName(unescaped(*s));
    if (auto s = o["created_at"].getString()) u->setCreated_at(unescaped(*s));
    if (auto s = o["location"].getString()) u->setLocation(unescaped(*s));
    if (auto s = o["url"].getString()) u->setUrl(unescaped(*s));
    std::optional<std::string> description;
    if (auto s = o["description"].getString()) description = unescaped(*s);
    setBool(o["protected"], [&](bool b) { u->setProtected_(b); });
    setBool(o["following"], [&](bool b) { u->setFollowing(b); });
    setBool(o["verified"], [&](bool b) { u->setVerified(b); });
    if (auto n = count32(o["followers_count"])) u->setFollowers_count(*n);
    if (auto n = count32(o["friends_count"])) u->setFriends_count(*n);
    if (auto n = count32(o["favourites_count"])) u->setFavourites_count(*n);
    if (auto n = count32(o["statuses_count"])) u->setStatuses_count(*n);
    if (auto n = count32(o["listed_count"])) u->setListed_count(*n);

    if (auto s = o["profile_banner_url"].getString())
        u->setBanner_url(std::string(*s) + (wideScreen() ? "/mobile_retina" : "/mobile"));
    if (auto s = o["profile_image_url_https"].getString()) {
        std::string address = unescaped(*s);
        if (wideScreen()) replaceAll(address, "_normal.", "_bigger.");
        // Has to come before the next line, which moves the address away.
        u->setIconForURL(address);
        u->setProfile_image_url(std::move(address));
    }

    std::vector<ProfileLink> links;
    JsonValue entities = o["entities"];
    // The links of the profile address come first, then those of the description; if both lists
    // hold the user's url, the forms from the later entry stay.
    readLinks(entities["url"]["urls"], links);
    readLinks(entities["description"]["urls"], links);
    const std::string url = u->url();
    // Each link of the description replaced once, in one pass, so a short link inside another link's
    // display text cannot multiply the description.
    std::vector<QMBRShortLinks::Edit> edits;
    for (const ProfileLink& l : links) {
        // Both addresses have been unescaped by now, so they can be compared directly. The empty
        // test keeps a link with an empty address from passing as the user's own.
        if (!url.empty() && l.url && *l.url == url) {
            if (l.display) u->setDisplay_url(*l.display);
            if (l.expanded) u->setExpanded_url(*l.expanded);
        }
        // An empty address gives nothing to search for, and a link without display text has no
        // replacement to offer.
        if (l.display && l.url && !l.url->empty()) edits.push_back({*l.url, *l.display, std::nullopt});
    }
    if (description) u->setDescription(QMBRShortLinks::apply(*description, edits));
    return u;
}
