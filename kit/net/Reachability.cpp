/*
 * Holds one scripted network status for the process and tells its monitors about changes.
 * setStatus stores the status, collects the living monitors and posts a report for each to the
 * main run loop, where a notifying monitor posts the notification and then calls its handlers. The
 * network's lock guards the status, generation, shared monitor and list, while a monitor's own
 * lock guards its handlers. Neither is held while handlers are called.
 */
#include "kit/net/Reachability.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "kit/foundation/Singletons.h"

#include <algorithm>

namespace kit {

namespace {

// The scripted network, shared by every monitor.
struct Network {
    std::mutex lock;
    NetworkStatus status = NetworkStatus::ReachableViaWiFi;
    uint64_t generation = 0;  // bumped by a reset, so queued reports from before it are dropped
    std::shared_ptr<Reachability> shared;
    std::vector<std::weak_ptr<Reachability>> monitors;
};

Network& network() {
    static Network* n = [] {
        auto* created = new Network();  // never destroyed: reports may be queued at exit
        singletons::registerReset("kit::Reachability", &Reachability::resetInstance);
        return created;
    }();
    return *n;
}

std::shared_ptr<Reachability> makeMonitor(bool notifying) {
    auto monitor = std::make_shared<Reachability>();
    if (notifying) monitor->startNotifier();
    Network& n = network();
    std::lock_guard lock(n.lock);
    // Dead entries are swept out only here, when a new monitor joins the list.
    std::erase_if(n.monitors, [](const std::weak_ptr<Reachability>& w) { return w.expired(); });
    n.monitors.push_back(monitor);
    return monitor;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::sharedInstance() {
    Network& n = network();
    {
        std::lock_guard lock(n.lock);
        if (n.shared) return n.shared;
    }
    // makeMonitor takes the same non-recursive lock, so it must run unlocked. Two threads may then
    // both build a monitor; the first one stored wins and both callers get it.
    auto monitor = makeMonitor(true);
    std::lock_guard lock(n.lock);
    if (!n.shared) n.shared = std::move(monitor);
    return n.shared;
}

Reachability& Reachability::instance() { return *sharedInstance(); }

void Reachability::resetInstance() {
    Network& n = network();
    std::shared_ptr<Reachability> old;
    {
        std::lock_guard lock(n.lock);
        n.status = NetworkStatus::ReachableViaWiFi;
        ++n.generation;
        old = std::move(n.shared);
    }
    // Callers may still hold the old monitor, so it is stopped and emptied, not just let go.
    if (old) {
        old->stopNotifier();
        std::lock_guard lock(old->m_lock);
        old->m_handlers.clear();
    }
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() { return makeMonitor(false); }

NetworkStatus Reachability::currentReachabilityStatus() const {
    Network& n = network();
    std::lock_guard lock(n.lock);
    return n.status;
}

bool Reachability::startNotifier() {
    m_notifying = true;
    return true;
}

void Reachability::stopNotifier() { m_notifying = false; }

Token Reachability::addChangeHandler(Handler handler) {
    std::lock_guard lock(m_lock);
    uint64_t id = m_nextId++;
    m_handlers.push_back({id, std::make_shared<Handler>(std::move(handler))});
    // A weak reference, so a token neither keeps its monitor alive nor fails once the monitor is
    // gone.
    std::weak_ptr<Reachability> weak = weak_from_this();
    return Token([weak, id] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->m_lock);
            std::erase_if(self->m_handlers, [id](const Registration& r) { return r.id == id; });
        }
    });
}

void Reachability::setStatus(NetworkStatus status) {
    Network& n = network();
    std::vector<std::shared_ptr<Reachability>> monitors;
    uint64_t generation;
    {
        std::lock_guard lock(n.lock);
        if (n.status == status) return;
        n.status = status;
        generation = n.generation;
        for (auto& weak : n.monitors) {
            if (auto m = weak.lock()) monitors.push_back(std::move(m));
        }
    }
    for (auto& monitor : monitors) {
        // The status travels by value: going from Wi-Fi to NotReachable and then WWAN queues one
        // report with 0 and one with 2, even if the current status is already 2 when the first
        // runs.
        RunLoop::main().post([weak = std::weak_ptr<Reachability>(monitor), status, generation] {
            if (auto m = weak.lock()) m->report(status, generation);
        });
    }
}

void Reachability::report(NetworkStatus status, uint64_t generation) {
    {
        Network& n = network();
        std::lock_guard lock(n.lock);
        if (n.generation != generation) return;
    }
    // Checked at delivery, not when the change was made, so a monitor stopped in between stays
    // silent.
    if (!m_notifying) return;
    Value::Dictionary info{{"status", Value(static_cast<int>(status))}};
    NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, Value::object(shared_from_this()),
                                             Value(std::move(info)));
    std::vector<Registration> handlers;
    {
        std::lock_guard lock(m_lock);
        // Handlers run from this copy without the lock, so they may add or remove handlers; one
        // added now waits for the next report. The shared pointer keeps a handler's function alive
        // while it removes itself.
        handlers = m_handlers;
    }
    for (auto& r : handlers) {
        // A handler removed by an earlier one during this report is not called.
        bool registered;
        {
            std::lock_guard lock(m_lock);
            registered = std::any_of(m_handlers.begin(), m_handlers.end(),
                                     [&](const Registration& other) { return other.id == r.id; });
        }
        if (registered && *r.handler) (*r.handler)(status);
    }
}

}  // namespace kit
