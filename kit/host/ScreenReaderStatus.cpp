#include "kit/host/ScreenReaderStatus.h"

#include <gio/gio.h>

namespace kit::host {

namespace {
// The accessibility bus's launcher answers for the desktop's assistive technology on the session
// bus, under this name and object.
constexpr const char* kName = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kInterface = "org.a11y.Status";
constexpr const char* kProperty = "ScreenReaderEnabled";
constexpr int kFirstAnswerMilliseconds = 1000;
}  // namespace

std::shared_ptr<ScreenReaderStatus> ScreenReaderStatus::watch(const std::string& busAddress) {
    std::shared_ptr<ScreenReaderStatus> status(new ScreenReaderStatus());
    GError* error = nullptr;
    status->m_bus = busAddress.empty()
                        ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                        : g_dbus_connection_new_for_address_sync(
                              busAddress.c_str(),
                              GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                              nullptr, nullptr, &error);
    if (!status->m_bus) {
        // No session bus: nothing tells of a screen reader, so none runs.
        g_clear_error(&error);
        return status;
    }
    // Asking must not start the launcher (and with it the accessibility bus) on a desktop where
    // nobody uses assistive technology; a launcher that starts later is picked up when it appears.
    // The launch wants the answer before it builds its screens, so it is asked here, waiting a
    // moment at most: a launcher that does not answer in time counts as no reader until it speaks.
    if (GVariant* reply = g_dbus_connection_call_sync(
            status->m_bus, kName, kPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kInterface, kProperty), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
            kFirstAnswerMilliseconds, nullptr, nullptr)) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        status->m_enabled = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    // Then followed, without holding up the main loop.
    status->m_cancel = g_cancellable_new();
    g_dbus_proxy_new(status->m_bus, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, kName, kPath, kInterface,
                     status->m_cancel, onProxyReady, status.get());
    return status;
}

ScreenReaderStatus::~ScreenReaderStatus() {
    if (m_cancel) {
        // A proxy still on its way is dropped unseen (its callback is told it was cancelled).
        g_cancellable_cancel(m_cancel);
        g_object_unref(m_cancel);
    }
    if (m_proxy) {
        g_signal_handlers_disconnect_by_data(m_proxy, this);
        g_object_unref(m_proxy);
    }
    if (m_bus) g_object_unref(m_bus);
}

void ScreenReaderStatus::onProxyReady(GObject*, GAsyncResult* result, void* data) {
    GError* error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_finish(result, &error);
    if (!proxy) {
        // Cancelled: the status is gone. Otherwise nothing can be followed, and what was read stands.
        g_clear_error(&error);
        return;
    }
    auto* self = static_cast<ScreenReaderStatus*>(data);
    self->m_proxy = proxy;
    g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(onPropertiesChanged), self);
    g_signal_connect(proxy, "notify::g-name-owner", G_CALLBACK(onOwnerChanged), self);
    self->read();
}

void ScreenReaderStatus::read() {
    bool enabled = false;
    // The proxy keeps the launcher's properties as of its last word, and forgets them when it leaves.
    if (GVariant* value = g_dbus_proxy_get_cached_property(m_proxy, kProperty)) {
        enabled = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
    }
    if (m_enabled.exchange(enabled) != enabled && m_changed) m_changed(enabled);
}

void ScreenReaderStatus::onPropertiesChanged(GDBusProxy*, GVariant*, const char* const*, void* data) {
    static_cast<ScreenReaderStatus*>(data)->read();
}

void ScreenReaderStatus::onOwnerChanged(GDBusProxy*, void*, void* data) {
    static_cast<ScreenReaderStatus*>(data)->read();
}

}  // namespace kit::host
