#pragma once
// Sends a compose screen's queued attachments before its tweet, one at a time: photos and GIFs to
// Twitter's upload service (with their descriptions as alt text), videos in chunks with the
// service's processing checks, the audio clip to the chosen outside host. Each finished upload
// hands its media id (or its link) to the screen and starts the next; with nothing left the screen
// posts. A failed upload leaves its item queued, so pressing send again retries it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/QMBRVideoClient.h"

class QMBRComposeAttachments;
class QMBRTwitterClient;
struct QMBRRequestFailure;

class QMBRMediaUploader final : public QMBRVideoClientDelegate,
                                public std::enable_shared_from_this<QMBRMediaUploader> {
public:
    static constexpr const char* kAudioFileName = "audioTweet.wav";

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

private:
    enum class Step { None, Photo, AltText, Video, Audio };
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
    void uploadAudio();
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
};
