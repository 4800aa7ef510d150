#include "net/KWEAnimatedGIFUtility.h"

#include <fstream>
#include <iterator>
#include <numeric>

#include "kit/net/UrlSession.h"

std::shared_ptr<KWEDecodedImage> KWEDecodedImage::still(std::shared_ptr<kit::Image> image) {
    if (!image) return nullptr;
    auto decoded = std::make_shared<KWEDecodedImage>();
    decoded->m_first = std::move(image);
    return decoded;
}

std::shared_ptr<KWEDecodedImage> KWEDecodedImage::animated(std::shared_ptr<KWEGifFrameSource> frames,
                                                           std::vector<uint32_t> entries, double duration) {
    if (!frames || entries.empty()) return nullptr;
    auto decoded = std::make_shared<KWEDecodedImage>();
    decoded->m_first = frames->frame(entries.front());
    if (!decoded->m_first) return nullptr;
    decoded->m_frames = std::move(frames);
    decoded->m_entries = std::move(entries);
    decoded->duration = duration;
    return decoded;
}

std::shared_ptr<kit::Image> KWEDecodedImage::imageAt(size_t e) const {
    if (!m_frames) return m_first;
    return m_frames->frame(m_entries[e % m_entries.size()]);
}

std::shared_ptr<KWEDecodedImage> KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(std::string_view data) {
    auto frames = KWEGifFrameSource::open(std::string(data));
    if (!frames) return nullptr;
    // A frame without a control block has no delay of its own: it shows for no time.
    std::vector<int64_t> delays;
    for (size_t i = 0; i < frames->frameCount(); ++i) delays.push_back(frames->info(i).delay);
    const int64_t total = std::accumulate(delays.begin(), delays.end(), int64_t(0));
    if (delays.size() == 1 || total == 0) return KWEDecodedImage::still(frames->frame(0));

    int64_t unit = 0;
    for (int64_t d : delays) unit = std::gcd(unit, d);  // a delay of 0 leaves it as it is
    // Long frames with delays of no common measure (5,000 frames of about 11 minutes and 1/100 s
    // apart) would make hundreds of millions of entries: such a file is refused like a broken one.
    if (total / unit > int64_t(kMaxEntries)) return nullptr;
    std::vector<uint32_t> entries;
    entries.reserve(size_t(total / unit));
    for (size_t i = 0; i < delays.size(); ++i)
        for (int64_t k = 0; k < delays[i] / unit; ++k) entries.push_back(uint32_t(i));
    return KWEDecodedImage::animated(std::move(frames), std::move(entries), double(total) / 100.0);
}

std::shared_ptr<KWEDecodedImage> KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFURL(const std::string& url) {
    std::string path = url;
    if (path.starts_with("file://")) path.erase(0, 7);
    if (url.starts_with("http://") || url.starts_with("https://")) {
        kit::UrlRequest request;
        request.url = url;
        auto reply = kit::UrlSession::fetchSync(request, 60);
        if (!reply || reply->response.statusCode / 100 != 2) return nullptr;
        return animatedImageWithAnimatedGIFData(reply->body);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return animatedImageWithAnimatedGIFData(bytes);
}
