// The MPRIS now-playing source against stand-in media players on a private D-Bus bus: which player
// answers (playing before paused, in the bus's order), how title and artists are read, and what
// counts as nothing playing.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/host/MprisNowPlaying.h"
#include "tests/support/PrivateBus.h"

namespace {

constexpr const char* kPlayerXml = R"(<node>
  <interface name="org.mpris.MediaPlayer2.Player">
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
  </interface>
</node>)";

// A media player on its own connection, named "org.mpris.MediaPlayer2.<name>".
class StandInPlayer {
public:
    // Connects, exports the player object and then takes the name, all with blocking calls, so the
    // player can be found once the constructor returns. A failed connection is reported and leaves
    // the other handles unset.
    StandInPlayer(const std::string& address, const std::string& name, std::string status, std::string title,
                  std::vector<std::string> artists)
        : m_status(std::move(status)), m_title(std::move(title)), m_artists(std::move(artists)) {
        m_bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        EXPECT_TRUE(m_bus);
        if (!m_bus) return;
        m_node = g_dbus_node_info_new_for_xml(kPlayerXml, nullptr);
        // No method or setter handlers: the interface above declares only readable properties, and
        // GDBus answers the standard property calls through `property`.
        static const GDBusInterfaceVTable vtable = {nullptr, &StandInPlayer::property, nullptr, {}};
        m_object = g_dbus_connection_register_object(m_bus, "/org/mpris/MediaPlayer2", m_node->interfaces[0], &vtable, this,
                                                     nullptr, nullptr);
        EXPECT_NE(m_object, 0u);
        const std::string busName = "org.mpris.MediaPlayer2." + name;
        // The name is requested after the object is registered, so whoever sees the name can
        // already read its properties. Waiting for the reply also makes players built one after
        // another ask for their names in that order.
        GVariant* owned = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", busName.c_str(), 4u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        EXPECT_TRUE(owned);
        if (owned) g_variant_unref(owned);
    }
    ~StandInPlayer() {
        // Without a connection the constructor stopped before creating anything else, so there is
        // nothing to release.
        if (!m_bus) return;
        // Unregistered first, because the registration holds a raw pointer to this object.
        g_dbus_connection_unregister_object(m_bus, m_object);
        g_dbus_node_info_unref(m_node);
        g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
    }

private:
    // GDBus calls this only for properties declared in the XML, so whatever is not PlaybackStatus
    // is Metadata. The returned variant is floating and GDBus takes it over.
    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                              gpointer data) {
        auto* self = static_cast<StandInPlayer*>(data);
        if (std::string(name) == "PlaybackStatus") return g_variant_new_string(self->m_status.c_str());
        GVariantBuilder metadata;
        g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
        // An empty title or artist list leaves its key out instead of sending an empty value; the
        // "loading" case below thus answers with an empty dictionary.
        if (!self->m_title.empty()) g_variant_builder_add(&metadata, "{sv}", "xesam:title", g_variant_new_string(self->m_title.c_str()));
        if (!self->m_artists.empty()) {
            // Borrowed pointers are enough: the variant copies the strings, and the explicit
            // length replaces a terminating null.
            std::vector<const gchar*> names;
            for (const auto& a : self->m_artists) names.push_back(a.c_str());
            g_variant_builder_add(&metadata, "{sv}", "xesam:artist", g_variant_new_strv(names.data(), gssize(names.size())));
        }
        return g_variant_builder_end(&metadata);
    }

    std::string m_status, m_title;
    std::vector<std::string> m_artists;
    GDBusConnection* m_bus = nullptr;
    GDBusNodeInfo* m_node = nullptr;
    guint m_object = 0;
};

// One row of input for `ask`; `name` is only the part after "org.mpris.MediaPlayer2.".
struct PlayerSpec {
    const char* name;
    const char* status;
    const char* title;
    std::vector<std::string> artists;
};

class MprisNowPlayingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves `SetUp` here, but `TearDown` still runs, which is why it checks
        // `m_context` for null.
        if (!corvana::testing::PrivateBus::available()) GTEST_SKIP() << "dbus-daemon is not installed";
        m_context = g_main_context_new();
        // GDBus delivers callbacks to the context that is the thread's default when a call or
        // registration is made, so this comes before any player or source.
        g_main_context_push_thread_default(m_context);
        m_bus = std::make_unique<corvana::testing::PrivateBus>();
        ASSERT_FALSE(m_bus->address().empty());
    }
    void TearDown() override {
        // The players close their connections while the daemon still runs. What they leave queued
        // is then dispatched without blocking, before the context is popped and released.
        m_players.clear();
        m_bus.reset();
        if (m_context) {
            while (g_main_context_iteration(m_context, FALSE)) {
            }
            g_main_context_pop_thread_default(m_context);
            g_main_context_unref(m_context);
        }
    }
    // What the source answers with these players on the bus.
    std::optional<kit::NowPlayingItem> ask(const std::vector<PlayerSpec>& players) {
        // Players from an earlier call leave first, since the table test calls this repeatedly on
        // the same bus.
        m_players.clear();
        for (const auto& p : players) {
            m_players.push_back(std::make_unique<StandInPlayer>(m_bus->address(), p.name, p.status, p.title, p.artists));
        }
        kit::host::MprisNowPlaying source(m_bus->address());
        // A separate flag, because an empty `item` is also a valid answer.
        bool answered = false;
        std::optional<kit::NowPlayingItem> item;
        source.currentItem([&](std::optional<kit::NowPlayingItem> got) {
            answered = true;
            item = std::move(got);
        });
        // Bounded, so a conversation that never ends fails the test instead of hanging it.
        for (int i = 0; i < 20000 && !answered; ++i) g_main_context_iteration(m_context, TRUE);
        EXPECT_TRUE(answered);
        return item;
    }

    GMainContext* m_context = nullptr;
    std::unique_ptr<corvana::testing::PrivateBus> m_bus;
    std::vector<std::unique_ptr<StandInPlayer>> m_players;
};

TEST_F(MprisNowPlayingTest, PlayingPlayerAnswersBeforePausedOnesAndStoppedOnesCountForNothing) {
    using Item = kit::NowPlayingItem;
    // In "playing after paused" the playing player joins the bus second and still wins, and its
    // two artists come back joined as "Bob, Cat".
    const struct {
        const char* what;
        std::vector<PlayerSpec> players;
        std::optional<Item> expected;
    } cases[] = {
        {"no player", {}, std::nullopt},
        {"a stopped player", {{"quiet", "Stopped", "Old Song", {"Someone"}}}, std::nullopt},
        {"paused only", {{"one", "Paused", "Blue", {"Ann"}}}, Item{"Blue", "Ann"}},
        {"playing after paused",
         {{"first", "Paused", "Blue", {"Ann"}}, {"second", "Playing", "Green", {"Bob", "Cat"}}},
         Item{"Green", "Bob, Cat"}},
        {"playing with no title yet", {{"loading", "Playing", "", {}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(c.players), c.expected);
    }
}

// Needs no daemon, so it stays outside the fixture and sets up its own context.
TEST(MprisNowPlayingNoBus, ABusThatCannotBeReachedMeansNothingPlays) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    kit::host::MprisNowPlaying source("unix:path=/nonexistent/corvana-no-bus");
    bool answered = false;
    // Starts out filled, so that finding it empty afterwards proves the callback delivered
    // "nothing" rather than leaving it untouched.
    std::optional<kit::NowPlayingItem> item{kit::NowPlayingItem{"x", "y"}};
    source.currentItem([&](std::optional<kit::NowPlayingItem> got) {
        answered = true;
        item = std::move(got);
    });
    for (int i = 0; i < 20000 && !answered; ++i) g_main_context_iteration(context, TRUE);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(item);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}  // namespace
