/*
 * Keeps a list of registrations and calls the handlers that match a posted notification, on the
 * posting thread. post() copies the matching entries under the lock and runs their handlers
 * without it, so a handler may add, remove or post in turn. Removal takes an entry off the list
 * and clears its alive flag, which post() checks again just before each call.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Singletons.h"

#include <algorithm>

namespace kit {

// The center is never deleted, so tokens that hold a pointer to it can still remove their
// registrations during static destruction.
NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = [] {
        auto* created = new NotificationCenter();
        singletons::registerReset("kit::NotificationCenter", [created] { created->reset(); });
        return created;
    }();
    return *center;
}

Token NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler,
                                      const void* sender) {
    auto reg = std::make_shared<Registration>();
    reg->observer = observer;
    reg->name = name;
    reg->sender = sender;
    reg->handler = std::move(handler);
    uint64_t id;
    {
        std::lock_guard lock(m_lock);
        // Kept in a local as well, because reg is moved into the list on the next line. The token
        // removes by this id, so an observer registered twice for one name loses just the one
        // entry.
        id = reg->id = m_nextId++;
        m_registrations.push_back(std::move(reg));
    }
    return Token([this, id] { removeIf([id](const Registration& r) { return r.id == id; }); });
}

// The predicate runs under m_lock and must not call back into the center.
void NotificationCenter::removeIf(const std::function<bool(const Registration&)>& pred) {
    std::lock_guard lock(m_lock);
    auto it = std::remove_if(m_registrations.begin(), m_registrations.end(), [&](const auto& r) {
        if (!pred(*r)) return false;
        r->alive = false;  // a delivery in progress skips it from now on
        return true;
    });
    m_registrations.erase(it, m_registrations.end());
}

// The name is compared as it stands: an empty one removes the observer's registrations for every
// name, not all its registrations.
void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    removeIf([&](const Registration& r) { return r.observer == observer && r.name == name; });
}

void NotificationCenter::removeObserver(const void* observer) {
    removeIf([&](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::post(const Notification& n) {
    // Shared pointers keep each registration and its handler alive even if it is removed during
    // delivery. Observers added meanwhile are not in this copy and first hear the next
    // notification.
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(m_lock);
        for (const auto& r : m_registrations) {
            if (!r->name.empty() && r->name != n.name) continue;
            if (r->sender && r->sender != n.object.objectPointer()) continue;
            targets.push_back(r);
        }
    }
    for (const auto& r : targets) {
        bool alive;
        {
            std::lock_guard lock(m_lock);
            alive = r->alive;
        }
        if (alive && r->handler) r->handler(n);
    }
}

void NotificationCenter::post(const std::string& name, Value object, Value userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

// Registrations for every name are stored under "" and are not counted for a specific name.
size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(m_lock);
    return std::count_if(m_registrations.begin(), m_registrations.end(),
                         [&](const auto& r) { return r->name == name; });
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(m_lock);
    return m_registrations.size();
}

std::map<std::string, size_t> NotificationCenter::observerCountsByName() const {
    std::lock_guard lock(m_lock);
    std::map<std::string, size_t> counts;
    for (const auto& r : m_registrations) ++counts[r->name];
    return counts;
}

// m_nextId is not set back: a token from before the reset must not match a newer registration.
void NotificationCenter::reset() {
    std::lock_guard lock(m_lock);
    for (auto& r : m_registrations) r->alive = false;
    m_registrations.clear();
}

}  // namespace kit
