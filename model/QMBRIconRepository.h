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

#include "kit/foundation/Token.h"
#include "kit/graphics/Image.h"
#include "model/QMBRIconContainer.h"

class QMBRIconRepository {
public:
    static constexpr const char* kIconFetchNotification = "ICON_FETCH_NOTIFICATION";

    // The shared repository, created on first use.
    static QMBRIconRepository& instance();
    // Drops the shared repository with every container and queued download (tests; a new home).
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

    // The placeholder avatar: the shared image "1577-male" tinted dark gray; null when it is missing.
    static std::shared_ptr<kit::Image> defaultIcon();

    using Handler = std::function<void(const std::shared_ptr<QMBRIconContainer>&)>;
    // Calls handler for every arrived avatar, from any container, until the token is dropped or
    // removeObserver is called.
    [[nodiscard]] static kit::Token addObserver(const void* observer, Handler handler);
    // Removes every registration of the observer on the default notification centre.
    static void removeObserver(const void* observer);

private:
    QMBRIconRepository();

    std::unordered_map<std::string, std::shared_ptr<QMBRIconContainer>> m_urlToContainer;
    std::deque<std::shared_ptr<QMBRIconContainer>> m_downloadQueue;
    std::string m_iconCacheRootPath;
    kit::Token m_idleObserver;  // runs the queue whenever the pool gets a client back
    // Stops processing posted by a repository that has since been reset.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
