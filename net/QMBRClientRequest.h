#pragma once
// One request on a Twitter client borrowed from the pool, with callbacks of its own. A screen that
// sends two kinds of request hears each answer at the callbacks it gave that request, so it never
// has to tell replies apart by the client's request flags; and the callbacks run only while the owner
// that asked (usually the screen) is alive, so a screen closed before its answer came hears nothing.
// The client goes back to the pool when the request ends, as every borrowed client does.
//
//     QMBRClientRequest::send<QMBRTwitterClient>(weak_from_this(),
//         [&](QMBRTwitterClient& c) { c.getSavedSearches(); },
//         {.values = [this](const auto& found) { show(found); },
//          .failed = [this](const QMBRRequestFailure&) { hideOverlay(); }});
//
// Main thread only, like the clients' own callbacks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "model/QMBRFilter.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRServiceError.h"
#include "net/QMBRTwitterClientDelegate.h"

class QMBRMessage;
class QMBRTwitterClient;

// Why a request failed: the service's refusal (its status and, where the reply said, its own error),
// a transfer failure (status 0 with the error's description), or a reply that did not read in the
// expected form (status 0, no description). The client has already shown the user a refusal with an
// error status; a refusal inside a 200 reply (a media id that failed validation) comes as status 0
// with the service's error, which the requester shows.
struct QMBRRequestFailure {
    int32_t status = 0;
    std::optional<QMBRServiceError> serviceError;
    std::string description;
};

// Any of them may be left out (members default to none, so a request names only what it needs).
struct QMBRRequestCallbacks {
    // A read request has been sent; the client, for a requester that may cancel it while it runs.
    std::function<void(const std::shared_ptr<QMBRTwitterClient>&)> begin = nullptr;
    // Tweets, one tweet or an action's returned tweet (nullopt: the reply held nothing that reads as one).
    std::function<void(const std::optional<std::vector<std::shared_ptr<QMBRMessage>>>&)> messages = nullptr;
    // The quoted tweets a page named but did not carry, which the client fetches in one more request
    // after the page. A request that gives this also hears that lookup as a request of its own (begin,
    // this or failed, ended): `ended` then comes once for the page and once for the lookup. Without it
    // the lookup goes unheard and `ended` comes once.
    std::function<void(const std::vector<std::shared_ptr<QMBRMessage>>&)> embedded = nullptr;
    // The records a search-form request answers with (results, places, saved searches, relationships).
    std::function<void(const std::vector<kit::Value>&)> values = nullptr;
    // An upload's media id.
    std::function<void(const std::string& mediaId)> media = nullptr;
    // The alt text of this media id has been set.
    std::function<void(const std::string& mediaId)> metadata = nullptr;
    // A chunked upload's progress: bytes the service has acknowledged, out of the file's size. Any
    // number of times before the answer.
    std::function<void(int64_t sent, int64_t total)> progress = nullptr;
    // At most one of the above or this, once per request.
    std::function<void(const QMBRRequestFailure&)> failed = nullptr;
    // Last, after the answer or the failure.
    std::function<void()> ended = nullptr;
    // Which screen the answer is read for, so the mute rules apply as that screen's switches say;
    // asked while the reply is read. Without it the answer is read for no screen.
    std::function<QMBRFilterScope()> filterScope = nullptr;
};

class QMBRClientRequest {
public:
    // Borrows an idle client of T's pool type, hands it the callbacks, and lets `start` send the request.
    // The callbacks are dropped unheard once `owner` has gone. False, with nothing sent and nothing
    // called, when the pool lends no client of that type.
    template <class T>
    static bool send(std::weak_ptr<const void> owner, const std::function<void(T&)>& start, QMBRRequestCallbacks callbacks) {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<T>();
        if (!client) return false;
        client->setDelegate(listener(std::move(owner), std::move(callbacks)));
        start(*client);
        return true;
    }
    // The same, for a request no object owns (its callbacks always run).
    template <class T>
    static bool send(const std::function<void(T&)>& start, QMBRRequestCallbacks callbacks) {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<T>();
        if (!client) return false;
        client->setDelegate(listener(std::nullopt, std::move(callbacks)));
        start(*client);
        return true;
    }

    // The delegate that forwards one request's answers to its callbacks while `owner` lives (always,
    // without an owner): for a client that is not borrowed through send.
    static std::shared_ptr<QMBRTwitterClientDelegate> listener(std::optional<std::weak_ptr<const void>> owner,
                                                               QMBRRequestCallbacks callbacks);
};
