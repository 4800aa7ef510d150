#include "kit/foundation/SetAside.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "kit/foundation/Log.h"
#include "kit/foundation/Singletons.h"

namespace kit::setaside {

namespace {

std::mutex g_movedLock;
std::vector<std::string> g_moved;

}  // namespace

std::optional<std::string> moveAside(const std::string& path, std::string_view why, Notice notice) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::nullopt;
    const std::string target = path + kSuffix;
    std::filesystem::rename(path, target, ec);
    if (ec) {
        log::error("storage", std::string("cannot move damaged ") + path + " aside (" + std::string(why) +
                                  "): " + ec.message());
        return std::nullopt;
    }
    log::error("storage", std::string(why) + ": moved " + path + " to " + target + " and started afresh");
    if (notice == Notice::LogOnly) return target;
    singletons::registerReset("kit::setaside", [] {
        std::lock_guard lock(g_movedLock);
        g_moved.clear();
    });
    std::lock_guard lock(g_movedLock);
    g_moved.push_back(target);
    return target;
}

std::vector<std::string> takeMovedFiles() {
    std::lock_guard lock(g_movedLock);
    return std::exchange(g_moved, {});
}

}  // namespace kit::setaside
