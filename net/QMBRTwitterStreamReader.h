#pragma once
// What the user-stream clients do with the bytes of the stream: cut them into messages, and read one
// message into what it means (a tweet or direct message, a deletion, a follow, the friends list).
//
// The stream sends one JSON object per line, each ended by "\r\n", and an empty line as a keep-alive
// about every 30 s. The network hands the bytes over in pieces that need not follow those lines: a
// message may arrive split over several pieces, or several messages in one. So the bytes are joined
// and cut at line ends before anything is read; a message is never read from half its text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Json.h"

class QMBRMessage;
struct QMBRReadingContext;

// Joins the pieces of the stream and hands out complete lines, line ends removed.
class QMBRStreamLineFramer {
public:
    // A line longer than this is no message of the stream: it is dropped up to its end, so a
    // misbehaving server cannot grow the buffer without bound.
    static constexpr size_t kMaxLineBytes = 8 * 1024 * 1024;

    // The lines completed by this piece, in order. A piece without a line end completes none.
    std::vector<std::string> push(std::string_view piece);
    // Forgets a partial line (a new connection starts clean).
    void clear();
    size_t pendingBytes() const { return m_partial.size(); }

private:
    std::string m_partial;
    bool m_discarding = false;
};

// One line of the stream, read.
struct QMBRStreamItem {
    enum class Kind {
        Ignored,      // nothing this client uses (limit notices, unknown events, other objects)
        Friends,      // the ids of the accounts the user follows: friends
        RemoveTweet,  // a tweet was deleted: id
        RemoveDM,     // a direct message was deleted: id
        Follow,       // the user followed someone: followId
        Message,      // a tweet or direct message: message (isDirectMessage tells which)
        Unreadable,   // a tweet or direct message that could not be read
        Disconnect,   // the service is closing this connection
    };
    Kind kind = Kind::Ignored;
    std::vector<int64_t> friends;
    std::string id;
    int64_t followId = 0;
    std::shared_ptr<QMBRMessage> message;
    bool isDirectMessage = false;
};

namespace QMBRTwitterStreamReader {

// An empty line (or one of blanks only): the stream's keep-alive.
bool isKeepAlive(std::string_view line);

// The stream's own reading of one tweet or direct message into `message`, as the REST reader reads
// (texts with their display cut, links rewritten, media, author), with the stream's differences: the
// full text, display range and entities of "extended_tweet" are taken when present; geo comes only from
// "coordinates"; the compact media list gives photos only and no alt texts are read; "favorited" and the
// author's flags are not read; any reply id counts; the retweeted and quoted tweets are not read here
// (readLine reads them, one level deep); no links are detected and no mute rules applied (the owner
// filters streamed records). False when the object is no readable tweet: every tweet of the stream has
// "coordinates" (null without a point), so one without it, or with a point that is not two numbers, is
// not read. `isReTweet` changes nothing. Main thread (it reads the current account).
bool parseMessage(QMBRMessage& message, kit::JsonValue dictionary, bool isReTweet, bool isDM);

// Reads one non-empty line. The kind is told by the first of these that the text contains:
// {"friends":  {"delete":  {"target":  {"direct_message":  id_str  (a deletion of a direct message also
// contains {"direct_message":, and events and direct messages contain id_str, hence the order).
// Tweets and direct messages are read by parseMessage's rules, with no mute test (the owner filters
// streamed records); a quote whose quoted tweet was left out keeps the id from "quoted_status_id_str".
// Never throws on malformed input. Reads nothing shared but the context, so it may run on any thread;
// the overload without one takes the current values and is for the main thread.
QMBRStreamItem readLine(std::string_view line, const QMBRReadingContext& context);
QMBRStreamItem readLine(std::string_view line);

}  // namespace QMBRTwitterStreamReader
