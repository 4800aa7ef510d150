#include "app/LaunchEnvironment.h"

namespace corvana::launchenv {

std::vector<std::pair<std::string, std::string>> settings(const Lookup& lookup, const std::string& runtimeDir,
                                                          const std::function<bool(const std::string&)>& exists) {
    std::vector<std::pair<std::string, std::string>> out;
    auto unlessSet = [&](const std::string& name, const std::string& value) {
        if (!lookup(name)) out.emplace_back(name, value);
    };
    // Nothing here uses the accessibility bus: GTK would otherwise look for it at start-up.
    unlessSet("NO_AT_BRIDGE", "1");
    unlessSet("GTK_A11Y", "none");
    // The window is one Cairo-painted surface: GTK's GL renderer would only copy it, and setting up GL
    // (on a machine without a GPU, Mesa's software rasteriser and its LLVM) took most of a second.
    unlessSet("GSK_RENDERER", "cairo");
    unlessSet("GDK_DEBUG", "gl-disable");
    // Opening the display asks the session bus for the file-transfer portal. With no bus address and no
    // bus at the usual place, GIO would try to start a bus (forking dbus-launch) first; naming the usual
    // place makes that ask fail at once, as it would anyway. A running bus is used as before.
    if (!lookup("DBUS_SESSION_BUS_ADDRESS") && !runtimeDir.empty()) {
        const std::string socket = runtimeDir + "/bus";
        if (!exists(socket)) out.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
    }
    return out;
}

}  // namespace corvana::launchenv
