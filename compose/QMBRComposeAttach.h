#pragma once
// The attachments side of one compose screen: the photo menu and the file chooser behind it, the
// thumbnail strip, the photo menu of each thumbnail (view, describe, edit, remove), a GIF chosen
// in the GIF picker, a recorded audio clip, and the uploads that run before the tweet is posted.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/system/FileChooser.h"

namespace kit {
class AlertController;
class Button;
class Image;
class ViewController;
class UrlSession;
}  // namespace kit
class QMBRAttachmentView;
class QMBRComposeAttachments;
class QMBRComposeLocation;
class QMBRMediaUploader;
class QMBRTweetPostViewController;

class QMBRComposeAttach final : public std::enable_shared_from_this<QMBRComposeAttach> {
public:
    static constexpr const char* kMenuTitle = "Post a photo or video";
    // A remote GIF or image larger than this is refused.
    static constexpr size_t kMaxRemoteBytes = 15 * 1024 * 1024;

    static std::shared_ptr<QMBRComposeAttach> make(std::weak_ptr<QMBRTweetPostViewController> screen);
    ~QMBRComposeAttach();

    const std::shared_ptr<QMBRComposeAttachments>& attachments() const { return m_attachments; }
    const std::shared_ptr<QMBRMediaUploader>& uploader() const { return m_uploader; }
    std::shared_ptr<QMBRAttachmentView> attachmentView() const { return m_attachmentView; }
    // The screen's location (made on first use).
    const std::shared_ptr<QMBRComposeLocation>& location();
    // The location if one was made (null otherwise).
    const std::shared_ptr<QMBRComposeLocation>& madeLocation() const { return m_location; }

    // ---- Picking ----
    // The photo button: the library at once while one to three photos (no GIF) are queued, else
    // the "Post a photo or video" menu (returned, to be presented by the caller).
    std::shared_ptr<kit::AlertController> cameraButtonPushed();
    // The file chooser, filtered to images and videos, or to images only.
    void showImagePicker();
    void showImagePickerOnly();
    // A file the user chose (or dropped): decoded off the main thread, then queued.
    void pickedFile(const kit::ChosenFile& file);
    // Queues file bytes of a picked item as a photo, GIF or video; false when nothing was queued.
    bool attachPickedBytes(const std::string& bytes, const std::string& mimeType, const std::string& path,
                           std::shared_ptr<kit::Image> decoded = nullptr);
    // The newest picture in the user's pictures folder.
    void lastSavedPhoto();
    void clearAllAttachments();
    // The GIF picker's choice: fetched (2xx, a GIF by its first bytes, at most kMaxRemoteBytes)
    // and queued alone; a failure takes the overlay down and says so.
    void gifViewControllerDidDisappear(const std::string& url);
    // The audio recorder's answer.
    void audioViewControllerDidDisappear(bool recorded);
    // An edit of a tweet with photos: each photo is fetched, in order, and queued with its
    // description, so the new tweet carries them again. `done` is told whether every one came.
    void attachTweetPhotos(std::vector<std::string> urls, std::vector<std::string> descriptions,
                           std::function<void(bool)> done);

    // ---- The strip ----
    void showAttachmentView();
    void removeAttachmentView();
    void updateAttachmentView();
    // Lays the strip out under the toolbar; returns the height it takes.
    double layoutStrip(double width, double top);
    // The menu of thumbnail i ("Attachment %d"), presented on the screen.
    void showOptionMenu(size_t index);
    void removeThumbnailAtIndex(size_t index);
    void removeVideoAtIndex(size_t index);
    void removeAudio();
    // For screen-reader users: a button naming how many items are attached, which opens the list of
    // them (the thumbnails alone say nothing to a screen reader). Null when it is not shown.
    const std::shared_ptr<kit::Button>& attachmentsButton() const { return m_attachmentsButton; }
    void updateAttachmentsButton();
    // The list of the attachments, presented over the composer.
    std::shared_ptr<kit::ViewController> viewAttachments();
    void addPhotoDescription(size_t index, const std::string& text);
    // The "Add a photo description" prompt for photo i, its field holding the current description;
    // either button keeps what was typed, then `answered` runs.
    std::shared_ptr<kit::AlertController> describePhoto(size_t index, std::function<void()> answered = {});
    // A newly attached photo is described at once only for a screen-reader user who asked for
    // image descriptions in the accessibility settings.
    static bool asksForDescriptions();
    void editPhoto(size_t index);

    // ---- Accounts ----
    // The chooser of the accounts the tweet goes out from (the current one ticked at first).
    void showAccountsChooser();

    // ---- Sending ----
    // Before the tweet goes: uploads the first queued item and answers true, or false when
    // nothing is queued (the tweet goes as it is).
    bool postMedia();

private:
    explicit QMBRComposeAttach(std::weak_ptr<QMBRTweetPostViewController> screen) : m_screen(std::move(screen)) {}
    // Something was queued. For a new photo the description prompt may follow; then (or at once)
    // the uploads start when the user asked for them to run ahead of Send.
    void attached(bool newPhoto = false);
    void alert(const std::string& title, const std::string& message);
    void present(const std::shared_ptr<kit::ViewController>& controller);
    void chooseWith(kit::FileChooserRequest request);

    std::weak_ptr<QMBRTweetPostViewController> m_screen;
    std::shared_ptr<QMBRComposeAttachments> m_attachments;
    std::shared_ptr<QMBRMediaUploader> m_uploader;
    std::shared_ptr<QMBRAttachmentView> m_attachmentView;
    std::shared_ptr<kit::Button> m_attachmentsButton;
    std::shared_ptr<kit::UrlSession> m_gifDownload;
    std::shared_ptr<kit::UrlSession> m_photoDownload;
    void fetchTweetPhoto(std::shared_ptr<std::vector<std::pair<std::string, std::string>>> left,
                         std::function<void(bool)> done);
    std::shared_ptr<QMBRComposeLocation> m_location;
    kit::Token m_delay;
};
