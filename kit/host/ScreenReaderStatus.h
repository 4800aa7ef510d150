#pragma once
// Whether the desktop's screen reader is running, as the accessibility bus's launcher tells it on
// the session bus (its status object's ScreenReaderEnabled property), kept up to date as the user
// turns the reader on or off and as the launcher comes and goes. Without a session bus, or with no
// launcher on it, no screen reader is running.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusProxy GDBusProxy;
typedef struct _GVariant GVariant;
typedef struct _GCancellable GCancellable;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;

namespace kit::host {

class ScreenReaderStatus {
public:
    // Watches the status on the session bus, or on the bus at `busAddress` when one is given: asks
    // for it at once (waiting a second at most), then follows its changes, which arrive through the
    // main context that is the thread's default when this is made.
    static std::shared_ptr<ScreenReaderStatus> watch(const std::string& busAddress = {});
    ~ScreenReaderStatus();
    ScreenReaderStatus(const ScreenReaderStatus&) = delete;
    ScreenReaderStatus& operator=(const ScreenReaderStatus&) = delete;

    // Safe from any thread.
    bool screenReaderEnabled() const { return m_enabled.load(); }
    // Called on the watching thread whenever the answer changes.
    void setChangeHandler(std::function<void(bool)> handler) { m_changed = std::move(handler); }

private:
    ScreenReaderStatus() = default;
    void read();
    static void onProxyReady(GObject*, GAsyncResult* result, void* data);
    static void onPropertiesChanged(GDBusProxy*, GVariant*, const char* const*, void* data);
    static void onOwnerChanged(GDBusProxy*, void*, void* data);

    GDBusConnection* m_bus = nullptr;
    GDBusProxy* m_proxy = nullptr;
    GCancellable* m_cancel = nullptr;
    std::atomic<bool> m_enabled{false};
    std::function<void(bool)> m_changed;
};

}  // namespace kit::host
