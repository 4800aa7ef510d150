/*
 * Keeps an ordered list of fault scripts and gives each request a copy of the first one that
 * matches. The copy stays usable after the list changes, and it carries the clear count of that
 * moment, so that delay() can tell whether a clear() came later. One mutex guards the list and the
 * count.
 */
#include "tools/sandbox/Faults.h"

#include <nlohmann/json.hpp>

namespace sandbox {

bool Fault::matches(const std::string& m, const std::string& p) const {
    if (!method.empty() && method != m) return false;
    if (!path.empty() && path.back() == '*') return p.starts_with(std::string_view(path).substr(0, path.size() - 1));
    return path == p;
}

bool Faults::load(const std::string& text, std::string* error) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !(doc.is_object() || doc.is_array())) {
        if (error) *error = "fault scripts must be a JSON object or array";
        return false;
    }
    if (doc.is_object()) doc = nlohmann::json::array({doc});
    // Gathered apart from m_faults, so a bad item late in the array leaves the live list as it
    // was.
    std::vector<Fault> loaded;
    for (const auto& item : doc) {
        if (!item.is_object() || !item.contains("path") || !item["path"].is_string()) {
            if (error) *error = "each fault script needs a \"path\"";
            return false;
        }
        Fault f;
        f.method = item.value("method", "");
        f.path = item.value("path", "");
        f.status = item.value("status", 0);
        f.code = item.value("code", 0);
        f.message = item.value("message", "");
        f.rateLimitReset = item.value("rateLimitReset", -1.0);
        f.delaySeconds = item.value("delay", 0.0);
        f.cutAfterBytes = item.value("cutAfterBytes", int64_t(-1));
        f.dropStreamAfter = item.value("dropStreamAfter", -1);
        f.endStreamAfter = item.value("endStreamAfter", -1);
        f.disconnect = item.value("disconnect", 0);
        f.malformed = item.value("malformed", false);
        f.times = item.value("times", -1);
        loaded.push_back(std::move(f));
    }
    std::lock_guard lock(m_lock);
    for (auto& f : loaded) m_faults.push_back(std::move(f));
    return true;
}

void Faults::add(Fault fault) {
    std::lock_guard lock(m_lock);
    m_faults.push_back(std::move(fault));
}

void Faults::clear() {
    {
        std::lock_guard lock(m_lock);
        m_faults.clear();
        ++m_clears;
    }
    m_cleared.notify_all();
}

void Faults::delay(const Fault& taken) {
    std::unique_lock lock(m_lock);
    // The wait releases the lock, so other requests and clear() can proceed. The count is tested
    // before sleeping: taken at 3 and now 4, it returns at once.
    m_cleared.wait_for(lock, std::chrono::duration<double>(taken.delaySeconds),
                       [&] { return m_clears != taken.clearsWhenTaken; });
}

std::optional<Fault> Faults::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(m_lock);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->matches(method, path)) continue;
        Fault f = *it;
        f.clearsWhenTaken = m_clears;
        // With times 2 the second take erases the script; zero or negative values are never
        // counted down. The iterator is dead after the erase, hence the earlier copy.
        if (it->times > 0 && --it->times == 0) m_faults.erase(it);
        return f;
    }
    return std::nullopt;
}

std::vector<Fault> Faults::list() const {
    std::lock_guard lock(m_lock);
    return m_faults;
}

}  // namespace sandbox
