#include "net/QMBRTwitterJSONParser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "cells/HXLinkDetection.h"
#include "kit/components/TwitterText.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Text.h"
#include "kit/system/DeviceInfo.h"
#include "model/NSStringUtils.h"
#include "model/QMBRMessage.h"
#include "model/QMBRReadingContext.h"
#include "net/QMBRFilterMatcher.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterJSONReading.h"

using kit::JsonValue;
using namespace QMBRJSONReading;

namespace {

// Nested reads deeper than this (the service nests a retweet and its quote, no more) are left out, so a
// hostile document cannot recurse the reader into the ground.
constexpr int kMaxNesting = 3;

// Fewer UTF-16 units than this after the end of the display range means the range hides nothing worth
// hiding (the hidden tail is a media or quote link), so the text keeps its end.
constexpr size_t kMinimumHiddenTail = 13;

// A link of the tweet as the entities describe it; used to rewrite the text, then dropped.
struct LinkEntity {
    std::optional<std::string> url, display, expanded;
};

// The displayed part of the full text. The range counts code points, as the service does: an emoji or any
// other character beyond the Basic Multilingual Plane is one there and two UTF-16 units here, and a
// combining mark is one in both. Converting the ends exactly keeps every character whole.
std::string displayedPart(const std::string& full, int64_t start, int64_t end) {
    const size_t endByte = end >= 0 ? byteOffsetOfCodePoint(full, uint64_t(end)) : full.size();
    if (start == 0 && end >= 0 && endByte == full.size()) return full;
    std::string_view shown = full;
    if (end >= 0 && kit::utf16::length(std::string_view(full).substr(endByte)) >= kMinimumHiddenTail)
        shown = shown.substr(0, endByte);
    if (start >= 1) {
        const size_t startByte = byteOffsetOfCodePoint(shown, uint64_t(start));
        if (startByte < shown.size()) shown.remove_prefix(startByte);
    }
    return std::string(shown);
}

LinkEntity linkEntity(JsonValue item, bool unescapeUrl) {
    LinkEntity e;
    if (auto u = item["url"].getString()) e.url = unescapeUrl ? unescaped(*u) : std::string(*u);
    if (auto d = item["display_url"].getString()) {
        std::string shown = unescaped(*d);
        e.display = d->find("http://") == std::string_view::npos ? "http://" + shown : std::move(shown);
    }
    if (auto x = item["expanded_url"].getString()) e.expanded = unescaped(*x);
    return e;
}

std::string firstVariant(JsonValue media, bool (*acceptable)(const std::string&)) {
    JsonValue variants = media["video_info"]["variants"];
    for (JsonValue v : variants.elements()) {
        auto url = v["url"].getString();
        auto type = v["content_type"].getString();
        if (!url || !type) continue;
        if (acceptable(asciiLowercase(*type))) return std::string(*url);
    }
    return {};
}

bool isStreamOrMp4(const std::string& t) { return t == "application/x-mpegurl" || t == "video/mp4"; }
bool isMp4(const std::string& t) { return t == "video/mp4"; }
bool isStream(const std::string& t) { return t == "application/x-mpegurl"; }

struct Media {
    bool loaded = false;  // at least one media entity was seen (the lists exist, possibly empty)
    std::vector<std::string> photos, descriptions;
    std::optional<std::string> videoThumbnail, gifThumbnail, videoUrl;
    std::optional<int64_t> videoDuration;
};

void readMedia(JsonValue list, bool extended, Media& m, std::vector<LinkEntity>& links) {
    for (JsonValue item : list.elements()) {
        if (!item.isObject()) continue;
        links.push_back(linkEntity(item, false));
        m.loaded = true;
        auto mediaUrl = item["media_url_https"].getString();
        auto type = item["type"].getString();
        if (!mediaUrl || !type) continue;
        std::string address = unescaped(*mediaUrl);
        JsonValue duration = item["video_info"]["duration_millis"];
        if (*type == "photo") {
            if (!extended) {
                m.photos.push_back(std::move(address));
            } else {
                // Alt texts line up with the photos by index: one description per extended photo.
                bool known = false;
                for (const auto& p : m.photos) known = known || p == address;
                if (!known) m.photos.push_back(std::move(address));
                m.descriptions.emplace_back(item["ext_alt_text"].getStringOrDefault());
            }
        } else if (*type == "video") {
            m.videoThumbnail = std::move(address);
            if (auto ms = int64Value(duration)) m.videoDuration = ms;
            // The compact list offers MP4 as well; the extended one is asked for the stream only.
            if (std::string v = firstVariant(item, extended ? isStream : isStreamOrMp4); !v.empty()) m.videoUrl = v;
        } else if (*type == "animated_gif") {
            if (extended) m.gifThumbnail = std::move(address);
            else m.videoThumbnail = std::move(address);
            if (std::string v = firstVariant(item, isMp4); !v.empty()) m.videoUrl = v;
        }
    }
}

bool isVideoLink(const std::string& lowered) {
    for (const char* host : {"://youtu.be/", "://www.youtube.com/", "://youtube.com/", "://m.youtube.com/"})
        if (lowered.find(host) != std::string::npos) return true;
    return false;
}

bool isInstagramPost(const std::string& lowered) {
    return lowered.find("://instagram.com/p/") != std::string::npos ||
           lowered.find("://www.instagram.com/p/") != std::string::npos;
}

struct Texts {
    std::string text, original, display, originalDisplay;
};

// Rewrites the service's shortened links in the four text forms.
void rewriteLinks(Texts& t, const std::vector<LinkEntity>& links, const std::string& webHost) {
    for (const LinkEntity& link : links) {
        if (!link.url || link.url->empty()) continue;
        const bool hasDisplay = link.display && !link.display->empty();
        const bool hasExpanded = link.expanded && !link.expanded->empty();
        if (!hasDisplay && !hasExpanded) continue;
        const std::string& u = *link.url;
        const std::string lowered = hasExpanded ? asciiLowercase(*link.expanded) : std::string();
        const bool video = hasExpanded && isVideoLink(lowered);
        const bool instagram = hasExpanded && isInstagramPost(lowered);
        auto shown = [&](const std::string& by) {
            replaceAll(t.text, u, by);
            replaceAll(t.display, u, by);
        };
        if (hasDisplay && link.display->find(QMBRTwitterJSONParser::kPhotoShortLinkHost) != std::string::npos) {
            if ((video || instagram) && hasExpanded) shown(*link.expanded);
            else shown(*link.display);
        } else if (!hasExpanded) {
            // Nothing to show in its place: the text keeps the short link.
            continue;
        } else if (!hasDisplay || video) {
            shown(*link.expanded);
        } else if (instagram) {
            std::string plain = *link.expanded;
            replaceAll(plain, "https://", "http://");
            shown(plain);
        } else if (lowered.find("://" + webHost + "/i/moments") != std::string::npos ||
                   (link.expanded->find("https://" + webHost + "/") != std::string::npos &&
                    link.expanded->find("/timelines/") != std::string::npos)) {
            shown(*link.display);
            replaceAll(t.original, u, *link.expanded);
            replaceAll(t.originalDisplay, u, *link.expanded);
        } else {
            shown(*link.display);
        }
    }
    const std::string secure = std::string("https://") + QMBRTwitterJSONParser::kYouTubeShortHost + "/";
    const std::string plain = std::string("http://") + QMBRTwitterJSONParser::kYouTubeShortHost + "/";
    replaceAll(t.text, secure, plain);
    replaceAll(t.display, secure, plain);
}

// The id of the tweet a link points at, when it is a status link on the web host.
std::optional<std::string> quotedStatusId(const std::string& expanded, const std::string& webHost) {
    if (expanded.find("https://" + webHost + "/") == std::string::npos) return std::nullopt;
    if (expanded.find("/status/") == std::string::npos || expanded.find("/i/status/") != std::string::npos)
        return std::nullopt;
    std::string last = expanded.substr(expanded.rfind('/') + 1);
    if (size_t q = last.find('?'); q != std::string::npos) last.resize(q);
    return last;
}

// "_normal." avatars are 48 pixels; any screen wider than 320 pixels shows the 73-pixel form.
std::string avatarAddress(std::string address) {
    const auto& device = kit::DeviceInfo::current();
    if (device.screenWidth() * std::max(device.screenScale(), 1.0) > 320) replaceAll(address, "_normal.", "_bigger.");
    return address;
}

// The application's name inside its anchor: between the first "\">" and the last "</".
std::string sourceName(const std::string& anchor) {
    const size_t open = anchor.find("\">");
    const size_t close = anchor.rfind("</");
    if (open == std::string::npos || close == std::string::npos || close < open + 2) return anchor;
    return anchor.substr(open + 2, close - open - 2);
}

struct ReadResult {
    std::shared_ptr<QMBRMessage> message;
    bool mediaLoaded = false;
};

ReadResult readObject(JsonValue o, int depth, const QMBRReadingContext& context) {
    ReadResult result;
    if (!o.isObject()) return result;
    auto m = QMBRMessage::init();
    result.message = m;
    const std::string& webHost = context.twitterWebHost;

    if (auto id = idText(o["id_str"])) m->setStatusId(*id);

    // Coordinates, latitude first: "coordinates" is GeoJSON (longitude, latitude), the older "geo" is
    // (latitude, longitude); when both are there, "geo" has the last word.
    if (auto pair = coordinatePair(o["coordinates"]["coordinates"])) m->setGeo(pair->second + " " + pair->first);
    if (auto pair = coordinatePair(o["geo"]["coordinates"])) m->setGeo(pair->first + " " + pair->second);

    if (JsonValue place = o["place"]; place.isObject()) {
        if (auto id = idText(place["id"])) m->setPlaceId(*id);
        if (auto s = place["name"].getString()) m->setPlaceName(unescaped(*s));
        if (auto s = place["full_name"].getString()) m->setPlaceFullName(unescaped(*s));
        if (auto s = place["country"].getString()) m->setPlaceCountry(unescaped(*s));
    }

    Texts texts;
    JsonValue range = o["display_text_range"];
    if (auto full = o["full_text"].getString()) {
        std::string raw(*full);
        texts.text = unescaped(raw);
        texts.original = texts.text;
        const auto start = range.at(0), end = range.at(1);
        if (start.isNumber() && end.isNumber()) {
            texts.display = unescaped(displayedPart(raw, clampedInt64(start), clampedInt64(end)));
        } else {
            texts.display = texts.text;
        }
        texts.originalDisplay = texts.display;
    } else if (auto text = o["text"].getString()) {
        texts.text = unescaped(*text);
        texts.original = texts.display = texts.originalDisplay = texts.text;
    }

    std::vector<LinkEntity> links;
    JsonValue entities = o["entities"];
    for (JsonValue item : entities["urls"].elements()) {
        if (!item.isObject()) continue;
        LinkEntity link = linkEntity(item, true);
        if (link.expanded) {
            if (auto quoted = quotedStatusId(*link.expanded, webHost)) m->setEmbeddedStatusId(*quoted);
        }
        links.push_back(std::move(link));
    }
    Media media;
    readMedia(entities["media"], false, media, links);
    readMedia(o["extended_entities"]["media"], true, media, links);
    if (media.loaded) {
        m->setMedia(std::move(media.photos));
        m->setMediaDescriptions(std::move(media.descriptions));
    }
    result.mediaLoaded = media.loaded;
    if (media.videoThumbnail) m->setVideo_thumbnail(*media.videoThumbnail);
    if (media.gifThumbnail) m->setGif_thumbnail(*media.gifThumbnail);
    if (media.videoUrl) m->setVideo_url(*media.videoUrl);
    if (media.videoDuration) m->setVideoDuration(*media.videoDuration);

    if (auto n = numberText(o["retweet_count"])) m->setRetweetCount(*n);
    if (auto n = numberText(o["favorite_count"])) m->setFavoriteCount(*n);
    if (auto s = o["lang"].getString()) m->setLang(std::string(*s));

    std::optional<kit::Date> created;
    if (auto s = o["created_at"].getString()) created = kit::dateformat::parseTwitterDate(*s);
    m->setTimestamp(created ? *created : kit::Date(std::floor(kit::Date::now().timeIntervalSince1970())));

    std::string replyTo;
    if (auto id = idText(o["in_reply_to_status_id_str"]); id && texts.text.starts_with("@")) {
        replyTo = *id;
        m->setRepliedUserCount(int32_t(kit::twittertext::extractMentionedScreenNames(texts.text).size()));
    }
    m->setIn_reply_to_status_id(replyTo);

    if (auto s = o["source"].getString()) {
        std::string anchor = unescaped(*s);
        m->setSource(sourceName(anchor));
        m->setSourceLink(std::move(anchor));
    }
    if (auto s = o["in_reply_to_screen_name"].getString()) m->setIn_reply_to_screen_name(std::string(*s));
    setBool(o["favorited"], [&](bool b) { m->setFavorited(b); });
    setBool(o["possibly_sensitive"], [&](bool b) { m->setNsfw(b); });

    // A direct message has no "user": its author is "sender", and it names a recipient.
    const bool directMessage = !o.contains("user");
    JsonValue author = directMessage ? o["sender"] : o["user"];
    if (directMessage) {
        m->setIn_reply_to_status_id("");
        JsonValue recipient = o["recipient"];
        if (auto s = recipient["screen_name"].getString()) m->setScreenNameRecipient(unescaped(*s));
        if (auto id = int64Id(recipient["id_str"])) m->setUserIdRecipient(*id);
    }
    if (author.isObject()) {
        if (auto s = author["profile_image_url_https"].getString()) {
            std::string address = avatarAddress(unescaped(*s));
            m->setIconForURL(address);
            m->setProfile_image_url(std::move(address));
        }
        setBool(author["verified"], [&](bool b) { m->setVerified(b); });
        if (auto id = int64Id(author["id_str"])) m->setUserId(*id);
        setBool(author["geo_enabled"], [&](bool b) { m->setGeoEnabled(b); });
        if (auto s = author["screen_name"].getString()) m->setScreenName(unescaped(*s));
        setBool(author["following"], [&](bool b) { m->setFollowing(b); });
        if (auto s = author["name"].getString()) m->setName(unescaped(*s));
    }

    if (links.empty()) {
        texts.original.clear();
        texts.originalDisplay.clear();
    } else {
        rewriteLinks(texts, links, webHost);
    }
    m->setText(std::move(texts.text));
    m->setTextOriginal(std::move(texts.original));
    m->setTextDisplay(std::move(texts.display));
    m->setTextOriginalDisplay(std::move(texts.originalDisplay));

    if (depth < kMaxNesting) {
        if (JsonValue retweeted = o["retweeted_status"]; retweeted.isObject()) {
            ReadResult rt = readObject(retweeted, depth + 1, context);
            m->setRtStatusId(rt.message->statusId());
            m->setRtScreenName(rt.message->screenName());
            if (rt.mediaLoaded) m->setMedia(rt.message->media());
            m->setRt(rt.message);
        }
        if (JsonValue quoted = o["quoted_status"]; quoted.isObject()) {
            ReadResult qt = readObject(quoted, depth + 1, context);
            m->setEmbeddedStatusId(qt.message->statusId());
            m->setQt(qt.message);
        }
    }

    // Links of the text the row shows: the retweeted tweet's for a retweet.
    const bool hidden = context.showHiddenMetadata;
    const auto rt = m->rt();
    const QMBRMessage& shown = (rt && !m->rtStatusId().empty()) ? *rt : *m;
    m->setLinks(HXLinkDetection::twitterLinks(hidden ? shown.text() : shown.textDisplay()));
    m->setContainsImage(m->containsPhoto());
    m->finishedToSetProperties(directMessage, context.accountScreenName);
    return result;
}

struct PageFilters {
    QMBRFilterSwitches switches;
    std::optional<QMBRFilterMatcher> rules;  // read only when the scope lets the rules apply
};

PageFilters pageFilters(QMBRFilterScope scope) {
    PageFilters p{QMBRFilterSwitches::read(), std::nullopt};
    if (p.switches.rulesApply(scope)) p.rules.emplace(QMBRTwitterClient::getFilterArray(false));
    return p;
}

}  // namespace

std::shared_ptr<QMBRMessage> QMBRTwitterJSONParser::parseMessage(JsonValue object, QMBRFilterScope scope,
                                                                 bool isEmbedded, bool /*isSearch*/) {
    auto m = readObject(object, isEmbedded ? 1 : 0, QMBRReadingContext::current()).message;
    if (!m || shouldFilter(*m, scope, isEmbedded)) return nullptr;
    return m;
}

std::shared_ptr<QMBRMessage> QMBRTwitterJSONParser::parseMessage(std::string_view json, QMBRFilterScope scope,
                                                                 bool isEmbedded, bool isSearch) {
    auto doc = parseUtf8(json);
    if (!doc) return nullptr;
    return parseMessage(doc->root(), scope, isEmbedded, isSearch);
}

std::shared_ptr<QMBRMessage> QMBRTwitterJSONParser::readMessage(JsonValue object, const QMBRReadingContext& context) {
    return readObject(object, 1, context).message;
}

std::shared_ptr<QMBRMessage> QMBRTwitterJSONParser::readMessage(std::string_view json, const QMBRReadingContext& context) {
    auto doc = parseUtf8(json);
    if (!doc) return nullptr;
    return readMessage(doc->root(), context);
}

std::vector<std::shared_ptr<QMBRMessage>> QMBRTwitterJSONParser::parseMessages(std::string_view json,
                                                                               QMBRFilterScope scope, bool) {
    std::vector<std::shared_ptr<QMBRMessage>> out;
    const PageFilters filters = pageFilters(scope);
    static const QMBRFilterMatcher kNoRules({});
    const QMBRFilterMatcher& rules = filters.rules ? *filters.rules : kNoRules;
    const QMBRReadingContext context = QMBRReadingContext::current();
    auto take = [&](JsonValue object) {
        auto m = readObject(object, 0, context).message;
        if (m && !shouldFilter(*m, scope, false, filters.switches, rules)) out.push_back(std::move(m));
    };
    forEachElement(json, take);
    return out;
}

bool QMBRTwitterJSONParser::shouldFilter(const QMBRMessage& message, QMBRFilterScope scope, bool isEmbedded) {
    if (isEmbedded) return false;
    const QMBRFilterSwitches switches = QMBRFilterSwitches::read();
    if (switches.blocks(message)) return true;
    if (!switches.rulesApply(scope)) return false;
    return QMBRFilterMatcher(QMBRTwitterClient::getFilterArray(false)).matches(message);
}

bool QMBRTwitterJSONParser::shouldFilter(const QMBRMessage& message, QMBRFilterScope scope, bool isEmbedded,
                                         const QMBRFilterSwitches& switches, const QMBRFilterMatcher& rules) {
    if (isEmbedded) return false;
    if (switches.blocks(message)) return true;
    if (!switches.rulesApply(scope)) return false;
    return rules.matches(message);
}
