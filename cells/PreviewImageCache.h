#pragma once
// The image download and cache component behind the media previews: one download per URL however
// many rows ask for it at once, a memory cache bounded by decoded size (least recently used out
// first), and a disk cache of the downloaded bytes that outlives the process. A failed download is
// remembered nowhere, so the next display of the row asks again.
//
// Main thread: every call and every completion. Reading and decoding files, decoding downloads and
// writing files run on the dispatch pool.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cells/PreviewImageView.h"
#include "kit/foundation/Token.h"

namespace kit {
class UrlSession;
}

class PreviewImageCache : public PreviewImageLoader, public std::enable_shared_from_this<PreviewImageCache> {
public:
    struct Options {
        std::string diskFolder;                      // ends with "/"; empty: no disk cache
        size_t memoryLimitBytes = 48u << 20;          // decoded pixels, 4 bytes each, scaled copies included
        double diskMaxAgeSeconds = 7 * 24 * 3600.0;  // cleanDisk removes older files
        size_t diskLimitBytes = 256u << 20;          // then the oldest until under this
        int32_t maxConcurrentDownloads = 6;
        double timeoutSeconds = 30;  // longest silence of a download before it fails
    };

    static std::shared_ptr<PreviewImageCache> make(Options options);
    // The application's cache: Library/Caches/image_cache/, registered with the cache wipes; its
    // memory is emptied on "memoryWarning".
    static std::shared_ptr<PreviewImageCache> sharedInstance();
    static void resetSharedInstance();

    explicit PreviewImageCache(Options options);
    ~PreviewImageCache() override;

    // From memory at once (fromCache true); else from disk (fromCache true) or the network (false)
    // on a later turn; a failure completes with null.
    void loadImage(const std::string& url,
                   std::function<void(std::shared_ptr<kit::Image>, bool fromCache)> completion) override;
    // A copy blurred with the radius in points (three box passes, close to a Gaussian).
    std::shared_ptr<kit::Image> blurredImage(const std::shared_ptr<kit::Image>& image, double radius) override;
    // Protected media: downloaded with the header each time and kept nowhere.
    void downloadImage(const std::string& url, const std::string& oauthHeader,
                       std::function<void(std::shared_ptr<kit::Image>)> completion) override;

    std::shared_ptr<kit::Image> imageFromMemory(const std::string& url);
    void storeImage(const std::string& url, std::shared_ptr<kit::Image> image);
    // What the kept pictures held when the cache last counted them (at each store and hit): their
    // bitmaps and the copies scaled for drawing that each keeps (made later, as rows show it).
    size_t memoryCost() const { return m_memoryCost; }
    size_t memoryCount() const { return m_memory.size(); }
    // Downloads running or queued.
    size_t pendingCount() const { return m_waiting.size(); }
    // The bitmap and the scaled copy the image keeps now.
    static size_t costOf(const kit::Image& image);

    // The file that keeps a URL's bytes.
    std::string diskPathForURL(const std::string& url) const;
    void clearMemory();
    // Removes every cached file (synchronously) and empties the memory cache.
    void clearDisk();
    // Removes files older than the age limit, then the oldest until the folder fits the size limit.
    void cleanDisk();
    static void cleanFolder(const Options& options);

    const Options& options() const { return m_options; }

private:
    using Completion = std::function<void(std::shared_ptr<kit::Image>, bool)>;
    struct Entry {
        std::shared_ptr<kit::Image> image;
        size_t cost = 0;
        std::list<std::string>::iterator position;
    };

    void startNextDownloads();
    void download(const std::string& url);
    void finish(const std::string& url, std::shared_ptr<kit::Image> image, bool fromCache);
    // Counts every kept picture again (a copy scaled since it was stored adds to it), then drops the
    // least recently used until the cache is within its limit.
    void evictToLimit();

    Options m_options;
    std::unordered_map<std::string, Entry> m_memory;
    std::list<std::string> m_recency;  // most recent first
    size_t m_memoryCost = 0;
    // Decoded pixels dropped since the freed pages were last handed back to the system.
    size_t m_evictedSinceRelease = 0;
    std::unordered_map<std::string, std::vector<Completion>> m_waiting;
    std::deque<std::string> m_queue;  // URLs missing on disk, waiting for a download slot
    std::unordered_map<std::string, std::shared_ptr<kit::UrlSession>> m_downloads;
    kit::Token m_memoryWarningObserver;
    // Completions of background work check it, so nothing reaches a cache that is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
