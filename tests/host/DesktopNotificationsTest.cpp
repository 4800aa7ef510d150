// Pushes shown as desktop notifications, end to end over D-Bus: a private session bus, a small
// notification server on it that records what it is asked to show, and the application's
// GNotification path. A button pressed on the server comes back as the user's answer to the push.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/host/DesktopNotifications.h"
#include "kit/system/PushNotifications.h"

namespace {

const char* const kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// What a desktop's notification server is asked to show.
struct Shown {
    uint32_t id = 0;
    std::string summary;
    std::string body;
    std::vector<std::pair<std::string, std::string>> actions;  // key, label
};

class NotificationServer {
public:
    explicit NotificationServer(const std::string& address) {
        m_connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!m_connection) return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable{call, nullptr, nullptr, {}};
        m_object = g_dbus_connection_register_object(m_connection, "/org/freedesktop/Notifications", node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        m_owner = g_bus_own_name_on_connection(m_connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                               onAcquired, nullptr, this, nullptr);
    }
    ~NotificationServer() {
        if (m_owner) g_bus_unown_name(m_owner);
        if (m_object) g_dbus_connection_unregister_object(m_connection, m_object);
        if (m_connection) g_object_unref(m_connection);
    }
    bool ready() const { return m_acquired; }
    const std::vector<Shown>& shown() const { return m_shown; }
    // The user pressed the button with this key on a shown notification.
    void invoke(uint32_t id, const std::string& key) {
        g_dbus_connection_emit_signal(m_connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                      "ActionInvoked", g_variant_new("(us)", id, key.c_str()), nullptr);
    }

private:
    static void onAcquired(GDBusConnection*, const gchar*, gpointer self) { static_cast<NotificationServer*>(self)->m_acquired = true; }
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<NotificationServer*>(data);
        const std::string name = method;
        if (name == "Notify") {
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint32 replaces = 0;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            gint32 timeout = 0;
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
            Shown s;
            s.id = replaces ? replaces : uint32_t(self->m_shown.size() + 1);
            s.summary = summary;
            s.body = body;
            const gchar *key = nullptr, *label = nullptr;
            while (g_variant_iter_next(actions, "&s", &key) && g_variant_iter_next(actions, "&s", &label)) s.actions.emplace_back(key, label);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            self->m_shown.push_back(s);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", s.id));
        } else if (name == "GetCapabilities") {
            const gchar* caps[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    GDBusConnection* m_connection = nullptr;
    guint m_object = 0;
    guint m_owner = 0;
    bool m_acquired = false;
    std::vector<Shown> m_shown;
};

// Turns the GLib main context until `done` holds, for at most ten seconds (a bound, not a measure).
template <typename F>
bool iterateUntil(F done) {
    bool expired = false;
    const guint timer = g_timeout_add_seconds(10, [](gpointer e) { *static_cast<bool*>(e) = true; return G_SOURCE_REMOVE; }, &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
}

TEST(DesktopNotifications, ABackgroundPushIsShownWithItsActionsAndAButtonAnswersIt) {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed";
    g_free(daemon);
    // Kept for the life of the process: releasing it would wait for the application's connection.
    static GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);  // the session bus this process (and GIO's notification backend) uses
    {
        NotificationServer server(g_test_dbus_get_bus_address(bus));
        ASSERT_TRUE(iterateUntil([&] { return server.ready(); }));

        auto& push = kit::PushNotifications::shared();
        push.reset();
        push.setInFrontQuery([] { return false; });
        push.setNotificationCategories({{"mentionAction",
                                         {{"replyMention", "Reply", true, true, true, false},
                                          {"favMention", "Like", false, false, true, false}}}});
        std::vector<kit::NotificationResponse> answers;
        kit::PushNotifications::Delegate delegate;
        delegate.didRespond = [&](const kit::NotificationResponse& r) { answers.push_back(r); };
        push.setDelegate(delegate);
        ASSERT_TRUE(kit::host::installDesktopNotifications("com.corvana.NotificationsTest"));

        kit::Value::Dictionary aps{{"alert", kit::Value("@ann: are you coming?")}, {"category", kit::Value("mentionAction")}};
        push.deliver(kit::Value(kit::Value::Dictionary{{"aps", kit::Value(aps)}, {"tweet_id", kit::Value("42")}}));
        ASSERT_TRUE(iterateUntil([&] { return !server.shown().empty(); }));

        const Shown& shown = server.shown().front();
        EXPECT_EQ(shown.summary, "Corvana");
        EXPECT_EQ(shown.body, "@ann: are you coming?");
        std::vector<std::string> labels;
        std::string likeKey;
        for (const auto& [key, label] : shown.actions) {
            labels.push_back(label);
            if (label == "Like") likeKey = key;
        }
        // The notification itself (opening the push), then the two quick actions.
        EXPECT_EQ(labels, (std::vector<std::string>{"", "Reply", "Like"}));
        ASSERT_FALSE(likeKey.empty());

        server.invoke(shown.id, likeKey);
        ASSERT_TRUE(iterateUntil([&] { return !answers.empty(); }));
        EXPECT_EQ(answers[0].actionIdentifier, "favMention");
        EXPECT_EQ(answers[0].payload["tweet_id"].toString(), "42");
        push.reset();
    }
    // The application's connection to the bus lives as long as the process, so the bus is stopped
    // without waiting for it to close. GIO ends a process whose session bus goes away (SIGTERM at the
    // main context's next turn, in whichever test comes next); this one carries on without it.
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(session, FALSE);
        g_object_unref(session);
    }
    g_test_dbus_stop(bus);
}

}  // namespace
