/*
 * Adapts the client's delegate interface to a set of optional callbacks for one request. Each
 * delegate method forwards its answer only if the owner is still alive and the matching callback
 * was given. The end of the request empties the callback set, except when a lookup of quoted
 * tweets is still to come and the requester wants its answer.
 */
#include "net/QMBRClientRequest.h"

#include <utility>

#include "net/QMBRTwitterClient.h"

namespace {

class RequestListener final : public QMBRTwitterClientDelegate {
public:
    RequestListener(std::optional<std::weak_ptr<const void>> owner, QMBRRequestCallbacks callbacks)
        : m_owner(std::move(owner)), m_callbacks(std::move(callbacks)) {}

    void twitterClientBegin(const Client& client) override {
        // The quoted-tweet lookup is heard only by a requester that takes its answer.
        if (client && client->isHydration() && !m_callbacks.embedded) return;
        if (heard() && m_callbacks.begin) m_callbacks.begin(client);
    }
    void twitterClientSucceededMessages(const Client&, const std::optional<Messages>& messages) override {
        if (heard() && m_callbacks.messages) m_callbacks.messages(messages);
    }
    void twitterClientSucceededEmbeddedMessages(const Client&, const Messages& messages) override {
        if (heard() && m_callbacks.embedded) m_callbacks.embedded(messages);
    }
    void twitterSearchClientSucceededMessages(const Client&, const std::vector<kit::Value>& values) override {
        if (heard() && m_callbacks.values) m_callbacks.values(values);
    }
    void twitterClientSucceededWithMedia(const Client&, const std::string& mediaId) override {
        if (heard() && m_callbacks.media) m_callbacks.media(mediaId);
    }
    void twitterClientSucceededWithMetadata(const Client&, const std::string& mediaId) override {
        if (heard() && m_callbacks.metadata) m_callbacks.metadata(mediaId);
    }
    void twitterClientUploadProgress(const Client&, int64_t sent, int64_t total) override {
        if (heard() && m_callbacks.progress) m_callbacks.progress(sent, total);
    }
    // A reply that did not read, or a refusal inside a 200 reply, which carries the service's words.
    void twitterClientFailed(const Client& client) override {
        // Status 0 tells the requester that no error status came with the reply; a null client
        // simply leaves the service error out.
        fail({.status = 0, .serviceError = client ? client->serviceError() : std::nullopt, .description = {}});
    }
    void twitterClientFailedWithError(const Client&, const std::string& error) override {
        fail({.status = 0, .serviceError = std::nullopt, .description = error});
    }
    void twitterClientFailedWithStatus(const Client&, int32_t status, const std::optional<QMBRServiceError>& error) override {
        fail({.status = status, .serviceError = error, .description = {}});
    }
    void twitterClientEnd(const Client& client) override {
        // The first end reports the page and keeps the callbacks; the lookup's own end, with
        // nothing pending, takes the path below. Without an embedded callback the set is emptied
        // at the first end, so later calls from the lookup find nothing to run.
        if (m_callbacks.embedded && client && client->lookupPending()) {
            // The client goes on to fetch the quoted tweets: the callbacks stay for that answer.
            if (heard() && m_callbacks.ended) m_callbacks.ended();
            return;
        }
        // The client keeps its delegate while it waits in the pool: what the callbacks hold goes now.
        auto callbacks = std::exchange(m_callbacks, {});
        // The member is already empty while ended runs, and the local copy frees its captures on
        // return, even when the owner has gone and nothing is called.
        if (heard() && callbacks.ended) callbacks.ended();
    }
    // Once the request has ended or its owner has gone, the answer is None.
    QMBRFilterScope twitterClientFilterScope(const Client&) const override {
        return heard() && m_callbacks.filterScope ? m_callbacks.filterScope() : QMBRFilterScope::None;
    }

private:
    // No owner at all means always heard. An owner that was given but has expired, or an empty
    // weak pointer, means silence.
    bool heard() const { return !m_owner || !m_owner->expired(); }
    void fail(const QMBRRequestFailure& failure) {
        if (heard() && m_callbacks.failed) m_callbacks.failed(failure);
    }

    // The optional keeps "no owner" apart from "owner gone", which a bare weak pointer would
    // report alike as expired.
    std::optional<std::weak_ptr<const void>> m_owner;
    QMBRRequestCallbacks m_callbacks;
};

}  // namespace

std::shared_ptr<QMBRTwitterClientDelegate> QMBRClientRequest::listener(std::optional<std::weak_ptr<const void>> owner,
                                                                       QMBRRequestCallbacks callbacks) {
    return std::make_shared<RequestListener>(std::move(owner), std::move(callbacks));
}
