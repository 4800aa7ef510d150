/*
 * Cuts the bytes of the Twitter stream into lines and turns each line into one item for the client
 * to apply. The framer carries an unfinished line from one piece to the next, so the pieces of a
 * connection must be pushed in arrival order. A complete line is sorted by marker text, parsed as
 * JSON and read as a notice, a friends list, a deletion, a follow or a record. Tweets and direct
 * messages share one field-by-field routine, and a record that fails there ends as an Unreadable
 * item. The reading takes the account and settings from a context argument.
 */
#include "net/QMBRTwitterStreamReader.h"

#include <charconv>
#include <optional>

#include "kit/components/TwitterText.h"
#include "kit/foundation/DateFormat.h"
#include "model/QMBRMessage.h"
#include "model/QMBRReadingContext.h"
#include "net/QMBRTweetReading.h"
#include "net/QMBRTwitterJSONReading.h"

using kit::JsonValue;

// ---- Framing ----

std::vector<std::string> QMBRStreamLineFramer::push(std::string_view piece) {
    // Pushing "ab" returns nothing and keeps "ab"; pushing "c\r\nde" next returns "abc" and keeps
    // "de". Blank lines are returned too, because the client counts them as keep-alives.
    std::vector<std::string> lines;
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
            if (!m_discarding) {
                // Checked before appending, so the held part cannot grow past the limit. If the
                // limit were 10, with 8 bytes held and 5 more arriving without a line end, all 13
                // would be dropped along with the rest of that line.
                if (m_partial.size() + piece.size() > kMaxLineBytes) {
                    m_partial.clear();
                    m_discarding = true;
                } else {
                    m_partial.append(piece);
                }
            }
            break;
        }
        // This line end closes an oversized line: its tail is skipped, and reading resumes with
        // the next line.
        if (m_discarding) {
            m_discarding = false;
        } else {
            std::string line = std::move(m_partial);
            line.append(piece.substr(0, end));
            // Tested on the joined line, so a carriage return that came at the end of the previous
            // piece is removed as well.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A line completed by this piece has not passed the limit check above, which sees only
            // unfinished ones.
            if (line.size() <= kMaxLineBytes) lines.push_back(std::move(line));
        }
        // A moved-from string has unspecified content, so it is emptied explicitly before the next
        // line starts.
        m_partial.clear();
        piece.remove_prefix(end + 1);
    }
    return lines;
}

// Needed between connections: a leftover half line would be glued to the first line of the new
// connection, and a leftover discard flag would swallow that line.
void QMBRStreamLineFramer::clear() {
    m_partial.clear();
    m_discarding = false;
}

// ---- Reading ----

namespace QMBRTwitterStreamReader {

namespace {

using Item = QMBRStreamItem;

Item make(Item::Kind kind) {
    Item item;
    item.kind = kind;
    return item;
}
Item withId(Item::Kind kind, std::string id) {
    Item item = make(kind);
    item.id = std::move(id);
    return item;
}
Item record(Item::Kind kind, std::shared_ptr<QMBRMessage> message, bool directMessage) {
    Item item = make(kind);
    item.message = std::move(message);
    item.isDirectMessage = directMessage;
    return item;
}

// Ids of deletions stay text, because they are posted as a status id string. The numeric "id" is
// preferred and "id_str" is the fallback.
std::optional<std::string> idOf(JsonValue object) {
    if (JsonValue id = object["id"]; id.isNumber()) return id.numberAsText();
    if (auto s = object["id_str"].getString()) return std::string(*s);
    return std::nullopt;
}

std::optional<int64_t> numericId(JsonValue v) {
    if (auto i = v.getInt64()) return i;
    if (auto s = v.getString()) {
        int64_t out = 0;
        const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
        // The whole string must be a number: "12" is accepted, while "12a", an empty string or a
        // value beyond 64 bits gives nullopt.
        if (ec == std::errc() && end == s->data() + s->size()) return out;
    }
    return std::nullopt;
}

Item readFriends(std::string_view line) {
    Item item = make(Item::Kind::Friends);
    // A list that does not read leaves the friends list empty rather than stale.
    if (auto doc = QMBRJSONReading::parseUtf8(line)) {
        for (JsonValue e : doc->root()["friends"].elements()) {
            // Entries that are not ids are skipped one by one; the rest of the list still counts.
            if (auto id = numericId(e)) item.friends.push_back(*id);
        }
    }
    return item;
}

// Gives the id of the deleted tweet or direct message. When "status" is an object without an id,
// "direct_message" is not tried and the result is a default item.
Item readDeletion(std::string_view line) {
    auto doc = QMBRJSONReading::parseUtf8(line);
    if (!doc) return {};
    const JsonValue deletion = doc->root()["delete"];
    if (JsonValue status = deletion["status"]; status.isObject()) {
        if (auto id = idOf(status)) return withId(Item::Kind::RemoveTweet, *id);
    } else if (JsonValue dm = deletion["direct_message"]; dm.isObject()) {
        if (auto id = idOf(dm)) return withId(Item::Kind::RemoveDM, *id);
    }
    return {};
}

// Of the account events only "follow" gives a result: the target's id, which the client appends to
// its friends list if it already has one.
Item readEvent(std::string_view line) {
    auto doc = QMBRJSONReading::parseUtf8(line);
    if (!doc) return {};
    const JsonValue root = doc->root();
    if (root["event"].getStringOrDefault() != "follow") return {};
    if (auto id = numericId(root["target"]["id_str"])) {
        Item item = make(Item::Kind::Follow);
        item.followId = *id;
        return item;
    }
    return {};
}

// A streamed object that cannot be read as a tweet (see parseMessage).
struct Unreadable {};

std::string textOf(JsonValue v) { return std::string(v.getStringOrDefault()); }

// "coordinates" of a streamed tweet: a GeoJSON point (longitude, latitude) stored as latitude, blank,
// longitude. Every tweet of the stream has the member, null when the tweet has no point; an object
// without it, or with a point that is not two numbers, is no tweet.
std::optional<std::string> streamedGeo(JsonValue tweet) {
    if (!tweet.contains("coordinates")) throw Unreadable{};
    JsonValue point = tweet["coordinates"];
    if (point.isNull()) return std::nullopt;
    if (!point.isObject() || !point.contains("coordinates")) throw Unreadable{};
    JsonValue pair = point["coordinates"];
    // A null inner pair means no point, like a null outer member; only a malformed one makes the
    // tweet unreadable.
    if (pair.isNull()) return std::nullopt;
    auto coordinates = QMBRJSONReading::coordinatePair(pair);
    if (!coordinates) throw Unreadable{};
    // The order is swapped here: a pair of 2.5 and 48.8 is stored as "48.8 2.5".
    return coordinates->second + " " + coordinates->first;
}

// Copies one JSON object into the message without following nested tweets. It may throw Unreadable
// partway, after the status id has been set, so callers must go through readInto.
void fill(QMBRMessage& m, JsonValue o, bool isDM, const QMBRReadingContext& context) {
    using namespace QMBRJSONReading;
    using namespace QMBRTweetReading;
    const std::string& webHost = context.twitterWebHost;
    // Set before the entities are read, because the check for quoted links below compares against
    // this id.
    if (auto id = idText(o["id_str"])) m.setStatusId(*id);
    if (!isDM) {
        if (auto geo = streamedGeo(o)) m.setGeo(*geo);
        if (JsonValue place = o["place"]; place.isObject()) {
            m.setPlaceFullName(textOf(place["full_name"]));
            m.setPlaceName(textOf(place["name"]));
            m.setPlaceId(idText(place["id"]).value_or(""));
            m.setPlaceCountry(textOf(place["country"]));
        }
        m.setPopularCount(std::string("0"));
    }

    // Texts: the stream sends the short compatible "text"; a longer tweet has its full text, display range
    // and entities in "extended_tweet".
    Texts texts;
    if (auto text = o["text"].getString()) texts.text = texts.original = unescaped(*text);
    JsonValue extended = o["extended_tweet"];
    const bool hasExtended = extended.isObject();
    if (auto full = extended["full_text"].getString()) {
        const std::string raw(*full);
        texts.text = texts.original = unescaped(raw);
        JsonValue range = extended["display_text_range"];
        if (range.at(0).isNumber() && range.at(1).isNumber()) {
            // The range is applied to the text as sent and the cut part unescaped afterwards;
            // unescaping first could shorten the text and shift the offsets.
            Displayed shown = displayedPart(raw, clampedInt64(range.at(0)), clampedInt64(range.at(1)));
            texts.display = texts.originalDisplay = unescaped(shown.text);
            texts.displayStart = shown.start;
        } else {
            texts.display = texts.originalDisplay = texts.text;
        }
    } else {
        texts.display = texts.text;
        texts.originalDisplay = texts.original;
    }
    m.setNsfw(o["possibly_sensitive"].getBoolOrDefault());

    // Link and media entities: those of the full text first, then the top-level ones; the compact lists
    // give photos only, and no alt texts are read.
    std::vector<LinkEntity> links;
    Media media;
    const MediaRules rules{.compactListReadsVideos = false, .altTexts = false};
    // A longer tweet keeps its media in "extended_tweet": the short form's entities end where its text
    // is cut, and the media follow the cut.
    JsonValue extendedEntities = o["extended_entities"];
    if (hasExtended && hasExtendedMedia(extended["extended_entities"])) extendedEntities = extended["extended_entities"];
    const bool extendedMedia = hasExtendedMedia(extendedEntities);
    const std::string retweetedId = idText(o["retweeted_status"]["id_str"]).value_or("");
    auto readEntities = [&](JsonValue entities) {
        for (JsonValue item : entities["urls"].elements()) {
            if (!item.isObject()) continue;
            LinkEntity link = linkEntity(item, true);
            if (link.expanded) {
                // Each matching link sets the id again, so the last one stands unless readTweet
                // replaces it from the quoted tweet's own members.
                if (auto quoted = quotedStatusId(*link.expanded, webHost, {m.statusId(), retweetedId}))
                    m.setEmbeddedStatusId(*quoted);
            }
            links.push_back(std::move(link));
        }
        readMedia(entities["media"], false, rules, media, links, extendedMedia);
    };
    if (hasExtended) readEntities(extended["entities"]);
    readEntities(o["entities"]);
    readMedia(extendedEntities["media"], true, rules, media, links);
    // Without a loaded media list the message's media fields are left as they were.
    if (media.loaded) {
        m.setMedia(std::move(media.photos));
        m.setMediaDescriptions({});
    }
    if (media.videoThumbnail) m.setVideo_thumbnail(*media.videoThumbnail);
    if (media.gifThumbnail) m.setGif_thumbnail(*media.gifThumbnail);
    if (media.videoUrl) m.setVideo_url(*media.videoUrl);
    if (media.videoDuration) m.setVideoDuration(*media.videoDuration);

    if (auto n = numberText(o["retweet_count"])) m.setRetweetCount(*n);
    if (auto n = numberText(o["favorite_count"])) m.setFavoriteCount(*n);
    if (auto s = o["lang"].getString()) m.setLang(std::string(*s));
    if (auto s = o["created_at"].getString()) {
        if (auto date = kit::dateformat::parseTwitterDate(*s)) m.setTimestamp(*date);
    }

    // Any reply id counts, whatever the text begins with.
    m.setIn_reply_to_status_id(idText(o["in_reply_to_status_id_str"]).value_or(""));
    // Counts mentions while the original text is still present; it may be cleared further down
    // when there are no links.
    if (!m.in_reply_to_status_id().empty())
        m.setRepliedUserCount(int32_t(kit::twittertext::extractMentionedScreenNames(texts.original).size()));
    if (auto s = o["in_reply_to_screen_name"].getString()) m.setIn_reply_to_screen_name(std::string(*s));

    if (!isDM) {
        if (auto s = o["source"].getString()) {
            std::string anchor = unescaped(*s);
            m.setSource(sourceName(anchor));
            m.setSourceLink(std::move(anchor));
        }
    }

    // The author, taken as sent: no flags are read from the stream's user objects.
    JsonValue author = isDM ? o["sender"] : o["user"];
    if (auto s = author["profile_image_url_https"].getString()) {
        std::string address = avatarAddress(std::string(*s));
        m.setIconForURL(address);
        m.setProfile_image_url(std::move(address));
    }
    if (auto id = int64Id(author["id_str"])) m.setUserId(*id);
    if (auto s = author["name"].getString()) m.setName(std::string(*s));
    // A direct message names both parties at its top level, so the screen names come from there,
    // although the display name comes from the sender object.
    if (isDM) {
        if (auto s = o["sender_screen_name"].getString()) m.setScreenName(std::string(*s));
        if (auto s = o["recipient_screen_name"].getString()) m.setScreenNameRecipient(std::string(*s));
    } else if (auto s = author["screen_name"].getString()) {
        m.setScreenName(std::string(*s));
    }

    // With no links the originals equal the shown texts, so they are stored empty instead of
    // twice.
    if (links.empty()) {
        texts.original.clear();
        texts.originalDisplay.clear();
    } else {
        rewriteLinks(texts, std::move(links), webHost, RewriteRules{.instagramForPhotoLinks = false});
    }
    m.setText(std::move(texts.text));
    m.setTextOriginal(std::move(texts.original));
    m.setTextDisplay(std::move(texts.display));
    m.setTextOriginalDisplay(std::move(texts.originalDisplay));
    // Comes last, once the fields above are set. The account name comes from the context, so a
    // background reader need not ask for the current account.
    m.finishedToSetProperties(isDM, context.accountScreenName);
}

// Turns the Unreadable exception into false. The message may then be partly filled and should be
// discarded.
bool readInto(QMBRMessage& message, JsonValue dictionary, bool isDM, const QMBRReadingContext& context) {
    if (!dictionary.isObject()) return false;
    try {
        fill(message, dictionary, isDM, context);
        return true;
    } catch (const Unreadable&) {
        return false;
    }
}

// A streamed tweet with the tweets it retweets and quotes, one level deep; a nested tweet that cannot be
// read is left out.
std::shared_ptr<QMBRMessage> readTweet(JsonValue object, const QMBRReadingContext& context) {
    auto m = QMBRMessage::init();
    if (!readInto(*m, object, false, context)) return nullptr;
    // Nested tweets go through readInto, not readTweet, which is what stops the reading at one
    // level.
    if (JsonValue retweeted = object["retweeted_status"]; retweeted.isObject()) {
        auto rt = QMBRMessage::init();
        if (readInto(*rt, retweeted, false, context)) {
            m->setRtStatusId(rt->statusId());
            m->setRtScreenName(rt->screenName());
            QMBRTweetReading::takeRetweetedMedia(*m, *rt, !rt->media().empty());
            m->setRt(rt);
        }
    }
    if (JsonValue quoted = object["quoted_status"]; quoted.isObject()) {
        auto qt = QMBRMessage::init();
        // If the quoted object is present but unreadable, the id member below is not consulted; an
        // id found among the links stays.
        if (readInto(*qt, quoted, false, context)) {
            m->setEmbeddedStatusId(qt->statusId());
            m->setQt(qt);
        }
    } else if (auto id = QMBRJSONReading::idText(object["quoted_status_id_str"]); id && !id->empty()) {
        // The quoted tweet itself left out: its id is enough to look it up.
        m->setEmbeddedStatusId(*id);
    }
    return m;
}

Item readRecord(std::string_view line, bool directMessage, const QMBRReadingContext& context) {
    auto doc = QMBRJSONReading::parseUtf8(line);
    const JsonValue object = doc ? (directMessage ? doc->root()["direct_message"] : doc->root()) : JsonValue();
    // A line that did not parse leaves an empty value here, so it also ends as Unreadable, which
    // the client passes on through streamUnreadableMessage.
    if (!object.isObject()) return record(Item::Kind::Unreadable, nullptr, directMessage);
    std::shared_ptr<QMBRMessage> message;
    if (directMessage) {
        message = QMBRMessage::init();
        // The result is not needed: the object check is already done, and the status id test below
        // decides whether the record counts.
        readInto(*message, object, true, context);
    } else {
        message = readTweet(object, context);
    }
    if (!message || message->statusId().empty()) return record(Item::Kind::Unreadable, nullptr, directMessage);
    return record(Item::Kind::Message, std::move(message), directMessage);
}

}  // namespace

// Reads the object's own fields only; retweeted and quoted tweets are not attached. The context is
// taken at the moment of the call, and on false the message may hold some fields already.
bool parseMessage(QMBRMessage& message, kit::JsonValue dictionary, bool /*isReTweet*/, bool isDM) {
    return readInto(message, dictionary, isDM, QMBRReadingContext::current());
}

bool isKeepAlive(std::string_view line) {
    // An empty line counts too, since nothing is found in it. The blank line the framer makes of
    // "\r\n" is thus a keep-alive.
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

namespace {

enum class LineKind { Disconnect, Friends, Deletion, Event, DirectMessage, Tweet, Other };

LineKind kindOf(std::string_view line) {
    auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
    // Only as the line's own member: a tweet's text may quote the words.
    if (const size_t start = line.find_first_not_of(" \t"); start != std::string_view::npos &&
                                                             line.substr(start).starts_with("{\"disconnect\":"))
        return LineKind::Disconnect;
    // The order of these tests matters. Deletions, events and direct messages can also contain
    // "id_str", so the tweet test must come last: {"delete":{"status":{"id_str":"5"}}} would
    // otherwise be read as a tweet.
    if (has("{\"friends\":")) return LineKind::Friends;
    if (has("{\"delete\":")) return LineKind::Deletion;
    if (has("{\"target\":")) return LineKind::Event;
    if (has("{\"direct_message\":")) return LineKind::DirectMessage;
    // A loose test that readRecord makes good: {"user":{"id_str":"7"}} passes here, but has no
    // "coordinates" and becomes Unreadable.
    if (has("id_str")) return LineKind::Tweet;
    return LineKind::Other;
}

}  // namespace

// Takes the context as an argument so that the client can capture it on the main thread and run
// the reading on the background pool.
QMBRStreamItem readLine(std::string_view line, const QMBRReadingContext& context) {
    switch (kindOf(line)) {
        case LineKind::Disconnect: return make(Item::Kind::Disconnect);
        case LineKind::Friends: return readFriends(line);
        case LineKind::Deletion: return readDeletion(line);
        case LineKind::Event: return readEvent(line);
        case LineKind::DirectMessage: return readRecord(line, true, context);
        case LineKind::Tweet: return readRecord(line, false, context);
        case LineKind::Other: break;
    }
    return {};
}

QMBRStreamItem readLine(std::string_view line) {
    // Only records need the account and the settings.
    const LineKind kind = kindOf(line);
    const bool record = kind == LineKind::DirectMessage || kind == LineKind::Tweet;
    // The empty context is enough for the other kinds, because their readers do not take one.
    return readLine(line, record ? QMBRReadingContext::current() : QMBRReadingContext{});
}

}  // namespace QMBRTwitterStreamReader
