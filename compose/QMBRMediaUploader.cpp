/*
 * Uploads the attachments of a post one after another and then lets the screen post. postMedia()
 * picks the next piece of work: a waiting description, then photos, videos and audio, and with
 * nothing left the post itself. Each upload sets m_busy and m_step, and its success takes the item
 * off the queue and leads back to postMedia(). Twitter uploads move on in requestEnded(), other
 * hosts through their delegate callbacks and hostedUploadDone(). Failures end in stop(), which
 * leaves unsent items queued, so the next postMedia() resumes with them.
 */
#include "compose/QMBRMediaUploader.h"

#include "compose/QMBRComposeAttachments.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "model/UIImageUtils.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

namespace {

// The Twitter user ids of the sending accounts, in order; empty when one of them is unknown
// (sharing with an account that cannot be named would fail at the service anyway).
std::vector<std::string> ownersOf(const std::vector<std::string>& accounts) {
    // The order of the accounts is kept, because uploadTwitterVideo() drops the first id as that
    // of the signing account.
    std::vector<std::string> out;
    for (const auto& row : accounts) {
        auto id = QMBRAccount::userNumberAccount(row);
        if (!id || id->empty()) return {};
        out.push_back(*id);
    }
    return out;
}

// Photos leave with their longer side at most this long.
constexpr double kLongestSide = 1500;

// The position in each list is the number kept in the settings, and the two lists differ: yFrog is
// 1 for photos and 2 for videos. Reordering them would put the wrong host's name in a message.
const char* const kPhotoHosts[] = {"Twitter", "yFrog", "TwitrPix", "img.ly", "Custom"};
const char* const kVideoHosts[] = {"TwitVid", "MobyPicture", "yFrog", "Posterous", "Twitter"};

// The words for a host that needs the application's own key, when this installation has none.
std::string missingKey(const std::string& host, const char* key, const char* what, const char* setting) {
    // An empty text means that there is no problem; the callers test for just that.
    if (!kit::deployment::value(key).empty()) return {};
    return "This installation has no " + host + " API key (the deployment setting " + key + "), so " + what +
           " cannot be uploaded there. Choose another host under Media Settings \u203a " + setting + ".";
}

}  // namespace

int64_t QMBRMediaUploader::imageProvider() {
    return kit::UserDefaults::standardUserDefaults().integerForKey("imageProvider");
}

int64_t QMBRMediaUploader::videoProvider() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // 0 is a valid choice of video host, so a setting that was never made has to be recognised
    // before it is read as a number.
    if (defaults.objectForKey("videoProvider").isNull()) return kTwitterVideos;
    return defaults.integerForKey("videoProvider");
}

std::string QMBRMediaUploader::photoHostProblem() {
    const int64_t provider = imageProvider();
    // Empty means the upload may start. Host 3 needs no setting checked here, while an unknown
    // number, say 9, is named in the message.
    switch (provider) {
        case kTwitterPhotos:
        case 3:
            return {};
        case 1:
            return missingKey(kPhotoHosts[1], "yfrog.apiKey", "photos", "Photo Uploading");
        case 2:
            return missingKey(kPhotoHosts[2], "twitrpix.apiKey", "photos", "Photo Uploading");
        case 4:
            // Without an address the upload would quietly go to a different host than the one chosen.
            if (kit::UserDefaults::standardUserDefaults().stringForKey("imageCustom").value_or("").empty()) {
                return "The custom photo host has no upload address. Enter one under Media Settings \u203a Custom "
                       "Media Provider, or choose another host under Photo Uploading.";
            }
            return {};
        default:
            return "The chosen photo host (" + std::to_string(provider) +
                   ") is not one Corvana knows. Choose a host under Media Settings \u203a Photo Uploading.";
    }
}

std::string QMBRMediaUploader::videoHostProblem() {
    switch (videoProvider()) {
        case 1:
            return missingKey(kVideoHosts[1], "mobypicture.apiKey", "videos", "Video Uploading");
        case 2:
            return missingKey(kVideoHosts[2], "yfrog.apiKey", "videos", "Video Uploading");
        // Numbers that are not a known host also end up here without a message; uploadVideo()
        // turns them away before it asks.
        default:
            return {};
    }
}

std::string QMBRMediaUploader::audioHostProblem() {
    // Only the value 1 does without a key; other values are treated as MobyPicture.
    if (kit::UserDefaults::standardUserDefaults().integerForKey("soundProvider") == 1) return {};
    return missingKey("MobyPicture", "mobypicture.apiKey", "audio clips", "Audio Uploading");
}

std::shared_ptr<QMBRMediaUploader> QMBRMediaUploader::make(std::shared_ptr<QMBRComposeAttachments> attachments,
                                                           Screen screen) {
    // The uploads call shared_from_this() and weak_from_this(), so the object needs a shared owner
    // from the start.
    return std::shared_ptr<QMBRMediaUploader>(new QMBRMediaUploader(std::move(attachments), std::move(screen)));
}

std::string QMBRMediaUploader::audioPath() { return kit::paths::temporary() + "/" + kAudioFileName; }

void QMBRMediaUploader::postMedia(std::vector<std::string> accounts) {
    // A second call during an upload is dropped together with its accounts; the running upload
    // keeps the list it began with.
    if (m_busy) return;
    // No current account: the empty id, which signs with the token in use.
    if (accounts.empty()) accounts.push_back(QMBRCurrentAccount::rowIdText());
    // Kept for the whole chain, since each later step passes it back in. The parameter is a copy,
    // so calling with m_accounts itself works.
    m_accounts = std::move(accounts);
    // m_pendingAlt has room for one description, so it must be sent before another photo can set
    // it. A described photo and a video run as photo, description, video, post.
    if (m_pendingAlt) return sendAltText();
    if (!m_attachments->photos().empty()) return imageProvider() == kTwitterPhotos ? uploadTwitterPhoto() : uploadPhoto();
    if (!m_attachments->videoArray().empty()) {
        return videoProvider() == kTwitterVideos ? uploadTwitterVideo() : uploadVideo();
    }
    if (m_attachments->selectedAudio()) return uploadAudio();
    if (m_screen.post) m_screen.post();
}

void QMBRMediaUploader::next() {
    // Cleared before the call, since postMedia() returns at once while m_busy is set.
    m_busy = false;
    m_step = Step::None;
    postMedia(m_accounts);
}

// Gives the screen back without touching the queues or m_pendingAlt, so nothing unsent is lost.
void QMBRMediaUploader::stop() {
    m_busy = false;
    m_step = Step::None;
    if (m_screen.dismissOverlay) m_screen.dismissOverlay();
}

// Shared by the photo, video and description requests. The result is false when no request was
// started; no callback would then reset the state, so the callers run stop() themselves.
bool QMBRMediaUploader::sendTwitterRequest(Step step, const std::function<void(QMBRTwitterClient&)>& start) {
    return QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(),
        [&](QMBRTwitterClient& client) {
            m_busy = true;
            // Cleared for each request, so that an answer to the one before can't count as this
            // one's success in requestEnded().
            m_answered = false;
            m_step = step;
            // The counter holds the attachments already sent, so the first one shows as 1. A
            // description is not an attachment of its own and shows no overlay.
            if (step != Step::AltText && m_screen.showOverlay)
                m_screen.showOverlay("Uploading attachment " + std::to_string(m_attachments->attachCounter() + 1));
            // postMedia() never leaves the list empty, so there is a first account to sign with.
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
        // Owners matter only when several accounts post the same photo. If one of their ids is
        // unknown the list is empty and the photo goes up without owners.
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
        const auto& video = m_attachments->videoArray().front();
        // A picked video is small (5 MB at most) and travels as one segment.
        client.setUploadChunkSize(video->size());
        std::vector<std::string> owners;
        if (m_accounts.size() > 1) owners = ownersOf(m_accounts);
        // Ids 11, 22 and 33 leave 22 and 33 as owners, since 11 signs. The check is needed because
        // erasing from an empty vector is undefined, and the list is empty for a single account or
        // an unknown id.
        if (!owners.empty()) owners.erase(owners.begin());
        client.uploadChunked(video, "video/mp4", "tweet_video", owners);
    });
    if (!sent) stop();
}

void QMBRMediaUploader::uploadPhoto() {
    // Checked before a client is taken or m_busy is set, so a host that is not set up ends in a
    // message and the photo stays queued.
    if (const std::string problem = photoHostProblem(); !problem.empty()) return hostedUploadFailed(kPhotoErrorTitle, problem);
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRImageClient>();
    if (!client) return stop();
    m_busy = true;
    m_step = Step::HostedPhoto;
    if (m_screen.showOverlay) m_screen.showOverlay("Uploading attachment " + std::to_string(m_attachments->attachCounter() + 1));
    client->setDelegate(shared_from_this());
    // A GIF goes as its still image: the photo hosts take pictures, not animations.
    const auto& image = *m_attachments->photos().front().image;
    // A picture of 3000 by 2000 is scaled to the limit of 1500, and one of 1200 by 900 goes as it
    // is. A null result from the scaling also falls back to the original.
    auto upright = image.pixelWidth() >= kLongestSide || image.pixelHeight() >= kLongestSide
                       ? UIImageUtils::scaleAndRotateImage(image, kLongestSide)
                       : nullptr;
    client->upload(upright ? *upright : image, m_screen.text ? m_screen.text() : std::string());
}

void QMBRMediaUploader::uploadVideo() {
    const int64_t provider = videoProvider();
    // postMedia() has already sent Twitter videos another way, so only 0 to 3 are valid here. The
    // test comes before videoHostProblem(), which has no message for other numbers.
    if (provider < 0 || provider > 3) {
        return hostedUploadFailed("Provider", "Your preferred video provider has not switched from Basic Authentication, "
                                              "please choose a new provider from settings");
    }
    if (const std::string problem = videoHostProblem(); !problem.empty()) return hostedUploadFailed(kVideoErrorTitle, problem);
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRVideoClient>();
    if (!client) return stop();
    m_busy = true;
    m_step = Step::HostedVideo;
    if (m_screen.showOverlay) m_screen.showOverlay("Uploading attachment " + std::to_string(m_attachments->attachCounter() + 1));
    client->setDelegate(shared_from_this());
    // Kept in a member because a host may answer with a token first;
    // videoClientAuthSucceededWithToken() then sends the same bytes again.
    m_videoBytes = *m_attachments->videoArray().front();
    client->upload(m_videoBytes, m_screen.text ? m_screen.text() : std::string());
}

void QMBRMediaUploader::uploadAudio() {
    auto bytes = kit::paths::readFile(audioPath());
    if (!bytes) {
        // The overlay goes before the alert appears. The clip stays selected, so another attempt
        // tries to read the file again.
        stop();
        if (m_screen.alert) m_screen.alert("Audio Error", "There was a problem accessing the audio file to upload");
        return;
    }
    if (const std::string problem = audioHostProblem(); !problem.empty()) return hostedUploadFailed(kVideoErrorTitle, problem);
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRVideoClient>();
    if (!client) return stop();
    m_busy = true;
    m_step = Step::Audio;
    if (m_screen.showOverlay) m_screen.showOverlay("Uploading attachment " + std::to_string(m_attachments->attachCounter() + 1));
    // Audio travels through the video client, so its answers arrive in the video callbacks; that
    // is why those accept Step::Audio too.
    client->setDelegate(shared_from_this());
    m_audioBytes.assign(bytes->begin(), bytes->end());
    client->uploadAudio(m_audioBytes, m_screen.text ? m_screen.text() : std::string());
}

void QMBRMediaUploader::sendAltText() {
    // A client of its own: the one that delivered the media id goes back to the pool when it ends.
    const bool sent = sendTwitterRequest(Step::AltText, [this](QMBRTwitterClient& client) {
        // The description stays in m_pendingAlt until altTextSet() confirms it, so after a failure
        // the next postMedia() sends it again.
        client.imageAddMetadata(m_pendingAlt->first, m_pendingAlt->second);
    });
    if (!sent) stop();
}

void QMBRMediaUploader::mediaUploaded(const std::string& mediaId) {
    // The screen's callbacks may release the last outside owner; this reference keeps the uploader
    // alive until the method returns.
    auto keep = shared_from_this();
    m_answered = true;
    if (m_step == Step::Photo) {
        // Read before popFirstPhoto(), which takes the photo and its description off the queue.
        const std::string description = m_attachments->photos().empty() ? std::string()
                                                                        : m_attachments->photos().front().description;
        m_attachments->raiseAttachCounter();
        m_attachments->popFirstPhoto();
        if (m_screen.addMedia) m_screen.addMedia(mediaId);
        // The description can only be sent now, because it needs the id the service gave the
        // photo.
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
    // Besides dropping the sent text, the empty value is what requestEnded() checks to see that
    // the description arrived.
    m_pendingAlt.reset();
}

void QMBRMediaUploader::uploadProgress(int64_t sent, int64_t total) {
    // Photos and descriptions report nothing here, and a total of 0 or less can't show that the
    // transfer is complete.
    if (m_step != Step::Video || total <= 0 || !m_screen.showOverlay) return;
    // All bytes are out but the answer is still to come, so the overlay changes its words and
    // stays up.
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
    // Copied because stop() sets m_step to None, and the alert below depends on which upload broke
    // off.
    const Step step = m_step;
    m_answered = true;
    // Clears m_busy, so a requestEnded() that follows returns at once and does not start the next
    // upload.
    stop();
    if (step == Step::Video && m_screen.alert) m_screen.alert("Upload error", "Video failed to upload " + failure.description);
}

void QMBRMediaUploader::requestEnded() {
    auto keep = shared_from_this();
    // Not busy means that uploadFailed() has already stopped the chain.
    if (!m_busy) return;
    // A photo or video needs its media id to have arrived; a description also needs m_pendingAlt
    // to be empty. A request that ends with no answer leaves m_answered false and stops the chain
    // here.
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

void QMBRMediaUploader::hostedUploadDone(const std::string& url) {
    auto keep = shared_from_this();
    // The step tells which queue the sent item leaves, so it has to be read before next() resets
    // it.
    const Step step = m_step;
    m_attachments->raiseAttachCounter();
    // What leaves the queue is what was sent, whichever callback the host's answer came through.
    if (step == Step::HostedPhoto) m_attachments->popFirstPhoto();
    else if (step == Step::HostedVideo) m_attachments->popFirstVideo();
    else if (step == Step::Audio) m_attachments->setSelectedAudio(false);
    m_audioBytes.clear();
    m_videoBytes.clear();
    if (m_screen.appendLink) m_screen.appendLink(url);
    if (m_screen.dismissOverlay) m_screen.dismissOverlay();
    // Comes last, after the old overlay is gone: it may start another upload with its own overlay,
    // or post.
    next();
}

// Also used for problems found before an upload starts. The item stays in its queue, and the kept
// bytes are dropped because a new attempt reads them again.
void QMBRMediaUploader::hostedUploadFailed(const char* title, const std::string& message) {
    auto keep = shared_from_this();
    m_audioBytes.clear();
    m_videoBytes.clear();
    stop();
    if (m_screen.alert) m_screen.alert(title, message);
}

void QMBRMediaUploader::imageClientSucceededWithURL(QMBRImageClient&, const std::string& url) {
    // stop() sets the step to None, so an answer that arrives after the chain has ended is
    // ignored.
    if (m_step != Step::HostedPhoto) return;
    hostedUploadDone(url);
}

void QMBRMediaUploader::imageClientFailedWithError(QMBRImageClient&, const std::string& message) {
    if (m_step != Step::HostedPhoto) return;
    hostedUploadFailed(kPhotoErrorTitle, message);
}

void QMBRMediaUploader::videoClientSucceededWithURL(QMBRVideoClient&, const std::string& url) {
    // Both steps pass because both use this client; hostedUploadDone() goes by m_step to choose
    // what leaves the queue.
    if (m_step != Step::HostedVideo && m_step != Step::Audio) return;
    hostedUploadDone(url);
}

void QMBRMediaUploader::audioClientSucceededWithURL(QMBRVideoClient&, const std::string& url) {
    if (m_step != Step::HostedVideo && m_step != Step::Audio) return;
    hostedUploadDone(url);
}

void QMBRMediaUploader::videoClientAuthSucceededWithToken(QMBRVideoClient&, const std::string& token) {
    // The host handed out an upload token first: the video goes again, with it.
    if (m_step != Step::HostedVideo || m_videoBytes.empty()) return;
    // The repeat belongs to the same upload, so m_busy and m_step stay as they are and the next
    // answer is still accepted. With no idle client the chain stops and the video stays queued.
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRVideoClient>();
    if (!client) return stop();
    client->setDelegate(shared_from_this());
    client->upload(m_videoBytes, token, m_screen.text ? m_screen.text() : std::string());
}

void QMBRMediaUploader::videoClientFailedWithError(QMBRVideoClient&, const std::string& message) {
    // Failures of videos and audio clips both arrive here and are shown under the same title.
    if (m_step != Step::HostedVideo && m_step != Step::Audio) return;
    hostedUploadFailed(kVideoErrorTitle, message);
}
