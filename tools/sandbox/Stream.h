#pragma once
// The user streams: each open connection gets the friends list first, then every message meant
// for its user as one line ending in "\r\n", and a blank line whenever it has been quiet for the
// keep-alive interval. Time comes from the sandbox's clock, so tests move it and call wake().
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace sandbox {

class StreamSink;

// What a fault script does to the next stream: drop it after this many messages, halfway
// through the next one; or end it cleanly after this many, with a "disconnect" message first
// when a code is given.
struct StreamCut {
    int32_t afterMessages = -1;
    int32_t endAfterMessages = -1;
    int32_t disconnectCode = 0;
};

class StreamHub {
public:
    StreamHub(std::function<double()> now, double keepAliveSeconds);
    ~StreamHub();

    // Serves one connection until the client goes away, the cut or the end fires or the hub closes.
    void serve(int64_t userId, const std::string& firstLine, StreamSink& sink, StreamCut cut = {});
    // Queues a message (JSON text without a line end) for every open stream of the user.
    void publish(int64_t userId, const std::string& message);
    // Users with at least one open stream.
    std::set<int64_t> connectedUsers() const;
    size_t connectionCount() const;
    // Waits until `count` streams are open (tests); false after `seconds`.
    bool waitForConnections(size_t count, double seconds) const;
    // Re-reads the clock now (after a test moved it).
    void wake();
    void closeAll();

private:
    struct Connection {
        int64_t userId = 0;
        std::deque<std::string> queue;
    };
    std::function<double()> m_now;
    double m_keepAlive;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    std::set<std::shared_ptr<Connection>> m_connections;
    bool m_closing = false;
};

}  // namespace sandbox
