/*
 * Changes the queues of photos, videos and audio that wait for upload. Each add checks its limits
 * before it touches a member, so a refusal leaves the queues as they were. A GIF is split between
 * its still in the photo list and its bytes beside it, and the removal paths keep the two in step.
 */
#include "compose/QMBRComposeAttachments.h"

#include "kit/graphics/Image.h"

bool QMBRComposeAttachments::addPhoto(std::shared_ptr<kit::Image> image, std::string path) {
    if (!image || m_photos.size() >= kMaxPhotos || !m_gifData.empty()) return false;
    m_selectedAudio = false;
    m_photos.push_back({std::move(image), {}, std::move(path)});
    return true;
}

bool QMBRComposeAttachments::addGif(std::shared_ptr<kit::Image> still, std::string bytes, std::string url) {
    // A queued audio clip also counts here, so it blocks a GIF, whereas addPhoto and addVideo drop
    // it.
    if (!still || !isGif(bytes) || hasQueued()) return false;
    m_photos.push_back({std::move(still), {}, {}});
    m_gifData = std::move(bytes);
    m_gifUrl = std::move(url);
    return true;
}

bool QMBRComposeAttachments::addVideo(std::string bytes) {
    // Exactly 5,242,880 bytes still passes; one more is refused.
    if (bytes.size() > kMaxVideoBytes) return false;
    m_selectedAudio = false;
    m_videos.push_back(std::make_shared<const std::string>(std::move(bytes)));
    return true;
}

void QMBRComposeAttachments::removePhotoAtIndex(size_t index) {
    if (index >= m_photos.size()) return;
    m_photos.erase(m_photos.begin() + std::ptrdiff_t(index));
    // Left behind, the GIF bytes would make addPhoto refuse every later photo.
    if (m_photos.empty()) {
        m_gifData.clear();
        m_gifUrl.clear();
    }
}

void QMBRComposeAttachments::removeVideoAtIndex(size_t index) {
    if (index < m_videos.size()) m_videos.erase(m_videos.begin() + std::ptrdiff_t(index));
}

void QMBRComposeAttachments::setDescription(size_t index, std::string text) {
    if (index < m_photos.size()) m_photos[index].description = std::move(text);
}

void QMBRComposeAttachments::replacePhoto(size_t index, std::shared_ptr<kit::Image> image) {
    if (index < m_photos.size() && image) m_photos[index].image = std::move(image);
}

void QMBRComposeAttachments::popFirstPhoto() {
    if (!m_photos.empty()) removePhotoAtIndex(0);
}

// With no videos, index 0 fails the bounds check and nothing happens.
void QMBRComposeAttachments::popFirstVideo() { removeVideoAtIndex(0); }

void QMBRComposeAttachments::clear() {
    m_photos.clear();
    m_videos.clear();
    m_gifData.clear();
    m_gifUrl.clear();
    m_selectedAudio = false;
    m_attachCounter = 0;
}
