/*
 * Runs the launch settings against a made-up environment and socket check in place of the
 * machine's own. settingsFor passes both to corvana::launchenv::settings and gathers the returned
 * pairs in a map. The tests then look for names that must be set and names that must be left out.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/LaunchEnvironment.h"

namespace {

using Env = std::map<std::string, std::string>;

Env settingsFor(const Env& env, bool busSocketExists, const std::string& runtimeDir = "/run/user/7") {
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    Env out;
    // Only the runtime directory's own bus path, by default /run/user/7/bus, can exist; other
    // paths are reported missing.
    const auto exists = [&](const std::string& path) { return busSocketExists && path == runtimeDir + "/bus"; };
    for (const auto& [name, value] : corvana::launchenv::settings(lookup, runtimeDir, exists)) out[name] = value;
    return out;
}

}  // namespace

TEST(LaunchEnvironment, SwitchesOffWhatGtkWouldSetUpForNothing) {
    const Env set = settingsFor({}, false);
    EXPECT_EQ(set.at("GSK_RENDERER"), "cairo");
    EXPECT_EQ(set.at("GDK_DEBUG"), "gl-disable");
    EXPECT_EQ(set.at("NO_AT_BRIDGE"), "1");
    EXPECT_EQ(set.at("GTK_A11Y"), "none");
    // No bus to be found: the portal lookup fails at once instead of starting one.
    EXPECT_EQ(set.at("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/7/bus");
}

TEST(LaunchEnvironment, LeavesWhatTheUserSetAndARunningBusAlone) {
    const Env user = {{"GSK_RENDERER", "ngl"}, {"GDK_DEBUG", "events"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}};
    const Env set = settingsFor(user, false);
    EXPECT_FALSE(set.contains("GSK_RENDERER"));
    EXPECT_FALSE(set.contains("GDK_DEBUG"));
    EXPECT_FALSE(set.contains("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_TRUE(set.contains("GTK_A11Y"));

    // The bus at its usual place is found by GIO itself: nothing is named for it.
    EXPECT_FALSE(settingsFor({}, true).contains("DBUS_SESSION_BUS_ADDRESS"));
    // Without a runtime directory there is no path to build an address from, so none is set.
    EXPECT_FALSE(settingsFor({}, false, "").contains("DBUS_SESSION_BUS_ADDRESS"));
}
