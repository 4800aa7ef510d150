/*
 * Gets position fixes from GeoClue through a chain of asynchronous D-Bus calls, each started by
 * the reply to the one before. startUpdatingLocation() opens or reuses the bus, then connected(),
 * gotClient() and configured() carry the chain up to the client's Start; after that each signal
 * leads through locationUpdated() to a delivered fix. Every awaited step travels as a
 * heap-allocated Call that its finishing callback frees. m_updating and m_cancel are shared by all
 * steps: teardown() clears both, which turns replies still under way into nothing. An error at any
 * awaited step ends in fail().
 */
#include "kit/host/GeoClueLocationManager.h"

#include <gio/gio.h>

#include <functional>
#include <utility>

namespace kit::host {

namespace {

// Calls and the signal subscription all address kService; the paths and interfaces select the
// object and the part of it meant.
constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

}  // namespace

// One step in flight: the manager it answers (weakly, so a late reply to a gone manager is dropped)
// and what to do with its result.
struct GeoClueLocationManager::Call {
    std::weak_ptr<GeoClueLocationManager> owner;
    // Runs only for a successful reply to a live manager. The reply is borrowed: methodFinished()
    // releases it afterwards, so anything kept must be copied. Opening the bus leaves this empty,
    // since busFinished() goes to connected() instead.
    std::function<void(GeoClueLocationManager&, GVariant*)> onReply;

    // Whether the reply still matters: the manager lives and has not been stopped since.
    static std::shared_ptr<GeoClueLocationManager> live(Call& call) {
        auto owner = call.owner.lock();
        return owner && owner->m_updating ? owner : nullptr;
    }
    static void reportError(Call& call, GError* error) {
        // Cancellation is teardown()'s own doing, so it is not passed on as a failure, even if the
        // manager has been started again by the time it arrives.
        if (auto owner = live(call); owner && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            owner->fail(error ? error->message : "no reply from the location service");
    }
    static void methodFinished(GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the Call back from GLib, so it is freed on each path, dropped replies included.
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
            reportError(*call, error);
        } else if (auto owner = live(*call)) {
            // `owner` is a strong reference held through the handler, so the manager survives even
            // if its delegate lets go of it during a delivery.
            call->onReply(*owner, reply);
        }
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
    }
    // A connection opened either way (the system bus, or a bus at an address), finished by `Finish`.
    template <GDBusConnection* (*Finish)(GAsyncResult*, GError**)>
    static void busFinished(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GDBusConnection* bus = Finish(result, &error);
        if (!bus) {
            reportError(*call, error);
        } else if (auto owner = live(*call)) {
            // Hands over the reference that `Finish` returned; connected() stores it in m_bus.
            owner->connected(bus);
        } else {
            // The manager is gone or stopped, so nobody else would release this reference.
            g_object_unref(bus);
        }
        if (error) g_error_free(error);
    }
};

std::shared_ptr<GeoClueLocationManager> GeoClueLocationManager::make(std::string desktopId, std::string busAddress) {
    return std::make_shared<GeoClueLocationManager>(std::move(desktopId), std::move(busAddress));
}

GeoClueLocationManager::GeoClueLocationManager(std::string desktopId, std::string busAddress)
    : m_desktopId(std::move(desktopId)), m_busAddress(std::move(busAddress)) {}

GeoClueLocationManager::~GeoClueLocationManager() {
    // Comes before the release of m_bus, which it still needs to unsubscribe and to send Stop.
    teardown(true);
    if (m_bus) g_object_unref(m_bus);
}

void GeoClueLocationManager::startUpdatingLocation() {
    if (m_updating) return;
    m_updating = true;
    // A new one for each start, because a cancelled GCancellable stays cancelled and would abort
    // the new calls at once.
    m_cancel = g_cancellable_new();
    if (m_bus) return connected(m_bus);  // a restart keeps its connection
    auto* call = new Call{std::static_pointer_cast<GeoClueLocationManager>(shared_from_this()), {}};
    if (m_busAddress.empty()) {
        g_bus_get(G_BUS_TYPE_SYSTEM, m_cancel, &Call::busFinished<g_bus_get_finish>, call);
    } else {
        // Unlike g_bus_get(), this opens a bare connection: the flags make it authenticate as a
        // client and register with the message bus, without which it would have no bus name to be
        // answered at.
        g_dbus_connection_new_for_address(
            m_busAddress.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, m_cancel, &Call::busFinished<g_dbus_connection_new_for_address_finish>, call);
    }
}

void GeoClueLocationManager::stopUpdatingLocation() {
    if (!m_updating) return;
    teardown(true);
}

// Brings the manager back to its idle state from any step, and does no harm when already idle. The
// connection stays open for a restart, and the path is cleared last because Stop is addressed to
// it.
void GeoClueLocationManager::teardown(bool sendStop) {
    m_updating = false;
    if (m_cancel) {
        g_cancellable_cancel(m_cancel);
        g_object_unref(m_cancel);
        m_cancel = nullptr;
    }
    if (m_bus && m_signal) g_dbus_connection_signal_unsubscribe(m_bus, m_signal);
    m_signal = 0;
    // An empty path means the service had not yet given a client, so there is nothing to stop.
    if (m_bus && sendStop && !m_clientPath.empty()) {
        // Nobody waits for the answer; the service frees the client when this connection closes anyway.
        g_dbus_connection_call(m_bus, kService, m_clientPath.c_str(), kClientInterface, "Stop", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    }
    m_clientPath.clear();
}

void GeoClueLocationManager::fail(const std::string& error) {
    // Teardown comes first, so the delegate already sees isUpdating() as false and may start again
    // from its failure callback.
    teardown(true);
    deliverFailure(error);
}

namespace {

// Sends one call whose answer reaches `finished`, with `call` as its data. With a `replyType`, an
// answer of another shape arrives as an error; null accepts any. A floating `params` is consumed,
// so callers do not release it.
void callMethod(GDBusConnection* bus, GCancellable* cancel, const std::string& path, const char* interface,
                const char* method, GVariant* params, const char* replyType, gpointer call,
                GAsyncReadyCallback finished) {
    g_dbus_connection_call(bus, kService, path.c_str(), interface, method, params,
                           replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancel, finished,
                           call);
}

}  // namespace

void GeoClueLocationManager::connected(GDBusConnection* bus) {
    // On a restart `bus` is m_bus itself, and its one reference must be neither dropped nor
    // counted twice.
    if (m_bus != bus) {
        if (m_bus) g_object_unref(m_bus);
        m_bus = bus;  // the reference the connection's creation gave
    }
    auto self = std::static_pointer_cast<GeoClueLocationManager>(shared_from_this());
    auto* call = new Call{self, [](GeoClueLocationManager& m, GVariant* reply) {
                              const gchar* path = nullptr;
                              g_variant_get(reply, "(&o)", &path);
                              m.gotClient(path ? path : "");
                          }};
    callMethod(m_bus, m_cancel, kManagerPath, kManagerInterface, "GetClient", nullptr, "(o)", call, &Call::methodFinished);
}

void GeoClueLocationManager::gotClient(const std::string& path) {
    if (path.empty()) return fail("the location service gave no client");
    m_clientPath = path;
    std::weak_ptr<GeoClueLocationManager> weak = std::static_pointer_cast<GeoClueLocationManager>(shared_from_this());
    // Subscribed before the client is started, so the first update cannot slip past. Matching on
    // the client's path keeps out signals meant for other clients, and the weak pointer given as
    // data is freed by GLib once the subscription is gone.
    m_signal = g_dbus_connection_signal_subscribe(
        m_bus, kService, kClientInterface, "LocationUpdated", m_clientPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
            auto self = static_cast<std::weak_ptr<GeoClueLocationManager>*>(data)->lock();
            // The types are checked first because g_variant_get() requires the format to match the
            // value.
            if (!self || !self->m_updating || !g_variant_is_of_type(params, G_VARIANT_TYPE("(oo)"))) return;
            const gchar* from = nullptr;
            const gchar* to = nullptr;
            g_variant_get(params, "(&o&o)", &from, &to);
            self->locationUpdated(to);
        },
        new std::weak_ptr<GeoClueLocationManager>(weak),
        [](gpointer data) { delete static_cast<std::weak_ptr<GeoClueLocationManager>*>(data); });

    // The service lets a client start only once it has named its application; then the accuracy.
    auto self = weak.lock();
    // The two settings run in sequence: the reply to DesktopId sends RequestedAccuracyLevel, and
    // the reply to that calls configured(). A refusal of either goes to fail() and Start is never
    // sent.
    auto* setId = new Call{self, [](GeoClueLocationManager& m, GVariant*) {
                               auto* setAccuracy = new Call{
                                   std::static_pointer_cast<GeoClueLocationManager>(m.shared_from_this()),
                                   [](GeoClueLocationManager& m2, GVariant*) { m2.configured(); }};
                               callMethod(m.m_bus, m.m_cancel, m.m_clientPath, kProperties, "Set",
                                          g_variant_new("(ssv)", kClientInterface, "RequestedAccuracyLevel",
                                                        g_variant_new_uint32(kAccuracyStreet)),
                                          nullptr, setAccuracy, &Call::methodFinished);
                           }};
    callMethod(m_bus, m_cancel, m_clientPath, kProperties, "Set",
               g_variant_new("(ssv)", kClientInterface, "DesktopId", g_variant_new_string(m_desktopId.c_str())), nullptr,
               setId, &Call::methodFinished);
}

void GeoClueLocationManager::configured() {
    // Success needs no action, but the handler must not be empty: methodFinished() calls it
    // unchecked, and an empty std::function throws.
    auto* start = new Call{std::static_pointer_cast<GeoClueLocationManager>(shared_from_this()),
                           [](GeoClueLocationManager&, GVariant*) {}};
    callMethod(m_bus, m_cancel, m_clientPath, kClientInterface, "Start", nullptr, nullptr, start, &Call::methodFinished);
}

void GeoClueLocationManager::locationUpdated(const std::string& locationPath) {
    // The root path is a valid D-Bus path but names no location, so there is nothing to read.
    if (locationPath.empty() || locationPath == "/") return;
    auto* read = new Call{std::static_pointer_cast<GeoClueLocationManager>(shared_from_this()),
                          [](GeoClueLocationManager& m, GVariant* reply) {
                              // The reply is a tuple holding one dictionary. The child is a
                              // reference of its own; the two numbers are copied out before it is
                              // released.
                              GVariant* all = g_variant_get_child_value(reply, 0);
                              double latitude = 0, longitude = 0;
                              // Both must be present as doubles. A position with one half missing
                              // ends the updates instead of delivering 0 for it.
                              const bool ok = g_variant_lookup(all, "Latitude", "d", &latitude) &&
                                              g_variant_lookup(all, "Longitude", "d", &longitude);
                              g_variant_unref(all);
                              if (!ok) return m.fail("the location service sent a location without a position");
                              m.deliver({latitude, longitude});
                          }};
    callMethod(m_bus, m_cancel, locationPath, kProperties, "GetAll", g_variant_new("(s)", kLocationInterface), "(a{sv})",
               read, &Call::methodFinished);
}

void installGeoClueLocation(const std::string& desktopId) {
    LocationManager::setMaker([desktopId] { return GeoClueLocationManager::make(desktopId); });
}

}  // namespace kit::host
