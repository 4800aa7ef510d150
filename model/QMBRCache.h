#pragma once
// Names and creates every folder the app keeps its own files in, and three one-line file helpers.
// Durable folders (timeline archives, themes) live under Documents; disposable ones (avatars,
// images, videos, the compose backup) under Library/Caches. Every folder path ends with "/" so
// callers append a bare file name. Safe from any thread: creating an existing folder is harmless.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMBRCache {
public:
    using Data = std::vector<uint8_t>;

    // Documents/<name>/ (created with any missing parents; creation errors are ignored).
    static std::string createCacheDirectoryWithName(const std::string& name);
    // Library/Caches/<name>/, the same way.
    static std::string createTemporaryCacheDirectoryWithName(const std::string& name);

    static std::string createArchiverCacheDirectory();   // Documents/timeline_cache/
    static std::string createThemeCacheDirectory();      // Documents/theme_cache/
    static std::string createOldIconCacheDirectory();    // Documents/icon_cache/ (former avatar folder)
    static std::string createOldImageCacheDirectory();   // Documents/image_cache/ (former image folder)
    static std::string createIconCacheDirectory();       // Caches/icon_cache/ (avatar files)
    static std::string createImageCacheDirectory();      // Caches/image_cache/
    static std::string createPhotoCacheDirectory();      // Caches/photo_cache/
    static std::string createVideoCacheDirectory();      // Caches/video/
    static std::string createUserCacheDirectory();       // Caches/user_cache/
    static std::string createTextCacheDirectory();       // Caches/text_backup/
    // What the user typed in beside the timeline archives (the muted screen names, the highlight
    // colours): the server has no copy, so emptying the cache keeps them.
    static constexpr const char* kMufflesFileName = "muffles.plist";
    static constexpr const char* kColorCategoriesFileName = "colorcategories.plist";

    // Writes the data as the file at the path, replacing any old one. Readers never see a half-written
    // file (it goes through a temporary file and a rename). Failures are ignored.
    static void saveWithFilename(const std::string& path, const Data& data);
    // Image caches: the file written as saveWithFilename does; when the disk is full, the folder it
    // sits in is trimmed to half of `folderLimitBytes`, or of what it holds when that is less (oldest
    // files first), and the write tried once more. True when the file was written.
    static bool saveCacheFile(const std::string& path, const Data& data, uint64_t folderLimitBytes);
    // Removes the files of a folder (not its subfolders), least recently written first, until what
    // remains takes at most `limitBytes`. The bytes removed.
    static uint64_t trimFolder(const std::string& folder, uint64_t limitBytes);
    // The avatar files are kept up to this size; the repository trims them to it once a launch.
    static constexpr uint64_t kIconCacheLimitBytes = 32u << 20;
    // How saveCacheFile writes (false with errno set); empty restores the real writer. For tests that
    // need a disk that fills up.
    using FileWriter = std::function<bool(const std::string& path, const Data& data)>;
    static void setFileWriter(FileWriter writer);
    // True when a file or folder exists at the path.
    static bool fileExists(const std::string& path);
    // The whole file, or nullopt when it cannot be read.
    static std::optional<Data> loadWithFilename(const std::string& path);

    // Wipes for the cache settings. Each removes whole folders (recreated on the next request for
    // their path) and never reports a failure. The two that drop themes also put the light theme
    // (7) under "uiThemeUse" and "uiTheme" and rebuild the palette, so nothing keeps painting a
    // theme whose file is gone.
    // The timeline archives go, but the muted users and highlight colours beside them stay.
    static void removeAllCachedData();  // every folder above except the former Documents avatar/image ones
    static void removeCachedIcons();    // the image service's disk cache, then icon_cache, image_cache, photo_cache
    static void removeCachedImages();   // the same as removeCachedIcons
    static void removeVideoCache();
    static void removeUserCache();
    static void removeThemeCache();
    static void removeCachedTimelines();  // also stores NO under "askUserCache" first; keeps the user's lists
    static void removeCachedDrafts();

    // The image download service keeps a disk cache of its own outside these folders; the service
    // installs how to empty it (clear, then clean expired entries). Unset: nothing to clear.
    struct ImageDiskCache {
        std::function<void()> clearDisk;
        std::function<void()> cleanDisk;
    };
    static void setImageDiskCache(ImageDiskCache cache);
};
