/*
 * Hands out location managers and passes their fixes and failures to a weakly held delegate. When
 * no maker supplies a manager, a scripted one is created and listed for tests; starting it posts
 * the scripted answer to the main run loop. One mutex guards the maker, the script and the list.
 */
#include "kit/location/LocationManager.h"

#include <mutex>

#include "kit/foundation/RunLoop.h"

namespace kit {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}
LocationManager::Maker& maker() {
    static LocationManager::Maker m;
    return m;
}
ScriptedLocationManager::Script& scriptSlot() {
    static ScriptedLocationManager::Script s;
    return s;
}
// Weak entries, so the list keeps no manager alive; expired ones remain until resetInstances, and
// callers must check each lock().
std::vector<std::weak_ptr<ScriptedLocationManager>>& made() {
    static std::vector<std::weak_ptr<ScriptedLocationManager>> v;
    return v;
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::make() {
    Maker m;
    {
        std::lock_guard g(lock());
        // Copied so that the maker runs without the lock, which it would need itself if it called
        // setMaker.
        m = maker();
    }
    if (m) {
        if (auto out = m()) return out;
    }
    auto scripted = std::make_shared<ScriptedLocationManager>();
    std::lock_guard g(lock());
    made().push_back(scripted);
    return scripted;
}

void LocationManager::setMaker(Maker m) {
    std::lock_guard g(lock());
    maker() = std::move(m);
}

void LocationManager::deliver(const LocationFix& fix) {
    if (auto d = delegate()) d->locationManagerDidUpdateLocation(*this, fix);
}

void LocationManager::deliverFailure(const std::string& error) {
    if (auto d = delegate()) d->locationManagerDidFail(*this, error);
}

void ScriptedLocationManager::setScript(Script s) {
    std::lock_guard g(lock());
    scriptSlot() = std::move(s);
}

ScriptedLocationManager::Script ScriptedLocationManager::script() {
    std::lock_guard g(lock());
    return scriptSlot();
}

std::vector<std::weak_ptr<ScriptedLocationManager>> ScriptedLocationManager::instances() {
    std::lock_guard g(lock());
    return made();
}

void ScriptedLocationManager::resetInstances() {
    std::lock_guard g(lock());
    made().clear();
}

// With an answer scripted, the manager must be owned by a shared_ptr, since shared_from_this
// throws otherwise. The script is copied at the start, and a fix wins over a failure when both are
// set.
void ScriptedLocationManager::startUpdatingLocation() {
    m_updating = true;
    ++m_starts;
    const Script s = script();
    if (!s.fix && !s.failure) return;
    std::weak_ptr<ScriptedLocationManager> weak = std::static_pointer_cast<ScriptedLocationManager>(shared_from_this());
    // A real service never answers inside the start call.
    RunLoop::main().post([weak, s] {
        auto self = weak.lock();
        if (!self) return;
        if (s.fix) self->deliverFix(*s.fix);
        else self->deliverError(*s.failure);
    });
}

// Checked at delivery, so an answer still queued when the manager is stopped is dropped.
void ScriptedLocationManager::deliverFix(const LocationFix& fix) {
    if (m_updating) deliver(fix);
}

void ScriptedLocationManager::deliverError(const std::string& error) {
    if (m_updating) deliverFailure(error);
}

}  // namespace kit
