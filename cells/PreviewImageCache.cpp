/*
 * Serves pictures by URL from memory, then from disk, then from the network, and makes blurred
 * copies. A load joins the callers waiting for its URL; the first one starts the disk read, and a
 * miss there enters a queue drained by a limited number of downloads. Decoding runs on background
 * blocks that return to the main thread before touching the maps, which have no lock of their own.
 * Memory drops the least recently used pictures over its limit, while the disk folder is trimmed
 * by age and then by size.
 */
#include "cells/PreviewImageCache.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "net/KWESimpleImageDownloader.h"
#include "kit/foundation/Crypto.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Memory.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Singletons.h"
#include "kit/net/UrlSession.h"
#include "model/QMBRCache.h"

namespace {

std::mutex g_sharedLock;
std::shared_ptr<PreviewImageCache> g_shared;

// Decodes the bytes the way the downloader does: GIF addresses through the GIF decoder first.
std::shared_ptr<kit::Image> decode(const std::string& bytes, const std::string& url) {
    auto decoded = KWESimpleImageDownloader::imageFromData(bytes, url, {});
    return decoded ? decoded->image() : nullptr;
}

}  // namespace

std::shared_ptr<PreviewImageCache> PreviewImageCache::make(Options options) {
    return std::make_shared<PreviewImageCache>(std::move(options));
}

// An empty folder turns the disk level off. Otherwise the path is made to end in a slash, because
// diskPathForURL appends the file name directly.
PreviewImageCache::PreviewImageCache(Options options) : m_options(std::move(options)) {
    if (!m_options.diskFolder.empty()) {
        if (m_options.diskFolder.back() != '/') m_options.diskFolder += '/';
        kit::paths::createDirectories(m_options.diskFolder);
    }
}

PreviewImageCache::~PreviewImageCache() {
    *m_alive = false;
    // Weak pointers to this cache no longer lock here, so a completion set off by cancel returns
    // before it could change m_downloads under the loop.
    for (auto& [url, session] : m_downloads) session->cancel();
}

std::shared_ptr<PreviewImageCache> PreviewImageCache::sharedInstance() {
    std::lock_guard lock(g_sharedLock);
    if (!g_shared) {
        Options options;
        options.diskFolder = QMBRCache::createImageCacheDirectory();
        g_shared = make(options);
        // Old pictures go once a launch, away from the main thread.
        kit::dispatch::async([options] { cleanFolder(options); }, kit::dispatch::Priority::Background);
        // The hooks below hold the cache weakly, so a reset can really free it; a hook called
        // after that does nothing.
        std::weak_ptr<PreviewImageCache> weak = g_shared;
        QMBRCache::setImageDiskCache({[weak] {
                                          if (auto c = weak.lock()) c->clearDisk();
                                      },
                                      [weak] {
                                          if (auto c = weak.lock()) c->cleanDisk();
                                      }});
        g_shared->m_memoryWarningObserver = kit::NotificationCenter::defaultCenter().addObserver(
            g_shared.get(), "memoryWarning", [weak](const kit::Notification&) {
                if (auto c = weak.lock()) c->clearMemory();
            });
        kit::singletons::registerReset("PreviewImageCache", &PreviewImageCache::resetSharedInstance);
    }
    return g_shared;
}

void PreviewImageCache::resetSharedInstance() {
    std::shared_ptr<PreviewImageCache> old;
    {
        // The pointer is only moved out under the lock. The cache is destroyed when old goes out
        // of scope, so cancelling its downloads does not happen with the lock held.
        std::lock_guard lock(g_sharedLock);
        old = std::move(g_shared);
    }
    if (old) QMBRCache::setImageDiskCache({});
}

size_t PreviewImageCache::costOf(const kit::Image& image) {
    // Four bytes a pixel plus the prepared copies: 100 x 50 pixels cost 20,000 bytes before those.
    // Widening to size_t before multiplying keeps large pictures from overflowing an int.
    return size_t(std::max(image.pixelWidth(), 0)) * size_t(std::max(image.pixelHeight(), 0)) * 4 + image.preparedBytes();
}

std::string PreviewImageCache::diskPathForURL(const std::string& url) const {
    if (m_options.diskFolder.empty()) return {};
    // The hash gives a name of fixed length without slashes, whatever the URL contains.
    return m_options.diskFolder + kit::crypto::sha1Hex(url);
}

// ---- Memory ----

std::shared_ptr<kit::Image> PreviewImageCache::imageFromMemory(const std::string& url) {
    auto it = m_memory.find(url);
    if (it == m_memory.end()) return nullptr;
    // Splicing moves the list node to the front without invalidating iterators, so the position
    // stored in the entry stays right.
    m_recency.splice(m_recency.begin(), m_recency, it->second.position);
    // The pointer is copied before the eviction, which may erase this very entry and leave the
    // iterator dangling.
    auto image = it->second.image;
    // Rows showing the pictures kept meanwhile had copies scaled for them.
    evictToLimit();
    return image;
}

void PreviewImageCache::storeImage(const std::string& url, std::shared_ptr<kit::Image> image) {
    if (!image) return;
    const size_t cost = costOf(*image);
    // The old entry goes first, so the URL stands once in the recency list and its cost is not
    // counted twice. This also happens when the new picture proves too large to keep.
    if (auto it = m_memory.find(url); it != m_memory.end()) {
        m_memoryCost -= it->second.cost;
        m_recency.erase(it->second.position);
        m_memory.erase(it);
    }
    // An image larger than the whole budget is shown but not kept.
    if (cost > m_options.memoryLimitBytes) return;
    m_recency.push_front(url);
    m_memory.emplace(url, Entry{std::move(image), cost, m_recency.begin()});
    m_memoryCost += cost;
    evictToLimit();
}

void PreviewImageCache::evictToLimit() {
    // A picture's scaled copy is made after it is stored, as a row first shows it, and lives as long
    // as the picture: a cache counting bitmaps alone held up to twice its limit.
    m_memoryCost = 0;
    // Each entry's cost is renewed along with the total, so the loop below subtracts exactly what
    // was added here.
    for (auto& [url, entry] : m_memory) m_memoryCost += entry.cost = costOf(*entry.image);
    // The back of the list is the least recently used. With a limit of 100 and costs of 40, 40 and
    // 30, the total of 110 drops the oldest 40 and stops at 70. The list and the map must hold the
    // same URLs, since the lookup is not checked.
    while (m_memoryCost > m_options.memoryLimitBytes && !m_recency.empty()) {
        auto it = m_memory.find(m_recency.back());
        m_memoryCost -= it->second.cost;
        m_evictedSinceRelease += it->second.cost;
        m_memory.erase(it);
        m_recency.pop_back();
    }
    // Pictures megabytes each come and go as rows scroll by: the allocator keeps their pages for
    // later use, scattered through its heap. Once a quarter of the cache has turned over, they go
    // back to the system.
    if (m_evictedSinceRelease >= m_options.memoryLimitBytes / 4 && m_evictedSinceRelease > 0) {
        m_evictedSinceRelease = 0;
        kit::memory::releaseFreedPagesSoon();
    }
}

// Loads under way are not stopped and store their pictures when they finish.
void PreviewImageCache::clearMemory() {
    m_memory.clear();
    m_recency.clear();
    m_memoryCost = 0;
}

// ---- Loading ----

void PreviewImageCache::loadImage(const std::string& url, Completion completion) {
    // An empty URL and a memory hit call the completion before loadImage returns; the other paths
    // call it later, through finish.
    if (url.empty()) {
        if (completion) completion(nullptr, false);
        return;
    }
    if (auto image = imageFromMemory(url)) {
        if (completion) completion(image, true);
        return;
    }
    auto& waiting = m_waiting[url];
    // Even a null completion is added, because the list's length tells whether the load has
    // already started.
    waiting.push_back(std::move(completion));
    if (waiting.size() > 1) return;  // already on its way

    const std::string path = diskPathForURL(url);
    if (path.empty()) {
        m_queue.push_back(url);
        startNextDownloads();
        return;
    }
    std::weak_ptr<PreviewImageCache> weak = shared_from_this();
    kit::dispatch::async([weak, url, path] {
        std::shared_ptr<kit::Image> image;
        // A missing file and one that does not decode both leave the image null, and the URL then
        // goes to the download queue.
        if (auto bytes = kit::paths::readFile(path)) image = decode(std::string(bytes->begin(), bytes->end()), url);
        kit::dispatch::toMain([weak, url, image] {
            auto self = weak.lock();
            if (!self) return;
            if (image) {
                self->storeImage(url, image);
                self->finish(url, image, true);
                return;
            }
            self->m_queue.push_back(url);
            self->startNextDownloads();
        });
    });
}

void PreviewImageCache::startNextDownloads() {
    // Each download enters m_downloads before download returns, so the count grows within the
    // loop: with a limit of 4 and 6 URLs queued, 4 start and 2 wait for a completion to call this
    // again.
    while (!m_queue.empty() && int32_t(m_downloads.size()) < m_options.maxConcurrentDownloads) {
        const std::string url = m_queue.front();
        m_queue.pop_front();
        download(url);
    }
}

void PreviewImageCache::download(const std::string& url) {
    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = m_options.timeoutSeconds;
    request.redirectPolicy = kit::RedirectPolicy::Follow;
    // The callbacks share the body and the status, which must outlive this function. A status
    // still at 0 means that no response came, and it fails the 2xx test.
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    std::weak_ptr<PreviewImageCache> weak = shared_from_this();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
    callbacks.didComplete = [weak, url, body, status](const std::optional<kit::UrlError>& error) {
        auto self = weak.lock();
        if (!self) return;
        // The slot is freed before the next downloads start, or the limit would still count this
        // one. Decoding comes later and occupies no slot.
        self->m_downloads.erase(url);
        self->startNextDownloads();
        // An error page is no picture: only a complete 2xx reply is decoded and kept.
        if (error || *status / 100 != 2) {
            kit::log::debug("images", "download failed: " + url +
                            (error ? " (" + error->description + ")" : " (status " + std::to_string(*status) + ")"));
            self->finish(url, nullptr, false);
            return;
        }
        const std::string path = self->diskPathForURL(url);
        kit::dispatch::async([weak, url, body, path, limit = self->m_options.diskLimitBytes] {
            auto image = decode(*body, url);
            // The bytes are saved only once they have decoded, so a 2xx reply that is no picture
            // is not written to disk. Its null image is ignored by storeImage and reaches the
            // callers through finish.
            if (image && !path.empty()) QMBRCache::saveCacheFile(path, QMBRCache::Data(body->begin(), body->end()), limit);
            kit::dispatch::toMain([weak, url, image] {
                auto self = weak.lock();
                if (!self) return;
                self->storeImage(url, image);
                self->finish(url, image, false);
            });
        });
    };
    auto session = kit::UrlSession::create(std::move(request), std::move(callbacks));
    // The session is recorded before it starts, so its completion finds an entry to erase however
    // early it comes.
    m_downloads[url] = session;
    session->start();
}

void PreviewImageCache::finish(const std::string& url, std::shared_ptr<kit::Image> image, bool fromCache) {
    auto it = m_waiting.find(url);
    if (it == m_waiting.end()) return;
    // The list is taken out and its entry erased before any completion runs. A completion may ask
    // for the same URL again, and that must start a new load, not grow the list being walked.
    auto completions = std::move(it->second);
    m_waiting.erase(it);
    for (auto& completion : completions) {
        if (completion) completion(image, fromCache);
    }
}

void PreviewImageCache::downloadImage(const std::string& url, const std::string& oauthHeader,
                                      std::function<void(std::shared_ptr<kit::Image>)> completion) {
    // This path uses neither the memory, the disk folder nor the waiting lists of this cache, so
    // two calls for one URL are not joined here.
    KWESimpleImageDownloader::downloadImageForURL(
        url, {}, oauthHeader, [completion = std::move(completion)](std::shared_ptr<KWEDecodedImage> image) {
            if (completion) completion(image ? image->image() : nullptr);
        });
}

// ---- Disk ----

void PreviewImageCache::clearDisk() {
    // Memory goes too, or deleted pictures would still be served from it. The folder is made again
    // below so that later saves have a place to go.
    clearMemory();
    if (m_options.diskFolder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_options.diskFolder, ec);
    kit::paths::createDirectories(m_options.diskFolder);
}

void PreviewImageCache::cleanDisk() { cleanFolder(m_options); }

// Works from the options alone, without an instance, so the launch clean-up can run in the
// background on its own copy.
void PreviewImageCache::cleanFolder(const Options& options) {
    if (options.diskFolder.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    const auto maxAge = std::chrono::duration_cast<fs::file_time_type::duration>(
        std::chrono::duration<double>(options.diskMaxAgeSeconds));
    // Expired files are collected first and removed after the walk, so the folder does not change
    // under the iterator. A file whose time cannot be read is not treated as expired.
    std::vector<fs::path> expired;
    for (const auto& entry : fs::directory_iterator(options.diskFolder, ec)) {
        std::error_code fileError;
        if (!entry.is_regular_file(fileError)) continue;
        const auto written = entry.last_write_time(fileError);
        if (!fileError && now - written > maxAge) expired.push_back(entry.path());
    }
    for (const auto& path : expired) fs::remove(path, ec);
    // The size limit comes last, so files already removed for their age do not count towards it.
    QMBRCache::trimFolder(options.diskFolder, options.diskLimitBytes);
}

// ---- Blur ----

namespace {

// One box pass of the given half-width along rows (horizontal) or columns, on premultiplied ARGB.
void boxPass(std::vector<uint32_t>& px, int w, int h, int r, bool horizontal) {
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    std::vector<uint32_t> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uint32_t& { return horizontal ? px[size_t(l) * w + i] : px[size_t(i) * w + l]; };
        // The line is copied because the results overwrite the pixels in place, while the window
        // still needs the original values behind it.
        for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
        uint32_t sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Positions past an end repeat the edge pixel, so the window always holds 2r + 1
            // samples and the borders do not darken.
            const uint32_t p = line[size_t(std::clamp(i, 0, length - 1))];
            for (int c = 0; c < 4; ++c) sum[c] += uint32_t(sign * int((p >> (8 * c)) & 0xFF));
        };
        for (int i = -r; i <= r; ++i) add(i, 1);
        const uint32_t n = uint32_t(2 * r + 1);
        for (int i = 0; i < length; ++i) {
            uint32_t out = 0;
            // Adding n / 2 rounds to the nearest value: for r = 1 and samples 10, 20 and 32, (62 +
            // 1) / 3 gives 21, where plain division would give 20.
            for (int c = 0; c < 4; ++c) out |= ((sum[c] + n / 2) / n) << (8 * c);
            at(i) = out;
            // Moves the window from i to i + 1: the sample entering on the right is added and the
            // one leaving on the left is taken off.
            add(i + r + 1, 1);
            add(i - r, -1);
        }
    }
}

}  // namespace

// Three rounds of box passes, each along rows and then columns, come close to a Gaussian blur.
// With a radius of 0 or less, or no pixels, the caller gets the same image back, not a copy.
std::shared_ptr<kit::Image> PreviewImageCache::blurredImage(const std::shared_ptr<kit::Image>& image, double radius) {
    if (!image || radius <= 0) return image;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    if (w <= 0 || h <= 0) return image;
    // Whatever the stored format, work on premultiplied ARGB.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    // The source operator replaces the target's pixels, alpha included, instead of blending over
    // them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(argb);
    const int stride = cairo_image_surface_get_stride(argb);
    const unsigned char* bytes = cairo_image_surface_get_data(argb);
    std::vector<uint32_t> px(size_t(w) * h);
    // Copied row by row because a surface row may be padded beyond w * 4 bytes, while px is
    // packed.
    for (int y = 0; y < h; ++y) std::memcpy(&px[size_t(y) * w], bytes + size_t(y) * stride, size_t(w) * 4);
    cairo_surface_destroy(argb);
    // The radius is in points, so the scale turns it into pixels: 6 at scale 2 gives 12 / 3 = 4, a
    // window of 9 pixels. A tiny radius rounds to 0 and is raised to 1, so it still blurs.
    const int r = std::max(1, int(std::lround(radius * image->scale() / 3)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(px, w, h, r, true);
        boxPass(px, w, h, r, false);
    }
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(out);
    unsigned char* dst = cairo_image_surface_get_data(out);
    const int outStride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < h; ++y) std::memcpy(dst + size_t(y) * outStride, &px[size_t(y) * w], size_t(w) * 4);
    // Cairo must be told that the pixels were written directly, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(out);
    auto blurred = kit::Image::fromSurface(out, image->orientation());
    cairo_surface_destroy(out);
    // With the scale carried over, the blurred picture keeps the original's size in points.
    if (blurred) blurred->setScale(image->scale());
    return blurred;
}
