#pragma once
// Map tiles by URL: a small in-memory set of decoded tiles (least recently used goes first) over a
// folder of the fetched files, over the network. Concurrent asks for one tile share one request;
// a tile that failed is not asked for again until a while has passed, so a dead tile server is not
// hammered on every redraw. Main thread only; file reads and decoding run in the background.
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

class Image;

class MapTileCache {
public:
    // Tiles live in `folder` (created on first write); `memoryCapacity` decoded tiles stay in memory.
    MapTileCache(std::string folder, size_t memoryCapacity);

    // The cache of the app: Library/Caches/Tiles, 256 tiles in memory.
    static MapTileCache& shared();
    static void resetShared();

    // Seconds a failed tile waits before it is asked for again.
    static constexpr double kRetryAfter = 30;

    using Done = std::function<void(const std::shared_ptr<Image>&)>;
    // The tile if it is in memory (and marks it recently used); null otherwise.
    std::shared_ptr<Image> cached(const std::string& url);
    // Finds the tile in memory, on disk or on the network, and calls done on the main loop with it
    // (null when it could not be had). A tile in memory is answered at once, before fetch returns.
    void fetch(const std::string& url, Done done);
    // Whether a request for the tile is under way.
    bool isLoading(const std::string& url) const { return m_waiting.count(url) > 0; }

    // The file a tile is kept in.
    std::string pathForURL(const std::string& url) const;
    size_t memoryCount() const { return m_memory.size(); }
    // Keeps a decoded tile in memory as a fetch would (tiles made locally; benchmarks).
    void store(const std::string& url, const std::shared_ptr<Image>& image) { if (image) remember(url, image); }
    // Drops the in-memory tiles (the files stay).
    void clearMemory();

private:
    void finish(const std::string& url, const std::shared_ptr<Image>& image);
    void remember(const std::string& url, const std::shared_ptr<Image>& image);
    void fetchFromNetwork(const std::string& url);

    std::string m_folder;
    size_t m_capacity;
    // Most recently used first.
    std::list<std::pair<std::string, std::shared_ptr<Image>>> m_lru;
    std::unordered_map<std::string, decltype(m_lru)::iterator> m_memory;
    std::unordered_map<std::string, std::vector<Done>> m_waiting;
    std::map<std::string, double> m_failedAt;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace kit
