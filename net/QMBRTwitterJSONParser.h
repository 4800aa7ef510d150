#pragma once
// Reads tweets and direct messages of Twitter's REST API 1.1 (extended and compatibility modes) into
// QMBRMessage records, and decides whether the mute rules drop them.
//
// This is where the program decides how a tweet's text is shown: which part of the full text is displayed,
// how shortened links are rewritten, which media, video stream and thumbnails the record gets, and how a
// retweet or quote is nested. Reading never fails loudly: a key that is missing, null or of the wrong kind
// leaves its field as a new record has it, and broken indices or numbers are skipped.
#include <memory>
#include <string_view>
#include <vector>

#include "kit/foundation/Json.h"
#include "model/QMBRFilter.h"

class QMBRMessage;
class QMBRFilterMatcher;
struct QMBRFilterSwitches;
struct QMBRReadingContext;

class QMBRTwitterJSONParser {
public:
    // One tweet or direct message from the JSON text of one object. Null when the text is JSON null, is not
    // an object, cannot be read, or when the mute test drops it. `scope` is the kind of screen the read is
    // for; `isEmbedded` is true only for the nested reads of a retweeted or quoted tweet, which are never
    // dropped; `isSearch` changes nothing in the reading. The bytes are read as UTF-8, invalid sequences
    // replaced. The mute rules are read from the database for this one call.
    static std::shared_ptr<QMBRMessage> parseMessage(std::string_view json, QMBRFilterScope scope, bool isEmbedded,
                                                     bool isSearch);
    static std::shared_ptr<QMBRMessage> parseMessage(std::string_view json, QMBRFilterScope scope, bool isEmbedded) {
        return parseMessage(json, scope, isEmbedded, false);
    }
    // The same from an object already parsed (stream clients read their chunks themselves).
    static std::shared_ptr<QMBRMessage> parseMessage(kit::JsonValue object, QMBRFilterScope scope, bool isEmbedded,
                                                     bool isSearch);

    // The record alone, as a nested read (no mute test), with what it needs of the account and the
    // settings passed in: reads nothing shared, so it may run on any thread. Null as parseMessage.
    static std::shared_ptr<QMBRMessage> readMessage(kit::JsonValue object, const QMBRReadingContext& context);
    static std::shared_ptr<QMBRMessage> readMessage(std::string_view json, const QMBRReadingContext& context);

    // A whole reply: an array of tweets (or one tweet object) into records in reply order, dropping what
    // the mute test drops. The switches and rules are read once for the page: nothing can change them in
    // between, since readers and the filter screens all run on the main thread. When the page as a whole
    // is not valid JSON, each element is read on its own, so one broken tweet costs only itself.
    static std::vector<std::shared_ptr<QMBRMessage>> parseMessages(std::string_view json, QMBRFilterScope scope,
                                                                   bool isSearch = false);

    // The mute test for one freshly read message: true = drop it. Nested reads (`isEmbedded`) are never
    // dropped; blockRetweets and blockDefaultAvatars act whatever the scope; the rules act where the
    // switches say (see QMBRFilterSwitches). Reads the switches and the active rules afresh.
    static bool shouldFilter(const QMBRMessage& message, QMBRFilterScope scope, bool isEmbedded);
    // The same with switches and rules read beforehand (a page, a stream batch).
    static bool shouldFilter(const QMBRMessage& message, QMBRFilterScope scope, bool isEmbedded,
                             const QMBRFilterSwitches& switches, const QMBRFilterMatcher& rules);

    // Host names the link rewriting and quote detection test.
    static constexpr const char* kPhotoShortLinkHost = "pic.twitter.com";
    static constexpr const char* kYouTubeShortHost = "youtu.be";
};
