/*
 * Finds the desktop's folder for pictures and stores picture bytes under a name not yet taken. The
 * two public functions are independent: save writes into whatever folder its caller passes. The
 * extension comes from the leading bytes and only the stem from the hint, so a misleading hint
 * cannot give the file a wrong extension.
 */
#include "browser/QMBRPictureSaver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/graphics/Image.h"

namespace {

// A variable set to the empty string counts as unset, so the fallback applies.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The extension a picture's bytes call for; empty when they are none of the kinds kept.
std::string extensionOf(const std::string& bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "png";
    if (bytes.starts_with("\xff\xd8\xff")) return "jpg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "gif";
    return {};
}

// "a/photo.jpg:large?x=1/2" gives "photo": the query is cut first, so that a slash inside it is
// not taken for the path's last one, and then everything from the first dot is dropped.
std::string stemOf(const std::string& hint) {
    std::string name = hint;
    if (auto q = name.find_first_of("?#"); q != std::string::npos) name.resize(q);
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    // Only characters that are safe in any file name; a colon (the photo hosts' size suffix) ends it.
    std::string stem;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') stem += c;
        else break;
    }
    return stem.empty() ? "picture" : stem.substr(0, 80);
}

}  // namespace

std::string QMBRPictureSaver::picturesFolder() {
    const std::string home = envOr("HOME", "/");
    const std::filesystem::path fallback = std::filesystem::path(home) / "Pictures";
    const std::string config = envOr("XDG_CONFIG_HOME", (std::filesystem::path(home) / ".config").string());
    std::ifstream in(std::filesystem::path(config) / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With home "/home/u", "$HOME/Pics" becomes "/home/u/Pics"; the 5 is the length of
        // "$HOME".
        if (value.starts_with("$HOME")) value = home + value.substr(5);
        // Normalising keeps a trailing slash, so "$HOME/" and "$HOME" give two different paths for
        // the home folder, and the check below compares with both.
        const std::filesystem::path dir = std::filesystem::path(value).lexically_normal();
        // The desktop writes the home folder itself for a folder the user switched off.
        if (!dir.is_absolute() || dir == std::filesystem::path(home).lexically_normal() ||
            dir == (std::filesystem::path(home) / "").lexically_normal())
            break;
        return dir.string();
    }
    return fallback.string();
}

std::optional<std::string> QMBRPictureSaver::save(const std::string& bytes, const std::string& nameHint,
                                                  const std::string& folder) {
    const std::string ext = extensionOf(bytes);
    // A GIF is accepted on its signature alone; PNG and JPEG bytes must also decode.
    if (ext.empty() || (ext != "gif" && !kit::Image::decode(bytes))) return std::nullopt;
    std::error_code ec;
    // The error is not looked at here: if the folder could not be made, the open below fails and
    // save returns nothing.
    std::filesystem::create_directories(folder, ec);
    const std::string stem = stemOf(nameHint);
    // The first try is the bare stem, then "-2" up to "-9999"; when all are taken save gives up.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? stem + "." + ext : stem + "-" + std::to_string(n) + "." + ext;
        const std::string path = (std::filesystem::path(folder) / name).string();
        // Created exclusively, so a file that appears meanwhile is not replaced either.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        // write may take fewer bytes than asked or be interrupted by a signal, so it is repeated
        // from where it stopped.
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t w = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            written += size_t(w);
        }
        ::close(fd);
        // A file cut short, as on a full disk, is removed so that no broken picture stays behind.
        if (written != bytes.size()) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}
