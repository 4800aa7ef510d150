#include "tools/sandbox/Stream.h"

#include <algorithm>
#include <chrono>

#include "tools/sandbox/Server.h"

namespace sandbox {

StreamHub::StreamHub(std::function<double()> now, double keepAliveSeconds)
    : m_now(std::move(now)), m_keepAlive(keepAliveSeconds) {}

StreamHub::~StreamHub() { closeAll(); }

void StreamHub::serve(int64_t userId, const std::string& firstLine, StreamSink& sink, StreamCut cut) {
    auto connection = std::make_shared<Connection>();
    connection->userId = userId;
    {
        std::lock_guard lock(m_lock);
        if (m_closing) return;
        m_connections.insert(connection);
    }
    m_cv.notify_all();
    auto leave = [&] {
        std::lock_guard lock(m_lock);
        m_connections.erase(connection);
        m_cv.notify_all();
    };
    // The quiet time is measured from when a write began: a client may read the line and move
    // the clock before the write call returns.
    double lastWrite = m_now();
    if (!sink.write(firstLine + "\r\n")) return leave();
    int32_t sent = 0;
    // The service's clean end: whole messages, an optional notice saying why, then the reply's end.
    auto endCleanly = [&] {
        if (cut.disconnectCode > 0) {
            sink.write(R"({"disconnect":{"code":)" + std::to_string(cut.disconnectCode) +
                       R"(,"stream_name":"user-)" + std::to_string(userId) +
                       R"(","reason":"The stream was closed by the sandbox."}})" "\r\n");
        }
        sink.finish();
    };
    if (cut.endAfterMessages == 0) {
        endCleanly();
        return leave();
    }
    std::unique_lock lock(m_lock);
    while (!m_closing) {
        if (!connection->queue.empty()) {
            std::string message = std::move(connection->queue.front());
            connection->queue.pop_front();
            lock.unlock();
            lastWrite = m_now();
            bool ok;
            if (cut.afterMessages >= 0 && sent >= cut.afterMessages) {
                // Half a message, then the connection closes without the end of the reply.
                sink.write(message.substr(0, message.size() / 2));
                ok = false;
            } else {
                ok = sink.write(message + "\r\n");
            }
            ++sent;
            if (ok && cut.endAfterMessages >= 0 && sent >= cut.endAfterMessages) {
                endCleanly();
                ok = false;
            }
            lock.lock();
            if (!ok) break;
            continue;
        }
        const double due = lastWrite + m_keepAlive - m_now();
        if (due <= 0) {
            lock.unlock();
            lastWrite = m_now();
            bool ok = sink.write("\r\n");
            lock.lock();
            if (!ok) break;
            continue;
        }
        // Re-check at least once a second so a test clock that moved is noticed even without wake().
        m_cv.wait_for(lock, std::chrono::duration<double>(std::min(due, 1.0)));
    }
    m_connections.erase(connection);
    m_cv.notify_all();
}

void StreamHub::publish(int64_t userId, const std::string& message) {
    {
        std::lock_guard lock(m_lock);
        for (const auto& c : m_connections) {
            if (c->userId == userId) c->queue.push_back(message);
        }
    }
    m_cv.notify_all();
}

std::set<int64_t> StreamHub::connectedUsers() const {
    std::lock_guard lock(m_lock);
    std::set<int64_t> out;
    for (const auto& c : m_connections) out.insert(c->userId);
    return out;
}

size_t StreamHub::connectionCount() const {
    std::lock_guard lock(m_lock);
    return m_connections.size();
}

bool StreamHub::waitForConnections(size_t count, double seconds) const {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_connections.size() >= count; });
}

void StreamHub::wake() { m_cv.notify_all(); }

void StreamHub::closeAll() {
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
    }
    m_cv.notify_all();
}

}  // namespace sandbox
