#pragma once
// Sends a compose screen's queued attachments before its tweet, one at a time, each to the host the
// user chose in the media settings: photos and GIFs to Twitter's upload service (with their
// descriptions as alt text) or to an outside photo host, videos to Twitter in chunks with the
// service's processing checks or to an outside video host, the audio clip to the chosen outside
// host. Each finished upload hands its media id (Twitter) or its page link (outside hosts) to the
// screen and starts the next; with nothing left the screen posts. A failed upload leaves its item
// queued, so pressing send again retries it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/QMBRImageClient.h"
#include "net/QMBRVideoClient.h"

class QMBRComposeAttachments;
class QMBRTwitterClient;
struct QMBRRequestFailure;

class QMBRMediaUploader final : public QMBRVideoClientDelegate,
                                public QMBRImageClientDelegate,
                                public std::enable_shared_from_this<QMBRMediaUploader> {
public:
    static constexpr const char* kAudioFileName = "audioTweet.wav";
    static constexpr int64_t kTwitterPhotos = 0;  // imageProvider
    static constexpr int64_t kTwitterVideos = 4;  // videoProvider
    static constexpr const char* kPhotoErrorTitle = "Image Upload Error";
    static constexpr const char* kVideoErrorTitle = "Video Upload Error";

    // The hosts chosen in the media settings. A video host never chosen is Twitter, as on a first run.
    static int64_t imageProvider();
    static int64_t videoProvider();
    // Why the chosen outside host cannot take this kind of media from this installation (a key the
    // host needs is not configured, the custom host has no address, the choice is unknown), in
    // words for the user; empty when it can. Twitter is always available.
    static std::string photoHostProblem();
    static std::string videoHostProblem();
    static std::string audioHostProblem();

    // What the uploader asks of its screen.
    struct Screen {
        std::function<void(const std::string& text)> showOverlay;
        std::function<void()> dismissOverlay;
        std::function<void(const std::string& title, const std::string& message)> alert;
        std::function<void(const std::string& mediaId)> addMedia;
        // An outside host's link goes at the end of the tweet text.
        std::function<void(const std::string& url)> appendLink;
        std::function<std::string()> text;
        // Nothing is queued any more: post the tweet.
        std::function<void()> post;
    };

    static std::shared_ptr<QMBRMediaUploader> make(std::shared_ptr<QMBRComposeAttachments> attachments, Screen screen);

    // Uploads the first queued item for `accounts` (decimal account row ids; the first one signs
    // and the others may post the media too), or posts when nothing is queued.
    void postMedia(std::vector<std::string> accounts);
    bool isUploading() const { return m_busy; }
    // An upload runs, or an uploaded photo's alt text has still to go out.
    bool hasWork() const { return m_busy || m_pendingAlt.has_value(); }
    // The path of the recorded audio clip.
    static std::string audioPath();

    // ---- The audio host's answers ----
    void videoClientSucceededWithURL(QMBRVideoClient& client, const std::string& url) override;
    void audioClientSucceededWithURL(QMBRVideoClient& client, const std::string& url) override;
    void videoClientAuthSucceededWithToken(QMBRVideoClient& client, const std::string& token) override;
    void videoClientFailedWithError(QMBRVideoClient& client, const std::string& message) override;
    // ---- The outside photo host's answers ----
    void imageClientSucceededWithURL(QMBRImageClient& client, const std::string& url) override;
    void imageClientFailedWithError(QMBRImageClient& client, const std::string& message) override;

private:
    enum class Step { None, Photo, AltText, Video, Audio, HostedPhoto, HostedVideo };
    QMBRMediaUploader(std::shared_ptr<QMBRComposeAttachments> attachments, Screen screen)
        : m_attachments(std::move(attachments)), m_screen(std::move(screen)) {}
    // Sends one request of an upload step on a borrowed client signed as the first account; false
    // when no client was free. Its answers are heard only while the uploader lives.
    bool sendTwitterRequest(Step step, const std::function<void(QMBRTwitterClient&)>& start);
    void mediaUploaded(const std::string& mediaId);
    void altTextSet();
    void uploadProgress(int64_t sent, int64_t total);
    void uploadFailed(const QMBRRequestFailure& failure);
    void requestEnded();
    void uploadTwitterPhoto();
    void uploadTwitterVideo();
    void uploadPhoto();
    void uploadVideo();
    void uploadAudio();
    // An outside host's page link for the item in flight: it leaves the queue and the link goes
    // into the text.
    void hostedUploadDone(const std::string& url);
    void hostedUploadFailed(const char* title, const std::string& message);
    void sendAltText();
    void stop();
    void next();

    std::shared_ptr<QMBRComposeAttachments> m_attachments;
    Screen m_screen;
    std::vector<std::string> m_accounts;
    Step m_step = Step::None;
    bool m_busy = false;
    bool m_answered = false;  // the current request reported success or failure
    // A description whose photo is uploaded but whose alt text has not gone out yet.
    std::optional<std::pair<std::string, std::string>> m_pendingAlt;
    std::string m_audioBytes;
    std::string m_videoBytes;
};
