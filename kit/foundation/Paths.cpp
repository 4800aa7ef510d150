#include "kit/foundation/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/foundation/Singletons.h"

namespace kit::paths {

namespace {

std::mutex g_lock;
std::optional<std::string> g_home;

std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string resolveHome() {
    if (auto h = envOrEmpty("CORVANA_HOME"); !h.empty()) return h;
    if (auto x = envOrEmpty("XDG_DATA_HOME"); !x.empty()) return x + "/corvana";
    std::string user = envOrEmpty("HOME");
    if (user.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) user = pw->pw_dir;
    }
    if (user.empty()) user = "/tmp";
    return user + "/.local/share/corvana";
}

std::string under(const char* relative) {
    std::string p = home() + "/" + relative;
    createDirectories(p);
    return p;
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// A home made by an earlier version (or by hand) may be open to other users; closing the home itself
// is enough to keep everything beneath it private. Only a folder we own is changed.
void closeToOthers(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) != 0) {
        ::chmod(path.c_str(), st.st_mode & 0700);
    }
}

}  // namespace

std::string home() {
    std::string h;
    bool fresh = false;
    {
        std::lock_guard lock(g_lock);
        if (!g_home) {
            g_home = resolveHome();
            fresh = true;
        }
        h = *g_home;
    }
    if (fresh) {
        singletons::registerReset("kit::paths", &reset);
        createDirectories(h);
        closeToOthers(h);
    } else {
        createDirectories(h);
    }
    return h;
}

std::optional<std::string> homeError() {
    const std::string h = home();
    struct stat st {};
    if (::stat(h.c_str(), &st) != 0) {
        return "cannot create the home folder " + h + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "the home folder " + h + " is not a folder";
    if (::access(h.c_str(), W_OK | X_OK) != 0) {
        return "cannot write to the home folder " + h + ": " + std::strerror(errno);
    }
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) {
        const std::string p = h + "/" + sub;
        if (!createDirectories(p)) return "cannot create " + p + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

std::string documents() { return under("Documents"); }
std::string library() { return under("Library"); }
std::string caches() { return under("Library/Caches"); }
std::string preferences() { return under("Library/Preferences"); }
std::string temporary() { return under("tmp"); }

void reset() {
    std::lock_guard lock(g_lock);
    g_home.reset();
}

bool createDirectories(const std::string& path, mode_t mode) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    // Walk down from the first missing parent so each new folder gets the requested mode.
    fs::path target(path);
    fs::path built;
    for (const auto& part : target) {
        built /= part;
        if (fs::is_directory(built, ec)) continue;
        if (::mkdir(built.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    return fs::is_directory(path, ec);
}

bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes, mode_t mode) {
    static std::atomic<uint64_t> counter{0};
    namespace fs = std::filesystem;
    fs::path target(path);
    if (target.has_parent_path() && !createDirectories(target.parent_path().string())) return false;
    std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    // O_EXCL with the final mode: the secret never exists under looser permissions, not even briefly.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // Callers tell a full disk from other failures by errno: the first failure's is the one kept.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    if (ok) error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Read straight into a buffer of the size the file reports: one copy, with no regrowing. What
    // reports no size (a pipe, a file under /proc) or has grown meanwhile is read on in chunks to
    // its end; a file that shrank ends where its reads end.
    struct stat st {};
    const size_t reported =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? size_t(st.st_size) : 0;
    std::vector<uint8_t> out(reported);
    size_t used = 0;
    uint8_t chunk[65536];
    for (;;) {
        const bool room = used < out.size();
        ssize_t n = room ? ::read(fd, out.data() + used, out.size() - used) : ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        if (room) {
            used += size_t(n);
        } else {
            out.insert(out.end(), chunk, chunk + n);
            used = out.size();
        }
    }
    ::close(fd);
    out.resize(used);
    return out;
}

}  // namespace kit::paths
