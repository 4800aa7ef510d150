#pragma once
// The network reachability monitor. There is no real network watching here: the status is a
// process-wide setting that tests (and tools) script, and monitors report its changes on the
// main run loop, with the change notification and their own handlers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/foundation/Token.h"

namespace kit {

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Posted on the main run loop by a monitor whose notifier runs, when the status changed. The
// notification's object is the monitor (a Value holding std::shared_ptr<Reachability>); its
// userInfo holds "status", the new NetworkStatus as an integer.
inline constexpr const char* kReachabilityChangedNotification = "kReachabilityChangedNotification";

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    using Handler = std::function<void(NetworkStatus)>;

    // The shared monitor of the internet connection; its notifier always runs.
    static Reachability& instance();
    static std::shared_ptr<Reachability> sharedInstance();
    // Between tests: the network is back on Wi-Fi, the shared monitor is a new one without
    // handlers, and changes not yet delivered are dropped.
    static void resetInstance();

    // A further monitor of the same connection; it reports once startNotifier was called.
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();

    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const { return currentReachabilityStatus() != NetworkStatus::NotReachable; }
    bool isReachableViaWiFi() const { return currentReachabilityStatus() == NetworkStatus::ReachableViaWiFi; }
    bool isReachableViaWWAN() const { return currentReachabilityStatus() == NetworkStatus::ReachableViaWWAN; }

    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const { return m_notifying.load(); }

    // Calls handler on the main run loop after each change while the notifier runs. The
    // token removes it.
    [[nodiscard]] Token addChangeHandler(Handler handler);

    // Scripts the network: every monitor answers the new status at once and, when it differs
    // from the old one, monitors with a running notifier report it on the main run loop.
    // Safe from any thread.
    void setStatus(NetworkStatus status);

    Reachability() = default;
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

private:
    struct Registration {
        uint64_t id;
        std::shared_ptr<Handler> handler;
    };
    void report(NetworkStatus status, uint64_t generation);

    std::atomic<bool> m_notifying{false};
    mutable std::mutex m_lock;
    std::vector<Registration> m_handlers;
    uint64_t m_nextId = 1;
};

}  // namespace kit
