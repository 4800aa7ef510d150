/*
 * Turns the JSON object of a tweet or direct message into a QMBRMessage, follows the retweeted and
 * quoted tweets nested in it, and decides whether the mute switches and rules drop the result. The
 * public entry points all end in readObject; they differ in the depth they start from, in where
 * the reading context comes from and in whether shouldFilter runs afterwards. Inside readObject
 * the order matters: text and links are collected first, then rewritten, then nested tweets are
 * read, and link detection comes after that because a retweet borrows its inner tweet's links.
 * Page reads also keep a prepared rule matcher per thread, reused while the rules stay the same.
 */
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
#include "net/QMBRTweetReading.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterJSONReading.h"

using kit::JsonValue;
using namespace QMBRJSONReading;
using namespace QMBRTweetReading;

namespace {

// Nested reads deeper than this (the service nests a retweet and its quote, no more) are left out, so a
// hostile document cannot recurse the reader into the ground.
constexpr int kMaxNesting = 3;

// `message` is null when the input was not an object. `mediaLoaded` travels beside the record
// because the enclosing read of a retweet hands it to takeRetweetedMedia.
struct ReadResult {
    std::shared_ptr<QMBRMessage> message;
    bool mediaLoaded = false;
};

// The members of a tweet (or direct message) and of its author that the reader looks at.
enum TweetKey : size_t {
    kIdStr,
    kCoordinates,
    kGeo,
    kPlace,
    kDisplayTextRange,
    kFullText,
    kText,
    kEntities,
    kExtendedEntities,
    kRetweetCount,
    kFavoriteCount,
    kLang,
    kCreatedAt,
    kInReplyToStatusIdStr,
    kSource,
    kInReplyToScreenName,
    kFavorited,
    kRetweeted,
    kPossiblySensitive,
    kUser,
    kSender,
    kRecipient,
    kRetweetedStatus,
    kQuotedStatus,
    kTweetKeys
};
// The names stand in the order of TweetKey, since an enumerator is the index of its member: a key
// added to one list must go in the same position of the other, before kTweetKeys, which is the
// count.
const MemberTable<kTweetKeys> kTweetTable({"id_str", "coordinates", "geo", "place", "display_text_range", "full_text", "text", "entities",
                                           "extended_entities", "retweet_count", "favorite_count", "lang", "created_at", "in_reply_to_status_id_str",
                                           "source", "in_reply_to_screen_name", "favorited", "retweeted", "possibly_sensitive", "user", "sender", "recipient",
                                           "retweeted_status", "quoted_status"});
// These enumerators share one scope with TweetKey, so the author's "id_str" needs a name of its
// own, kAuthorIdStr. The order must match kAuthorTable.
enum AuthorKey : size_t {
    kProfileImageUrlHttps,
    kVerified,
    kAuthorIdStr,
    kGeoEnabled,
    kScreenName,
    kFollowing,
    kName,
    kAuthorKeys
};
const MemberTable<kAuthorKeys> kAuthorTable({"profile_image_url_https", "verified", "id_str", "geo_enabled", "screen_name", "following", "name"});

enum PlaceKey : size_t { kPlaceId, kPlaceName, kPlaceFullName, kPlaceCountry, kPlaceKeys };
const MemberTable<kPlaceKeys> kPlaceTable({"id", "name", "full_name", "country"});

// Fills a record from one object and calls itself for a nested retweet and quote. `depth` counts
// the levels above this object: from 0, nested objects are read at depths 1, 2 and 3, and the one
// at 3 leaves its own nested tweets unread. Apart from the current time, used when a date cannot
// be read, its inputs are the object and `context`; no mute test happens here.
ReadResult readObject(JsonValue o, int depth, const QMBRReadingContext& context) {
    ReadResult result;
    if (!o.isObject()) return result;
    auto m = QMBRMessage::init();
    result.message = m;
    const std::string& webHost = context.twitterWebHost;
    const auto f = kTweetTable.read(o);

    // Set before the links are walked, because the quote detection below is given this id.
    if (auto id = idText(f[kIdStr])) m->setStatusId(*id);

    // Coordinates, latitude first: "coordinates" is GeoJSON (longitude, latitude), the older "geo" is
    // (latitude, longitude); when both are there, "geo" has the last word.
    if (auto pair = coordinatePair(f[kCoordinates]["coordinates"])) m->setGeo(pair->second + " " + pair->first);
    if (auto pair = coordinatePair(f[kGeo]["coordinates"])) m->setGeo(pair->first + " " + pair->second);

    if (JsonValue place = f[kPlace]; place.isObject()) {
        const auto p = kPlaceTable.read(place);
        if (auto id = idText(p[kPlaceId])) m->setPlaceId(*id);
        if (auto s = p[kPlaceName].getString()) m->setPlaceName(unescaped(*s));
        if (auto s = p[kPlaceFullName].getString()) m->setPlaceFullName(unescaped(*s));
        if (auto s = p[kPlaceCountry].getString()) m->setPlaceCountry(unescaped(*s));
    }

    // The original forms are the text and display before the links are rewritten; they are kept only when
    // there are links (below).
    Texts texts;
    JsonValue range = f[kDisplayTextRange];
    if (auto full = f[kFullText].getString()) {
        texts.text = unescaped(*full);
        const auto start = range.at(0), end = range.at(1);
        if (start.isNumber() && end.isNumber()) {
            // The range is applied to the text as received and the cut piece is unescaped
            // afterwards: unescaping first could change the length and shift the indices. When the
            // piece is as long as the whole text, the copy already unescaped is reused.
            Displayed shown = displayedPart(*full, clampedInt64(start), clampedInt64(end));
            texts.display = shown.text.size() == full->size() ? texts.text : unescaped(shown.text);
            texts.displayStart = shown.start;
        } else {
            // Without two numeric bounds the whole text is displayed.
            texts.display = texts.text;
        }
    } else if (auto text = f[kText].getString()) {
        texts.text = unescaped(*text);
        texts.display = texts.text;
    }

    std::vector<LinkEntity> links;
    JsonValue entities = f[kEntities];
    const std::string retweetedId = idText(f[kRetweetedStatus]["id_str"]).value_or("");
    for (JsonValue item : entities["urls"].elements()) {
        if (!item.isObject()) continue;
        LinkEntity link = linkEntity(item, true);
        if (link.expanded) {
            // When several links yield a quoted id the last one stays, and a nested
            // "quoted_status" object read further down replaces it in turn.
            if (auto quoted = quotedStatusId(*link.expanded, webHost, {m->statusId(), retweetedId}))
                m->setEmbeddedStatusId(*quoted);
        }
        links.push_back(std::move(link));
    }
    Media media;
    const bool extendedMedia = hasExtendedMedia(f[kExtendedEntities]);
    // Both media lists add to the same `media` and `links`, after the plain links, so that one
    // rewriting pass covers them all. This first call is told whether the extended list has media
    // as well.
    readMedia(entities["media"], false, MediaRules{}, media, links, extendedMedia);
    readMedia(f[kExtendedEntities]["media"], true, MediaRules{}, media, links);
    // When nothing was loaded the record keeps its initial media lists instead of having them
    // overwritten.
    if (media.loaded) {
        m->setMedia(std::move(media.photos));
        m->setMediaDescriptions(std::move(media.descriptions));
    }
    result.mediaLoaded = media.loaded;
    if (media.videoThumbnail) m->setVideo_thumbnail(*media.videoThumbnail);
    if (media.gifThumbnail) m->setGif_thumbnail(*media.gifThumbnail);
    if (media.videoUrl) m->setVideo_url(*media.videoUrl);
    if (media.videoDuration) m->setVideoDuration(*media.videoDuration);

    if (auto n = numberText(f[kRetweetCount])) m->setRetweetCount(*n);
    if (auto n = numberText(f[kFavoriteCount])) m->setFavoriteCount(*n);
    if (auto s = f[kLang].getString()) m->setLang(std::string(*s));

    std::optional<kit::Date> created;
    if (auto s = f[kCreatedAt].getString()) created = kit::dateformat::parseTwitterDate(*s);
    // A missing or unreadable date becomes the current time cut to whole seconds: 1700000000.8 is
    // stored as 1700000000.
    m->setTimestamp(created ? *created : kit::Date(std::floor(kit::Date::now().timeIntervalSince1970())));

    std::string replyTo;
    // Any reply id counts, also when the text does not open with a mention (an answer to one's own
    // tweet in a thread): the stream reader reads the same tweet the same way, and the detail's
    // reply chain and conversation follow the id.
    if (auto id = idText(f[kInReplyToStatusIdStr])) {
        replyTo = *id;
        // Counted on the text before its links are rewritten, and only for replies; other records
        // keep their initial count.
        m->setRepliedUserCount(int32_t(kit::twittertext::extractMentionedScreenNames(texts.text).size()));
    }
    m->setIn_reply_to_status_id(replyTo);

    if (auto s = f[kSource].getString()) {
        std::string anchor = unescaped(*s);
        // The name is taken from the anchor before the next line moves the string away.
        m->setSource(sourceName(anchor));
        m->setSourceLink(std::move(anchor));
    }
    if (auto s = f[kInReplyToScreenName].getString()) m->setIn_reply_to_screen_name(std::string(*s));
    setBool(f[kFavorited], [&](bool b) { m->setFavorited(b); });
    setBool(f[kRetweeted], [&](bool b) { m->setRetweeted(b); });
    setBool(f[kPossiblySensitive], [&](bool b) { m->setNsfw(b); });

    // A direct message has no "user": its author is "sender", and it names a recipient.
    const bool directMessage = f[kUser].isAbsent();
    JsonValue author = directMessage ? f[kSender] : f[kUser];
    if (directMessage) {
        // Undoes the reply id set above, so a direct message is not treated as an answer to a
        // tweet.
        m->setIn_reply_to_status_id("");
        JsonValue recipient = f[kRecipient];
        if (auto s = recipient["screen_name"].getString()) m->setScreenNameRecipient(unescaped(*s));
        if (auto id = int64Id(recipient["id_str"])) m->setUserIdRecipient(*id);
    }
    if (author.isObject()) {
        const auto a = kAuthorTable.read(author);
        if (auto s = a[kProfileImageUrlHttps].getString()) {
            std::string address = avatarAddress(unescaped(*s));
            // Must come before the move in the next line, which empties `address`.
            m->setIconForURL(address);
            m->setProfile_image_url(std::move(address));
        }
        setBool(a[kVerified], [&](bool b) { m->setVerified(b); });
        if (auto id = int64Id(a[kAuthorIdStr])) m->setUserId(*id);
        setBool(a[kGeoEnabled], [&](bool b) { m->setGeoEnabled(b); });
        if (auto s = a[kScreenName].getString()) m->setScreenName(unescaped(*s));
        setBool(a[kFollowing], [&](bool b) { m->setFollowing(b); });
        if (auto s = a[kName].getString()) m->setName(unescaped(*s));
    }

    if (!links.empty()) {
        // The copies have to be taken before rewriteLinks, which changes `texts` in place. A tweet
        // without links leaves both originals empty, so an empty original means that nothing was
        // rewritten.
        texts.original = texts.text;
        texts.originalDisplay = texts.display;
        rewriteLinks(texts, std::move(links), webHost, RewriteRules{});
    }
    // From here on `texts` is moved from; later steps read the text back from the record.
    m->setText(std::move(texts.text));
    m->setTextOriginal(std::move(texts.original));
    m->setTextDisplay(std::move(texts.display));
    m->setTextOriginalDisplay(std::move(texts.originalDisplay));

    if (depth < kMaxNesting) {
        if (JsonValue retweeted = f[kRetweetedStatus]; retweeted.isObject()) {
            // An object always yields a record, so `rt.message` needs no null check here, nor does
            // `qt.message` below.
            ReadResult rt = readObject(retweeted, depth + 1, context);
            m->setRtStatusId(rt.message->statusId());
            m->setRtScreenName(rt.message->screenName());
            // Runs after this tweet's own media has been set, and is told whether the inner read
            // loaded any.
            takeRetweetedMedia(*m, *rt.message, rt.mediaLoaded);
            m->setRt(rt.message);
        }
        if (JsonValue quoted = f[kQuotedStatus]; quoted.isObject()) {
            ReadResult qt = readObject(quoted, depth + 1, context);
            // Overwrites an id found through a link: the nested object decides which tweet is
            // quoted.
            m->setEmbeddedStatusId(qt.message->statusId());
            m->setQt(qt.message);
        }
    }

    // Links of the text the row shows: the retweeted tweet's for a retweet.
    const bool hidden = context.showHiddenMetadata;
    const auto rt = m->rt();
    // A retweeted object without an id does not count here; the links then come from this tweet's
    // own text.
    if (rt && !m->rtStatusId().empty()) {
        // The nested read detected the links of this very text already, unless the retweeted tweet is itself
        // a retweet (then it holds its own inner tweet's links).
        const bool rtShowsOwnText = !rt->rt() || rt->rtStatusId().empty();
        m->setLinks(rtShowsOwnText ? rt->links()
                                   : kit::linkdetection::twitterLinks(hidden ? rt->text() : rt->textDisplay()));
    } else {
        m->setLinks(kit::linkdetection::twitterLinks(hidden ? m->text() : m->textDisplay()));
    }
    // Comes after takeRetweetedMedia, so the test sees the record's final media.
    m->setContainsImage(m->containsPhoto());
    // Stays last, as it works on the finished record: author, texts, nested tweets, media and
    // links are all set by now.
    m->finishedToSetProperties(directMessage, context.accountScreenName);
    return result;
}

// What a rule's matching depends on (its row id and expiry do not change how it matches).
bool sameMatching(const QMBRFilter& a, const QMBRFilter& b) {
    return a.statusText() == b.statusText() && a.screenName() == b.screenName() && a.appSource() == b.appSource() &&
           a.caseSensitive() == b.caseSensitive() && a.wholeWord() == b.wholeWord() &&
           a.regularExpression() == b.regularExpression() && a.position() == b.position();
}

// The rules of the thread's last page, prepared: between pages they seldom change, and preparing them
// (folding keywords, looking up compiled expressions) costs as much as testing a good part of a page.
std::shared_ptr<const QMBRFilterMatcher> preparedRules(const std::vector<std::shared_ptr<QMBRFilter>>& filters) {
    struct Last {
        std::vector<QMBRFilter> filters;
        std::shared_ptr<const QMBRFilterMatcher> matcher;
    };
    // One copy per thread, so no lock is needed.
    thread_local Last last;
    bool same = last.matcher && last.filters.size() == filters.size();
    // A null entry ends the comparison as different, which leads to a rebuild.
    for (size_t i = 0; same && i < filters.size(); ++i) same = filters[i] && sameMatching(*filters[i], last.filters[i]);
    if (!same) {
        last.matcher = std::make_shared<const QMBRFilterMatcher>(filters);
        last.filters.clear();
        for (const auto& f : filters) {
            // Stored as copies rather than pointers: a rule edited in place would otherwise be
            // compared with itself and look unchanged.
            if (f) last.filters.push_back(*f);
        }
    }
    return last.matcher;
}

struct PageFilters {
    QMBRFilterSwitches switches;
    std::shared_ptr<const QMBRFilterMatcher> rules;  // read only when the scope lets the rules apply
};

// Fetches the rules only if the switches let them apply in this scope; otherwise `rules` stays
// null and parseMessages puts an empty matcher in its place.
PageFilters pageFilters(QMBRFilterScope scope) {
    PageFilters p{QMBRFilterSwitches::read(), nullptr};
    if (p.switches.rulesApply(scope)) p.rules = preparedRules(QMBRTwitterClient::getFilterArray(false));
    return p;
}

}  // namespace

std::shared_ptr<QMBRMessage> QMBRTwitterJSONParser::parseMessage(JsonValue object, QMBRFilterScope scope,
                                                                 bool isEmbedded, bool /*isSearch*/) {
    // An embedded read starts at depth 1, as if its parent had been read at 0, so it follows one
    // nested level fewer.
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
    // Starts at depth 1 like an embedded read, and the record is returned without passing through
    // shouldFilter.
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
    // Gives the reference below something to bind to when the rules do not apply; shouldFilter
    // then returns before asking it.
    static const QMBRFilterMatcher kNoRules({});
    const QMBRFilterMatcher& rules = filters.rules ? *filters.rules : kNoRules;
    // Taken once, so all tweets of the page are read with the same account and settings.
    const QMBRReadingContext context = QMBRReadingContext::current();
    // Elements that are not objects give no record and are skipped; the others are appended in the
    // order they arrive.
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
    // Builds a matcher for this single message, without using or replacing the one preparedRules
    // keeps. The rules are fetched only after the cheaper tests have left the question open.
    return QMBRFilterMatcher(QMBRTwitterClient::getFilterArray(false)).matches(message);
}

// Must follow the same order of tests as the overload above, so that a tweet gets the same verdict
// alone or in a page. `rules` is consulted last and only where the scope allows it.
bool QMBRTwitterJSONParser::shouldFilter(const QMBRMessage& message, QMBRFilterScope scope, bool isEmbedded,
                                         const QMBRFilterSwitches& switches, const QMBRFilterMatcher& rules) {
    if (isEmbedded) return false;
    if (switches.blocks(message)) return true;
    if (!switches.rulesApply(scope)) return false;
    return rules.matches(message);
}
