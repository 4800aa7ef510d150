#include "net/QMBRTwitterStreamReader.h"

#include <charconv>

#include "model/QMBRFilter.h"
#include "model/QMBRMessage.h"
#include "model/QMBRReadingContext.h"
#include "net/QMBRTwitterJSONParser.h"
#include "net/QMBRTwitterJSONReading.h"

using kit::JsonValue;

// ---- Framing ----

std::vector<std::string> QMBRStreamLineFramer::push(std::string_view piece) {
    std::vector<std::string> lines;
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
            if (!m_discarding) {
                if (m_partial.size() + piece.size() > kMaxLineBytes) {
                    m_partial.clear();
                    m_discarding = true;
                } else {
                    m_partial.append(piece);
                }
            }
            break;
        }
        if (m_discarding) {
            m_discarding = false;
        } else {
            std::string line = std::move(m_partial);
            line.append(piece.substr(0, end));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() <= kMaxLineBytes) lines.push_back(std::move(line));
        }
        m_partial.clear();
        piece.remove_prefix(end + 1);
    }
    return lines;
}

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
        if (ec == std::errc() && end == s->data() + s->size()) return out;
    }
    return std::nullopt;
}

Item readFriends(std::string_view line) {
    Item item = make(Item::Kind::Friends);
    // A list that does not read leaves the friends list empty rather than stale.
    if (auto doc = QMBRJSONReading::parseUtf8(line)) {
        for (JsonValue e : doc->root()["friends"].elements()) {
            if (auto id = numericId(e)) item.friends.push_back(*id);
        }
    }
    return item;
}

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

// The stream sends tweets in the short compatible form, with the full text, its display range and
// its entities inside "extended_tweet"; the reader knows the extended form, where they stand at the
// top. Lifts them there, in the tweet and in the tweets it retweets or quotes.
bool liftExtended(kit::Value& tweet) {
    if (!tweet.isDictionary()) return false;
    bool changed = false;
    auto& d = tweet.mutableDictionary();
    for (const char* nested : {"retweeted_status", "quoted_status"}) {
        if (auto it = d.find(nested); it != d.end()) changed = liftExtended(it->second) || changed;
    }
    auto ext = d.find("extended_tweet");
    if (ext == d.end() || !ext->second.isDictionary()) return changed;
    kit::Value::Dictionary extended = ext->second.dictionary();
    d.erase(ext);
    for (const char* key : {"full_text", "display_text_range", "entities"}) {
        if (auto it = extended.find(key); it != extended.end()) d[key] = std::move(it->second);
    }
    if (!d.contains("extended_entities")) {
        if (auto it = extended.find("extended_entities"); it != extended.end()) d["extended_entities"] = std::move(it->second);
    }
    return true;
}

std::shared_ptr<QMBRMessage> readTweet(JsonValue object, const QMBRReadingContext& context) {
    // Read as a nested record: the stream applies no mute test, its owner does.
    if (!object.contains("extended_tweet") && !object["retweeted_status"].contains("extended_tweet") &&
        !object["quoted_status"].contains("extended_tweet"))
        return QMBRTwitterJSONParser::readMessage(object, context);
    kit::Value tweet = object.toValue();
    liftExtended(tweet);
    auto text = kit::Json::write(tweet);
    if (!text) return nullptr;
    return QMBRTwitterJSONParser::readMessage(*text, context);
}

Item readRecord(std::string_view line, bool directMessage, const QMBRReadingContext& context) {
    auto doc = QMBRJSONReading::parseUtf8(line);
    const JsonValue object = doc ? (directMessage ? doc->root()["direct_message"] : doc->root()) : JsonValue();
    if (!object.isObject()) return record(Item::Kind::Unreadable, nullptr, directMessage);
    auto message = readTweet(object, context);
    if (!message || message->statusId().empty())
        return record(Item::Kind::Unreadable, nullptr, directMessage);
    if (directMessage && message->screenNameRecipient().empty()) {
        if (auto s = object["recipient_screen_name"].getString()) message->setScreenNameRecipient(std::string(*s));
    }
    return record(Item::Kind::Message, std::move(message), directMessage);
}

}  // namespace

bool isKeepAlive(std::string_view line) {
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

namespace {

enum class LineKind { Friends, Deletion, Event, DirectMessage, Tweet, Other };

LineKind kindOf(std::string_view line) {
    auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
    if (has("{\"friends\":")) return LineKind::Friends;
    if (has("{\"delete\":")) return LineKind::Deletion;
    if (has("{\"target\":")) return LineKind::Event;
    if (has("{\"direct_message\":")) return LineKind::DirectMessage;
    if (has("id_str")) return LineKind::Tweet;
    return LineKind::Other;
}

}  // namespace

QMBRStreamItem readLine(std::string_view line, const QMBRReadingContext& context) {
    switch (kindOf(line)) {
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
    return readLine(line, record ? QMBRReadingContext::current() : QMBRReadingContext{});
}

}  // namespace QMBRTwitterStreamReader
