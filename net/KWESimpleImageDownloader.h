#pragma once
// Downloads one image, optionally with an "Authorization" header (media served only to the
// signed-in user), decodes it off the main thread and hands it to the caller on the main run loop.
// Class operations only; several downloads may run at once and share nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/KWEAnimatedGIFUtility.h"

namespace kit {
class UrlSession;
}

// A started download: its byte counts, and cancel, after which the completion runs with null.
class KWEImageDownloadTask : public std::enable_shared_from_this<KWEImageDownloadTask> {
public:
    using Completion = std::function<void(std::shared_ptr<KWEDecodedImage>)>;

    // Ends the transfer; the completion then runs once, with null, on the main run loop. Main thread.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    int64_t countOfBytesReceived() const { return m_received; }
    // From the reply's length, -1 until known or when the reply did not say.
    int64_t countOfBytesExpectedToReceive() const { return m_expected; }

private:
    friend class KWESimpleImageDownloader;
    void finish(std::shared_ptr<KWEDecodedImage> image);

    std::shared_ptr<kit::UrlSession> m_session;
    Completion m_completion;
    bool m_cancelled = false;
    bool m_finished = false;
    int64_t m_received = 0;
    int64_t m_expected = -1;
};

class KWESimpleImageDownloader {
public:
    using Completion = KWEImageDownloadTask::Completion;
    static constexpr double kTimeoutSeconds = 60;

    // Starts the download and returns its task. An empty URL starts nothing, returns null and never
    // calls the completion; a URL no request can be made of returns null and completes with null.
    // The reply's status is not examined: whatever bytes arrive are decoded, and bytes that are no
    // image complete with null. The completion (which may be empty) runs on the main run loop.
    static std::shared_ptr<KWEImageDownloadTask> downloadImageForURL(const std::string& url,
                                                                      const std::string& canonicalURL,
                                                                      const std::optional<std::string>& oauthHeader,
                                                                      Completion completion);
    // The same, delivering a JPEG twice: first to `preview` at the decoder's quick reduction that still
    // covers previewWidth x previewHeight pixels (a screen), then in full to the completion. The
    // preview is skipped for GIFs and for images no larger than the asked size.
    static std::shared_ptr<KWEImageDownloadTask> downloadImageForURL(const std::string& url,
                                                                      const std::string& canonicalURL,
                                                                      const std::optional<std::string>& oauthHeader,
                                                                      int previewWidth, int previewHeight,
                                                                      Completion preview, Completion completion);
    // The quick picture of the bytes for a screen of width x height pixels; null when there is none
    // worth showing before the full decode (a GIF, or an image that is no larger).
    static std::shared_ptr<KWEDecodedImage> previewFromData(std::string_view data, const std::string& url,
                                                            const std::string& canonicalURL, int width, int height);
    // Decodes by the address that decides (the canonical one when not empty): a GIF address through
    // the GIF decoder, falling back to the still decoder; anything else through the still decoder.
    static std::shared_ptr<KWEDecodedImage> imageFromData(std::string_view data, const std::string& url,
                                                          const std::string& canonicalURL);
    // True exactly when the string's last three characters are "gif" (case-sensitive).
    static bool imageURLIsAGIF(std::string_view url);
    // A still from PNG, JPEG or (the first frame of) GIF bytes; null when the bytes are no image.
    static std::shared_ptr<kit::Image> stillImageFromData(std::string_view data);
};
