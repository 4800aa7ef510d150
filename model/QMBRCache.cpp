#include "model/QMBRCache.h"

#include <sys/stat.h>

#include "kit/foundation/Paths.h"

namespace {

std::string folderUnder(const std::string& base, const std::string& name) {
    std::string path = base + "/" + name;
    kit::paths::createDirectories(path);
    return path + "/";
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
