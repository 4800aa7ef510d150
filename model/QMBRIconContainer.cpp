/*
 * Holds one avatar and moves it between a download, the icon cache folder and memory. Downloaded
 * bytes must decode before they are written, and large pictures are first reduced to a square; a
 * later load reads the file back under the MD5 name of the URL. Image arrivals through a download
 * or loadFileFromCache are announced by a notification carrying the container, while loadCache and
 * the setters stay silent. Posting uses shared_from_this, so a container must be owned by a
 * shared_ptr.
 */
#include "model/QMBRIconContainer.h"

#include <cstring>
#include <filesystem>

#include "kit/foundation/Crypto.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRCache.h"

std::shared_ptr<QMBRIconContainer> QMBRIconContainer::initWithIconURL(const std::string& url) {
    return std::make_shared<QMBRIconContainer>(url);
}

namespace {
QMBRIconContainer::SharedLookup g_sharedLookup = nullptr;
}  // namespace

std::shared_ptr<QMBRIconContainer> QMBRIconContainer::sharedContainerForURL(const std::string& url) {
    // The null test comes before the call, so records decoded before a lookup is installed get no
    // container instead of a crash.
    return url.empty() || !g_sharedLookup ? nullptr : g_sharedLookup(url);
}

void QMBRIconContainer::setSharedLookup(SharedLookup lookup) { g_sharedLookup = lookup; }

std::string QMBRIconContainer::md5(const std::string& text) {
    // Measuring with strlen stops at the first NUL, whereas sha1 takes the whole string. Cache
    // file names depend on this result, so changing it would orphan the files already stored.
    return kit::crypto::md5Hex(std::string_view(text.c_str(), std::strlen(text.c_str())));
}

std::string QMBRIconContainer::sha1(const std::string& text) { return kit::crypto::sha1Hex(text); }

std::string QMBRIconContainer::cacheFilenameForURL(const std::string& url) {
    // No separator is added, so the directory text has to end with one.
    return QMBRCache::createIconCacheDirectory() + md5(url);
}

void QMBRIconContainer::writeAsCacheFileForURL(const std::string& url, const Data& data) {
    QMBRCache::saveCacheFile(cacheFilenameForURL(url), data, QMBRCache::kIconCacheLimitBytes);
}

std::optional<QMBRIconContainer::Data> QMBRIconContainer::readFromCacheFileForURL(const std::string& url) {
    return QMBRCache::loadWithFilename(cacheFilenameForURL(url));
}

bool QMBRIconContainer::cacheFileExistsForURL(const std::string& url) {
    return QMBRCache::fileExists(cacheFilenameForURL(url));
}

std::shared_ptr<kit::Image> QMBRIconContainer::imageWithImage(const kit::Image& image, kit::Size size) {
    kit::BitmapContext context(size.width, size.height);
    context.drawImage(image, kit::Rect(0, 0, size.width, size.height));
    return context.makeImage();
}

int QMBRIconContainer::targetSide() {
    const auto& device = kit::DeviceInfo::current();
    // Width times scale gives pixels: 320 points at scale 1 is exactly 320 and yields 48, at scale
    // 2 it is 640 and yields 73.
    return device.screenWidth() * device.screenScale() > 320 ? 73 : 48;
}

bool QMBRIconContainer::loadCache() {
    const std::string path = cacheFilenameForURL(m_url);
    if (!QMBRCache::fileExists(path)) return false;
    auto bytes = QMBRCache::loadWithFilename(path);
    // A file that cannot be read gives no bytes and is treated like one that does not decode: it
    // is removed below.
    auto image = bytes ? kit::Image::decode(*bytes) : nullptr;
    if (!image) {
        // A file that never decodes would otherwise stand for this avatar until the folder is wiped.
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing; the result is still false.
        std::filesystem::remove(path, ec);
        return false;
    }
    setIconImage(std::move(image));
    return true;
}

bool QMBRIconContainer::loadFileFromCache() {
    if (!loadCache()) return false;
    kit::NotificationCenter::defaultCenter().post(kIconFetchNotification, kit::Value::object(shared_from_this()));
    return true;
}

bool QMBRIconContainer::storeDownloadedData(const Data& bytes) {
    auto decoded = kit::Image::decode(bytes);
    if (!decoded) return false;
    const int side = targetSide();
    // Both sides must exceed the target. With a target of 73, a 200 by 40 picture is stored as
    // received, and so is one of exactly 73 by 73.
    if (decoded->pixelWidth() > side && decoded->pixelHeight() > side) {
        auto square = imageWithImage(*decoded, kit::Size{double(side), double(side)});
        square->setScale(1);
        // Write before the move on the next line, which leaves square empty.
        writeAsCacheFileForURL(m_url, square->jpegData(1.0));
        setIconImage(std::move(square));
    } else {
        writeAsCacheFileForURL(m_url, bytes);
        setIconImage(std::move(decoded));
    }
    return true;
}

void QMBRIconContainer::downloadSucceeded(int32_t status, const std::string& body) {
    // An error page (404 with HTML, an empty 200) must not become the avatar's file.
    const bool stored = status >= 200 && status < 300 && storeDownloadedData(Data(body.begin(), body.end()));
    // Cleared before posting, so observers of the notification already see the download as ended.
    setDownloading(false);
    if (stored)
        kit::NotificationCenter::defaultCenter().post(kIconFetchNotification, kit::Value::object(shared_from_this()));
}

void QMBRIconContainer::downloadFailed() { setDownloading(false); }

std::shared_ptr<kit::Image> QMBRIconContainer::iconImage() const {
    return m_iconImage;
}

void QMBRIconContainer::setIconImage(std::shared_ptr<kit::Image> image) {
    // Replaces the image in memory only; the cache file stays as it is, and null drops the image.
    m_iconImage = std::move(image);
}

bool QMBRIconContainer::downloading() const {
    return m_downloading;
}

void QMBRIconContainer::setDownloading(bool downloading) {
    // Just a flag: setting it neither starts nor cancels a transfer. Both download endings clear
    // it.
    m_downloading = downloading;
}

std::string QMBRIconContainer::statusId() const {
    return m_statusId;
}

void QMBRIconContainer::setStatusId(const std::string& statusId) {
    m_statusId = statusId;
}

int32_t QMBRIconContainer::index() const {
    return m_index;
}

void QMBRIconContainer::setIndex(int32_t index) {
    // Like statusId, this is not read by the container's own methods. With one container shared
    // per URL, the last value set is what every holder sees.
    m_index = index;
}
