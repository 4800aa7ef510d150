// The desktop's screen-reader state over D-Bus: a private bus daemon, and on it a stand-in for the
// accessibility bus's launcher whose status object the user's settings turn on and off.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/ScreenReaderStatus.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TempHome.h"

namespace {

using kit::host::ScreenReaderStatus;

// Turns the GLib main context until `done` holds, for at most ten seconds (a bound, not a measure).
template <typename F>
bool turnUntil(F done) {
    bool expired = false;
    const guint timer = g_timeout_add_seconds(10, [](gpointer e) { *static_cast<bool*>(e) = true; return G_SOURCE_REMOVE; }, &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
}

const char* const kStatusInterface = R"(<node>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="readwrite"/>
    <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
  </interface>
</node>)";

// The launcher's status object, as a desktop's accessibility settings drive it. It is a process of
// its own on a real desktop; here it answers from a thread of its own, with its own main context.
class FakeLauncher {
public:
    FakeLauncher(const std::string& address, bool screenReader)
        : m_address(address), m_screenReader(screenReader), m_context(g_main_context_new()),
          m_loop(g_main_loop_new(m_context, FALSE)), m_thread([this] { serve(); }) {}
    ~FakeLauncher() {
        g_main_context_invoke(m_context, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, m_loop);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }
    // Whether it holds its name on the bus (false for good when it could not).
    bool ready() const { return m_acquired; }
    // The user turns a setting on or off: the launcher announces the new value.
    void set(const char* property, bool on) {
        (std::string(property) == "IsEnabled" ? m_enabled : m_screenReader) = on;
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", property, g_variant_new_boolean(on));
        g_dbus_connection_emit_signal(m_connection, nullptr, "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged",
                                      g_variant_new("(sa{sv}as)", "org.a11y.Status", &changed, nullptr), nullptr);
    }

private:
    void serve() {
        g_main_context_push_thread_default(m_context);
        m_connection = g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        guint object = 0, owner = 0;
        if (m_connection) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kStatusInterface, nullptr);
            static const GDBusInterfaceVTable vtable{nullptr, getProperty, nullptr, {}};
            object = g_dbus_connection_register_object(m_connection, "/org/a11y/bus", node->interfaces[0], &vtable, this,
                                                       nullptr, nullptr);
            g_dbus_node_info_unref(node);
            owner = g_bus_own_name_on_connection(m_connection, "org.a11y.Bus", G_BUS_NAME_OWNER_FLAGS_NONE, onAcquired,
                                                 nullptr, this, nullptr);
        }
        g_main_loop_run(m_loop);
        if (owner) g_bus_unown_name(owner);
        if (object) g_dbus_connection_unregister_object(m_connection, object);
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        g_main_context_pop_thread_default(m_context);
    }
    static void onAcquired(GDBusConnection*, const gchar*, gpointer self) {
        static_cast<FakeLauncher*>(self)->m_acquired = true;
        g_main_context_wakeup(nullptr);  // the test waits on the default context
    }
    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                                 gpointer data) {
        auto* self = static_cast<FakeLauncher*>(data);
        return g_variant_new_boolean(std::string(name) == "IsEnabled" ? self->m_enabled.load() : self->m_screenReader.load());
    }

    const std::string m_address;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_screenReader;
    std::atomic<bool> m_acquired{false};
    GDBusConnection* m_connection = nullptr;
    GMainContext* m_context;
    GMainLoop* m_loop;
    std::thread m_thread;
};

class ScreenReaderStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        gchar* daemon = g_find_program_in_path("dbus-daemon");
        if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed";
        g_free(daemon);
        bus = std::make_unique<corvana::testing::PrivateBus>();
        ASSERT_FALSE(bus->address().empty()) << "the bus daemon did not start";
    }
    std::unique_ptr<FakeLauncher> startLauncher(bool screenReader) {
        auto launcher = std::make_unique<FakeLauncher>(bus->address(), screenReader);
        EXPECT_TRUE(turnUntil([&] { return launcher->ready(); }));
        return launcher;
    }
    corvana::testing::TempHome dir;
    std::unique_ptr<corvana::testing::PrivateBus> bus;
};

TEST_F(ScreenReaderStatusTest, FollowsTheScreenReaderSettingAsTheUserTurnsItOnAndOff) {
    auto launcher = startLauncher(false);
    auto status = ScreenReaderStatus::watch(bus->address());
    std::vector<bool> heard;
    status->setChangeHandler([&](bool on) { heard.push_back(on); });
    // Assistive technology is on from the start (a magnifier, say): that alone is no screen reader.
    EXPECT_FALSE(status->screenReaderEnabled());

    launcher->set("ScreenReaderEnabled", true);
    ASSERT_TRUE(turnUntil([&] { return status->screenReaderEnabled(); }));
    launcher->set("ScreenReaderEnabled", false);
    ASSERT_TRUE(turnUntil([&] { return !status->screenReaderEnabled(); }));
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(ScreenReaderStatusTest, AReaderAlreadyRunningIsSeenAtOnce) {
    auto launcher = startLauncher(true);
    EXPECT_TRUE(ScreenReaderStatus::watch(bus->address())->screenReaderEnabled());
}

TEST_F(ScreenReaderStatusTest, ALauncherThatStartsLaterOrLeavesIsFollowed) {
    auto status = ScreenReaderStatus::watch(bus->address());
    EXPECT_FALSE(status->screenReaderEnabled());
    auto launcher = startLauncher(true);
    ASSERT_TRUE(turnUntil([&] { return status->screenReaderEnabled(); }));
    // Gone with its bus: nothing says a reader runs any more.
    launcher.reset();
    EXPECT_TRUE(turnUntil([&] { return !status->screenReaderEnabled(); }));
}

TEST(ScreenReaderStatusWithoutBus, NoSessionBusMeansNoScreenReader) {
    corvana::testing::TempHome dir;
    auto status = ScreenReaderStatus::watch("unix:path=" + dir.path() + "/no-bus-here");
    EXPECT_FALSE(status->screenReaderEnabled());
}

}  // namespace
