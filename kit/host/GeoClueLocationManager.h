#pragma once
// The desktop's location service behind kit::LocationManager: GeoClue 2 on the D-Bus system bus.
// Starting asks the service's manager for a client, names the application (its desktop file id),
// asks for street-level accuracy and starts the client; every LocationUpdated signal is read from
// the new location object and delivered as a fix. A missing service, a refusal or a broken reply is
// delivered as a failure once, and the manager stops.
//
// The replies arrive through GLib's main context, which the app's main run loop drives, so the
// delegate hears on the main thread.
#include <memory>
#include <string>

#include "kit/location/LocationManager.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace kit::host {

class GeoClueLocationManager : public LocationManager {
public:
    // busAddress empty: the system bus; tests hand a private bus's address.
    static std::shared_ptr<GeoClueLocationManager> make(std::string desktopId, std::string busAddress = {});
    GeoClueLocationManager(std::string desktopId, std::string busAddress);
    ~GeoClueLocationManager() override;

    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;
    bool isUpdating() const override { return m_updating; }

    // The client object the service made for this manager, once it has one.
    const std::string& clientPath() const { return m_clientPath; }

    // GeoClue's accuracy levels; street level is what nearby searches need.
    static constexpr unsigned kAccuracyStreet = 6;

private:
    struct Call;
    void connected(GDBusConnection* bus);
    void gotClient(const std::string& path);
    void configured();
    void locationUpdated(const std::string& locationPath);
    void fail(const std::string& error);
    void teardown(bool sendStop);

    std::string m_desktopId, m_busAddress;
    GDBusConnection* m_bus = nullptr;
    GCancellable* m_cancel = nullptr;
    std::string m_clientPath;
    unsigned m_signal = 0;
    bool m_updating = false;
};

// Installs GeoClue as the maker of every kit::LocationManager the app makes.
void installGeoClueLocation(const std::string& desktopId);

}  // namespace kit::host
