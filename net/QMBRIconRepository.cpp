#include "net/QMBRIconRepository.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRIconDownloader.h"
#include "kit/foundation/Singletons.h"

namespace {

std::mutex g_instanceLock;
std::unique_ptr<QMBRIconRepository> g_instance;

// Records decoded from an archive take their avatar's container from this repository; they sit a
// floor below it and find it through the container's lookup, installed before main runs.
[[maybe_unused]] const bool g_iconLookupInstalled = [] {
    QMBRIconContainer::setSharedLookup(
        [](const std::string& url) { return QMBRIconRepository::instance().iconContainerForURL(url); });
    return true;
}();

// The downloader's delegate for one avatar: hands the reply to the container. The pool holds it
// until the downloader is lent again, and with it the container.
class AvatarDownload final : public QMBRIconDownloaderDelegate {
public:
    explicit AvatarDownload(std::shared_ptr<QMBRIconContainer> container) : m_container(std::move(container)) {}
    void iconDownloaderSucceeded(QMBRIconDownloader& downloader) override {
        m_container->downloadSucceeded(downloader.statusCode(), downloader.recievedData());
    }
    void iconDownloaderFailed(QMBRIconDownloader&) override { m_container->downloadFailed(); }

private:
    const std::shared_ptr<QMBRIconContainer> m_container;
};

}  // namespace

QMBRIconRepository& QMBRIconRepository::instance() {
    std::lock_guard lock(g_instanceLock);
    if (!g_instance) {
        g_instance.reset(new QMBRIconRepository());
        kit::singletons::registerReset("QMBRIconRepository", &QMBRIconRepository::resetInstance);
    }
    return *g_instance;
}

void QMBRIconRepository::resetInstance() {
    std::unique_ptr<QMBRIconRepository> old;
    {
        std::lock_guard lock(g_instanceLock);
        old = std::move(g_instance);
    }
    if (old) old->endDownloads();
}

void QMBRIconRepository::endDownloads() {
    *m_alive = false;
    m_idleObserver = kit::Token();
    m_downloadQueue.clear();
    // A running exchange keeps its downloader alive, and the downloader its delegate and container,
    // until the reply comes; nothing of this repository would use it. Cancelling hands the
    // downloader back to the pool now and leaves nothing in flight behind.
    for (const auto& d : std::exchange(m_downloads, {})) {
        auto downloader = d.downloader.lock();
        auto delegate = d.delegate.lock();
        if (downloader && delegate && downloader->delegate() == delegate) downloader->cancel();
    }
}

QMBRIconRepository::QMBRIconRepository() : m_iconCacheRootPath(QMBRCache::createIconCacheDirectory()) {
    m_urlToContainer.reserve(100);
    QMBRIconDownloader::registerWithPool();
    m_idleObserver = QMBRHttpClientPool::sharedInstance().addIdleClientObserver(this, [this] { processDownloadQueue(); });
    // The avatar files would otherwise grow for as long as the app is used: the least recently
    // written go once a launch, away from the main thread.
    kit::dispatch::async([folder = m_iconCacheRootPath] { QMBRCache::trimFolder(folder, QMBRCache::kIconCacheLimitBytes); },
                         kit::dispatch::Priority::Background);
}

QMBRIconRepository::~QMBRIconRepository() { *m_alive = false; }

std::shared_ptr<QMBRIconContainer> QMBRIconRepository::iconContainerForURL(const std::string& url) {
    if (url.empty()) return nullptr;
    auto& slot = m_urlToContainer[url];
    slot.lastUse = ++m_uses;
    const bool added = !slot.container;
    if (added) slot.container = QMBRIconContainer::initWithIconURL(url);
    auto container = slot.container;
    if (container->iconImage()) return container;
    if (container->loadCache()) {
        if (added) trimToLimit();
        return container;
    }
    if (added) trimToLimit();
    m_downloadQueue.push_back(container);
    std::weak_ptr<bool> alive = m_alive;
    kit::RunLoop::main().post([this, alive] {
        if (auto a = alive.lock(); a && *a) processDownloadQueue();
    });
    return container;
}

void QMBRIconRepository::processDownloadQueue() {
    if (m_downloadQueue.empty()) return;
    if (QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRIconDownloader::kPoolType) > 4) return;
    auto next = m_downloadQueue.front();
    m_downloadQueue.pop_front();
    requestDownload(next);
}

void QMBRIconRepository::requestDownload(const std::shared_ptr<QMBRIconContainer>& container) {
    if (container->downloading()) return;
    container->setDownloading(true);
    auto downloader = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRIconDownloader>();
    if (!downloader) {
        container->setDownloading(false);
        return;
    }
    auto delegate = std::make_shared<AvatarDownload>(container);
    // Ended downloads have given their delegate up (the pool clears it): they are forgotten here.
    std::erase_if(m_downloads, [](const Download& d) { return d.delegate.expired(); });
    m_downloads.push_back({downloader, delegate});
    downloader->setDelegate(delegate);
    downloader->download(container->url());
}

namespace {

size_t costOf(const QMBRIconContainer& container) {
    const auto image = container.iconImage();
    return image ? size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4 : 0;
}

}  // namespace

size_t QMBRIconRepository::memoryCost() const {
    size_t total = 0;
    for (const auto& [url, slot] : m_urlToContainer) total += costOf(*slot.container);
    return total;
}

// Runs when a new URL comes in (not on every lookup): the walk is over every container.
void QMBRIconRepository::trimToLimit() {
    size_t total = memoryCost();
    if (total <= m_memoryLimitBytes) return;
    // Oldest use first; a heap, since usually only the oldest one or two go.
    using Entry = std::pair<uint64_t, decltype(m_urlToContainer)::iterator>;
    std::vector<Entry> byAge;
    byAge.reserve(m_urlToContainer.size());
    for (auto it = m_urlToContainer.begin(); it != m_urlToContainer.end(); ++it) byAge.emplace_back(it->second.lastUse, it);
    const auto newer = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    std::make_heap(byAge.begin(), byAge.end(), newer);
    while (!byAge.empty() && total > m_memoryLimitBytes) {
        std::pop_heap(byAge.begin(), byAge.end(), newer);
        const auto it = byAge.back().second;
        byAge.pop_back();
        // A row or a download still holds it: it stays, and so does the image it shows.
        if (it->second.container.use_count() > 1 || it->second.container->downloading()) continue;
        total -= costOf(*it->second.container);
        m_urlToContainer.erase(it);
    }
}

size_t QMBRIconRepository::queuedDownloadCount() const {
    return m_downloadQueue.size();
}

namespace {

std::shared_ptr<kit::Image> tintedDefaultIcon(const std::string& path, bool dark) {
    auto source = path.empty() ? nullptr : kit::Image::contentsOfFile(path);
    if (!source) return nullptr;
    // A template image: only its shape counts. In light themes it is painted in the platform's dark
    // gray; in dark ones a light gray shape over an opaque tile.
    constexpr uint32_t kLightInk = 0x555555u, kDarkInk = 0xAEAEB2u, kDarkTile = 0x3A3A3Cu;
    auto tinted = kit::Image::blank(source->pixelWidth(), source->pixelHeight());
    for (int y = 0; y < source->pixelHeight(); ++y) {
        for (int x = 0; x < source->pixelWidth(); ++x) {
            const uint32_t alpha = source->pixelAt(x, y) >> 24;
            if (!dark) {
                if (alpha) tinted->setPixel(x, y, (alpha << 24) | kLightInk);
                continue;
            }
            uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t ink = (kDarkInk >> shift) & 0xFF, tile = (kDarkTile >> shift) & 0xFF;
                pixel |= ((ink * alpha + tile * (255 - alpha) + 127) / 255) << shift;
            }
            tinted->setPixel(x, y, pixel);
        }
    }
    tinted->setScale(source->scale());
    return tinted;
}

}  // namespace

std::shared_ptr<kit::Image> QMBRIconRepository::defaultIcon() { return defaultIcon(QMBRColors::instance().themeIsDark()); }

std::shared_ptr<kit::Image> QMBRIconRepository::defaultIcon(bool dark) {
    const std::string path = kit::Bundle::mainBundle().pathForResource("1577-male", "png");
    // Every row shows it until its avatar is there: read and tinted once per file and look.
    static std::mutex lock;
    static std::string madeFrom[2];
    static std::shared_ptr<kit::Image> made[2];
    std::lock_guard guard(lock);
    const int look = dark ? 1 : 0;
    if (!made[look] || madeFrom[look] != path) {
        made[look] = tintedDefaultIcon(path, dark);
        madeFrom[look] = path;
    }
    return made[look];
}


kit::Token QMBRIconRepository::addObserver(const void* observer, Handler handler) {
    return kit::NotificationCenter::defaultCenter().addObserver(
        observer, kIconFetchNotification, [handler = std::move(handler)](const kit::Notification& note) {
            handler(note.object.getObject<QMBRIconContainer>());
        });
}

void QMBRIconRepository::removeObserver(const void* observer) {
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
}
