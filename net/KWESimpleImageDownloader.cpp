/*
 * Gathers the bytes of one reply, decodes them on a background queue and hands the result to the
 * main run loop. The session's callbacks append to a shared body, and its completion callback
 * starts the decode, which may send a quick preview ahead of the full picture. The task's
 * cancelled and finished flags are checked again at each hop, so a result that comes too late is
 * dropped and the completion runs once.
 */
#include "net/KWESimpleImageDownloader.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/net/UrlSession.h"

// Releases the session, whose completion callback holds this task, so the two stop keeping each
// other alive. The completion is moved out before it is called, so what it captured is freed on
// return, and a second finish returns at the flag.
void KWEImageDownloadTask::finish(std::shared_ptr<KWEDecodedImage> image) {
    if (m_finished) return;
    m_finished = true;
    m_session.reset();
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion) completion(std::move(image));
}

// The flag is set before the session is told, so a didComplete that follows the cancel returns
// early and only the posted finish answers. That post holds the task, so the caller may drop it at
// once.
void KWEImageDownloadTask::cancel() {
    if (m_finished || m_cancelled) return;
    m_cancelled = true;
    if (m_session) m_session->cancel();
    // Like a cancelled data task: the caller still hears back, with nothing, on a later turn.
    kit::RunLoop::main().post([self = shared_from_this()] { self->finish(nullptr); });
}

bool KWESimpleImageDownloader::imageURLIsAGIF(std::string_view url) {
    // The length test comes first because size() - 3 would wrap around for shorter strings. Only
    // the very end counts: "a.gif" matches, "a.gif?x=1" and "a.GIF" do not.
    return url.size() >= 3 && url.substr(url.size() - 3) == "gif";
}

std::shared_ptr<kit::Image> KWESimpleImageDownloader::stillImageFromData(std::string_view data) {
    if (data.empty()) return nullptr;
    if (auto image = kit::Image::decode(std::string(data))) return image;
    if (auto gif = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(data)) return gif->image();
    return nullptr;
}

std::shared_ptr<KWEDecodedImage> KWESimpleImageDownloader::imageFromData(std::string_view data, const std::string& url,
                                                                         const std::string& canonicalURL) {
    if (data.empty()) return nullptr;
    const std::string& deciding = canonicalURL.empty() ? url : canonicalURL;
    if (imageURLIsAGIF(deciding)) {
        // Bytes that are no GIF despite the address fall through to the still decoder below.
        if (auto animated = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(data)) return animated;
    }
    return KWEDecodedImage::still(stillImageFromData(data));
}

std::shared_ptr<KWEDecodedImage> KWESimpleImageDownloader::previewFromData(std::string_view data, const std::string& url,
                                                                           const std::string& canonicalURL, int width,
                                                                           int height) {
    const std::string& deciding = canonicalURL.empty() ? url : canonicalURL;
    // The size test also covers the three bytes read below.
    if (data.size() < 3 || imageURLIsAGIF(deciding) || width <= 0 || height <= 0) return nullptr;
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    // FF D8 FF opens a JPEG; other formats get no preview.
    if (!(d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)) return nullptr;
    int reduction = 1;
    auto quick = kit::Image::decodeCovering(std::string(data), width, height, &reduction);
    // Worth it only when the decoder reduced: otherwise it is the full decode twice.
    if (!quick || reduction == 1) return nullptr;
    return KWEDecodedImage::still(quick);
}

std::shared_ptr<KWEImageDownloadTask> KWESimpleImageDownloader::downloadImageForURL(
    const std::string& url, const std::string& canonicalURL, const std::optional<std::string>& oauthHeader,
    Completion completion) {
    // An empty preview callback makes the decode job skip the preview step, so the zero sizes are
    // never used.
    return downloadImageForURL(url, canonicalURL, oauthHeader, 0, 0, nullptr, std::move(completion));
}

std::shared_ptr<KWEImageDownloadTask> KWESimpleImageDownloader::downloadImageForURL(
    const std::string& url, const std::string& canonicalURL, const std::optional<std::string>& oauthHeader,
    int previewWidth, int previewHeight, Completion preview, Completion completion) {
    if (url.empty()) return nullptr;
    const auto parsed = kit::url::Url::parse(url);
    // A request needs both a scheme and a host, so a path such as "/a.png" stops here. The null
    // answer is posted rather than called directly, so the caller has its return value before the
    // completion runs.
    if (!parsed || parsed->scheme.empty() || !parsed->host || parsed->host->empty()) {
        kit::RunLoop::main().post([completion = std::move(completion)] {
            if (completion) completion(nullptr);
        });
        return nullptr;
    }
    auto task = std::make_shared<KWEImageDownloadTask>();
    task->m_completion = std::move(completion);

    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = kTimeoutSeconds;
    request.redirectPolicy = kit::RedirectPolicy::Follow;
    if (oauthHeader) request.headers.set("Authorization", *oauthHeader);

    auto body = std::make_shared<std::string>();
    // The two progress callbacks hold the task weakly; didComplete alone keeps it alive through
    // the transfer.
    std::weak_ptr<KWEImageDownloadTask> weak = task;
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [weak](const kit::UrlResponse& response) {
        if (auto t = weak.lock()) t->m_expected = response.expectedContentLength;
    };
    callbacks.didReceiveData = [weak, body](const std::string& chunk) {
        body->append(chunk);
        if (auto t = weak.lock()) t->m_received += int64_t(chunk.size());
    };
    // The task lives until its completion has run, so a caller may drop it.
    callbacks.didComplete = [task, body, url, canonicalURL, previewWidth, previewHeight,
                             preview](const std::optional<kit::UrlError>&) {
        // The cancel has already posted the null answer, so decoding would be wasted work.
        if (task->m_cancelled) return;
        kit::dispatch::async([task, body, url, canonicalURL, previewWidth, previewHeight, preview] {
            if (preview) {
                if (auto quick = previewFromData(*body, url, canonicalURL, previewWidth, previewHeight)) {
                    kit::dispatch::toMain([task, quick, preview] {
                        // Checked on the main thread, since a cancel may have come during the
                        // decode; a preview that arrives after the full image is dropped too.
                        if (!task->m_cancelled && !task->m_finished) preview(quick);
                    });
                }
            }
            auto image = imageFromData(*body, url, canonicalURL);
            kit::dispatch::toMain([task, image] {
                // Without this test an image decoded before the cancel could reach the completion
                // ahead of the promised null.
                if (!task->m_cancelled) task->finish(image);
            });
        });
    };
    task->m_session = kit::UrlSession::create(std::move(request), std::move(callbacks));
    task->m_session->start();
    return task;
}
