#include "cells/PreviewImageCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/Memory.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Window.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TempHome.h"

using namespace corvana::testing;

namespace {

std::shared_ptr<kit::Image> solid(uint32_t argb, int side) {
    auto image = kit::Image::blank(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image->setPixel(x, y, argb);
    return image;
}

std::string png(uint32_t argb, int side = 8) {
    auto bytes = solid(argb, side)->pngData();
    return std::string(bytes.begin(), bytes.end());
}

struct Load {
    bool called = false;
    std::shared_ptr<kit::Image> image;
    bool fromCache = false;
};

class ImageCacheTest : public ::testing::Test {
protected:
    std::shared_ptr<PreviewImageCache> makeCache(size_t memoryLimit = 1u << 20) {
        PreviewImageCache::Options options;
        options.diskFolder = QMBRCache::createImageCacheDirectory();
        options.memoryLimitBytes = memoryLimit;
        return PreviewImageCache::make(options);
    }
    static std::shared_ptr<Load> load(PreviewImageCache& cache, const std::string& url) {
        auto result = std::make_shared<Load>();
        cache.loadImage(url, [result](std::shared_ptr<kit::Image> image, bool fromCache) {
            EXPECT_FALSE(result->called) << "one completion";
            *result = Load{true, std::move(image), fromCache};
        });
        return result;
    }
    static bool wait(const std::shared_ptr<Load>& r) {
        return kit::RunLoop::main().runUntil([&] { return r->called; }, 20);
    }
    // Background file writes are done before a new cache object looks at the folder.
    static void settle() {
        kit::dispatch::waitUntilIdle();
        kit::RunLoop::main().runUntilIdle();
    }

    TempHome home;
    FakeServer server;
};

}  // namespace

// The memory cache keeps the most recently used pictures within its byte budget; a picture over the
// whole budget is never kept.
TEST_F(ImageCacheTest, MemoryHitsMissesAndLeastRecentlyUsedEviction) {
    const size_t one = PreviewImageCache::costOf(*solid(0, 16));
    ASSERT_EQ(one, 16u * 16 * 4);
    auto cache = makeCache(3 * one);
    cache->storeImage("a", solid(0xFF0000FF, 16));
    cache->storeImage("b", solid(0xFF00FF00, 16));
    cache->storeImage("c", solid(0xFFFF0000, 16));
    EXPECT_EQ(cache->memoryCost(), 3 * one);
    ASSERT_TRUE(cache->imageFromMemory("a"));  // "a" is now the most recent
    cache->storeImage("d", solid(0xFF000000, 16));
    EXPECT_FALSE(cache->imageFromMemory("b")) << "least recently used goes first";
    EXPECT_TRUE(cache->imageFromMemory("a"));
    EXPECT_TRUE(cache->imageFromMemory("c"));
    EXPECT_TRUE(cache->imageFromMemory("d"));
    EXPECT_EQ(cache->memoryCount(), 3u);

    // Storing again under the same address replaces, it does not count twice.
    cache->storeImage("d", solid(0xFF000000, 16));
    EXPECT_EQ(cache->memoryCost(), 3 * one);
    cache->storeImage("huge", solid(0, 64));
    EXPECT_FALSE(cache->imageFromMemory("huge"));
    EXPECT_EQ(cache->memoryCount(), 3u);

    // A memory hit answers at once, from the cache.
    auto hit = load(*cache, "a");
    EXPECT_TRUE(hit->called);
    EXPECT_TRUE(hit->fromCache);
    EXPECT_EQ(hit->image->pixelAt(0, 0), 0xFF0000FFu);

    // Once a quarter of the cache has turned over, the pages the pictures held go back to the system.
    auto turning = makeCache(8 * one);
    for (int i = 0; i < 8; ++i) turning->storeImage("t" + std::to_string(i), solid(0, 16));
    kit::dispatch::waitUntilIdle();  // a release started earlier has run: the next one starts anew
    const int64_t releases = kit::memory::releasesStarted();
    turning->storeImage("t8", solid(0, 16));
    EXPECT_EQ(kit::memory::releasesStarted(), releases) << "one picture of eight is not a quarter";
    turning->storeImage("t9", solid(0, 16));
    EXPECT_EQ(kit::memory::releasesStarted(), releases + 1);
}

// A kept picture's copy scaled for drawing counts against the budget with its bitmap: it is made
// after the picture was stored, as a row first shows it, and lives as long as the picture does.
TEST_F(ImageCacheTest, ScaledCopiesOfKeptPicturesCountAgainstTheBudget) {
    const size_t one = PreviewImageCache::costOf(*solid(0, 16));
    auto cache = makeCache(3 * one);
    auto a = solid(0xFF0000FF, 16), b = solid(0xFF00FF00, 16);
    cache->storeImage("a", a);
    cache->storeImage("b", b);
    a->prepareScaled(16, 16);  // a copy as large as the bitmap
    ASSERT_EQ(a->preparedBytes(), one);
    ASSERT_TRUE(cache->imageFromMemory("b"));
    EXPECT_EQ(cache->memoryCost(), 3 * one) << "within the budget, both kept";
    EXPECT_EQ(cache->memoryCount(), 2u);

    b->prepareScaled(16, 16);
    ASSERT_TRUE(cache->imageFromMemory("b"));
    EXPECT_FALSE(cache->imageFromMemory("a")) << "the least recently used goes to make room";
    EXPECT_EQ(cache->memoryCost(), 2 * one);
    cache->storeImage("c", solid(0, 8));
    EXPECT_LE(cache->memoryCost(), 3 * one);
    EXPECT_TRUE(cache->imageFromMemory("b"));
}

// Rows asking for the same picture share one download; it lands in memory and on disk, and a new
// cache object (the next launch) finds it on disk without the network.
TEST_F(ImageCacheTest, OneDownloadForManyRowsAndTheDiskCopyOutlivesTheCacheObject) {
    Reply slow = Reply::text(200, png(0xFF336699), "image/png");
    slow.delaySeconds = 0.2;
    server.route("GET", "/p.png", slow);
    const std::string url = server.url("/p.png");
    {
        auto cache = makeCache();
        auto first = load(*cache, url);
        auto second = load(*cache, url);
        EXPECT_FALSE(first->called);
        EXPECT_EQ(cache->pendingCount(), 1u);
        ASSERT_TRUE(wait(first));
        ASSERT_TRUE(wait(second));
        for (const auto& r : {first, second}) {
            ASSERT_TRUE(r->image);
            EXPECT_EQ(r->image->pixelAt(0, 0), 0xFF336699u);
            EXPECT_FALSE(r->fromCache);
        }
        EXPECT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(cache->pendingCount(), 0u);
        EXPECT_TRUE(load(*cache, url)->fromCache) << "the third asker gets it from memory at once";
        settle();
        EXPECT_TRUE(std::filesystem::exists(cache->diskPathForURL(url)));
        EXPECT_EQ(cache->diskPathForURL(url).rfind(QMBRCache::createImageCacheDirectory(), 0), 0u)
            << "under the caches folder";
    }
    auto next = makeCache();
    EXPECT_EQ(next->memoryCount(), 0u);
    auto again = load(*next, url);
    ASSERT_TRUE(wait(again));
    ASSERT_TRUE(again->image);
    EXPECT_EQ(again->image->pixelAt(0, 0), 0xFF336699u);
    EXPECT_TRUE(again->fromCache);
    EXPECT_EQ(server.requestCount(), 1u) << "no second download";

    // The cache wipe of the settings empties it.
    QMBRCache::setImageDiskCache({[next] { next->clearDisk(); }, {}});
    QMBRCache::removeCachedImages();
    QMBRCache::setImageDiskCache({});
    EXPECT_FALSE(std::filesystem::exists(next->diskPathForURL(url)));
    EXPECT_EQ(next->memoryCount(), 0u);
}

// A failed download (error status, a page instead of a picture, a cut connection, no server) leaves
// nothing behind, so the next display asks again and gets the picture.
TEST_F(ImageCacheTest, FailedDownloadIsNotRememberedAndTheNextLoadRetries) {
    struct Case {
        const char* name;
        Reply failure;
    };
    Reply cut = Reply::text(200, png(0xFF000000, 64), "image/png");
    cut.dropAfterBytes = 20;
    const std::vector<Case> cases = {
        {"server error", Reply::text(500, "oops")},
        {"not a picture", Reply::text(200, "<html>hello</html>", "text/html")},
        {"error status with a picture", Reply::text(404, png(0xFF000000), "image/png")},
        {"cut short", cut},
    };
    auto cache = makeCache();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/f" + std::to_string(n++) + ".png";
        auto attempts = std::make_shared<std::atomic<int>>(0);
        server.route("GET", path, [attempts, failure = c.failure](const RecordedRequest&) {
            return ++*attempts == 1 ? failure : Reply::text(200, png(0xFF00AA00), "image/png");
        });
        const std::string url = server.url(path);
        auto failed = load(*cache, url);
        ASSERT_TRUE(wait(failed));
        EXPECT_FALSE(failed->image);
        settle();
        EXPECT_FALSE(std::filesystem::exists(cache->diskPathForURL(url)));
        auto retried = load(*cache, url);
        ASSERT_TRUE(wait(retried));
        ASSERT_TRUE(retried->image);
        EXPECT_EQ(retried->image->pixelAt(0, 0), 0xFF00AA00u);
        EXPECT_EQ(attempts->load(), 2);
    }
    // Nothing listening: fails, does not hang.
    auto nowhere = load(*cache, "http://127.0.0.1:1/x.png");
    ASSERT_TRUE(wait(nowhere));
    EXPECT_FALSE(nowhere->image);
}

TEST_F(ImageCacheTest, CleaningRemovesExpiredFilesThenTheOldestOverTheSizeLimit) {
    PreviewImageCache::Options options;
    options.diskFolder = QMBRCache::createImageCacheDirectory();
    options.diskMaxAgeSeconds = 3600;
    options.diskLimitBytes = 250;
    auto cache = PreviewImageCache::make(options);
    namespace fs = std::filesystem;
    const auto now = fs::file_time_type::clock::now();
    auto write = [&](const std::string& url, int ageSeconds) {
        const std::string path = cache->diskPathForURL(url);
        QMBRCache::saveWithFilename(path, QMBRCache::Data(100, 'x'));
        fs::last_write_time(path, now - std::chrono::seconds(ageSeconds));
        return path;
    };
    const auto expired = write("expired", 7200);
    const auto oldest = write("oldest", 600);
    const auto middle = write("middle", 300);
    const auto newest = write("newest", 10);
    cache->cleanDisk();
    EXPECT_FALSE(fs::exists(expired));
    EXPECT_FALSE(fs::exists(oldest)) << "300 bytes left over a 250-byte limit";
    EXPECT_TRUE(fs::exists(middle));
    EXPECT_TRUE(fs::exists(newest));
}

// The blur spreads an edge over about the radius and keeps flat areas and the size as they were; the
// shared cache forgets its pictures on a memory warning.
TEST_F(ImageCacheTest, BlurSpreadsEdgesAndMemoryWarningEmptiesTheSharedCache) {
    auto half = kit::Image::blank(80, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) half->setPixel(x, y, x < 40 ? 0xFF000000u : 0xFFFFFFFFu);
    auto cache = makeCache();
    auto blurred = cache->blurredImage(half, 20);
    ASSERT_TRUE(blurred);
    ASSERT_NE(blurred, half);
    EXPECT_EQ(blurred->pixelWidth(), 80);
    EXPECT_EQ(blurred->pixelHeight(), 20);
    auto grey = [&](int x) { return int(blurred->pixelAt(x, 10) & 0xFF); };
    EXPECT_LT(grey(0), 8) << "far from the edge stays black";
    EXPECT_GT(grey(79), 247);
    EXPECT_GT(grey(36), 40) << "the white reaches across the edge";
    EXPECT_LT(grey(43), 215);
    for (int x = 1; x < 80; ++x) EXPECT_GE(grey(x), grey(x - 1)) << "a smooth ramp at " << x;
    EXPECT_EQ(blurred->pixelAt(40, 10) >> 24, 0xFFu) << "opaque stays opaque";

    auto shared = PreviewImageCache::sharedInstance();
    shared->storeImage("x", solid(0xFF000000, 8));
    kit::NotificationCenter::defaultCenter().post("memoryWarning");
    EXPECT_EQ(shared->memoryCount(), 0u);
    PreviewImageCache::resetSharedInstance();
}

// Downloads beyond the limit wait for a free slot instead of all going at once, and a server that
// never answers ends in a failure after the silence limit rather than a tile that waits forever.
TEST_F(ImageCacheTest, DownloadsQueueBehindTheLimitAndASilentServerFails) {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<ChunkFeed>> feeds;  // held-open replies by their query
    server.route("GET", "/slow.png", [&](const RecordedRequest& r) {
        auto feed = std::make_shared<ChunkFeed>();
        std::lock_guard guard(lock);
        feeds[r.query] = feed;
        return Reply::streamed({}, feed, "image/png");
    });
    auto asked = [&](const std::string& query) {
        std::lock_guard guard(lock);
        return feeds.count(query) == 1;
    };
    auto feedCount = [&] {
        std::lock_guard guard(lock);
        return feeds.size();
    };
    auto answer = [&](const std::string& query) {
        std::lock_guard guard(lock);
        feeds.at(query)->send(png(0xFF808080));
        feeds.at(query)->finish();
    };
    PreviewImageCache::Options options;
    options.maxConcurrentDownloads = 2;
    auto cache = PreviewImageCache::make(options);
    std::vector<std::shared_ptr<Load>> loads;
    for (int i = 0; i < 4; ++i) loads.push_back(load(*cache, server.url("/slow.png") + "?n=" + std::to_string(i)));
    EXPECT_EQ(cache->pendingCount(), 4u);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return asked("n=0") && asked("n=1"); }, 20));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(feedCount(), 2u) << "the third waits for a slot";
    answer("n=0");
    ASSERT_TRUE(wait(loads[0]));
    // The freed slot goes to the next in line.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return asked("n=2"); }, 20));
    EXPECT_FALSE(asked("n=3"));
    answer("n=1");
    answer("n=2");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return asked("n=3"); }, 20));
    answer("n=3");
    for (size_t i = 0; i < loads.size(); ++i) {
        ASSERT_TRUE(wait(loads[i]));
        EXPECT_TRUE(loads[i]->image) << i;
    }

    Reply silent = Reply::text(200, png(0xFF000000), "image/png");
    silent.delaySeconds = 30;
    server.route("GET", "/silent.png", silent);
    options.timeoutSeconds = 1;
    auto impatient = PreviewImageCache::make(options);
    auto waited = load(*impatient, server.url("/silent.png"));
    ASSERT_TRUE(wait(waited));
    EXPECT_FALSE(waited->image);
}

// Protected media go out signed, every time, and are kept neither in memory nor on disk.
TEST_F(ImageCacheTest, ProtectedMediaAreDownloadedSignedAndNotKept) {
    server.route("GET", "/ton.twitter.com/1/dm.png", Reply::text(200, png(0xFF445566), "image/png"));
    auto cache = makeCache();
    PreviewImageView::setImageLoader(cache);
    PreviewImageView::setAuthorizationSource([](const std::string& url) { return "OAuth signed=\"" + url + "\""; });
    const std::string url = server.url("/ton.twitter.com/1/dm.png");
    for (int shown = 1; shown <= 2; ++shown) {
        auto preview = PreviewImageView::initWithFrame(kit::Rect(0, 0, 100, 80));
        preview->createView();
        preview->setUrl(url);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return preview->imageView()->image() != nullptr; }, 20));
        EXPECT_EQ(preview->imageView()->image()->pixelAt(0, 0), 0xFF445566u);
        ASSERT_EQ(server.requestCount(), size_t(shown));
        EXPECT_EQ(server.requests().back().header("Authorization"), "OAuth signed=\"" + url + "\"");
    }
    settle();
    EXPECT_EQ(cache->memoryCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(cache->diskPathForURL(url)));
    PreviewImageView::setImageLoader(nullptr);
    PreviewImageView::setAuthorizationSource({});
}
