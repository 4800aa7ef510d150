/*
 * Creates the app's cache folders, reads and writes files, and empties the folders again. The
 * folder paths come from create methods that make the folder first, so a wipe and a lookup use the
 * same path. saveCacheFile answers a full disk by calling trimFolder on the file's folder and
 * writing once more. The file writer and the image disk cache are installed from outside, each
 * kept in a global behind its own lock. Wipes that drop themes store the light theme before they
 * rebuild the palette.
 */
#include "model/QMBRCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRColors.h"

namespace {

std::string folderUnder(const std::string& base, const std::string& name) {
    std::string path = base + "/" + name;
    kit::paths::createDirectories(path);
    return path + "/";
}

// Removal goes through the create method, so the folder exists at that moment (as the settings
// screen expects) and a missing one is no error.
void removeFolder(const std::string& path) {
    // The error_code form keeps a failed removal from throwing; the error itself is dropped.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// The timeline cache folder also holds what the user typed in and the server has no copy of: the
// muted screen names and the highlight colours. Emptying the cache drops the archives around them.
bool isUserEnteredFile(const std::string& name) {
    return name == QMBRCache::kMufflesFileName || name == QMBRCache::kColorCategoriesFileName;
}

void removeTimelineArchives() {
    const std::string dir = QMBRCache::createArchiverCacheDirectory();
    std::error_code ec;
    // The paths are collected first and deleted afterwards, because changing a directory while an
    // iterator walks it leaves open which entries the iterator still returns.
    std::vector<std::filesystem::path> doomed;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (!isUserEnteredFile(it->path().filename().string())) doomed.push_back(it->path());
    for (const auto& path : doomed) std::filesystem::remove_all(path, ec);
}

std::mutex g_writerLock;
QMBRCache::FileWriter g_writer;

std::mutex g_imageCacheLock;
QMBRCache::ImageDiskCache g_imageCache;

// Changes the two defaults only; the callers synchronize and then call setupColors, in that order,
// so the palette is rebuilt from the stored light theme.
void storeLightTheme() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setInteger(QMBRColors::Light, "uiThemeUse");
    defaults.setInteger(QMBRColors::Light, "uiTheme");
}

}  // namespace

std::string QMBRCache::createCacheDirectoryWithName(const std::string& name) {
    return folderUnder(kit::paths::documents(), name);
}

std::string QMBRCache::createTemporaryCacheDirectoryWithName(const std::string& name) {
    return folderUnder(kit::paths::caches(), name);
}

std::string QMBRCache::createArchiverCacheDirectory() { return createCacheDirectoryWithName("timeline_cache"); }
std::string QMBRCache::createThemeCacheDirectory() { return createCacheDirectoryWithName("theme_cache"); }
std::string QMBRCache::createOldIconCacheDirectory() { return createCacheDirectoryWithName("icon_cache"); }
std::string QMBRCache::createOldImageCacheDirectory() { return createCacheDirectoryWithName("image_cache"); }
std::string QMBRCache::createIconCacheDirectory() { return createTemporaryCacheDirectoryWithName("icon_cache"); }
std::string QMBRCache::createImageCacheDirectory() { return createTemporaryCacheDirectoryWithName("image_cache"); }
std::string QMBRCache::createPhotoCacheDirectory() { return createTemporaryCacheDirectoryWithName("photo_cache"); }
std::string QMBRCache::createVideoCacheDirectory() { return createTemporaryCacheDirectoryWithName("video"); }
std::string QMBRCache::createUserCacheDirectory() { return createTemporaryCacheDirectoryWithName("user_cache"); }
std::string QMBRCache::createTextCacheDirectory() { return createTemporaryCacheDirectoryWithName("text_backup"); }

void QMBRCache::saveWithFilename(const std::string& path, const Data& data) {
    kit::paths::writeFileAtomically(path, data);
}

bool QMBRCache::fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<QMBRCache::Data> QMBRCache::loadWithFilename(const std::string& path) {
    return kit::paths::readFile(path);
}

void QMBRCache::setFileWriter(FileWriter writer) {
    std::lock_guard lock(g_writerLock);
    g_writer = std::move(writer);
}

bool QMBRCache::saveCacheFile(const std::string& path, const Data& data, uint64_t folderLimitBytes) {
    FileWriter writer;
    {
        // The writer is copied out and the lock released before the write, so slow disk work does
        // not hold up setFileWriter, and a writer may replace itself without a deadlock.
        std::lock_guard lock(g_writerLock);
        writer = g_writer;
    }
    const auto write = [&] { return writer ? writer(path, data) : kit::paths::writeFileAtomically(path, data); };
    if (write()) return true;
    // Read at once, since the path, directory and log calls below may overwrite errno.
    const int error = errno;
    // Deleting files helps only when space or quota has run out; for any other error the cached
    // files are left alone.
    if (error != ENOSPC && error != EDQUOT) return false;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Half of what the folder may hold, or of what it holds when that is less: room is made either way.
    uint64_t held = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Each entry has its own error code, so a file that vanishes during the walk is skipped,
        // while an error in ec would end the loop.
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const auto size = it->file_size(fileError);
        if (!fileError) held += size;
    }
    // With a limit of 32 MiB and 100 MiB held, the folder is trimmed to 16 MiB; with only 10 MiB
    // held, to 5 MiB. Halving the limit alone would free nothing in the second case.
    const uint64_t freed = trimFolder(folder, std::min(folderLimitBytes, held) / 2);
    kit::log::warning("cache", "disk full writing " + path + ": removed " + std::to_string(freed) +
                                   " bytes of the oldest cached files in " + folder);
    // With nothing freed a second try would meet the same full disk, so it is skipped. The result
    // is that of the second write.
    return freed > 0 && write();
}

uint64_t QMBRCache::trimFolder(const std::string& folder, uint64_t limitBytes) {
    namespace fs = std::filesystem;
    struct File {
        fs::path path;
        fs::file_time_type written;
        uintmax_t size;
    };
    // Sizes and times are read once, before sorting, so the order cannot shift while files are
    // being removed.
    std::vector<File> files;
    uintmax_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const auto written = it->last_write_time(fileError);
        const auto size = it->file_size(fileError);
        // A file whose time or size cannot be read is neither counted nor removed.
        if (fileError) continue;
        files.push_back({it->path(), written, size});
        total += size;
    }
    if (total <= limitBytes) return 0;
    // Oldest write time first. For files of 4, 3 and 5 MB in that order and a limit of 6 MB, the
    // total falls from 12 to 8 to 5, the loop stops, and 7 MB is returned.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.written < b.written; });
    uint64_t removed = 0;
    for (const auto& f : files) {
        if (total <= limitBytes) break;
        // A file that could not be removed, or was already gone, stays in the total, so newer
        // files are removed in its place.
        if (!fs::remove(f.path, ec)) continue;
        total -= f.size;
        removed += f.size;
    }
    return removed;
}

void QMBRCache::setImageDiskCache(ImageDiskCache cache) {
    std::lock_guard lock(g_imageCacheLock);
    g_imageCache = std::move(cache);
}

void QMBRCache::removeAllCachedData() {
    removeTimelineArchives();
    removeFolder(createUserCacheDirectory());
    removeFolder(createTextCacheDirectory());
    removeFolder(createThemeCacheDirectory());
    removeFolder(createIconCacheDirectory());
    removeFolder(createImageCacheDirectory());
    removeFolder(createPhotoCacheDirectory());
    removeFolder(createVideoCacheDirectory());
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    storeLightTheme();
    defaults.setBool(false, "askUserCache");
    defaults.synchronize();
    // Comes last, once the theme folder is gone and the light theme is stored, so the palette is
    // not built from the old choice.
    QMBRColors::instance().setupColors();
}

void QMBRCache::removeCachedIcons() {
    ImageDiskCache service;
    {
        // Both callbacks are copied under the lock and run outside it, so they may call
        // setImageDiskCache themselves. Either one may be unset.
        std::lock_guard lock(g_imageCacheLock);
        service = g_imageCache;
    }
    if (service.clearDisk) service.clearDisk();
    if (service.cleanDisk) service.cleanDisk();
    removeFolder(createIconCacheDirectory());
    removeFolder(createImageCacheDirectory());
    removeFolder(createPhotoCacheDirectory());
}

void QMBRCache::removeCachedImages() { removeCachedIcons(); }

void QMBRCache::removeVideoCache() { removeFolder(createVideoCacheDirectory()); }

void QMBRCache::removeUserCache() { removeFolder(createUserCacheDirectory()); }

void QMBRCache::removeThemeCache() {
    removeFolder(createThemeCacheDirectory());
    storeLightTheme();
    kit::UserDefaults::standardUserDefaults().synchronize();
    QMBRColors::instance().setupColors();
}

void QMBRCache::removeCachedTimelines() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setBool(false, "askUserCache");
    defaults.synchronize();
    removeTimelineArchives();
}

void QMBRCache::removeCachedDrafts() { removeFolder(createTextCacheDirectory()); }
