#pragma once
// The device's position. One small interface with two implementations: the desktop's location service
// in the app, and a scripted stand-in that tests (and scripted runs) drive. A manager reports to its
// delegate on the main thread, once per fix, until it is stopped.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct LocationFix {
    double latitude = 0;
    double longitude = 0;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateLocation(LocationManager&, const LocationFix& fix) = 0;
    virtual void locationManagerDidFail(LocationManager&, const std::string& error) = 0;
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    virtual ~LocationManager() = default;

    // A manager from the installed maker; without one, a scripted manager.
    static std::shared_ptr<LocationManager> make();
    using Maker = std::function<std::shared_ptr<LocationManager>()>;
    static void setMaker(Maker maker);

    void setDelegate(std::weak_ptr<LocationManagerDelegate> d) { m_delegate = std::move(d); }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return m_delegate.lock(); }

    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    virtual bool isUpdating() const = 0;

protected:
    void deliver(const LocationFix& fix);
    void deliverFailure(const std::string& error);

private:
    std::weak_ptr<LocationManagerDelegate> m_delegate;
};

// The stand-in: answers a start with the scripted fix (or failure) on the next turn of the main loop,
// or waits for the script to deliver one.
class ScriptedLocationManager : public LocationManager {
public:
    // What every scripted manager answers when started; none waits for deliverFix.
    struct Script {
        std::optional<LocationFix> fix;
        std::optional<std::string> failure;
    };
    static void setScript(Script script);
    static Script script();
    // Every scripted manager made since the last reset, so tests can reach the one a screen made.
    static std::vector<std::weak_ptr<ScriptedLocationManager>> instances();
    static void resetInstances();

    void startUpdatingLocation() override;
    void stopUpdatingLocation() override { m_updating = false; }
    bool isUpdating() const override { return m_updating; }
    int32_t startCount() const { return m_starts; }

    // Sends a fix (or a failure) now, if the manager is updating.
    void deliverFix(const LocationFix& fix);
    void deliverError(const std::string& error);

private:
    bool m_updating = false;
    int32_t m_starts = 0;
};

}  // namespace kit
