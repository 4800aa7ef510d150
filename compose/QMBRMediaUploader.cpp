#include "compose/QMBRMediaUploader.h"

#include "compose/QMBRComposeAttachments.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/Image.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

namespace {

// The Twitter user ids of the sending accounts, in order; empty when one of them is unknown
// (sharing with an account that cannot be named would fail at the service anyway).
std::vector<std::string> ownersOf(const std::vector<std::string>& accounts) {
    std::vector<std::string> out;
    for (const auto& row : accounts) {
        auto id = QMBRAccount::userNumberAccount(row);
        if (!id || id->empty()) return {};
        out.push_back(*id);
    }
    return out;
}

}  // namespace

std::shared_ptr<QMBRMediaUploader> QMBRMediaUploader::make(std::shared_ptr<QMBRComposeAttachments> attachments,
                                                           Screen screen) {
    return std::shared_ptr<QMBRMediaUploader>(new QMBRMediaUploader(std::move(attachments), std::move(screen)));
}

std::string QMBRMediaUploader::audioPath() { return kit::paths::temporary() + "/" + kAudioFileName; }

void QMBRMediaUploader::postMedia(std::vector<std::string> accounts) {
    if (m_busy) return;
    // No current account: the empty id, which signs with the token in use.
    if (accounts.empty()) accounts.push_back(QMBRCurrentAccount::rowIdText());
    m_accounts = std::move(accounts);
    if (m_pendingAlt) return sendAltText();
    if (!m_attachments->photos().empty()) return uploadTwitterPhoto();
    if (!m_attachments->videoArray().empty()) return uploadTwitterVideo();
    if (m_attachments->selectedAudio()) return uploadAudio();
    if (m_screen.post) m_screen.post();
}

void QMBRMediaUploader::next() {
    m_busy = false;
    m_step = Step::None;
    postMedia(m_accounts);
}

void QMBRMediaUploader::stop() {
    m_busy = false;
    m_step = Step::None;
    if (m_screen.dismissOverlay) m_screen.dismissOverlay();
}

bool QMBRMediaUploader::sendTwitterRequest(Step step, const std::function<void(QMBRTwitterClient&)>& start) {
    return QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(),
        [&](QMBRTwitterClient& client) {
            m_busy = true;
            m_answered = false;
            m_step = step;
            if (step != Step::AltText && m_screen.showOverlay)
                m_screen.showOverlay("Uploading attachment " + std::to_string(m_attachments->attachCounter() + 1));
            client.setUserId(m_accounts.front());
            start(client);
        },
        {.media = [this](const std::string& mediaId) { mediaUploaded(mediaId); },
         .metadata = [this](const std::string&) { altTextSet(); },
         .progress = [this](int64_t sent, int64_t total) { uploadProgress(sent, total); },
         .failed = [this](const QMBRRequestFailure& failure) { uploadFailed(failure); },
         .ended = [this] { requestEnded(); }});
}

void QMBRMediaUploader::uploadTwitterPhoto() {
    const bool sent = sendTwitterRequest(Step::Photo, [this](QMBRTwitterClient& client) {
        if (!m_attachments->gifData().empty()) {
            // The file itself, so that it stays animated.
            client.uploadData(m_attachments->gifData());
            return;
        }
        const auto& image = *m_attachments->photos().front().image;
        if (m_accounts.size() > 1) {
            auto owners = ownersOf(m_accounts);
            if (!owners.empty()) return client.uploadImage(image, owners);
        }
        client.uploadImage(image);
    });
    if (!sent) stop();
}

void QMBRMediaUploader::uploadTwitterVideo() {
    // Signed as the account that posts first; the others are named as owners so they may post it too.
    const bool sent = sendTwitterRequest(Step::Video, [this](QMBRTwitterClient& client) {
        const std::string& video = m_attachments->videoArray().front();
        // A picked video is small (5 MB at most) and travels as one segment.
        client.setUploadChunkSize(video.size());
        std::vector<std::string> owners;
        if (m_accounts.size() > 1) owners = ownersOf(m_accounts);
        if (!owners.empty()) owners.erase(owners.begin());
        client.uploadChunked(video, "video/mp4", "tweet_video", owners);
    });
    if (!sent) stop();
}

void QMBRMediaUploader::uploadAudio() {
    auto bytes = kit::paths::readFile(audioPath());
    if (!bytes) {
        stop();
        if (m_screen.alert) m_screen.alert("Audio Error", "There was a problem accessing the audio file to upload");
        return;
    }
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRVideoClient>();
    if (!client) return stop();
    m_busy = true;
    m_step = Step::Audio;
    if (m_screen.showOverlay) m_screen.showOverlay("Uploading attachment " + std::to_string(m_attachments->attachCounter() + 1));
    client->setDelegate(shared_from_this());
    m_audioBytes.assign(bytes->begin(), bytes->end());
    client->uploadAudio(m_audioBytes, m_screen.text ? m_screen.text() : std::string());
}

void QMBRMediaUploader::sendAltText() {
    // A client of its own: the one that delivered the media id goes back to the pool when it ends.
    const bool sent = sendTwitterRequest(Step::AltText, [this](QMBRTwitterClient& client) {
        client.imageAddMetadata(m_pendingAlt->first, m_pendingAlt->second);
    });
    if (!sent) stop();
}

void QMBRMediaUploader::mediaUploaded(const std::string& mediaId) {
    auto keep = shared_from_this();
    m_answered = true;
    if (m_step == Step::Photo) {
        const std::string description = m_attachments->photos().empty() ? std::string()
                                                                        : m_attachments->photos().front().description;
        m_attachments->raiseAttachCounter();
        m_attachments->popFirstPhoto();
        if (m_screen.addMedia) m_screen.addMedia(mediaId);
        if (!description.empty()) m_pendingAlt.emplace(mediaId, description);
    } else if (m_step == Step::Video) {
        m_attachments->raiseAttachCounter();
        m_attachments->popFirstVideo();
        if (m_screen.addMedia) m_screen.addMedia(mediaId);
    }
    if (m_screen.dismissOverlay) m_screen.dismissOverlay();
    // The next step starts once this client has ended and gone back to the pool.
}

void QMBRMediaUploader::altTextSet() {
    m_answered = true;
    m_pendingAlt.reset();
}

void QMBRMediaUploader::uploadProgress(int64_t sent, int64_t total) {
    if (m_step != Step::Video || total <= 0 || !m_screen.showOverlay) return;
    if (sent >= total) m_screen.showOverlay("Processing video...");
}

void QMBRMediaUploader::uploadFailed(const QMBRRequestFailure& failure) {
    // A refusal: the client has shown its own message, and the end gives the screen back.
    if (failure.status != 0) return;
    if (failure.description.empty()) {
        // A reply that did not read as an answer.
        m_answered = false;
        return;
    }
    // The transfer broke off.
    auto keep = shared_from_this();
    const Step step = m_step;
    m_answered = true;
    stop();
    if (step == Step::Video && m_screen.alert) m_screen.alert("Upload error", "Video failed to upload " + failure.description);
}

void QMBRMediaUploader::requestEnded() {
    auto keep = shared_from_this();
    if (!m_busy) return;
    const bool succeeded = m_answered && (m_step == Step::Photo || m_step == Step::Video || m_step == Step::AltText) &&
                           (m_step != Step::AltText || !m_pendingAlt);
    if (!succeeded) {
        // An error status: the client has shown its own message; give the screen back.
        return stop();
    }
    // Run the next upload on the next turn, after the client is back in the pool.
    m_busy = false;
    m_step = Step::None;
    postMedia(m_accounts);
}

void QMBRMediaUploader::videoClientSucceededWithURL(QMBRVideoClient&, const std::string& url) {
    m_attachments->raiseAttachCounter();
    m_attachments->popFirstVideo();
    if (m_screen.appendLink) m_screen.appendLink(url);
    if (m_screen.dismissOverlay) m_screen.dismissOverlay();
    next();
}

void QMBRMediaUploader::audioClientSucceededWithURL(QMBRVideoClient&, const std::string& url) {
    m_attachments->raiseAttachCounter();
    m_attachments->setSelectedAudio(false);
    m_audioBytes.clear();
    if (m_screen.appendLink) m_screen.appendLink(url);
    if (m_screen.dismissOverlay) m_screen.dismissOverlay();
    next();
}

void QMBRMediaUploader::videoClientAuthSucceededWithToken(QMBRVideoClient&, const std::string&) {}

void QMBRMediaUploader::videoClientFailedWithError(QMBRVideoClient&, const std::string& message) {
    m_audioBytes.clear();
    stop();
    if (m_screen.alert) m_screen.alert("Video Upload Error", message);
}
