#pragma once
// A list-client delegate made for one request: it carries what the caller needs to know about that
// request (which segment, which generation, which row) to the caller's handler, so a reply can be
// matched to the request that asked for it. It holds the caller weakly: a screen that is gone gets
// no callback.
#include <functional>
#include <memory>

#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterListClient.h"

class QMBRListClientCallback final : public QMBRTwitterListClientDelegate {
public:
    using Handler = std::function<void(QMBRTwitterListClient&, bool succeeded)>;
    explicit QMBRListClientCallback(Handler handler) : m_handler(std::move(handler)) {}

    void twitterListClientSucceeded(QMBRTwitterListClient& c) override {
        if (m_handler) m_handler(c, true);
    }
    void twitterListClientFailed(QMBRTwitterListClient& c) override {
        if (m_handler) m_handler(c, false);
    }

    // A pooled list client whose replies go to the handler; null when the pool lends none.
    static std::shared_ptr<QMBRTwitterListClient> borrow(Handler handler) {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterListClient>();
        if (client) client->setDelegate(std::make_shared<QMBRListClientCallback>(std::move(handler)));
        return client;
    }

private:
    Handler m_handler;
};
