/*
 * Finds the song a desktop media player is playing by a chain of asynchronous D-Bus calls. Each
 * request gets its own heap-allocated Query, which travels as the user data of one call after
 * another: open the bus, list its names, then ask the matching players one at a time. Just one
 * call is under way per query, so its fields need no lock. Each path ends in finish, which frees
 * the query and hands over the answer.
 */
#include "kit/host/MprisNowPlaying.h"

#include <gio/gio.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit::host {

namespace {

constexpr const char* kPlayerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPlayerPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// Applies to each call by itself, so waits add up: three silent players in a row hold the answer
// back about three seconds.
constexpr int kCallTimeoutMs = 1000;

// One question to the players: the players still to ask, the first paused item met, the answer.
struct Query {
    NowPlayingSource::Answer answer;
    GDBusConnection* bus = nullptr;
    std::vector<std::string> players;
    size_t next = 0;
    // Only a fallback: it is used when the whole list has been asked and none was playing.
    std::optional<NowPlayingItem> paused;

    ~Query() {
        if (bus) g_object_unref(bus);
    }
    // The one place a query is deleted, so callers must return at once and not touch it again. The
    // answer is moved out first, so it runs with the query and its bus reference already gone. An
    // empty item means nothing is playing.
    static void finish(Query* query, std::optional<NowPlayingItem> item) {
        auto answer = std::move(query->answer);
        delete query;
        if (answer) answer(std::move(item));
    }
    // Asks the next player, or answers with the paused item once every player was asked.
    static void askNext(Query* query) {
        if (query->next >= query->players.size()) {
            finish(query, std::move(query->paused));
            return;
        }
        const std::string& name = query->players[query->next++];
        // No auto start: a player that quit after the names were listed must not be launched again
        // just by being asked.
        g_dbus_connection_call(query->bus, name.c_str(), kPlayerPath, "org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", kPlayerInterface), G_VARIANT_TYPE("(a{sv})"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &Query::playerAnswered, query);
    }
    static void playerAnswered(GObject* source, GAsyncResult* result, gpointer data) {
        auto* query = static_cast<Query*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (!reply) {
            askNext(query);  // a player that does not answer plays nothing for us
            return;
        }
        GVariant* properties = g_variant_get_child_value(reply, 0);
        std::string status;
        NowPlayingItem item;
        // The lookup gives null for a missing key and for a value of another type alike, so a
        // malformed property just leaves its field empty.
        if (GVariant* value = g_variant_lookup_value(properties, "PlaybackStatus", G_VARIANT_TYPE_STRING)) {
            status = g_variant_get_string(value, nullptr);
            g_variant_unref(value);
        }
        if (GVariant* metadata = g_variant_lookup_value(properties, "Metadata", G_VARIANT_TYPE_VARDICT)) {
            if (GVariant* title = g_variant_lookup_value(metadata, "xesam:title", G_VARIANT_TYPE_STRING)) {
                item.title = g_variant_get_string(title, nullptr);
                g_variant_unref(title);
            }
            if (GVariant* artists = g_variant_lookup_value(metadata, "xesam:artist", G_VARIANT_TYPE_STRING_ARRAY)) {
                gsize count = 0;
                const gchar** names = g_variant_get_strv(artists, &count);
                // Several artists are joined into one line: "A" and "B" become "A, B".
                for (gsize i = 0; i < count; ++i) item.artist += (i ? ", " : "") + std::string(names[i]);
                // Only the array is freed here; the strings in it belong to the variant, which
                // must outlive the loop above.
                g_free(names);
                g_variant_unref(artists);
            }
            g_variant_unref(metadata);
        }
        g_variant_unref(properties);
        g_variant_unref(reply);
        // A player between tracks may report a status with no title: nothing to tweet about.
        if (status == "Playing" && !item.title.empty()) {
            finish(query, std::move(item));
            return;
        }
        // Keeps the first paused player only. With A paused, B paused and C playing, A is kept, B
        // is passed over and C answers; were C stopped, A would be the answer.
        if (status == "Paused" && !item.title.empty() && !query->paused) query->paused = std::move(item);
        askNext(query);
    }
    static void namesListed(GObject* source, GAsyncResult* result, gpointer data) {
        auto* query = static_cast<Query*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (!reply) {
            finish(query, std::nullopt);
            return;
        }
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* name = nullptr;
        // "&s" lends a pointer into the reply, so the names are copied into the list before the
        // reply is released.
        while (g_variant_iter_next(names, "&s", &name)) {
            if (g_str_has_prefix(name, kPlayerPrefix)) query->players.emplace_back(name);
        }
        g_variant_iter_free(names);
        g_variant_unref(reply);
        askNext(query);
    }
    // Takes over the caller's reference to the connection; the destructor gives it back.
    void connected(GDBusConnection* connection) {
        bus = connection;
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                               nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                               &Query::namesListed, this);
    }
    // The two ways of opening a bus differ only in their finish function, so that is a template
    // argument, and each instance still fits GLib's plain callback type.
    template <GDBusConnection* (*Finish)(GAsyncResult*, GError**)>
    static void busOpened(GObject*, GAsyncResult* result, gpointer data) {
        auto* query = static_cast<Query*>(data);
        GDBusConnection* connection = Finish(result, nullptr);
        if (!connection) {
            finish(query, std::nullopt);
            return;
        }
        query->connected(connection);
    }
};

}  // namespace

void MprisNowPlaying::currentItem(Answer answer) {
    // The query keeps no pointer to this source, so the source may go away while an answer is
    // pending, and overlapping requests do not disturb each other.
    auto* query = new Query;
    query->answer = std::move(answer);
    if (m_busAddress.empty()) {
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, &Query::busOpened<g_bus_get_finish>, query);
    } else {
        g_dbus_connection_new_for_address(
            m_busAddress.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &Query::busOpened<g_dbus_connection_new_for_address_finish>, query);
    }
}

void installMprisNowPlaying() { NowPlayingSource::setShared(std::make_shared<MprisNowPlaying>()); }

}  // namespace kit::host
