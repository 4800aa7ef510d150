#include "net/QMBRTwitterJSONParser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "kit/components/LinkDetection.h"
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
#include "net/QMBRTweetReading.h"

using kit::JsonValue;
using namespace QMBRJSONReading;
using namespace QMBRTweetReading;

namespace {

// Nested reads deeper than this (the service nests a retweet and its quote, no more) are left out, so a
// hostile document cannot recurse the reader into the ground.
constexpr int kMaxNesting = 3;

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
            Displayed shown = displayedPart(raw, clampedInt64(start), clampedInt64(end));
            texts.display = unescaped(shown.text);
            texts.displayStart = shown.start;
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
    readMedia(entities["media"], false, MediaRules{}, media, links);
    readMedia(o["extended_entities"]["media"], true, MediaRules{}, media, links);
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
        rewriteLinks(texts, links, webHost, RewriteRules{});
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
    m->setLinks(kit::linkdetection::twitterLinks(hidden ? shown.text() : shown.textDisplay()));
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
