// The GeoClue location manager against a stand-in location service on a private D-Bus bus: the
// conversation the real service expects (a client, the application's id before Start, the accuracy),
// each LocationUpdated read into a fix, Stop on stopping, and the failures a desktop can give.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/host/GeoClueLocationManager.h"
#include "tests/support/PrivateBus.h"

namespace {

// The one client object of the fake: GetClient hands this path out, LocationUpdated is emitted
// from it, and getProperty compares against it to tell the client's properties from a location's.
constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";

// GDBus answers from this description: add looks each interface up by name here, and calls or
// property writes that do not match the declared types are rejected before FakeGeoClue's handlers
// see them.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
  </interface>
</node>)";

// Runs the thread's GLib context (the test's own) until `done`, or gives up after a generous bound so
// a broken conversation fails the test instead of hanging it.
bool spinUntil(const std::function<bool()>& done) {
    // The context SetUp pushed. Both sides of the conversation are dispatched from it on this one
    // thread, so the fake answers only while a test iterates it, and a blocking call to the fake
    // from this thread would never get its reply.
    GMainContext* context = g_main_context_get_thread_default();
    bool expired = false;
    // The loop below blocks in each iteration until something is ready, so the timeout also serves
    // to wake it when no message ever comes.
    GSource* guard = g_timeout_source_new_seconds(20);
    g_source_set_callback(guard, [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &expired, nullptr);
    // Attached by hand because g_timeout_add would put it on the default context, which is not the
    // one being iterated.
    g_source_attach(guard, context);
    while (!done() && !expired) g_main_context_iteration(context, TRUE);
    // The source holds a pointer to the local flag, so it has to be gone before this function
    // returns. Destroying it again after it has fired does no harm.
    g_source_destroy(guard);
    g_source_unref(guard);
    // Asked once more, so a condition met in the same iteration that ran out of time still counts
    // as success.
    return done();
}

// Runs what is already due, so a message that should not arrive has had its chance.
void drain() {
    // Passing FALSE means an iteration with nothing ready returns at once, so a quiet context
    // costs 50 quick checks and no waiting.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(g_main_context_get_thread_default(), FALSE);
}

// The location service's side of the conversation, answering on its own connection.
class FakeGeoClue {
public:
    enum class Mode { Serve, RefuseClient };

    // Registers the manager and client objects before asking for the well-known name, so whoever
    // finds the name owned also finds the objects behind it. If the connection fails, the members
    // stay null and empty, which the destructor copes with.
    FakeGeoClue(const std::string& address, Mode mode) : m_mode(mode) {
        GError* error = nullptr;
        // A connection of the fake's own, not a shared one, so that closing it in the destructor
        // affects nobody else on the bus.
        m_bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        EXPECT_TRUE(m_bus) << (error ? error->message : "");
        if (error) g_error_free(error);
        if (!m_bus) return;
        m_node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        add("/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager");
        add(kClientPath, "org.freedesktop.GeoClue2.Client");
        GVariant* owned = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.GeoClue2", 4u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        EXPECT_TRUE(owned);
        if (owned) g_variant_unref(owned);
    }
    // Objects are unregistered first because their callbacks carry a raw pointer to this fake.
    // Closing the connection makes the bus drop the service name, which lets a later case run with
    // no service or with a new fake.
    ~FakeGeoClue() {
        for (guint id : m_objects) g_dbus_connection_unregister_object(m_bus, id);
        if (m_node) g_dbus_node_info_unref(m_node);
        if (m_bus) {
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
    }

    // A new location object, then the signal that the client moved to it.
    void moveTo(double latitude, double longitude, bool withPosition = true) {
        // Paths count from 1 while m_positions counts from 0: the first move makes .../Location/1
        // and stores its position at index 0. The position is stored and the object registered
        // before the signal goes out, so a reader reacting to the signal finds both.
        const std::string path = "/org/freedesktop/GeoClue2/Location/" + std::to_string(++m_locations);
        m_positions.push_back({latitude, longitude, withPosition});
        add(path, "org.freedesktop.GeoClue2.Location");
        // The signal's arguments are object paths, and an empty string is not a valid one, so the
        // first move names the root path as the old location.
        const std::string old = m_last.empty() ? "/" : m_last;
        g_dbus_connection_emit_signal(m_bus, nullptr, kClientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated",
                                      g_variant_new("(oo)", old.c_str(), path.c_str()), nullptr);
        // Emitting only queues the message; the flush waits until it has been written to the bus.
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
        m_last = path;
    }

    std::vector<std::string> calls;  // method calls and property sets, in order
    // Empty until the client sets it, and Start is refused for as long as it is.
    std::string desktopId;
    guint32 accuracy = 0;

private:
    struct Position {
        double latitude, longitude;
        bool present;
    };

    // Registers one object under an interface from kIntrospection, with the same three handlers
    // for every interface. GDBus runs them in the context that was thread-default at registration,
    // so the fake must be built after SetUp has pushed the test's own.
    void add(const std::string& path, const char* interface) {
        static const GDBusInterfaceVTable vtable = {&FakeGeoClue::method, &FakeGeoClue::getProperty, &FakeGeoClue::setProperty, {}};
        GError* error = nullptr;
        const guint id = g_dbus_connection_register_object(m_bus, path.c_str(),
                                                           g_dbus_node_info_lookup_interface(m_node, interface), &vtable,
                                                           this, nullptr, &error);
        EXPECT_NE(id, 0u) << (error ? error->message : "");
        if (error) g_error_free(error);
        m_objects.push_back(id);
    }

    // Handles the methods of both interfaces by name alone. Each path answers the invocation
    // exactly once, since returning a value or an error also gives up the invocation.
    static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeGeoClue*>(data);
        const std::string m = name;
        // Noted before the answer is decided, so refused calls show up in the sequence too.
        self->calls.push_back(m);
        if (m == "GetClient") {
            if (self->m_mode == Mode::RefuseClient) {
                // The refusal case looks for the start of this text in the failure the delegate
                // receives.
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                           "Geolocation disabled for this user");
                return;
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClientPath));
        } else if (m == "Start" && self->desktopId.empty()) {
            // As the service does: no application, no start.
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                       "'DesktopId' property must be set");
        } else {
            // Start with an application id and Stop both end here; a null value is the empty
            // reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }
    // Serves single reads and, one property at a time, GetAll. GDBus takes over the new variant
    // that is returned.
    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name,
                                 GError**, gpointer data) {
        auto* self = static_cast<FakeGeoClue*>(data);
        const std::string p = path, n = name;
        if (p == kClientPath) {
            if (n == "DesktopId") return g_variant_new_string(self->desktopId.c_str());
            return g_variant_new_uint32(self->accuracy);
        }
        // Undoes the numbering in moveTo: for .../Location/3 the text after the last slash is 3,
        // giving index 2.
        const size_t index = std::stoul(p.substr(p.rfind('/') + 1)) - 1;
        const Position& at = self->m_positions.at(index);
        // Answered even for a location without a position, so such a location still has one
        // property to report.
        if (n == "Accuracy") return g_variant_new_double(25);
        // A location without a position answers nothing for it, so GetAll leaves it out.
        if (!at.present) return nullptr;
        return g_variant_new_double(n == "Latitude" ? at.latitude : at.longitude);
    }
    static gboolean setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GVariant* value, GError**, gpointer data) {
        auto* self = static_cast<FakeGeoClue*>(data);
        const std::string n = name;
        // The prefix keeps property writes apart from method calls in the same list, which lets a
        // test check the order across both.
        self->calls.push_back("set " + n);
        if (n == "DesktopId") self->desktopId = g_variant_get_string(value, nullptr);
        else self->accuracy = g_variant_get_uint32(value);
        return TRUE;
    }

    Mode m_mode;
    GDBusConnection* m_bus = nullptr;
    GDBusNodeInfo* m_node = nullptr;
    std::vector<guint> m_objects;
    std::vector<Position> m_positions;
    // Goes up together with m_positions, one for each moveTo, and is never reset, so paths are not
    // reused within one fake.
    int m_locations = 0;
    std::string m_last;
};

// Keeps every fix and failure in order of arrival; the tests poll the sizes of these lists through
// spinUntil.
class Recorder : public kit::LocationManagerDelegate {
public:
    void locationManagerDidUpdateLocation(kit::LocationManager&, const kit::LocationFix& fix) override { fixes.push_back(fix); }
    void locationManagerDidFail(kit::LocationManager&, const std::string& error) override { failures.push_back(error); }
    std::vector<kit::LocationFix> fixes;
    std::vector<std::string> failures;
};

// Gives each test its own bus daemon and GLib context. A test creates the fake first, if it wants
// a service, then calls start, and then moves the conversation along with spinUntil or drain.
class GeoClueLocation : public ::testing::Test {
protected:
    void SetUp() override {
        gchar* daemon = g_find_program_in_path("dbus-daemon");
        if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed";
        g_free(daemon);
        // The conversation runs on a context of the test's own, apart from whatever else the process
        // left on the default one.
        m_context = g_main_context_new();
        // Must come before the bus, the fake and the manager are made, because GDBus ties
        // registrations and asynchronous replies to the context that is thread-default at that
        // moment.
        g_main_context_push_thread_default(m_context);
        m_bus = std::make_unique<corvana::testing::PrivateBus>();
        address = m_bus->address();
        ASSERT_FALSE(address.empty());
        recorder = std::make_shared<Recorder>();
    }
    // The manager goes first, while the service and bus it talks to still exist, and draining lets
    // leftover callbacks run before the context is dropped. This also runs after a skipped SetUp,
    // when the context is still null.
    void TearDown() override {
        manager.reset();
        fake.reset();
        drain();
        m_bus.reset();
        if (m_context) {
            drain();
            g_main_context_pop_thread_default(m_context);
            g_main_context_unref(m_context);
        }
    }
    // Makes a fresh manager on the private bus, replacing any earlier one. The delegate is set
    // before updates start, so it is in place for the first report.
    std::shared_ptr<kit::host::GeoClueLocationManager> start() {
        manager = kit::host::GeoClueLocationManager::make("com.brenmoor.Corvana", address);
        manager->setDelegate(recorder);
        manager->startUpdatingLocation();
        return manager;
    }

    std::string address;
    std::shared_ptr<Recorder> recorder;
    std::unique_ptr<FakeGeoClue> fake;
    std::shared_ptr<kit::host::GeoClueLocationManager> manager;

private:
    std::unique_ptr<corvana::testing::PrivateBus> m_bus;
    GMainContext* m_context = nullptr;
};

TEST_F(GeoClueLocation, NamesTheAppBeforeStartingAndDeliversEveryLocationUntilStopped) {
    fake = std::make_unique<FakeGeoClue>(address, FakeGeoClue::Mode::Serve);
    start();
    EXPECT_TRUE(manager->isUpdating());
    // The list is checked for being empty first because back() on an empty vector is undefined.
    ASSERT_TRUE(spinUntil([&] { return !fake->calls.empty() && fake->calls.back() == "Start"; }));
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"GetClient", "set DesktopId", "set RequestedAccuracyLevel", "Start"}));
    EXPECT_EQ(fake->desktopId, "com.brenmoor.Corvana");
    EXPECT_EQ(fake->accuracy, kit::host::GeoClueLocationManager::kAccuracyStreet);
    EXPECT_EQ(manager->clientPath(), kClientPath);

    fake->moveTo(51.5, -0.12);
    ASSERT_TRUE(spinUntil([&] { return recorder->fixes.size() == 1; }));
    EXPECT_EQ(recorder->fixes[0].latitude, 51.5);
    EXPECT_EQ(recorder->fixes[0].longitude, -0.12);
    fake->moveTo(48.86, 2.35);
    ASSERT_TRUE(spinUntil([&] { return recorder->fixes.size() == 2; }));
    EXPECT_EQ(recorder->fixes[1].latitude, 48.86);
    EXPECT_TRUE(recorder->failures.empty());

    manager->stopUpdatingLocation();
    EXPECT_FALSE(manager->isUpdating());
    ASSERT_TRUE(spinUntil([&] { return fake->calls.back() == "Stop"; }));
    // The fake still announces this move although Stop has arrived, so the unchanged count of two
    // shows that the manager no longer passes locations on.
    fake->moveTo(40.7, -74.0);
    drain();
    EXPECT_EQ(recorder->fixes.size(), 2u);

    // Started again, it asks once more and hears the next move.
    manager->startUpdatingLocation();
    // The last call was Stop until now, so this cannot be satisfied by the Start of the first
    // round.
    ASSERT_TRUE(spinUntil([&] { return fake->calls.back() == "Start"; }));
    fake->moveTo(35.68, 139.69);
    ASSERT_TRUE(spinUntil([&] { return recorder->fixes.size() == 3; }));
    EXPECT_EQ(recorder->fixes[2].longitude, 139.69);
}

TEST_F(GeoClueLocation, ADesktopWithoutTheServiceARefusalOrAPositionlessLocationIsOneFailure) {
    struct Case {
        std::string name;
        // No value means no fake is created, so nobody owns the service name on the bus.
        std::optional<FakeGeoClue::Mode> service;
        bool positionless;
        // A part of the failure message that is enough to tell the causes apart.
        std::string says;
    };
    const std::vector<Case> cases = {
        {"no service", std::nullopt, false, "org.freedesktop.GeoClue2"},
        {"refused", FakeGeoClue::Mode::RefuseClient, false, "Geolocation disabled"},
        {"no position", FakeGeoClue::Mode::Serve, true, "without a position"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->failures.clear();
        recorder->fixes.clear();
        fake = c.service ? std::make_unique<FakeGeoClue>(address, *c.service) : nullptr;
        start();
        if (c.positionless) {
            ASSERT_TRUE(spinUntil([&] { return !fake->calls.empty() && fake->calls.back() == "Start"; }));
            fake->moveTo(1, 2, false);
        }
        ASSERT_TRUE(spinUntil([&] { return !recorder->failures.empty(); }));
        // Gives a second failure or a stray fix the chance to arrive, so that the count of exactly
        // one means something.
        drain();
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_NE(recorder->failures[0].find(c.says), std::string::npos) << recorder->failures[0];
        EXPECT_TRUE(recorder->fixes.empty());
        EXPECT_FALSE(manager->isUpdating());
        // The manager is dropped before the fake so that it does not witness the service
        // vanishing, and the fake before the next round so that its name is free again.
        manager.reset();
        fake.reset();
        drain();
    }
}

}  // namespace
