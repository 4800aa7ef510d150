#pragma once
// What a compose screen has attached and not yet uploaded: photos (each with its description),
// an animated GIF (its still image is the one photo), videos and the recorded audio clip, with the
// limits that hold between them. The queues shrink only when an upload succeeds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class Image;
}

class QMBRComposeAttachments {
public:
    static constexpr size_t kMaxPhotos = 4;
    static constexpr size_t kMaxVideoBytes = 5 * 1024 * 1024;

    struct Photo {
        std::shared_ptr<kit::Image> image;
        std::string description;  // empty: none
        std::string path;         // the file it came from, when it came from one
    };

    const std::vector<Photo>& photos() const { return m_photos; }
    std::vector<Photo>& photos() { return m_photos; }
    // Shared, so an upload sends a video from these bytes rather than a copy of them.
    const std::vector<std::shared_ptr<const std::string>>& videoArray() const { return m_videos; }
    const std::string& gifData() const { return m_gifData; }
    const std::string& gifUrl() const { return m_gifUrl; }
    bool selectedAudio() const { return m_selectedAudio; }
    void setSelectedAudio(bool v) { m_selectedAudio = v; }
    int32_t attachCounter() const { return m_attachCounter; }
    void raiseAttachCounter() { ++m_attachCounter; }

    // Photos + videos + the audio clip: the number the attachments badge shows.
    size_t count() const { return m_photos.size() + m_videos.size() + (m_selectedAudio ? 1 : 0); }
    bool hasQueued() const { return count() > 0; }
    // Nothing more may be picked: a GIF, four photos, a video or the audio clip is queued.
    bool pickingClosed() const {
        return !m_gifData.empty() || m_photos.size() >= kMaxPhotos || !m_videos.empty() || m_selectedAudio;
    }

    // A picked photo: queued with no description; drops a queued audio clip. False when four are
    // already queued or a GIF is.
    bool addPhoto(std::shared_ptr<kit::Image> image, std::string path = {});
    // An animated GIF: its still image and its file bytes, alone. False when anything is queued
    // or the bytes are not a GIF.
    bool addGif(std::shared_ptr<kit::Image> still, std::string bytes, std::string url = {});
    // A picked video as one entry; false (nothing queued) above kMaxVideoBytes. Drops the audio clip.
    bool addVideo(std::string bytes);
    // Keeps photos and descriptions together; removing the last photo also drops the GIF.
    void removePhotoAtIndex(size_t index);
    void removeVideoAtIndex(size_t index);
    void removeAudio() { m_selectedAudio = false; }
    void setDescription(size_t index, std::string text);
    // Replaces a photo's image, keeping its description (an edited photo).
    void replacePhoto(size_t index, std::shared_ptr<kit::Image> image);
    // The first photo and the first video leave the queue once uploaded.
    void popFirstPhoto();
    void popFirstVideo();
    void clear();

    // "GIF8" at the start of a file.
    static bool isGif(const std::string& bytes) { return bytes.rfind("GIF8", 0) == 0; }

private:
    std::vector<Photo> m_photos;
    std::vector<std::shared_ptr<const std::string>> m_videos;
    std::string m_gifData;
    std::string m_gifUrl;
    bool m_selectedAudio = false;
    int32_t m_attachCounter = 0;
};
