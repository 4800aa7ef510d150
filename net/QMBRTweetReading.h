#pragma once
// The parts of reading one tweet that the REST reader and the stream's own reader share: the displayed
// part of the full text, link and media entities, the rewriting of shortened links, avatars and the
// source's name. Each reader picks the variant of a rule it follows.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Json.h"

class QMBRMessage;

namespace QMBRTweetReading {

// Several members of one object found in one walk over it, where a lookup per key would walk the object
// from its start each time. As with a lookup, the first of duplicate keys wins and a missing key reads as
// absent.
template <size_t N>
class MemberTable {
    static_assert(N <= 32, "one bit per key");

public:
    // Keys are not empty and shorter than 64 bytes.
    explicit constexpr MemberTable(std::array<std::string_view, N> keys) : m_keys(keys) {
        for (size_t i = 0; i < N; ++i) m_byLength[keys[i].size()] |= uint32_t(1) << i;
    }

    std::array<kit::JsonValue, N> read(kit::JsonValue object) const {
        std::array<kit::JsonValue, N> found{};
        for (const kit::JsonMember& member : object.members()) {
            // Only the keys of the member's length are compared.
            uint32_t candidates = member.key.size() < m_byLength.size() ? m_byLength[member.key.size()] : 0;
            while (candidates) {
                const int i = __builtin_ctz(candidates);
                candidates &= candidates - 1;
                const std::string_view key = m_keys[size_t(i)];
                if (key[0] != member.key[0] || key != member.key) continue;
                if (found[size_t(i)].isAbsent()) found[size_t(i)] = member.value;
                break;
            }
        }
        return found;
    }

private:
    std::array<std::string_view, N> m_keys;
    std::array<uint32_t, 64> m_byLength{};
};

// A link of the tweet as the entities describe it; used to rewrite the text, then dropped.
struct LinkEntity {
    std::optional<std::string> url, display, expanded;
    std::optional<size_t> at;  // the entity's first index (code points of the text it was made for)
};

// A URL entity (`unescapeUrl`) or a media entity (its url as sent). The display address gets "http://"
// in front unless it has it, so the link detection of the rewritten text finds it.
LinkEntity linkEntity(kit::JsonValue item, bool unescapeUrl);

// The part of the raw full text that the row shows, given the display range (a view into `full`), and
// the number of code points cut from its front.
struct Displayed {
    std::string_view text;
    size_t start = 0;
};
Displayed displayedPart(std::string_view full, int64_t start, int64_t end);

struct Media {
    bool loaded = false;  // at least one media entity was seen (the lists exist, possibly empty)
    std::vector<std::string> photos, descriptions;
    std::optional<std::string> videoThumbnail, gifThumbnail, videoUrl;
    std::optional<int64_t> videoDuration;
};

struct MediaRules {
    bool compactListReadsVideos = true;  // the stream takes only photos from "entities"
    bool altTexts = true;                // the stream reads no descriptions
};

// The media entities of one list ("entities" or, `extended`, "extended_entities"); each also goes to the
// link list. `linksOnly`: the entities give their links and nothing else (see hasExtendedMedia).
void readMedia(kit::JsonValue list, bool extended, const MediaRules& rules, Media& media,
               std::vector<LinkEntity>& links, bool linksOnly = false);

// Whether a tweet's "extended_entities" describes its media. The service then lists a video or GIF in
// "entities" only by its thumbnail, typed as a photo, and the extended list is the one to read: the
// compact list gives its links only.
bool hasExtendedMedia(kit::JsonValue extendedEntities);

// A retweet's row draws the wrapper, so the wrapper shows what the retweeted tweet carries: its photos
// when it has any (`photosLoaded`: it had media entities) and its video or GIF with the clip to play.
void takeRetweetedMedia(QMBRMessage& wrapper, const QMBRMessage& retweeted, bool photosLoaded);

// The four text forms a tweet record keeps, and how many code points the display forms lack at the front
// (so entity indices can be placed in them).
struct Texts {
    std::string text, original, display, originalDisplay;
    size_t displayStart = 0;
};

struct RewriteRules {
    // For a link shown by the photo host, whether an Instagram post shows its full address (a YouTube
    // link always does).
    bool instagramForPhotoLinks = true;
};

// Replaces the shortened links in the four forms: readable display addresses in `text` and `display`,
// the full address of moments and timelines in the original forms, and "https://" short YouTube links as
// "http://". Each entity replaces one place; see QMBRShortLinks.
void rewriteLinks(Texts& texts, std::vector<LinkEntity> links, const std::string& webHost,
                  const RewriteRules& rules);

// The id of the tweet a link points at, when it is a status link on the web host. A link to one of
// `notQuotes` (the tweet's own id, the id of the tweet it retweets) is no quote: the service ends a
// shortened text with a link to the whole tweet.
std::optional<std::string> quotedStatusId(const std::string& expanded, const std::string& webHost,
                                          std::initializer_list<std::string_view> notQuotes = {});

// The avatar address for this screen: "_normal." avatars are 48 pixels, and any screen wider than 320
// pixels shows the 73-pixel "_bigger." form.
std::string avatarAddress(std::string address);

// The application's name inside its anchor: between the first "\">" and the last "</".
std::string sourceName(const std::string& anchor);

}  // namespace QMBRTweetReading
