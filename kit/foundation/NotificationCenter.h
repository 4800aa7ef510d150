#pragma once
// Named notifications, delivered synchronously on the posting thread. Observers may add or
// remove registrations while a notification is being delivered.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/foundation/Value.h"

namespace kit {

struct Notification {
    std::string name;
    Value object;    // the sender, or any value it chose to pass
    Value userInfo;  // a dictionary or null
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Registers handler for `name` (every name when empty). With a sender, only notifications
    // whose object is that sender are delivered. The token removes the registration.
    [[nodiscard]] Token addObserver(const void* observer, const std::string& name, Handler handler,
                                    const void* sender = nullptr);
    // Removes the observer's registrations for one name, or all of them.
    void removeObserver(const void* observer, const std::string& name);
    void removeObserver(const void* observer);

    void post(const Notification& notification);
    void post(const std::string& name, Value object = {}, Value userInfo = {});

    // Number of registrations for name (for tests and diagnostics).
    size_t observerCount(const std::string& name) const;
    // Number of registrations for every name (diagnostics: a count that keeps rising is a leak).
    size_t observerCount() const;
    // Registrations by name (diagnostics: which names a change in the count comes from).
    std::map<std::string, size_t> observerCountsByName() const;
    void reset();

private:
    struct Registration {
        uint64_t id;
        const void* observer;
        std::string name;
        const void* sender;
        Handler handler;
        bool alive = true;
    };
    void removeIf(const std::function<bool(const Registration&)>& pred);

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Registration>> m_registrations;
    uint64_t m_nextId = 1;
};

}  // namespace kit
