#pragma once
// One avatar URL's shared holder: the decoded image and its file in the avatar folder (named by the
// MD5 of the URL). The avatar cache (QMBRIconRepository) shares one per URL and downloads into it.
//
// Main thread only, like the records that share it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

class QMBRIconContainer : public std::enable_shared_from_this<QMBRIconContainer> {
public:
    using Data = std::vector<uint8_t>;
    // Posted with the container as object whenever its avatar arrives.
    static constexpr const char* kIconFetchNotification = "ICON_FETCH_NOTIFICATION";

    // A container for the URL with no image yet. Use QMBRIconRepository::iconContainerForURL to share one.
    static std::shared_ptr<QMBRIconContainer> initWithIconURL(const std::string& url);

    // The avatar cache's shared container for the URL, as records decoded from an archive take it;
    // null for an empty URL or while no cache has installed its lookup. The cache downloads over the
    // network, so it lives with the clients and installs itself here when the program starts.
    using SharedLookup = std::shared_ptr<QMBRIconContainer> (*)(const std::string& url);
    static std::shared_ptr<QMBRIconContainer> sharedContainerForURL(const std::string& url);
    static void setSharedLookup(SharedLookup lookup);
    explicit QMBRIconContainer(std::string url) : m_url(std::move(url)) {}

    // 32 upper-case hex digits of the MD5 of the text's bytes up to its first NUL.
    static std::string md5(const std::string& text);
    // 40 lower-case hex digits of the SHA-1 of the text's bytes.
    static std::string sha1(const std::string& text);
    // The avatar folder followed by md5(url).
    static std::string cacheFilenameForURL(const std::string& url);
    static void writeAsCacheFileForURL(const std::string& url, const Data& data);
    static std::optional<Data> readFromCacheFileForURL(const std::string& url);
    static bool cacheFileExistsForURL(const std::string& url);
    // The image drawn to fill a new bitmap of exactly that pixel size at scale 1 (aspect not kept).
    static std::shared_ptr<kit::Image> imageWithImage(const kit::Image& image, kit::Size size);
    // Side of the stored avatar square: 73 pixels when the main screen is wider than 320 pixels, else 48.
    static int targetSide();

    // Reads the disk file into iconImage: true when it exists and decodes. A file that exists but
    // does not decode is deleted, so the next lookup downloads the avatar again. Posts nothing.
    bool loadCache();
    // The same, posting ICON_FETCH_NOTIFICATION (object: this container) when the image was loaded.
    bool loadFileFromCache();

    // Turns downloaded bytes into the avatar: true when they decode. A picture wider and taller than
    // the target side is kept and stored as a JPEG square of that side; a smaller one is kept and
    // stored as received. Bytes that do not decode change nothing.
    bool storeDownloadedData(const Data& bytes);

    // The download's reply, whatever its status; ends the download. A reply counts only when it is a
    // 2xx whose bytes decode as a picture; then the avatar is kept, written to disk and
    // ICON_FETCH_NOTIFICATION posted. Anything else leaves no file and no image, so the next lookup
    // asks again.
    void downloadSucceeded(int32_t statusCode, const std::string& body);
    // The transfer failed or was cancelled: the download ends and nothing is kept.
    void downloadFailed();

    std::shared_ptr<kit::Image> iconImage() const;
    void setIconImage(std::shared_ptr<kit::Image> image);
    const std::string& url() const { return m_url; }
    bool downloading() const;
    void setDownloading(bool downloading);
    std::string statusId() const;
    void setStatusId(const std::string& statusId);
    int32_t index() const;
    void setIndex(int32_t index);

private:
    const std::string m_url;
    std::shared_ptr<kit::Image> m_iconImage;
    bool m_downloading = false;
    std::string m_statusId;
    int32_t m_index = 0;
};
