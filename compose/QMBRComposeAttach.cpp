/*
 * Connects the compose screen with its attachment queue, the thumbnail strip and the uploader.
 * Files, downloaded GIFs and another tweet's photos enter the queue by different routes but meet
 * in attached(), which refreshes the screen and starts the upload ahead of Send. Removing items
 * changes the queue first and then redraws what depends on it. The screen and this object are held
 * weakly in callbacks, so late answers from downloads, menus or the uploader find nothing and
 * stop.
 */
#include "compose/QMBRComposeAttach.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "services/CorvanaScreenFactory.h"
#include "net/KWEAnimatedGIFUtility.h"
#include "compose/QMBRAttachmentView.h"
#include "compose/QMBRAttachmentsViewController.h"
#include "compose/QMBRComposeAccountsViewController.h"
#include "compose/QMBRComposeAttachments.h"
#include "compose/QMBRComposeLocation.h"
#include "compose/QMBRMediaUploader.h"
#include "compose/QMBRPhotoEditor.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/net/UrlSession.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"

namespace {

// Nothing is returned only when the file cannot be opened; an empty file gives an empty string.
// Binary mode keeps the bytes as they are.
std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isVideoType(const std::string& mime) { return mime.starts_with("video/"); }

// A picture's bytes as an image; a GIF as its first frame.
std::shared_ptr<kit::Image> decodePicture(const std::string& bytes) {
    if (QMBRComposeAttachments::isGif(bytes)) {
        auto decoded = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(bytes);
        return decoded ? decoded->image() : nullptr;
    }
    return kit::Image::decode(bytes);
}

// The folder the desktop keeps the user's pictures in.
std::string picturesFolder() {
    // An empty variable counts as unset. With HOME set to /home/ann the fallback is
    // /home/ann/Pictures.
    if (const char* custom = std::getenv("XDG_PICTURES_DIR"); custom && *custom) return custom;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Pictures";
}

}  // namespace

std::shared_ptr<QMBRComposeAttach> QMBRComposeAttach::make(std::weak_ptr<QMBRTweetPostViewController> screen) {
    auto attach = std::shared_ptr<QMBRComposeAttach>(new QMBRComposeAttach(std::move(screen)));
    attach->m_attachments = std::make_shared<QMBRComposeAttachments>();
    // The uploader is owned by this object and keeps these callbacks, so a strong pointer in them
    // would form a cycle and neither would be freed.
    std::weak_ptr<QMBRComposeAttach> weak = attach;
    QMBRMediaUploader::Screen events;
    events.showOverlay = [weak](const std::string& text) {
        if (auto self = weak.lock()) {
            if (auto s = self->m_screen.lock()) s->showHud(text);
        }
    };
    // The strip is redrawn as the overlay goes, so it shows whatever the queue holds by then.
    events.dismissOverlay = [weak] {
        if (auto self = weak.lock()) {
            if (auto s = self->m_screen.lock()) s->dismissHud();
            self->updateAttachmentView();
        }
    };
    events.alert = [weak](const std::string& title, const std::string& message) {
        if (auto self = weak.lock()) self->alert(title, message);
    };
    events.addMedia = [weak](const std::string& id) {
        if (auto self = weak.lock()) {
            if (auto s = self->m_screen.lock()) s->mediaArray().push_back(id);
        }
    };
    events.appendLink = [weak](const std::string& url) {
        auto self = weak.lock();
        auto s = self ? self->m_screen.lock() : nullptr;
        if (!s) return;
        // The link is added to the field and then copied to the shared compose state, so both hold
        // the same text before the length is refreshed.
        s->textView()->setText(s->textView()->text() + " " + url);
        QMBRTwitterPost::shardInstance()->updateText(s->textView()->text());
        s->updateTextLengthView();
    };
    events.text = [weak]() -> std::string {
        auto self = weak.lock();
        auto s = self ? self->m_screen.lock() : nullptr;
        return s ? s->textView()->text() : std::string();
    };
    events.post = [weak] {
        auto self = weak.lock();
        if (auto s = self ? self->m_screen.lock() : nullptr) s->attachmentsUploaded();
    };
    // The queue has to exist by now, because the uploader shares this very object instead of
    // receiving a copy.
    attach->m_uploader = QMBRMediaUploader::make(attach->m_attachments, std::move(events));
    return attach;
}

const std::shared_ptr<QMBRComposeLocation>& QMBRComposeAttach::location() {
    // Made on first use. The reference returned is to the member, so it lasts only as long as this
    // object.
    if (!m_location) m_location = QMBRComposeLocation::make(m_screen);
    return m_location;
}

QMBRComposeAttach::~QMBRComposeAttach() {
    // Without the cancel, a transfer would go on for a result that its callbacks, finding the
    // object gone, would drop.
    if (m_gifDownload) m_gifDownload->cancel();
    if (m_photoDownload) m_photoDownload->cancel();
}

void QMBRComposeAttach::attachTweetPhotos(std::vector<std::string> urls, std::vector<std::string> descriptions,
                                          std::function<void(bool)> done) {
    auto left = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    for (size_t i = 0; i < urls.size(); ++i) {
        // Descriptions may be fewer than the addresses: with three photos and one description, the
        // second and third get an empty one, which is never stored.
        left->emplace_back(urls[i], i < descriptions.size() ? descriptions[i] : std::string());
    }
    if (auto s = m_screen.lock(); s && !left->empty()) s->showHud("Downloading attached media...");
    fetchTweetPhoto(std::move(left), std::move(done));
}

// One at a time, so the photos keep the tweet's order.
void QMBRComposeAttach::fetchTweetPhoto(std::shared_ptr<std::vector<std::pair<std::string, std::string>>> left,
                                        std::function<void(bool)> done) {
    // The end of the chain, also reached at once for an empty list. attached() runs here a single
    // time for the whole batch, so the upload does not start after each photo.
    if (left->empty()) {
        if (auto s = m_screen.lock()) s->dismissHud();
        attached();
        if (done) done(true);
        return;
    }
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) {
        // Chunks are added until the body has passed the limit, and later ones are dropped. The
        // body may thus end up longer than kMaxRemoteBytes, and that excess is how the completion
        // below recognises an oversized photo.
        if (body->size() <= kMaxRemoteBytes) body->append(chunk);
    };
    // When this object has gone meanwhile, the chain ends here and done is not called.
    callbacks.didComplete = [weak, body, status, left, done](const std::optional<kit::UrlError>& error) {
        auto self = weak.lock();
        if (!self) return;
        self->m_photoDownload.reset();
        std::shared_ptr<kit::Image> image;
        if (!error && *status >= 200 && *status <= 299 && body->size() <= kMaxRemoteBytes) image = decodePicture(*body);
        const std::string description = left->front().second;
        // One failed download, unreadable picture or refusal by the queue ends the batch: the
        // photos before it stay attached, those after it are not fetched, and done gets false.
        if (!image || !self->m_attachments->addPhoto(image)) {
            if (auto s = self->m_screen.lock()) s->dismissHud();
            self->attached();
            if (done) done(false);
            return;
        }
        if (!description.empty()) {
            // The photo just added is the last in the queue, so its index is the size less one.
            self->m_attachments->setDescription(self->m_attachments->photos().size() - 1, description);
        }
        // The finished entry must go before the next call, which again takes the front of the
        // list; otherwise the same photo would be fetched again.
        left->erase(left->begin());
        self->fetchTweetPhoto(left, done);
    };
    kit::UrlRequest request;
    request.url = left->front().first;
    request.timeoutSeconds = 30;
    m_photoDownload = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_photoDownload->start();
}

void QMBRComposeAttach::alert(const std::string& title, const std::string& message) {
    auto a = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    present(a);
}

void QMBRComposeAttach::present(const std::shared_ptr<kit::ViewController>& controller) {
    if (auto s = m_screen.lock()) s->presentViewController(controller, true);
}

// ---- Picking ----

std::shared_ptr<kit::AlertController> QMBRComposeAttach::cameraButtonPushed() {
    const auto& a = *m_attachments;
    // With at least one photo, room for more and nothing else attached, the only sensible choice
    // is another picture, so the chooser opens directly and null is returned. In the other cases
    // the sheet is returned unshown, and the caller has to present it.
    if (a.gifData().empty() && !a.photos().empty() && a.photos().size() < QMBRComposeAttachments::kMaxPhotos &&
        a.videoArray().empty() && !a.selectedAudio()) {
        showImagePickerOnly();
        return nullptr;
    }
    auto sheet = kit::AlertController::make(kMenuTitle, "", kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
    // Wraps a member function as a menu action that does nothing once this object is gone.
    auto on = [weak](void (QMBRComposeAttach::*fn)()) {
        return [weak, fn](const kit::AlertAction&) {
            if (auto self = weak.lock()) ((*self).*fn)();
        };
    };
    // When the queue takes nothing more, clearing it is the only action offered besides Cancel.
    if (a.pickingClosed()) {
        sheet->addAction({"Clear All Attachments", kit::AlertActionStyle::Destructive,
                          on(&QMBRComposeAttach::clearAllAttachments)});
    } else if (!QMBRTwitterPost::shardInstance()->isNewDirectMessage()) {
        // A desktop has no camera to take a photo with: the library and the newest picture.
        sheet->addAction({"Choose from Library", kit::AlertActionStyle::Default, on(&QMBRComposeAttach::showImagePicker)});
        sheet->addAction({"Last Saved Photo", kit::AlertActionStyle::Default, on(&QMBRComposeAttach::lastSavedPhoto)});
    } else {
        sheet->addAction({"Choose from Library", kit::AlertActionStyle::Default, on(&QMBRComposeAttach::showImagePicker)});
        sheet->addAction({"Find Gifs", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              auto self = weak.lock();
                              if (auto s = self ? self->m_screen.lock() : nullptr) {
                                  CorvanaScreenFactory::present(*s, QMBRTweetPostViewController::kGifScreen,
                                                                kit::Value(kit::Value::Dictionary{
                                                                    {"composer", kit::Value::object(s)}}));
                              }
                          }});
    }
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    return sheet;
}

void QMBRComposeAttach::chooseWith(kit::FileChooserRequest request) {
    std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
    kit::FileChooser::shared()->chooseFile(request, [weak](std::optional<kit::ChosenFile> file) {
        auto self = weak.lock();
        // No file means the chooser ended without a choice, and then nothing changes.
        if (self && file) self->pickedFile(*file);
    });
}

void QMBRComposeAttach::showImagePicker() { chooseWith({"Choose from Library", {"image/*", "video/*"}}); }

void QMBRComposeAttach::showImagePickerOnly() { chooseWith({"Choose from Library", {"image/*"}}); }

void QMBRComposeAttach::pickedFile(const kit::ChosenFile& file) {
    // The type the chooser reports wins; the file is examined only when there is none.
    std::string mime = file.mimeType.empty() ? kit::FileChooser::mimeTypeOfFile(file.path) : file.mimeType;
    struct Decoded {
        std::optional<std::string> bytes;
        std::shared_ptr<kit::Image> image;
    };
    std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
    const std::string path = file.path;
    // Reading and decoding a large picture would stall the screen: both run off the main thread.
    kit::dispatch::async<std::shared_ptr<Decoded>>(
        [path, mime] {
            auto out = std::make_shared<Decoded>();
            out->bytes = readWholeFile(path);
            // A video is left undecoded, so its image stays null. A picture that cannot be decoded
            // also comes back with a null image, and attachPickedBytes reports it.
            if (out->bytes && !isVideoType(mime)) out->image = decodePicture(*out->bytes);
            return out;
        },
        [weak, path, mime](std::shared_ptr<Decoded> decoded) {
            // The composer may have closed while the file was being read; the result is then
            // dropped.
            auto self = weak.lock();
            if (!self) return;
            if (!decoded->bytes) return self->alert("Library Error", "The file could not be read");
            self->attachPickedBytes(*decoded->bytes, mime, path, decoded->image);
        });
}

// Returns true only when the item entered the queue. decoded may be null, in which case the
// picture is decoded here, on the calling thread. Too large a video and an unreadable picture
// raise an alert, while a picture the queue refuses just gives false.
bool QMBRComposeAttach::attachPickedBytes(const std::string& bytes, const std::string& mimeType,
                                          const std::string& path, std::shared_ptr<kit::Image> decoded) {
    auto& a = *m_attachments;
    if (isVideoType(mimeType)) {
        if (!a.addVideo(bytes)) {
            alert("Too big", "Sorry this video is too large to be uploaded to Twitter");
            return false;
        }
        attached();
        return true;
    }
    if (!decoded) decoded = decodePicture(bytes);
    if (!decoded) {
        alert("Library Error", "The picture could not be read");
        return false;
    }
    // An animated GIF goes as its file; it has to be alone.
    const bool gif = QMBRComposeAttachments::isGif(bytes) && !a.hasQueued();
    bool ok = gif ? a.addGif(decoded, bytes) : a.addPhoto(decoded, path);
    if (!ok) return false;
    // A GIF passes false, so no description is asked for it.
    attached(!gif);
    return true;
}

bool QMBRComposeAttach::asksForDescriptions() {
    // Both are needed: a running screen reader and the user's "extAltText" setting.
    return QMBRAccessibilityUtils::isVoiceOverRunning() && kit::UserDefaults::standardUserDefaults().boolForKey("extAltText");
}

// The common last step after something was added. The upload starts at once unless a description
// is to be asked for; then it starts from the prompt's answer. With no screen left, only the strip
// and the attachments button are brought up to date.
void QMBRComposeAttach::attached(bool newPhoto) {
    auto s = m_screen.lock();
    if (s) {
        s->updateTextLengthView();
        s->sendButton()->setEnabled(true);
    }
    if (!m_attachments->photos().empty()) showAttachmentView();
    updateAttachmentsButton();
    if (!s) return;
    if (newPhoto && m_attachments->gifData().empty() && !m_attachments->photos().empty() && asksForDescriptions()) {
        // Asked once the picker has gone; an upload ahead of Send waits for the answer, so the
        // description goes out with the photo.
        const size_t index = m_attachments->photos().size() - 1;
        std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
        // The index is fixed now, before the wait, so the prompt refers to the photo just added.
        m_delay = kit::RunLoop::main().after(0.5, [weak, index] {
            auto self = weak.lock();
            if (!self) return;
            // Either button of the prompt calls this block, so choosing Cancel does not leave the
            // upload waiting.
            self->present(self->describePhoto(index, [weak] {
                auto self = weak.lock();
                if (auto screen = self ? self->m_screen.lock() : nullptr) screen->uploadInAdvance();
            }));
        });
        return;
    }
    s->uploadInAdvance();
}

// Builds the prompt without showing it. An index past the end gives an empty field instead of an
// error. answered may be empty, as it is when the prompt comes from the thumbnail menu.
std::shared_ptr<kit::AlertController> QMBRComposeAttach::describePhoto(size_t index, std::function<void()> answered) {
    auto prompt = kit::AlertController::make("Add a photo description", "", kit::AlertControllerStyle::Alert);
    const std::string current =
        index < m_attachments->photos().size() ? m_attachments->photos()[index].description : std::string();
    prompt->addTextFieldWithConfigurationHandler([current](kit::TextField& field) { field.setText(current); });
    std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
    // The prompt owns its actions and the actions need the prompt's field, so they hold it weakly
    // to avoid a cycle.
    std::weak_ptr<kit::AlertController> weakPrompt = prompt;
    auto store = [weak, weakPrompt, index, answered](const kit::AlertAction&) {
        auto self = weak.lock();
        auto p = weakPrompt.lock();
        // The photo may have been removed while the prompt was open, so the index is checked
        // again. answered still runs afterwards, whether or not anything was stored.
        if (self && p && !p->textFields().empty() && index < self->m_attachments->photos().size()) {
            self->addPhotoDescription(index, p->textFields().front()->text());
        }
        if (answered) answered();
    };
    // Whichever button is pressed, the field's text is kept.
    prompt->addAction({"Cancel", kit::AlertActionStyle::Cancel, store});
    prompt->addAction({"OK", kit::AlertActionStyle::Default, store});
    return prompt;
}

void QMBRComposeAttach::lastSavedPhoto() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::optional<fs::directory_entry> newest;
    // Looks at the folder itself, not at its subfolders. With the error code, a missing folder
    // gives an empty loop and ends in the alert below instead of an exception.
    for (const auto& entry : fs::directory_iterator(picturesFolder(), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (!kit::FileChooser::mimeTypeOfFile(entry.path().string()).starts_with("image/")) continue;
        // Strictly later, so of two pictures with the same time the first one met stays.
        if (!newest || entry.last_write_time(ec) > newest->last_write_time(ec)) newest = entry;
    }
    if (!newest) return alert("Library Error", "There are no pictures in " + picturesFolder());
    // From here the picture takes the same route as one chosen by hand.
    pickedFile({newest->path().string(), kit::FileChooser::mimeTypeOfFile(newest->path().string())});
}

void QMBRComposeAttach::clearAllAttachments() {
    // The queue is emptied first, because the button and the text length are worked out from it.
    m_attachments->clear();
    removeAttachmentView();
    updateAttachmentsButton();
    if (auto s = m_screen.lock()) s->updateTextLengthView();
}

void QMBRComposeAttach::gifViewControllerDidDisappear(const std::string& url) {
    auto screen = m_screen.lock();
    // An empty address means no GIF was chosen, and the queue stays as it is.
    if (!screen || url.empty()) return;
    screen->showHud("Downloading GIF...");
    // A newer choice replaces a download still running, so two GIFs do not compete for the queue.
    if (m_gifDownload) m_gifDownload->cancel();
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    auto type = std::make_shared<std::string>();
    auto tooBig = std::make_shared<bool>(false);
    std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status, type](const kit::UrlResponse& r) {
        *status = r.statusCode;
        *type = r.headers.value("Content-Type").value_or("");
    };
    callbacks.didReceiveData = [weak, body, tooBig](const std::string& chunk) {
        // Once the limit is passed, chunks that still arrive are ignored, so the cleared body does
        // not grow again.
        if (*tooBig) return;
        body->append(chunk);
        if (body->size() > kMaxRemoteBytes) {
            *tooBig = true;
            body->clear();
            if (auto self = weak.lock(); self && self->m_gifDownload) self->m_gifDownload->cancel();
            // The message is posted to the main loop, so it is shown after this data callback has
            // returned.
            kit::RunLoop::main().post([weak] {
                auto self = weak.lock();
                if (!self) return;
                if (auto s = self->m_screen.lock()) s->dismissHud();
                self->alert("GIF Error", "The GIF is too large to attach");
            });
        }
    };
    callbacks.didComplete = [weak, body, status, type, url](const std::optional<kit::UrlError>& error) {
        auto self = weak.lock();
        if (!self) return;
        self->m_gifDownload.reset();
        auto s = self->m_screen.lock();
        if (!s) return;
        s->dismissHud();
        // Servers may send no type or a generic one, so both are let through, and a prefix test
        // accepts "image/gif; charset=binary". The type is only a first filter: the bytes
        // themselves must also pass isGif.
        const bool typed = type->empty() || type->starts_with("image/gif") || type->starts_with("application/octet-stream");
        if (error || *status < 200 || *status > 299 || !typed || !QMBRComposeAttachments::isGif(*body)) {
            return self->alert("GIF Error", "The GIF could not be downloaded");
        }
        // The first frame serves as the picture in the strip, while the full bytes and the address
        // go into the queue with it.
        auto still = decodePicture(*body);
        if (!still || !self->m_attachments->addGif(still, *body, url)) {
            return self->alert("GIF Error", "The GIF could not be attached");
        }
        self->attached();
    };
    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = 30;
    m_gifDownload = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_gifDownload->start();
}

void QMBRComposeAttach::audioViewControllerDidDisappear(bool recorded) {
    // False clears the flag, so leaving the recorder without a recording also withdraws an earlier
    // one. Only a new recording starts an upload.
    m_attachments->setSelectedAudio(recorded);
    if (auto s = m_screen.lock()) {
        s->updateTextLengthView();
        if (recorded) s->uploadInAdvance();
    }
}

// ---- The strip ----

void QMBRComposeAttach::showAttachmentView() {
    // showAttachmentView and updateAttachmentView call each other. The loop ends because the strip
    // is stored in m_attachmentView before the update, which then finds it and fills it. With no
    // photos the update takes the strip away again.
    auto s = m_screen.lock();
    if (!s || !s->view()) return;
    if (!m_attachmentView) {
        // The place is provisional; layoutStrip gives the strip its real top and width.
        m_attachmentView = QMBRAttachmentView::initWithFrame(kit::Rect(0, 0, s->view()->bounds().width(),
                                                                       QMBRAttachmentView::kHeight));
        std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
        m_attachmentView->setOnThumbnail([weak](size_t i) {
            if (auto self = weak.lock()) self->showOptionMenu(i);
        });
        m_attachmentView->setOnAdd([weak] {
            if (auto self = weak.lock()) self->showImagePickerOnly();
        });
        s->view()->addSubview(m_attachmentView);
    }
    updateAttachmentView();
    s->view()->setNeedsLayout();
    s->view()->layoutIfNeeded();
}

void QMBRComposeAttach::removeAttachmentView() {
    if (!m_attachmentView) return;
    m_attachmentView->removeFromSuperview();
    // Dropped as well as removed, so layoutStrip returns 0 and the next photo builds a new strip.
    m_attachmentView.reset();
    if (auto s = m_screen.lock(); s && s->view()) {
        s->view()->setNeedsLayout();
        s->view()->layoutIfNeeded();
    }
}

void QMBRComposeAttach::updateAttachmentView() {
    if (m_attachments->photos().empty()) return removeAttachmentView();
    if (!m_attachmentView) return showAttachmentView();
    std::vector<std::shared_ptr<kit::Image>> images;
    for (const auto& p : m_attachments->photos()) images.push_back(p.image);
    m_attachmentView->setPhotos(std::move(images));
    // Either sign of a GIF is enough, its bytes or its address; the strip then shows no add
    // button.
    m_attachmentView->setContainsGif(!m_attachments->gifData().empty() || !m_attachments->gifUrl().empty());
    // The setters above only store values, so the strip must be redrawn after both.
    m_attachmentView->drawThumbnails(true);
}

// Returns the height the strip takes up, so the caller can place what follows below it. At a width
// of 320 the strip is hidden and the result is 0; at 321 it is shown and the result is kHeight.
double QMBRComposeAttach::layoutStrip(double width, double top) {
    // The strip needs room for four useful thumbnails.
    if (!m_attachmentView || width <= 320) {
        if (m_attachmentView) m_attachmentView->setHidden(true);
        return 0;
    }
    m_attachmentView->setHidden(false);
    m_attachmentView->setFrame(kit::Rect(0, top, width, QMBRAttachmentView::kHeight));
    if (auto parent = m_attachmentView->superview()) parent->bringSubviewToFront(*m_attachmentView);
    return QMBRAttachmentView::kHeight;
}

void QMBRComposeAttach::showOptionMenu(size_t index) {
    if (index >= m_attachments->photos().size()) return;
    // Titles count from one: index 0 reads "Attachment 1".
    auto sheet = kit::AlertController::make("Attachment " + std::to_string(index + 1), "",
                                            kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
    sheet->addAction({"View Image", kit::AlertActionStyle::Default, [weak, index](const kit::AlertAction&) {
                          auto self = weak.lock();
                          auto s = self ? self->m_screen.lock() : nullptr;
                          // The menu can outlast the photo it was opened for, so the index is
                          // checked again when the action runs.
                          if (!s || index >= self->m_attachments->photos().size()) return;
                          const auto& photo = self->m_attachments->photos()[index];
                          kit::Value::Dictionary params{{"image", kit::Value::object(photo.image)}};
                          // Only a photo that came from a file has a path; one fetched from a
                          // tweet is shown from memory alone.
                          if (!photo.path.empty()) params["url"] = kit::Value("file://" + photo.path);
                          CorvanaScreenFactory::present(*s, "viewer", kit::Value(std::move(params)));
                      }});
    const bool gif = !m_attachments->gifData().empty() || !m_attachments->gifUrl().empty();
    // Description and editing are left out for a GIF, whose picture here is just its first frame.
    if (!gif) {
        sheet->addAction({"Add Photo Description", kit::AlertActionStyle::Default, [weak, index](const kit::AlertAction&) {
                              if (auto self = weak.lock()) self->present(self->describePhoto(index));
                          }});
        sheet->addAction({"Edit Photo", kit::AlertActionStyle::Default, [weak, index](const kit::AlertAction&) {
                              if (auto self = weak.lock()) self->editPhoto(index);
                          }});
    }
    sheet->addAction({"Remove Image", kit::AlertActionStyle::Destructive, [weak, index](const kit::AlertAction&) {
                          if (auto self = weak.lock()) self->removeThumbnailAtIndex(index);
                      }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    present(sheet);
}

void QMBRComposeAttach::removeThumbnailAtIndex(size_t index) {
    m_attachments->removePhotoAtIndex(index);
    // Removing the last photo takes the strip away too, as the update finds the queue empty.
    updateAttachmentView();
    updateAttachmentsButton();
    if (auto s = m_screen.lock()) s->updateTextLengthView();
}

void QMBRComposeAttach::removeVideoAtIndex(size_t index) {
    m_attachments->removeVideoAtIndex(index);
    updateAttachmentsButton();
    if (auto s = m_screen.lock()) s->updateTextLengthView();
}

void QMBRComposeAttach::removeAudio() {
    m_attachments->removeAudio();
    updateAttachmentsButton();
    if (auto s = m_screen.lock()) s->updateTextLengthView();
}

void QMBRComposeAttach::updateAttachmentsButton() {
    auto s = m_screen.lock();
    const size_t count = m_attachments->count();
    // The library button follows the count in any case; the extra button below is only for a
    // running screen reader.
    if (s) s->setLibraryButton(count > 0);
    if (!s || !s->view() || count == 0 || !QMBRAccessibilityUtils::isVoiceOverRunning()) {
        if (m_attachmentsButton) m_attachmentsButton->removeFromSuperview();
        m_attachmentsButton.reset();
        return;
    }
    // An existing button is kept, and just its title, label and place are refreshed on each call.
    if (!m_attachmentsButton) {
        m_attachmentsButton = kit::Button::make(kit::ButtonType::System);
        std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
        m_attachmentsButton->addTarget([weak](kit::Control&) {
            if (auto self = weak.lock()) self->viewAttachments();
        }, kit::ControlEventTouchUpInside);
        s->view()->addSubview(m_attachmentsButton);
    }
    const std::string title = std::to_string(count);
    m_attachmentsButton->setTitle(title);
    m_attachmentsButton->setAccessibilityLabel(count == 1 ? "1 attachment" : title + " attachments");
    const kit::Rect b = s->view()->bounds();
    // A 44-point button with 8 points left free at the right and bottom: in a view 400 wide it
    // runs from x 348 to 392.
    m_attachmentsButton->setFrame(kit::Rect(b.width() - 52, b.height() - 52, 44, 44));
}

std::shared_ptr<kit::ViewController> QMBRComposeAttach::viewAttachments() {
    auto s = m_screen.lock();
    if (!s || !m_attachments->hasQueued()) return nullptr;
    // A screen presents one controller at a time, so what is already shown goes first, without
    // animation, to make room at once.
    if (auto shown = s->presentedViewController()) shown->dismissViewControllerAnimated(false);
    // The list gets a weak pointer to this object and calls removeThumbnailAtIndex,
    // removeVideoAtIndex or removeAudio when a row is deleted. The return value is that list, not
    // the navigation controller around it.
    auto list = QMBRAttachmentsViewController::make(weak_from_this());
    auto navigation = kit::NavigationController::initWithRootViewController(list);
    navigation->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
    present(navigation);
    return list;
}

void QMBRComposeAttach::addPhotoDescription(size_t index, const std::string& text) {
    m_attachments->setDescription(index, text);
}

void QMBRComposeAttach::editPhoto(size_t index) {
    auto s = m_screen.lock();
    if (!s || index >= m_attachments->photos().size() || !m_attachments->gifData().empty()) return;
    std::weak_ptr<QMBRComposeAttach> weak = shared_from_this();
    // Kept to recognise the photo later by identity, since an index alone may point to another
    // photo after a removal.
    auto original = m_attachments->photos()[index].image;
    QMBRPhotoEditor::shared()->edit(
        *s, original,
        [weak, index, original](std::shared_ptr<kit::Image> edited) {
            auto self = weak.lock();
            // The queue may have changed while the editor was open: only the same photo is replaced.
            if (!self || index >= self->m_attachments->photos().size() ||
                self->m_attachments->photos()[index].image != original) {
                return;
            }
            // The strip holds its own list of pictures, so it must be refreshed after the queue
            // changes.
            self->m_attachments->replacePhoto(index, std::move(edited));
            self->updateAttachmentView();
        },
        {});
}

// ---- Accounts ----

void QMBRComposeAttach::showAccountsChooser() {
    auto s = m_screen.lock();
    if (!s) return;
    // With no current account the chooser starts with nothing ticked rather than with an entry no row matches.
    if (s->userArray().empty() && QMBRCurrentAccount::isSet()) s->userArray().push_back(QMBRCurrentAccount::rowIdText());
    auto navigation = kit::NavigationController::initWithRootViewController(QMBRComposeAccountsViewController::make(m_screen));
    if (auto bar = navigation->navigationBar()) QMBRColors::instance().styleNavigationBar(*bar);
    navigation->setModalPresentationStyle(kit::ModalPresentationStyle::FormSheet);
    present(navigation);
}

// ---- Sending ----

bool QMBRComposeAttach::postMedia() {
    // The uploader is asked as well because it can still have work when the queue is empty. False
    // means nothing was started. True means the uploader has taken over, and the screen hears of
    // the end through the post callback set in make, which calls attachmentsUploaded.
    if (!m_attachments->hasQueued() && !m_uploader->hasWork()) return false;
    auto s = m_screen.lock();
    if (!s) return false;
    m_uploader->postMedia(s->userArray());
    return true;
}
