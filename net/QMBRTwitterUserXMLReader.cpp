/*
 * Builds user records from the reader's start, text and end events. A start event decides whether
 * the element's text is wanted, character events append to one buffer, and the end event hands
 * that buffer to take(), which stores it by element name and depth. A record is created at a
 * top-level user's start and listed only at its end, so one cut off by malformed XML is left out.
 * Depth counters and buffer carry over between events, so parseXMLData() resets them for each
 * reply.
 */
#include "net/QMBRTwitterUserXMLReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "kit/foundation/Text.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRUser.h"

namespace {

// take() has a branch for each of these names; a new field needs an entry here as well as a branch
// there, or its text is never gathered.
constexpr std::array<std::string_view, 20> kCollected = {
    "id",         "name",           "screen_name",      "profile_image_url", "location",
    "description", "url",           "display_url",      "expanded_url",      "verified",
    "protected",  "following",      "created_at",       "followers_count",   "favourites_count",
    "friends_count", "statuses_count", "next_cursor",   "profile_banner_url", "previous_cursor"};

// The leading integer of the text, clamped to 32 bits (0 when there is none).
int32_t int32Of(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    // Capping at 2^40 on each digit keeps v * 10 from overflowing on long digit runs, yet stays
    // far above the 32-bit range: "9999999999" still ends as 2147483647 after the clamp.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t(1) << 40);
    if (negative) v = -v;
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A scale below 1 counts as 1. A width of 320 at scale 1 gives 320, which is not wide; at scale 2
// it gives 640, which is.
bool wideScreen() {
    const auto& device = kit::DeviceInfo::current();
    return device.screenWidth() * std::max(device.screenScale(), 1.0) > 320;
}

}  // namespace

void QMBRTwitterUserXMLReader::parseXMLData(std::string_view data) {
    m_users.clear();
    m_nextCursor.clear();
    m_previousCursor.clear();
    m_current.reset();
    m_text.clear();
    m_readText = false;
    m_userDepth = m_statusDepth = m_connectionsDepth = 0;
    if (kit::text::isValidUtf8(data)) {
        (void)kit::XmlReader::parse(data, *this);
    } else {
        (void)kit::XmlReader::parse(kit::text::sanitize(data), *this);
    }
}

void QMBRTwitterUserXMLReader::xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) {
    m_readText = false;
    m_text.clear();
    if (name == "connections") {
        ++m_connectionsDepth;
    } else if (name == "status") {
        ++m_statusDepth;
    } else if (name == "user") {
        // A user inside the current one only raises the depth, so its end tag cannot close the
        // outer record.
        if (m_userDepth > 0) {
            ++m_userDepth;
        } else if (m_statusDepth == 0 && m_connectionsDepth == 0) {
            m_current = QMBRUser::init();
            m_userDepth = 1;
        }
    }
    if (std::find(kCollected.begin(), kCollected.end(), name) != kCollected.end()) {
        m_text.reserve(50);
        m_readText = true;
    }
}

void QMBRTwitterUserXMLReader::xmlCharacters(kit::XmlReader&, std::string_view text) {
    if (m_readText) m_text += text;
}

void QMBRTwitterUserXMLReader::xmlEndElement(kit::XmlReader&, std::string_view name) {
    // A child's start and end both reset the flag, so an element with children has it false by now
    // and only leaf elements reach take().
    if (m_readText) take(name, std::move(m_text));
    if (name == "user" && m_userDepth > 0) {
        // Only the top-level user's own end appends it; a nested status no longer hides what follows it.
        if (--m_userDepth == 0 && m_current) m_users.push_back(std::exchange(m_current, nullptr));
    } else if (name == "connections" && m_connectionsDepth > 0) {
        --m_connectionsDepth;
    } else if (name == "status" && m_statusDepth > 0) {
        --m_statusDepth;
    }
    m_readText = false;
    m_text.clear();
}

void QMBRTwitterUserXMLReader::take(std::string_view element, std::string text) {
    // Outside a record only the cursors count. Fields of a user under a top-level "connections"
    // element also arrive at depth 0 and are dropped here.
    if (m_userDepth == 0) {
        if (element == "next_cursor") m_nextCursor = std::move(text);
        else if (element == "previous_cursor") m_previousCursor = std::move(text);
        return;
    }
    // Fields of the top-level user only: not of its nested status or of a user inside it.
    if (m_userDepth != 1 || m_statusDepth > 0 || !m_current) return;
    QMBRUser& u = *m_current;
    if (element == "id") u.setUser_id(std::move(text));
    else if (element == "name") u.setName(std::move(text));
    else if (element == "screen_name") u.setScreen_name(std::move(text));
    else if (element == "profile_banner_url") {
        if (!text.empty()) u.setBanner_url(text + "/mobile");
    } else if (element == "profile_image_url") {
        if (wideScreen()) {
            // Both markers are 8 characters long, so the replacement keeps all positions and the
            // search can resume right after it: "me_normal.png" becomes "me_bigger.png".
            for (size_t at = text.find("_normal."); at != std::string::npos; at = text.find("_normal.", at + 8))
                text.replace(at, 8, "_bigger.");
        }
        // Must come before the next line, which moves the text away.
        u.setIconForURL(text);
        u.setProfile_image_url(std::move(text));
    } else if (element == "location") u.setLocation(std::move(text));
    else if (element == "description") u.setDescription(std::move(text));
    else if (element == "url") u.setUrl(std::move(text));
    else if (element == "expanded_url") u.setExpanded_url(std::move(text));
    else if (element == "display_url") u.setDisplay_url(std::move(text));
    else if (element == "created_at") u.setCreated_at(std::move(text));
    else if (element == "protected") u.setProtected_(text == "true");
    else if (element == "verified") u.setVerified(text == "true");
    else if (element == "following") u.setFollowing(text == "true");
    else if (element == "followers_count") u.setFollowers_count(int32Of(text));
    else if (element == "favourites_count") u.setFavourites_count(int32Of(text));
    else if (element == "friends_count") u.setFriends_count(int32Of(text));
    else if (element == "statuses_count") u.setStatuses_count(int32Of(text));
}
