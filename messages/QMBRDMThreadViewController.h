#pragma once
// One direct-message conversation as a chat: the partner's messages as green bubbles on the left with
// the partner's avatar, the account's own as light grey bubbles on the right, and the input bar that
// sends a text with an optional photo or GIF. The screen keeps no messages of its own: it builds its
// items from the received and sent timelines' rows, rebuilds them when the conversation list or the
// stream announce new messages, and adds single messages that arrive while it is visible.
//
// Sending: a text goes out as a message-create event; an attachment is first uploaded in one chunk
// (INIT, APPEND, FINALIZE) to the upload host under a blocking overlay, and the event names its media
// id. Send stays off until the partner's numeric id is known. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/CorvanaHomeScreen.h"
#include "kit/components/ChatViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Token.h"
#include "net/QMBRTwitterUserClient.h"

class DMModelData;
class DMOAuthHttpClient;
class QMBRDMCombinedViewController;
class QMBRMessage;
class QMBRStatus;
class QMBRTimeline;
namespace kit {
class UrlSession;
}
namespace kit {
class AlertController;
class Image;
class ProgressOverlay;
}  // namespace kit

class QMBRDMThreadViewController : public kit::ChatViewController,
                                   public CorvanaDMThreadScreen,
                                   public QMBRTwitterUserClientDelegate {
public:
    using Messages = std::vector<std::shared_ptr<QMBRMessage>>;
    static constexpr const char* kDmsRefreshed = "dmsRefreshed";
    static constexpr const char* kNewDM = "newDM";
    static constexpr double kUploadDelay = 0.1;
    static constexpr double kSendAfterFinalize = 2;
    static constexpr double kPickerDelay = 0.5;
    static constexpr double kMaxPhotoSide = 1500;
    // The upload service's limit for an animated GIF.
    static constexpr size_t kMaxGifBytes = 15 * 1024 * 1024;

    // A new screen for every opening.
    static std::shared_ptr<QMBRDMThreadViewController> messagesViewController();
    QMBRDMThreadViewController() = default;
    // A request of the screen's own client still running is cancelled: its exchange holds the client.
    ~QMBRDMThreadViewController() override;

    // ---- Opening (CorvanaDMThreadScreen) ----
    std::shared_ptr<kit::ViewController> viewController() override { return shared_from_this(); }
    void setPassedUser(const std::string& screenName) override { m_passedUser = screenName; }
    void setPassedUserId(int64_t userId) override { m_passedUserId = userId; }
    void setMessageScreens(const std::shared_ptr<kit::ViewController>& inbox,
                           const std::shared_ptr<kit::ViewController>& sent,
                           const std::shared_ptr<kit::ViewController>& conversations) override;
    const std::string& passedUser() const { return m_passedUser; }
    int64_t passedUserId() const { return m_passedUserId; }
    bool autoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool v) { m_autoRefresh = v; }

    // ---- Life cycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- Content ----
    // Rebuilds the rows and items from both timelines; every row of both is marked read.
    void buildThread(bool rebuild);
    void refreshDMs();
    void newDM(const kit::Notification& n);
    void dmsRefreshed(const kit::Notification& n);
    void videoDownloaded(const kit::Notification& n);
    // The configuration's text size in points.
    static int32_t fontSize();
    void getUserInfo();
    void canDm();
    const std::vector<std::shared_ptr<QMBRStatus>>& convoArray() const { return m_convoArray; }
    const std::shared_ptr<DMModelData>& data() const { return m_data; }

    // ---- Chat data source ----
    std::string senderId() const override;
    std::string senderDisplayName() const override;
    size_t numberOfItems() const override;
    std::shared_ptr<kit::ChatMessage> messageDataAt(size_t index) const override;
    kit::ChatBubbleImage bubbleImageDataAt(size_t index) const override;
    std::shared_ptr<kit::Image> avatarImageDataAt(size_t index) const override;
    std::string cellTopLabelTextAt(size_t index) const override;
    double cellTopLabelHeightAt(size_t index) const override;
    std::string bubbleTopLabelTextAt(size_t index) const override;
    double bubbleTopLabelHeightAt(size_t index) const override;
    void configureCell(kit::ChatBubbleCell& cell, size_t index) override;
    // Twice the size for a text that is an emoji.
    kit::Font bubbleFontAt(size_t index) const override;
    void didTapAvatarAt(size_t index) override;
    void didTapMessageBubbleAt(size_t index) override;
    // One message at a time: Send is off from the press until the service confirmed or refused it,
    // or until a lookup settled whether a message whose reply never came was stored.
    bool canSend() const override { return m_passedUserId >= 1 && m_sendState == SendState::Idle; }
    enum class SendState { Idle, Sending, Checking };
    SendState sendState() const { return m_sendState; }
    // The timestamp text above every third cell.
    static std::string timestampText(kit::Date date);
    // Photos on the protected direct-message media host load with the account's signature.
    static bool isProtectedMediaURL(const std::string& url);

    // ---- Sending ----
    void didPressSendButton(const std::string& text, const std::string& senderId, const std::string& senderDisplayName,
                            kit::Date date) override;
    void didPressAccessoryButton(kit::Button& sender) override;
    // The event posted for the text and media id (media only when not empty).
    static kit::Value messageEvent(int64_t recipientId, const std::string& text, const std::string& mediaId);
    void sendDM();
    void uploadTwitterPhotoChunked();
    void uploadTwitterPhotoSegment();
    void uploadTwitterPhotoFinalize();
    // The attachment's bytes, type and file name as they are uploaded: the GIF unchanged, the photo
    // as a JPEG at quality 1.0, first brought to at most 1500 on its longer side when a side reaches 1500.
    struct UploadFile {
        std::string bytes, mediaType, category, filename;
    };
    std::optional<UploadFile> attachmentFile() const;
    // A photo picked in the library or a GIF downloaded from the picker.
    void attachImage(std::shared_ptr<kit::Image> image);
    void gifViewControllerDidDisappear(const std::string& gifUrl);
    void attachRemoteGif(const std::string& gifUrl);
    void removeAttachment();
    // The input bar's accessory button shows the attachment (a small photo, or "GIF"), else "+".
    void showAttachment();
    bool hasAttachment() const { return m_attachedImage || m_gifData; }
    const std::shared_ptr<kit::Image>& attachedImage() const { return m_attachedImage; }
    const std::optional<std::string>& gifData() const { return m_gifData; }
    const std::string& mediaId() const { return m_mediaId; }
    const std::shared_ptr<kit::ChatMessage>& pendingMessage() const { return m_pendingMessage; }
    // The picture that went with the message being sent, shown in its bubble once the service took it.
    const std::shared_ptr<kit::Image>& pendingPhoto() const { return m_pendingPhoto; }
    // The address of the picture in a message-create event reply, empty when it names none.
    static std::string attachmentURLOfEventReply(const std::string& reply);
    const std::shared_ptr<kit::ProgressOverlay>& overlay() const { return m_overlay; }
    // Where a picked photo comes from: the file chooser offering pictures, unless replaced; empty: the
    // picker offers nothing.
    using PhotoPicker = std::function<void(std::function<void(std::shared_ptr<kit::Image>)>)>;
    static void setPhotoPicker(PhotoPicker picker);

    // ---- The bubble's edit menu: Copy, and Delete for the items of a stored message ----
    std::vector<std::string> editMenuActionsAt(size_t index) const override;
    void performEditMenuActionAt(const std::string& action, size_t index) override;
    // Deletes one message at the service. Only when the service confirmed do its rows leave both
    // timelines (whose archives are written, even when empty) and the thread; a failure is shown and
    // the message stays.
    void deleteMessage(const std::string& statusId);
    size_t pendingDeletes() const { return m_pendingDeletes; }

    // ---- Client delegates ----
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    // Without the partner's id nothing can be sent: the user is told why Send stays off.
    void twitterUserClientFailed(QMBRTwitterUserClient&) override;

private:
    std::shared_ptr<QMBRDMThreadViewController> self() {
        return std::static_pointer_cast<QMBRDMThreadViewController>(shared_from_this());
    }
    void addMessage(const std::shared_ptr<QMBRMessage>& message);
    // Items whose picture this screen sent show it at once, until the service's copy arrives.
    void seedSentPhotos();
    void uploadFailed(const std::string& description);
    // The service took the message: its bubble joins the thread and the input is cleared.
    void messageSent(const std::string& reply);
    // The service refused the message, or it never left: the typed text stays for another try.
    void messageNotSent(const std::string& message);
    // The send's request has ended: acts on what it heard, once the client is free.
    void sendEnded();
    // The reply never came whole: the sent messages are read to learn whether the service kept it.
    void checkWhetherSent();
    // The sent messages' first page, or nothing when it could not be read.
    void sentMessagesChecked(const std::optional<Messages>& page);
    void showSendError(const std::string& title, const std::string& message);
    void showUploadError(const std::string& message);
    void showOverlay(const std::string& text);
    void hideOverlay();
    void loadAvatar(kit::ChatBubbleCell& cell, const std::string& url);
    void loadPhoto(const std::shared_ptr<kit::ChatMediaItem>& media);

    std::string m_passedUser;
    int64_t m_passedUserId = 0;
    std::weak_ptr<CorvanaTimelineSection> m_inbox;
    std::weak_ptr<CorvanaTimelineSection> m_sent;
    std::weak_ptr<QMBRDMCombinedViewController> m_combined;
    std::shared_ptr<QMBRTimeline> m_timeline;
    std::vector<std::shared_ptr<QMBRStatus>> m_convoArray;
    std::shared_ptr<DMModelData> m_data;
    bool m_autoRefresh = false;

    std::string m_atext;
    std::shared_ptr<kit::ChatMessage> m_pendingMessage;
    std::shared_ptr<kit::Image> m_pendingPhoto;
    // Pictures this screen sent, by the address the service gave them: they stand in for the
    // service's copy until it has arrived, also after a rebuild.
    std::map<std::string, std::shared_ptr<kit::Image>> m_sentPhotos;
    std::shared_ptr<kit::Image> m_attachedImage;
    std::optional<std::string> m_gifData;
    std::string m_gifUrl;
    std::string m_mediaId;
    int32_t m_lastSegment = 0;
    std::shared_ptr<kit::ProgressOverlay> m_overlay;
    std::shared_ptr<DMOAuthHttpClient> m_networkManager;
    std::optional<UploadFile> m_uploading;

    kit::Token m_videoObserver, m_newDMObserver, m_refreshObserver;
    kit::Token m_uploadCall, m_sendCall, m_pickerCall;
    std::vector<std::shared_ptr<kit::UrlSession>> m_downloads;
    // Photo loads in flight, by the item they fill.
    struct PhotoLoad {
        std::weak_ptr<kit::ChatMediaItem> item;
        std::shared_ptr<kit::UrlSession> session;
    };
    std::map<const kit::ChatMediaItem*, PhotoLoad> m_photoLoads;
    size_t m_pendingDeletes = 0;

    SendState m_sendState = SendState::Idle;
    // What the send's request heard before its end; the end acts on it, once the client is free.
    enum class SendOutcome { None, Sent, NotSent, Unclear };
    SendOutcome m_sendOutcome = SendOutcome::None;
    std::string m_sendError;
    // The status of a refusal, 0 without one.
    int32_t m_sendStatus = 0;
    kit::Token m_checkCall;
    // The conversation's message ids when Send was pressed: a lookup only counts a message not among them.
    std::vector<std::string> m_idsBeforeSend;
};
