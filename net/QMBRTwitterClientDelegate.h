#pragma once
// What a requester of QMBRTwitterClient hears about its request. Every callback runs on the main
// thread; the first argument is the client that answered, whose request fields (requestRetweet,
// requestForTweet, requestForFavorite, isSearch, passedString) tell the requester which of its
// requests this was. Order for one request: twitterClientBegin (reads only) -> at most one success
// or failure callback -> twitterClientEnd -> the client is back in the pool (a quoted-tweet lookup
// keeps it out of the pool until the lookup has ended too).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "model/QMBRFilter.h"
#include "net/QMBRServiceError.h"

class QMBRTwitterClient;
class QMBRMessage;

class QMBRTwitterClientDelegate {
public:
    using Client = std::shared_ptr<QMBRTwitterClient>;
    using Messages = std::vector<std::shared_ptr<QMBRMessage>>;

    virtual ~QMBRTwitterClientDelegate() = default;

    // A read request has been sent.
    virtual void twitterClientBegin(const Client& client) = 0;
    // Tweets, one tweet, an action's returned tweet, or a message event. An empty list and no list
    // (nullopt: the reply held nothing that reads as a tweet) are told apart.
    virtual void twitterClientSucceededMessages(const Client& client, const std::optional<Messages>& messages) = 0;
    // A 200 reply that does not read in the expected form, or a transfer failure without an error.
    virtual void twitterClientFailed(const Client& client) = 0;
    // A transfer failure; the text is the error's readable description.
    virtual void twitterClientFailedWithError(const Client& client, const std::string& error) = 0;
    // Optional. The service refused the request with an error status. The client has already shown the
    // user a toast, with the service's own message where the reply gave one; `error` is what the reply
    // said (also on the client as serviceError() until it goes back to the pool).
    virtual void twitterClientFailedWithStatus(const Client&, int32_t /*status*/,
                                               const std::optional<QMBRServiceError>& /*error*/) {}
    // Last, after every reply and every failure.
    virtual void twitterClientEnd(const Client& client) = 0;

    // Optional. The quoted tweets a page named but did not carry, fetched in one more request.
    virtual void twitterClientSucceededEmbeddedMessages(const Client&, const Messages&) {}
    // Optional in form, but every requester of a request answered this way needs it: related results
    // and collections (QMBRMessage objects), places (QMBRPlace), saved searches (QMBRSavedSearches),
    // trends (dictionaries as the reply holds them), relationships (a Bool "can_dm", or the String of a
    // friendship test). Records travel as kit::Value objects: value.getObject<QMBRMessage>().
    virtual void twitterSearchClientSucceededMessages(const Client&, const std::vector<kit::Value>&) {}
    // Optional. An upload answered with the media id (a chunked upload: once processing is done).
    virtual void twitterClientSucceededWithMedia(const Client&, const std::string& /*mediaId*/) {}
    // Optional. The alt text of this media id has been set.
    virtual void twitterClientSucceededWithMetadata(const Client&, const std::string& /*mediaId*/) {}
    // Optional. Progress of a chunked upload: bytes of the file the service has acknowledged so far,
    // out of the file's size. Called after each appended segment.
    virtual void twitterClientUploadProgress(const Client&, int64_t /*bytesSent*/, int64_t /*totalBytes*/) {}

    // Which screen the request is for, so the mute rules apply as that screen's switches say. A timeline
    // answers for its owning screen; other requesters need not answer (no screen: None).
    virtual QMBRFilterScope twitterClientFilterScope(const Client&) const { return QMBRFilterScope::None; }
};
