#pragma once
// Short sounds the app plays once and does not wait for: alert tones, the sent whoosh, the pull
// sounds. What plays them is chosen once for the process: GStreamer in the app (installed by the
// window host), nothing everywhere else; tests install a recorder of their own.
#include <functional>
#include <string>

namespace kit {

class SystemSound {
public:
    using Player = std::function<void(const std::string& path)>;
    // nullptr: nothing plays.
    static void setPlayer(Player player);

    // Plays the file at `path` (any format the player reads). False, with nothing played, when the
    // file does not exist or nothing plays sounds.
    static bool play(const std::string& path);

    // The app's own sound `name` of `type` ("sounds/name.type" among the resources, or
    // "name.type" at their top), or "" when there is none.
    static std::string resourcePath(const std::string& name, const std::string& type = "aiff");
    // Plays that resource; false when there is none.
    static bool playResource(const std::string& name, const std::string& type = "aiff");
};

}  // namespace kit
