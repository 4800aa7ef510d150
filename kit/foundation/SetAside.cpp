#include "kit/foundation/SetAside.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "kit/foundation/Log.h"
#include "kit/foundation/Singletons.h"

namespace kit::setaside {

namespace {

std::mutex g_movedLock;
std::vector<std::string> g_moved;
// Numbering the copies reads the folder and then renames: two moves of one file at once must not
// pick the same number.
std::mutex g_numberingLock;

std::string copyName(const std::string& path, int number) {
    return number == 1 ? path + kSuffix : path + "~" + std::to_string(number) + kSuffix;
}

// The number of a copy's file name for the original's file name, or 0 when it is not one.
int copyNumber(const std::string& name, const std::string& original) {
    const std::string suffix = kSuffix;
    if (name.size() <= original.size() + suffix.size() || !name.starts_with(original) || !name.ends_with(suffix)) {
        return name == original + suffix ? 1 : 0;
    }
    const std::string middle = name.substr(original.size(), name.size() - original.size() - suffix.size());
    if (middle.size() < 2 || middle.size() > 10 || middle[0] != '~' || middle[1] == '0') return 0;
    int n = 0;
    for (size_t i = 1; i < middle.size(); ++i) {
        if (middle[i] < '0' || middle[i] > '9') return 0;
        n = n * 10 + (middle[i] - '0');
    }
    return n >= 2 ? n : 0;
}

// The copies of the file kept so far, by number.
std::map<int, std::filesystem::path> keptCopies(const std::filesystem::path& path) {
    std::map<int, std::filesystem::path> copies;
    std::error_code ec;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string original = path.filename().string();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (const int n = copyNumber(it->path().filename().string(), original)) copies[n] = it->path();
    }
    return copies;
}

// Renames without replacing what is there; false with EEXIST in ec when the name is taken.
bool renameNoReplace(const std::string& from, const std::string& to, std::error_code& ec) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    // A file system without the flag: the folder was read under the lock just before.
    if (std::filesystem::exists(to, ec)) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    std::filesystem::rename(from, to, ec);
    return !ec;
}

}  // namespace

std::string originalPath(const std::string& aside) {
    const std::filesystem::path p(aside);
    const std::string name = p.filename().string(), suffix = kSuffix;
    if (!name.ends_with(suffix)) return aside;
    std::string original = name.substr(0, name.size() - suffix.size());
    // "name~N" with N from 2 is a numbered copy of "name".
    if (const size_t tilde = original.rfind('~'); tilde != std::string::npos && tilde > 0) {
        const std::string base = original.substr(0, tilde);
        if (copyNumber(name, base) >= 2) original = base;
    }
    return p.has_parent_path() ? (p.parent_path() / original).string() : original;
}

std::optional<std::string> moveAside(const std::string& path, std::string_view why, Notice notice) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::nullopt;
    std::string target;
    {
        std::lock_guard numbering(g_numberingLock);
        auto copies = keptCopies(path);
        int number = copies.empty() ? 1 : copies.rbegin()->first + 1;
        for (int attempt = 0; attempt < 100; ++attempt, ++number) {
            ec.clear();
            target = copyName(path, number);
            if (renameNoReplace(path, target, ec) || ec != std::errc::file_exists) break;
        }
        if (!ec) {
            copies[number] = target;
            // The oldest copies beyond the kept number are given up, so a file damaged at every launch
            // cannot fill the disk.
            while (copies.size() > static_cast<size_t>(kKeptCopies)) {
                std::error_code removeError;
                std::filesystem::remove(copies.begin()->second, removeError);
                if (removeError)
                    log::error("storage", "cannot remove old damaged copy " + copies.begin()->second.string() + ": " +
                                              removeError.message());
                copies.erase(copies.begin());
            }
        }
    }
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
