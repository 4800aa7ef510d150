/*
 * Checks that a sound file exists and hands its path to one process-wide player function kept
 * behind a lock. Resource names become paths through the main bundle first; a refused name becomes
 * an empty path, which play answers with false.
 */
#include "kit/media/SystemSound.h"

#include <filesystem>
#include <mutex>

#include "kit/foundation/Bundle.h"

namespace kit {

namespace {
std::mutex g_soundLock;
SystemSound::Player& currentPlayer() {
    static SystemSound::Player player;
    return player;
}
}  // namespace

void SystemSound::setPlayer(Player player) {
    std::lock_guard lock(g_soundLock);
    currentPlayer() = std::move(player);
}

bool SystemSound::play(const std::string& path) {
    std::error_code ec;
    // With the error code, a failed lookup counts as no file instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    Player player;
    {
        std::lock_guard lock(g_soundLock);
        player = currentPlayer();
    }
    // True below means only that the player was called.
    if (!player) return false;
    player(path);
    return true;
}

std::string SystemSound::resourcePath(const std::string& name, const std::string& type) {
    // A name with a folder in it could reach outside the resources.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
    const Bundle& bundle = Bundle::mainBundle();
    std::string path = bundle.pathForResource("sounds/" + name, type);
    if (path.empty()) path = bundle.pathForResource(name, type);
    return path;
}

bool SystemSound::playResource(const std::string& name, const std::string& type) {
    return play(resourcePath(name, type));
}

}  // namespace kit
