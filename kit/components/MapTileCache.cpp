/*
 * Serves map tiles by URL from memory, then from files, then from the network. fetch starts at
 * most one load per URL and queues later callers in m_waiting; finish answers them all with the
 * image or null. Files are read and images decoded off the main thread, and the results return to
 * it before the cache's maps change. The maps have no lock, so calls belong on the main thread.
 */
#include "kit/components/MapTileCache.h"

#include <span>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Crypto.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Singletons.h"
#include "kit/graphics/Image.h"
#include "kit/net/UrlSession.h"

namespace kit {

namespace {

std::unique_ptr<MapTileCache>& sharedSlot() {
    static std::unique_ptr<MapTileCache> slot;
    return slot;
}

}  // namespace

// A capacity of 0 becomes 1, since remember would otherwise evict the entry it had just added.
MapTileCache::MapTileCache(std::string folder, size_t memoryCapacity)
    : m_folder(std::move(folder)), m_capacity(memoryCapacity == 0 ? 1 : memoryCapacity) {}

MapTileCache& MapTileCache::shared() {
    auto& slot = sharedSlot();
    // After a reset the slot is empty, so the next call builds a new cache and registers its reset
    // again.
    if (!slot) {
        slot = std::make_unique<MapTileCache>(paths::caches() + "/Tiles", 256);
        singletons::registerReset("MapTileCache", [] { resetShared(); });
    }
    return *slot;
}

void MapTileCache::resetShared() {
    auto& slot = sharedSlot();
    if (slot) *slot->m_alive = false;
    // Pending callbacks hold weak pointers to m_alive and test whether they have expired before
    // they use the cache.
    slot.reset();
}

std::string MapTileCache::pathForURL(const std::string& url) const {
    // The URL names the tile fully (style, zoom, column, row and host), so its digest is the file name.
    return m_folder + "/" + crypto::sha1Hex(url) + ".tile";
}

std::shared_ptr<Image> MapTileCache::cached(const std::string& url) {
    auto it = m_memory.find(url);
    if (it == m_memory.end()) return nullptr;
    // Moves the entry to the front as the most recently used. splice keeps list iterators valid,
    // so the one in m_memory needs no update.
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return it->second->second;
}

void MapTileCache::clearMemory() {
    m_lru.clear();
    m_memory.clear();
}

void MapTileCache::remember(const std::string& url, const std::shared_ptr<Image>& image) {
    if (auto it = m_memory.find(url); it != m_memory.end()) {
        it->second->second = image;
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return;
    }
    m_lru.emplace_front(url, image);
    m_memory[url] = m_lru.begin();
    while (m_lru.size() > m_capacity) {
        // The map entry goes first, because its key is read from the list node that is removed
        // next.
        m_memory.erase(m_lru.back().first);
        m_lru.pop_back();
    }
}

void MapTileCache::fetch(const std::string& url, Done done) {
    if (auto image = cached(url)) {
        if (done) done(image);
        return;
    }
    if (auto failed = m_failedAt.find(url); failed != m_failedAt.end()) {
        // A tile that failed less than kRetryAfter ago is answered with null at once, without
        // touching disk or network.
        if (Clock::current().now() - failed->second < kRetryAfter) {
            if (done) done(nullptr);
            return;
        }
        m_failedAt.erase(failed);
    }
    auto& waiting = m_waiting[url];
    // An empty callback is queued too: the length of the list is what shows that a load is under
    // way.
    waiting.push_back(std::move(done));
    if (waiting.size() > 1) return;  // already on its way

    // Worked out before the hop, so the background work does not read the cache's members.
    const std::string path = pathForURL(url);
    std::weak_ptr<bool> alive = m_alive;
    dispatch::async([this, alive, url, path] {
        std::shared_ptr<Image> image;
        // A missing file and one that does not decode both leave the image null, which leads to
        // the network.
        if (auto bytes = paths::readFile(path)) image = Image::decode(*bytes);
        dispatch::toMain([this, alive, url, image] {
            if (alive.expired()) return;
            if (image) {
                remember(url, image);
                finish(url, image);
            } else {
                fetchFromNetwork(url);
            }
        });
    });
}

void MapTileCache::fetchFromNetwork(const std::string& url) {
    UrlRequest request;
    request.url = url;
    request.timeoutSeconds = 30;
    request.redirectPolicy = RedirectPolicy::Follow;
    request.headers.set("Accept", "image/png,image/*");
    auto body = std::make_shared<std::string>();
    // Stays 0 if no response arrives; 0 / 100 is not 2, so that counts as a failure.
    auto status = std::make_shared<int32_t>(0);
    std::weak_ptr<bool> alive = m_alive;
    const std::string path = pathForURL(url);
    const std::string folder = m_folder;
    UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
    callbacks.didComplete = [this, alive, url, body, status, path, folder](const std::optional<UrlError>& error) {
        if (alive.expired()) return;
        // An error page is no tile: only a whole 2xx reply that decodes is kept.
        if (error || *status / 100 != 2) {
            log::debug("maps", "tile failed: " + url);
            // Noted before finish, so a callback that asks for the same tile again gets null
            // instead of starting another request.
            m_failedAt[url] = Clock::current().now();
            finish(url, nullptr);
            return;
        }
        dispatch::async([this, alive, url, body, path, folder] {
            auto image = Image::decode(*body);
            // Decoded before it is written, so bytes that are no image do not reach the folder.
            if (image) {
                paths::createDirectories(folder);
                const auto* bytes = reinterpret_cast<const uint8_t*>(body->data());
                paths::writeFileAtomically(path, std::span<const uint8_t>(bytes, body->size()), 0644);
            }
            dispatch::toMain([this, alive, url, image] {
                if (alive.expired()) return;
                // Remembered before finish, so a callback that fetches this URL again finds it in
                // memory.
                if (image) remember(url, image);
                else m_failedAt[url] = Clock::current().now();
                finish(url, image);
            });
        });
    };
    auto session = UrlSession::create(std::move(request), std::move(callbacks));
    session->start();
}

void MapTileCache::finish(const std::string& url, const std::shared_ptr<Image>& image) {
    auto it = m_waiting.find(url);
    if (it == m_waiting.end()) return;
    // The list is taken out and its entry erased before any callback runs, because a callback may
    // call fetch and change m_waiting during the loop.
    auto waiting = std::move(it->second);
    m_waiting.erase(it);
    for (auto& done : waiting)
        if (done) done(image);
}

}  // namespace kit
