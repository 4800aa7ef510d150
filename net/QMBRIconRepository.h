#pragma once
// The avatar cache: one shared container per avatar URL, a small copy of each avatar on disk, and
// a queue of missing avatars downloaded through the client pool, at most five at a time. Screens
// hear of an arrived avatar through ICON_FETCH_NOTIFICATION, whose object is the container.
//
// Main thread only: lookups (records are decoded on the main thread), the queue, the downloads and
// their callbacks.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/graphics/Image.h"
#include "model/QMBRIconContainer.h"

class QMBRIconDownloader;
class QMBRIconDownloaderDelegate;

class QMBRIconRepository {
public:
    static constexpr const char* kIconFetchNotification = QMBRIconContainer::kIconFetchNotification;

    // The shared repository, created on first use.
    static QMBRIconRepository& instance();
    // Drops the shared repository with every container and queued download (tests; a new home).
    // Downloads still under way for it are cancelled: each holds its downloader, and through it a
    // container of the repository, until an answer nobody would read, and the downloader goes back
    // to the pool at once.
    static void resetInstance();

    ~QMBRIconRepository();
    QMBRIconRepository(const QMBRIconRepository&) = delete;
    QMBRIconRepository& operator=(const QMBRIconRepository&) = delete;

    // The container for the URL, null for an empty URL. A container without an image loads its disk
    // file at once (posting nothing) or is queued for a download.
    std::shared_ptr<QMBRIconContainer> iconContainerForURL(const std::string& url);
    // Starts at most one queued download, and only while fewer than five avatar downloads run;
    // runs on the main thread.
    void processDownloadQueue();
    const std::string& iconCacheRootPath() const { return m_iconCacheRootPath; }
    // Containers waiting for a download (a container may stand in the queue more than once).
    size_t queuedDownloadCount() const;

    // Decoded avatars are kept up to this many bytes (4 a pixel). Past it, the containers looked up
    // least recently that nothing outside the repository holds are dropped; their files stay, so a
    // later lookup loads them again without a download.
    static constexpr size_t kMemoryLimitBytes = 8u << 20;
    void setMemoryLimitBytes(size_t bytes) { m_memoryLimitBytes = bytes; }
    size_t memoryLimitBytes() const { return m_memoryLimitBytes; }
    // Bytes of the decoded avatars the repository holds, and how many containers it holds.
    size_t memoryCost() const;
    size_t containerCount() const { return m_urlToContainer.size(); }

    // The placeholder avatar for the current theme; null when the shared image "1577-male" is missing.
    static std::shared_ptr<kit::Image> defaultIcon();
    // Light: the shape in dark gray on nothing. Dark: the shape in light gray on a dark gray tile, so
    // it stands out from the dark backgrounds the avatar sits on.
    static std::shared_ptr<kit::Image> defaultIcon(bool dark);

    using Handler = std::function<void(const std::shared_ptr<QMBRIconContainer>&)>;
    // Calls handler for every arrived avatar, from any container, until the token is dropped or
    // removeObserver is called.
    [[nodiscard]] static kit::Token addObserver(const void* observer, Handler handler);
    // Removes every registration of the observer on the default notification centre.
    static void removeObserver(const void* observer);

private:
    QMBRIconRepository();

    void trimToLimit();
    // Starts the container's download through a pooled downloader unless one runs for it already.
    void requestDownload(const std::shared_ptr<QMBRIconContainer>& container);
    // Stops the queue and cancels every download this repository started that still runs.
    void endDownloads();

    struct Slot {
        std::shared_ptr<QMBRIconContainer> container;
        uint64_t lastUse = 0;
    };
    std::unordered_map<std::string, Slot> m_urlToContainer;
    uint64_t m_uses = 0;
    size_t m_memoryLimitBytes = kMemoryLimitBytes;
    std::deque<std::shared_ptr<QMBRIconContainer>> m_downloadQueue;
    // Downloads started here, each with the delegate it was given: while the downloader still has
    // that delegate, it works for this repository (back in the pool it has none, or another's).
    struct Download {
        std::weak_ptr<QMBRIconDownloader> downloader;
        std::weak_ptr<QMBRIconDownloaderDelegate> delegate;
    };
    std::vector<Download> m_downloads;
    std::string m_iconCacheRootPath;
    kit::Token m_idleObserver;  // runs the queue whenever the pool gets a client back
    // Stops processing posted by a repository that has since been reset.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
