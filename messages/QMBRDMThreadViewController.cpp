/*
 * Shows one conversation as chat bubbles and sends text, photos and GIFs to the partner.
 * buildThread() merges inbox and sent rows, filters them into m_convoArray and turns them into
 * m_data, which the data source methods read by index. A send runs from didPressSendButton()
 * through the upload steps, if something is attached, to sendDM() and sendEnded(); an unclear
 * outcome is settled by checkWhetherSent(). m_sendState blocks a second press until that path
 * ends. Uploads and downloads hold the screen weakly, while the send and its check hold it
 * strongly until answered.
 */
#include "messages/QMBRDMThreadViewController.h"
#include "net/QMBRToastSink.h"

#include "messages/MessagesScreens.h"

#include <algorithm>
#include <cctype>

#include "services/CorvanaScreenFactory.h"
#include "browser/KWEImageViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Json.h"
#include "kit/graphics/Image.h"
#include "kit/net/UrlSession.h"
#include "kit/system/FileChooser.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "messages/DMModelData.h"
#include "net/DMOAuthHttpClient.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "model/UIImageUtils.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRServiceHosts.h"
#include "net/QMBRTwitterClient.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes of non-ASCII text can be where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The photo library of the desktop: the file chooser, offering pictures. A file that is no picture
// (a movie, a document) or does not decode attaches nothing.
void chooseLibraryPhoto(std::function<void(std::shared_ptr<kit::Image>)> done) {
    kit::FileChooser::shared()->chooseFile(
        {"Attach a photo", {"image/*"}}, [done = std::move(done)](std::optional<kit::ChosenFile> file) {
            if (!file) return;
            // The type reported by the chooser wins; the path is examined only when that is empty.
            const std::string type = file->mimeType.empty() ? kit::FileChooser::mimeTypeOfFile(file->path) : file->mimeType;
            if (!type.starts_with("image/")) return;
            if (auto image = kit::Image::contentsOfFile(file->path)) done(std::move(image));
        });
}

// The body of the reply the client answered with, while it still holds it.
std::string replyBodyOf(const std::weak_ptr<QMBRHttpClient>& sender) {
    // The cast relies on sendDM() storing nothing but a QMBRTwitterClient here. A client that is
    // gone yields an empty body, which messageSent() treats as a reply naming no picture.
    auto client = std::static_pointer_cast<QMBRTwitterClient>(sender.lock());
    return client ? client->buf() : std::string();
}

// A function-local static, made on first use and shared by all thread screens, so setPhotoPicker()
// changes the picker for every one of them.
QMBRDMThreadViewController::PhotoPicker& photoPicker() {
    static QMBRDMThreadViewController::PhotoPicker picker = chooseLibraryPhoto;
    return picker;
}

}  // namespace

// Decides which addresses get the account's signature, for loadPhoto() and the viewer alike. The
// scheme is tested besides the authority, since an http address that names port 443 could have the
// same authority. The API prefix ends in a slash, so a path that merely begins with the same
// letters does not match.
bool QMBRDMThreadViewController::isProtectedMediaURL(const std::string& url) {
    // The authority carries the port, 443 for https; the signature never travels in the clear.
    if (QMBRServiceHosts::authorityOf(url).value_or("") == "ton.twitter.com:443" && lower(url).starts_with("https:"))
        return true;
    // The service's own protected-media path on the configured API host (the sandbox serves it there).
    return url.starts_with(QMBRServiceHosts::apiBase() + "/1.1/ton/");
}

std::shared_ptr<QMBRDMThreadViewController> QMBRDMThreadViewController::messagesViewController() {
    auto s = std::make_shared<QMBRDMThreadViewController>();
    s->setHidesBottomBarWhenPushed(true);
    return s;
}

// The completion callbacks hold weak pointers and would do nothing by now; cancelling stops the
// transfers themselves from running on without a screen.
QMBRDMThreadViewController::~QMBRDMThreadViewController() {
    if (m_networkManager && m_networkManager->isRunning()) m_networkManager->cancel();
    for (const auto& download : m_downloads) download->cancel();
    for (const auto& [media, load] : m_photoLoads) load.session->cancel();
}

void QMBRDMThreadViewController::setPhotoPicker(PhotoPicker picker) { photoPicker() = std::move(picker); }

// A screen of another type casts to null, and the thread then works without it. The references are
// weak, so they are locked at each use.
void QMBRDMThreadViewController::setMessageScreens(const std::shared_ptr<kit::ViewController>& inbox,
                                                   const std::shared_ptr<kit::ViewController>& sent,
                                                   const std::shared_ptr<kit::ViewController>& conversations) {
    m_inbox = std::dynamic_pointer_cast<CorvanaTimelineSection>(inbox);
    m_sent = std::dynamic_pointer_cast<CorvanaTimelineSection>(sent);
    m_combined = std::dynamic_pointer_cast<QMBRDMCombinedViewController>(conversations);
}

// Settings 0 to 4 go up by one point and 5 to 7 by two: 4 gives 16, 5 gives 18. An unknown setting
// falls back to 14, the same as setting 2.
int32_t QMBRDMThreadViewController::fontSize() {
    switch (QMBRConfiguration::instance().textSize()) {
    case 0: return 12;
    case 1: return 13;
    case 2: return 14;
    case 3: return 15;
    case 4: return 16;
    case 5: return 18;
    case 6: return 20;
    case 7: return 22;
    default: return 14;
    }
}

// ---- Life cycle ----

void QMBRDMThreadViewController::viewDidLoad() {
    kit::ChatViewController::viewDidLoad();
    setTitle("@" + m_passedUser);
    // Passes false because the table is reloaded at the end of this method, once font, colours and
    // avatar size are set.
    buildThread(false);
    // The service is asked about permission only when there is no message with this partner yet.
    if (m_convoArray.empty()) canDm();

    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    auto refresh = kit::BarButtonItem::withTitle("Refresh", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->refreshDMs();
    });
    navigationItem().setRightBarButtonItem(refresh);

    // Own messages take no room for an avatar, matching avatarImageDataAt(), which returns none
    // for them.
    setOutgoingAvatarSize({0, 0});
    setBubbleFont(QMBRFonts::sharedInstance().fontOfSize(fontSize()).value_or(kit::Font::systemFont(fontSize())));
    setShowLoadEarlierMessagesHeader(false);

    QMBRColors& colors = QMBRColors::instance();
    const int64_t theme = QMBRConfiguration::instance().theme();
    // Theme 9 takes its gradient's top colour when there is one. Otherwise a dark theme gets its
    // own background, and a light theme keeps the default.
    if (theme == 9 && colors.otherGradientTop()) {
        setCollectionBackgroundColor(*colors.otherGradientTop());
    } else if (colors.themeIsDark()) {
        setCollectionBackgroundColor(theme == 10 || theme == 11 ? colors.oddBackground() : kit::Color::gray8(42));
    }
    if (colors.themeIsDark()) {
        // The input bar follows the dark theme too, so it does not glare under a dark thread.
        inputToolbar()->setBackgroundColor(kit::Color::gray8(30));
        inputField()->setBackgroundColor(kit::Color::gray8(58));
        inputField()->setTextColor(kit::Color::whiteColor());
    }
    reloadData();
}

// Video and new-message notifications are followed from here until viewWillDisappear(). The
// callbacks hold the screen weakly because their tokens are its members.
void QMBRDMThreadViewController::viewWillAppear(bool animated) {
    kit::ChatViewController::viewWillAppear(animated);
    auto& center = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    m_videoObserver = center.addObserver(this, DMModelData::kVideoDownloadedNotification, [weak](const kit::Notification& n) {
        if (auto s = weak.lock()) s->videoDownloaded(n);
    });
    m_newDMObserver = center.addObserver(this, kNewDM, [weak](const kit::Notification& n) {
        if (auto s = weak.lock()) s->newDM(n);
    });
}

void QMBRDMThreadViewController::viewDidAppear(bool animated) {
    kit::ChatViewController::viewDidAppear(animated);
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    // Registered before refreshDMs() below, so the notification that answers this refresh finds
    // its observer in place.
    m_refreshObserver = kit::NotificationCenter::defaultCenter().addObserver(this, kDmsRefreshed,
                                                                             [weak](const kit::Notification& n) {
        if (auto s = weak.lock()) s->dmsRefreshed(n);
    });
    setSpringinessEnabled(false);
    // An id below 1 means not known yet. didPressSendButton() refuses to send until
    // twitterUserClientSucceeded() has set it, so the lookup is repeated at each appearance until
    // it succeeds.
    if (m_passedUserId < 1) getUserInfo();
    if (m_autoRefresh) refreshDMs();
}

void QMBRDMThreadViewController::viewWillDisappear(bool animated) {
    m_videoObserver = {};
    m_newDMObserver = {};
    m_refreshObserver = {};
    kit::ChatViewController::viewWillDisappear(animated);
}

// ---- Content ----

void QMBRDMThreadViewController::buildThread(bool rebuild) {
    // A new merged timeline is made each time from what the inbox and sent timelines hold now. It
    // has no delegate and does not refresh itself; new rows reach the thread when buildThread()
    // runs again.
    m_timeline = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "");
    m_timeline->setReadTracker(true);
    m_timeline->setAutoRefresh(false);
    m_timeline->setGetLatest20TweetOnHumanOperation(false);
    auto inbox = m_inbox.lock();
    auto sent = m_sent.lock();
    if (inbox && inbox->timeline()) m_timeline->appendStatuses(inbox->timeline()->allStatuses());
    if (sent && sent->timeline()) m_timeline->appendStatuses(sent->timeline()->allStatuses());

    const std::string me = QMBRAccount::sharedInstance().screenName();
    m_convoArray.clear();
    // Records whether opening the thread changed any row, so the badge update and the two archive
    // saves are skipped when everything was already read.
    bool marked = false;
    for (const auto& row : m_timeline->timeline()) {
        const auto& m = row->message();
        if (!m) continue;
        const bool mine = m->screenName() == me || m->screenNameRecipient() == me;
        const bool theirs = m->screenName() == m_passedUser || m->screenNameRecipient() == m_passedUser;
        if (!mine || !theirs) continue;
        // Only this conversation is read by opening it.
        if (row->markAsRead()) marked = true;
        m_convoArray.push_back(row);
    }
    if (marked) {
        // The section badge follows at once, and the read state survives the next launch.
        if (auto screen = std::dynamic_pointer_cast<QMBRTimelineViewController>(inbox)) screen->updateBadge();
        for (const auto& box : {inbox, sent}) {
            if (box && box->timeline()) box->timeline()->saveArchiveActiveInBackground();
        }
        // Comes after updateBadge(), so the conversation list copies the new count.
        if (auto combined = m_combined.lock()) combined->copyBadge();
    }
    // The model is made anew from the rows, so bubbles that addMessage() or messageSent() added
    // remain only if the timelines hold those messages by now.
    m_data = DMModelData::initWithArray(m_convoArray);
    // The new media items no longer have the pictures the user sent, so these are put back before
    // anything is drawn.
    seedSentPhotos();
    if (rebuild && isViewLoaded()) {
        reloadData();
        if (automaticallyScrollsToMostRecentMessage()) scrollToBottom(true);
    }
}

// The thread loads nothing itself: the conversation list refreshes, and dmsRefreshed() rebuilds
// when kDmsRefreshed arrives.
void QMBRDMThreadViewController::refreshDMs() {
    if (auto combined = m_combined.lock()) combined->pulldownRefresh();
}

void QMBRDMThreadViewController::dmsRefreshed(const kit::Notification&) { buildThread(true); }

void QMBRDMThreadViewController::videoDownloaded(const kit::Notification&) {
    if (isViewLoaded()) reloadData();
}

// Adds a message to the shown model without waiting for a full refresh; m_convoArray stays as the
// last buildThread() left it. A message that has the partner neither as sender nor as recipient is
// dropped, and names are compared without regard to case, so "Bob" matches "bob".
void QMBRDMThreadViewController::addMessage(const std::shared_ptr<QMBRMessage>& message) {
    if (!message || !m_data) return;
    const std::string partner = lower(m_passedUser);
    if (lower(message->screenName()) != partner && lower(message->screenNameRecipient()) != partner) return;
    m_data->addDirectMessage(*message);
    seedSentPhotos();
    if (!isViewLoaded()) return;
    reloadData();
    if (automaticallyScrollsToMostRecentMessage()) scrollToBottom(true);
}

// The notification carries either the message itself, which is added directly, or just its id
// under "dmid", in which case the message is fetched first. With neither, nothing happens.
void QMBRDMThreadViewController::newDM(const kit::Notification& n) {
    if (auto message = n.userInfo["message"].getObject<QMBRMessage>()) {
        addMessage(message);
        return;
    }
    const std::string id = n.userInfo["dmid"].toString();
    if (id.empty()) return;
    // The owner is passed because the callback captures a bare this. sendDM() passes no owner and
    // holds the screen by shared pointer instead.
    QMBRClientRequest::send<QMBRTwitterClient>(weak_from_this(),
                                               [&](QMBRTwitterClient& client) { client.getDirectMessagesWithId(id); },
                                               {.messages = [this](const std::optional<Messages>& messages) {
                                                   if (messages && !messages->empty()) addMessage(messages->front());
                                               }});
}

void QMBRDMThreadViewController::getUserInfo() {
    auto client =
        QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>(QMBRTwitterUserClient::kPoolType);
    // With no idle client the id stays unknown and sending stays off until a later appearance asks
    // again.
    if (!client) return;
    client->setDelegate(self());
    client->getUserInfoForScreenName(m_passedUser);
}

void QMBRDMThreadViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    // Only an answer with exactly one user is used, since a wrong id would send messages to
    // someone else.
    if (client.users().size() != 1 || !client.users().front()) return;
    const std::string id = client.users().front()->user_id();
    if (id.empty()) return;
    // atoll gives 0 for text that is not a number, which the rest of the class treats as an
    // unknown id.
    m_passedUserId = std::atoll(id.c_str());
    updateSendButtonState();
}

void QMBRDMThreadViewController::twitterUserClientFailed(QMBRTwitterUserClient& client) {
    if (auto toasts = QMBRToastSink::shared())
        toasts->showError("Error", client.failureText("@" + m_passedUser + " could not be found."));
}

// Asks whether the account may message the partner and offers a public mention if not. Only an
// explicit can_dm of false or 0 opens the alert; a missing field or a failed request stays silent,
// so a doubtful answer does not hold the user up.
void QMBRDMThreadViewController::canDm() {
    m_networkManager = DMOAuthHttpClient::clientWithBaseURL(QMBRServiceHosts::apiBase() + "/1.1/");
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    m_networkManager->get("friendships/show.json",
                          {{"source_screen_name", QMBRAccount::sharedInstance().screenName()},
                           {"target_screen_name", m_passedUser}},
                          [weak](const kit::Value& reply) {
                              auto s = weak.lock();
                              if (!s) return;
                              const kit::Value& canDm = reply["relationship"]["source"]["can_dm"];
                              if (canDm.isNull() || canDm.toInt() != 0) return;
                              auto alert = kit::AlertController::make(
                                  "Unable to Send",
                                  "You may not be able to send this user a Direct Message. Would you like to send "
                                  "a public mention instead?",
                                  kit::AlertControllerStyle::Alert);
                              // Has no handler: the thread stays open and the user may still send.
                              alert->addAction({"Try Anyway", kit::AlertActionStyle::Cancel, {}});
                              alert->addAction({"Public Mention", kit::AlertActionStyle::Default,
                                                [weak](const kit::AlertAction&) {
                                                    auto t = weak.lock();
                                                    if (!t) return;
                                                    // The shared post is filled in before the composer
                                                    // is presented, since present() is not told what to
                                                    // write.
                                                    QMBRTwitterPost::shardInstance()->createReplyPostWithReplyMessage(
                                                        "@" + t->m_passedUser, nullptr);
                                                    QMBRTweetPostViewController::present(
                                                        t->navigationController() ? t->navigationController()->shared_from_this()
                                                                                  : t->shared_from_this());
                                                }});
                              s->presentViewController(alert, true);
                          },
                          [](const std::string&) {});
}

// ---- Chat data source ----

std::string QMBRDMThreadViewController::senderId() const { return QMBRAccount::sharedInstance().screenName(); }

std::string QMBRDMThreadViewController::senderDisplayName() const { return "@" + senderId(); }

size_t QMBRDMThreadViewController::numberOfItems() const { return m_data ? m_data->messages().size() : 0; }

// An index past the end gives null instead of reading outside the model, so the methods below test
// the item and not the index.
std::shared_ptr<kit::ChatMessage> QMBRDMThreadViewController::messageDataAt(size_t index) const {
    return m_data && index < m_data->messages().size() ? m_data->messages()[index] : nullptr;
}

// The side is decided by display name, "@" plus the account's screen name. An index without an
// item gets the incoming image, and without a model there is no image at all.
kit::ChatBubbleImage QMBRDMThreadViewController::bubbleImageDataAt(size_t index) const {
    auto item = messageDataAt(index);
    if (!m_data) return {};
    return item && item->senderDisplayName == senderDisplayName() ? m_data->outgoingBubbleImageData()
                                                                  : m_data->incomingBubbleImageData();
}

std::shared_ptr<kit::Image> QMBRDMThreadViewController::avatarImageDataAt(size_t index) const {
    auto item = messageDataAt(index);
    if (!item || item->senderId == senderId()) return nullptr;
    return QMBRIconRepository::defaultIcon();
}

std::string QMBRDMThreadViewController::timestampText(kit::Date date) {
    return kit::dateformat::formatStyle(date, kit::dateformat::Style::Medium, kit::dateformat::Style::Short);
}

// Every third row shows its date: indexes 0, 3, 6 and so on. cellTopLabelHeightAt() uses the same
// test and both must change together, or a date would lack room or an empty gap would appear.
std::string QMBRDMThreadViewController::cellTopLabelTextAt(size_t index) const {
    auto item = messageDataAt(index);
    return item && index % 3 == 0 ? timestampText(item->date) : std::string();
}

double QMBRDMThreadViewController::cellTopLabelHeightAt(size_t index) const { return index % 3 == 0 ? 20 : 0; }

// Names the partner at the start of a run of messages; own messages get no name. The first two
// rows skip the comparison, so with three messages from the partner, one own and one more from the
// partner, the name stands over indexes 0, 1 and 4.
std::string QMBRDMThreadViewController::bubbleTopLabelTextAt(size_t index) const {
    auto item = messageDataAt(index);
    if (!item || item->senderId == senderId()) return {};
    if (index < 2) return item->senderDisplayName;
    auto previous = messageDataAt(index - 1);
    return previous && previous->senderId == item->senderId ? std::string() : item->senderDisplayName;
}

// Derived from the text itself, so a label has height exactly when it has something to show.
double QMBRDMThreadViewController::bubbleTopLabelHeightAt(size_t index) const {
    return bubbleTopLabelTextAt(index).empty() ? 0 : 20;
}

kit::Font QMBRDMThreadViewController::bubbleFontAt(size_t index) const {
    auto item = messageDataAt(index);
    const kit::Font& font = bubbleFont();
    // A message that DMText::isEmoji() accepts is drawn at twice the size: a 14 point font becomes
    // 28.
    return item && DMText::isEmoji(item->textValue) ? font.withSize(font.pointSize() * 2) : font;
}

void QMBRDMThreadViewController::configureCell(kit::ChatBubbleCell& cell, size_t index) {
    auto item = messageDataAt(index);
    if (!item) return;
    if (cell.textLabel) {
        // Own text is black and the partner's white, to be readable on the two bubble images.
        cell.textLabel->setTextColor(item->senderId == senderId() ? kit::Color::blackColor() : kit::Color::whiteColor());
    }
    if (!item->avatarUrl.empty() && !cell.avatarView->isHidden()) loadAvatar(cell, item->avatarUrl);
    const int32_t avatarStyle = QMBRConfiguration::instance().avatarStyle();
    cell.avatarView->setClipsToBounds(true);
    if (avatarStyle == 1) {
        // A round avatar gets a thin ring that parts it from the bubble behind.
        const QMBRColors& colors = QMBRColors::instance();
        // Half the width makes a square view round: 40 wide gives a radius of 20. This relies on
        // the avatar view having its final bounds by now.
        cell.avatarView->setCornerRadius(cell.avatarView->bounds().size.width / 2);
        cell.avatarView->setBorderWidth(1);
        cell.avatarView->setBorderColor(colors.themeIsDark()
                                            ? colors.navBarBackgroundColor().value_or(kit::Color::blackColor())
                                            : kit::Color::whiteColor());
    } else {
        cell.avatarView->setCornerRadius(5);
    }
    // Photos are fetched when a cell first needs them, not when the model is built. mediaItem is
    // read only once isMediaMessage() holds, and an item already marked loaded is left alone.
    if (item->isMediaMessage() && item->mediaItem->kind == kit::ChatMediaItem::Kind::Photo && cell.mediaView &&
        !item->mediaItem->loaded) {
        loadPhoto(item->mediaItem);
    }
}

void QMBRDMThreadViewController::loadPhoto(const std::shared_ptr<kit::ChatMediaItem>& media) {
    // One load per photo, however often the cells are made again meanwhile; those on the protected
    // message host carry the account's signature, which no other host gets.
    if (media->url.empty()) return;
    // The map is keyed by the item's bare address. The weak item in the entry tells whether that
    // address still means the same photo, since memory freed by an old model can be given to a new
    // item.
    if (auto it = m_photoLoads.find(media.get()); it != m_photoLoads.end()) {
        if (!it->second.item.expired()) return;
        // The address belonged to an item of a model since rebuilt.
        it->second.session->cancel();
        m_photoLoads.erase(it);
    }
    kit::UrlRequest request;
    request.url = media->url;
    request.timeoutSeconds = 30;
    if (isProtectedMediaURL(media->url)) {
        QMBROAuthClient client;
        request.headers.set("Authorization", client.getCustomRequestSignature(media->url));
    }
    // The body and status are shared by the three callbacks and live as long as these do,
    // independent of the screen.
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    std::weak_ptr<kit::ChatMediaItem> weakMedia = media;
    const kit::ChatMediaItem* key = media.get();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
    callbacks.didComplete = [weak, weakMedia, key, body, status](const std::optional<kit::UrlError>& error) {
        auto s = weak.lock();
        if (!s) return;
        auto m = weakMedia.lock();
        // The entry is removed only if it still belongs to this load. A newer load may have taken
        // the same address as its key, and erasing that entry would lose track of its session.
        if (auto it = s->m_photoLoads.find(key); it != s->m_photoLoads.end() && it->second.item.lock() == m) {
            s->m_photoLoads.erase(it);
        }
        // A failed load keeps what the bubble shows: the placeholder, or the picture that was sent.
        if (!m || error || *status < 200 || *status > 299) return;
        auto image = kit::Image::decode(*body);
        if (!image) return;
        m->image = image;
        // Set only after the picture has been decoded, so a load that failed is tried again the
        // next time the cell is configured.
        m->loaded = true;
        // The cells showing the photo now may have been made after the load began.
        for (const auto& cell : s->cells()) {
            auto item = s->messageDataAt(cell->index);
            if (item && item->mediaItem == m && cell->mediaView) cell->mediaView->setImage(image);
        }
    };
    if (auto session = kit::UrlSession::create(std::move(request), std::move(callbacks))) {
        // Entered in the map before start(), so a completion that follows at once finds its entry.
        // If no session could be made nothing is recorded, and a later configureCell() tries
        // again.
        m_photoLoads[key] = {media, session};
        session->start();
    }
}

void QMBRDMThreadViewController::loadAvatar(kit::ChatBubbleCell& cell, const std::string& url) {
    auto container = QMBRIconRepository::instance().iconContainerForURL(url);
    // Uses the icon only if the repository already holds its image; otherwise the cell keeps the
    // default icon.
    if (container && container->iconImage()) cell.avatarView->setImage(container->iconImage());
}

void QMBRDMThreadViewController::didTapAvatarAt(size_t index) {
    auto item = messageDataAt(index);
    if (!item) return;
    kit::Value::Dictionary params;
    // senderId holds the screen name, which is what the profile screen is given.
    params["screen_name"] = item->senderId;
    CorvanaScreenFactory::push(*this, "profile", kit::Value(params));
}

void QMBRDMThreadViewController::didTapMessageBubbleAt(size_t index) {
    auto item = messageDataAt(index);
    if (!item || !item->isMediaMessage()) return;
    kit::Value::Dictionary params;
    if (item->mediaItem->kind == kit::ChatMediaItem::Kind::Video) {
        // A video still downloading has nothing to play yet.
        if (!item->mediaItem->isPlayable()) return;
        params["url"] = item->mediaItem->fileUrl;
        params["repeat"] = true;
        CorvanaScreenFactory::present(*this, "player", kit::Value(params));
        return;
    }
    // The viewer grows out of the bubble's picture, showing it until the full photo has loaded; a
    // photo the service gave no address for is shown as it is.
    const auto& media = item->mediaItem;
    auto info = std::make_shared<KWEImageInfo>();
    // Only cells that exist now can lend their picture. Without a match the viewer gets no
    // reference view and no placeholder.
    for (const auto& cell : cells()) {
        if (cell->index != index || !cell->mediaView) continue;
        info->referenceView = cell->mediaView;
        info->referenceRect = cell->mediaView->bounds();
        info->referenceContentMode = cell->mediaView->contentMode();
        info->referenceCornerRadius = cell->mediaView->cornerRadius();
        info->placeholderImage = cell->mediaView->image();
    }
    if (media->url.empty()) {
        info->image = media->image;
    } else {
        info->imageURL = media->url;
        // The viewer makes its own request, so it is handed the signature, under the same rule as
        // in loadPhoto().
        if (isProtectedMediaURL(media->url)) {
            QMBROAuthClient client;
            info->oauthHeader = client.getCustomRequestSignature(media->url);
        }
    }
    params["url"] = media->url;
    params["info"] = kit::Value::object(info);
    CorvanaScreenFactory::present(*this, "viewer", kit::Value(params));
}

// ---- Sending ----

kit::Value QMBRDMThreadViewController::messageEvent(int64_t recipientId, const std::string& text,
                                                    const std::string& mediaId) {
    // Builds the nested body of a message_create event: the target with the recipient, and
    // message_data with the text. For recipient 42 the id is written as the text "42". The
    // attachment branch is added only when an upload gave a media id, so a plain message has no
    // empty attachment.
    kit::Value::Dictionary data{{"text", text}};
    if (!mediaId.empty()) {
        data["attachment"] = kit::Value::Dictionary{{"type", "media"},
                                                    {"media", kit::Value::Dictionary{{"id", mediaId}}}};
    }
    kit::Value::Dictionary create{{"target", kit::Value::Dictionary{{"recipient_id", std::to_string(recipientId)}}},
                                  {"message_data", data}};
    return kit::Value::Dictionary{
        {"event", kit::Value::Dictionary{{"type", "message_create"}, {"message_create", create}}}};
}

void QMBRDMThreadViewController::didPressSendButton(const std::string& text, const std::string& sender,
                                                    const std::string& displayName, kit::Date date) {
    // Without the partner's id the service cannot take the message; Send stays off until it is known.
    // A press while a message is on its way is ignored: repeated clicks on a slow reply would each
    // make a message.
    if (m_passedUserId < 1 || m_sendState != SendState::Idle) return;
    // Set before any delayed or network step, so a second click in the meantime is turned away by
    // the test above.
    m_sendState = SendState::Sending;
    updateSendButtonState();
    // Notes the ids of the messages known before this send. If the reply gets lost,
    // sentMessagesChecked() uses them to tell the new message from an earlier one with the same
    // words.
    m_idsBeforeSend.clear();
    for (const auto& row : m_convoArray) {
        if (row && row->message()) m_idsBeforeSend.push_back(row->message()->statusId());
    }
    // The text is kept apart from the input field, because sendDM() may run much later, after an
    // upload, and sentMessagesChecked() compares against exactly what was sent.
    m_atext = text;
    // Made now so that the bubble carries the time of the press, but shown only when messageSent()
    // adds it to the model.
    m_pendingMessage = kit::ChatMessage::text(sender, displayName, date, text);
    if (hasAttachment()) {
        showOverlay("Uploading attachment...");
        std::weak_ptr<QMBRDMThreadViewController> weak = self();
        // The upload starts after kUploadDelay, when the overlay has been put up. sendDM() follows
        // at the end of the upload chain, not here.
        m_uploadCall = kit::RunLoop::main().after(kUploadDelay, [weak] {
            if (auto s = weak.lock()) s->uploadTwitterPhotoChunked();
        });
    } else {
        sendDM();
    }
}

void QMBRDMThreadViewController::sendDM() {
    // For a message without attachment m_mediaId is empty and the event carries just the text.
    const kit::Value event = messageEvent(m_passedUserId, m_atext, m_mediaId);
    // The picture goes into the sent message's bubble once the service has taken the message; a GIF
    // shows its first frame, or the placeholder until the service's copy arrives. The attachment
    // itself stays until the service confirmed the message, so a failed send can be tried again.
    m_pendingPhoto.reset();
    if (!m_mediaId.empty()) {
        m_pendingPhoto = m_gifData ? kit::Image::decode(*m_gifData) : m_attachedImage;
        if (!m_pendingPhoto) m_pendingPhoto = QMBRIconRepository::defaultIcon();
    }
    // No owner: the screen is kept until the service has answered, so a message confirmed after the
    // thread closed still asks the conversation list to refresh.
    auto s = self();
    // Filled with the client when the request starts, so the success callback can read the raw
    // reply from it. It is weak, so it does not keep the client from being released.
    auto sender = std::make_shared<std::weak_ptr<QMBRHttpClient>>();
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) {
            *sender = client.weak_from_this();
            // The results of an earlier attempt are cleared before posting. An outcome still None
            // when the request ends then means that neither a message nor an unclear failure was
            // reported, and sendEnded() judges by the status.
            m_sendOutcome = SendOutcome::None;
            m_sendError.clear();
            m_sendStatus = 0;
            client.postDM(event);
        },
        {.messages =
             [s, sender](const auto&) {
                 s->m_sendOutcome = SendOutcome::Sent;
                 // The event reply names the picture's address, which is not part of what the client reads.
                 s->messageSent(replyBodyOf(*sender));
             },
         .failed =
             [s](const QMBRRequestFailure& failure) {
                 if (failure.status != 0) {
                     // A refusal: the end decides from its status.
                     s->m_sendStatus = failure.status;
                     return;
                 }
                 // A reply that arrived but could not be read may still mean the service kept the
                 // message; a transfer that broke off may have reached the service before it did (a
                 // time-out, a cut reply). The sent messages settle it; when the service cannot be
                 // reached at all, that lookup fails too and the user is told the outcome is unknown.
                 s->m_sendOutcome = SendOutcome::Unclear;
                 if (!failure.description.empty()) s->m_sendError = failure.description;
             },
         .ended = [s] { s->sendEnded(); }});
    // No request is under way, so the press is settled here; otherwise m_sendState would stay at
    // Sending and block every later press.
    if (!sent) messageNotSent("Too many requests are running. Try again in a moment.");
}

// Turns what the callbacks noted into the next step. An outcome of Sent needs nothing more, as
// messageSent() has already run. With None, a status of 403 counts as refused, while 503 or a
// missing status leaves the outcome unclear and leads to checkWhetherSent().
void QMBRDMThreadViewController::sendEnded() {
    SendOutcome outcome = m_sendOutcome;
    if (outcome == SendOutcome::None) {
        // A client error status is the service refusing the message; a server fault, or a reply of
        // another form, may have come after the message was stored.
        outcome = m_sendStatus >= 400 && m_sendStatus < 500 ? SendOutcome::NotSent : SendOutcome::Unclear;
        m_sendError = "The service refused the message (status " + std::to_string(m_sendStatus) + ").";
    }
    if (outcome == SendOutcome::NotSent) return messageNotSent(m_sendError);
    if (outcome == SendOutcome::Unclear) {
        // Keeps Send blocked during the lookup, since a second press now could make a duplicate of
        // a message that did arrive.
        m_sendState = SendState::Checking;
        // The lookup starts once this client is back in the pool.
        std::weak_ptr<QMBRDMThreadViewController> weak = self();
        m_checkCall = kit::RunLoop::main().after(0, [weak] {
            if (auto s = weak.lock()) s->checkWhetherSent();
        });
    }
}

// Reached from the reply itself or, with an empty reply, from sentMessagesChecked() once the
// message was found. Adds the bubbles, then drops the attachment, which until here was kept for
// another try.
void QMBRDMThreadViewController::messageSent(const std::string& reply) {
    m_sendState = SendState::Idle;
    playMessageSentSound();
    if (m_pendingMessage) {
        if (m_data && m_pendingPhoto) {
            // The photo item stands before its text, as a message arriving with a photo shows. The
            // sent picture shows at once; the service's copy replaces it when it has loaded, and a
            // reply that names no copy leaves the sent picture for good.
            const std::string url = attachmentURLOfEventReply(reply);
            // The suffix asks for the large size and is part of the key in m_sentPhotos, so it
            // must agree with the addresses that DMModelData gives its photo items, or
            // seedSentPhotos() finds nothing.
            const std::string address = url.empty() ? std::string() : url + ":large";
            auto photo = kit::ChatMediaItem::photo(m_pendingPhoto, address);
            // Without an address there is nothing to fetch, so the item counts as loaded and
            // configureCell() leaves the sent picture alone. With an address it stays unloaded,
            // and the next cell starts the download.
            photo->loaded = address.empty();
            if (!address.empty()) m_sentPhotos[address] = m_pendingPhoto;
            m_data->messages().push_back(kit::ChatMessage::media(m_pendingMessage->senderId,
                                                                 m_pendingMessage->senderDisplayName,
                                                                 m_pendingMessage->date, photo,
                                                                 m_pendingMessage->avatarUrl));
        }
        if (m_data) m_data->messages().push_back(m_pendingMessage);
    }
    m_pendingPhoto.reset();
    m_mediaId.clear();
    m_attachedImage.reset();
    m_gifData.reset();
    m_gifUrl.clear();
    showAttachment();
    // The conversation list does not have the new message yet; this flag asks it to refresh.
    if (auto combined = m_combined.lock()) combined->setRefreshRequested(true);
    finishSendingMessage();
    m_pendingMessage.reset();
}

// The attachment is left in place but its media id is dropped, so another press uploads the file
// again before sending. State and pending items are cleared before the alert, so Send works as
// soon as it closes.
void QMBRDMThreadViewController::messageNotSent(const std::string& message) {
    m_sendState = SendState::Idle;
    m_pendingMessage.reset();
    m_pendingPhoto.reset();
    m_mediaId.clear();
    updateSendButtonState();
    showSendError("Message Not Sent", message + " Your text is kept: press Send to try again.");
}

void QMBRDMThreadViewController::checkWhetherSent() {
    m_sendState = SendState::Checking;
    // No owner, like the send it settles.
    auto s = self();
    // Records that an answer was delivered. The ended callback reports a failed lookup only if
    // this is still false, so sentMessagesChecked() is not called twice for one lookup.
    auto settled = std::make_shared<bool>(false);
    // The failure callback needs the client's status and body to recognise an empty list, which
    // arrives as a failure.
    auto sender = std::make_shared<std::weak_ptr<QMBRHttpClient>>();
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) {
            *sender = client.weak_from_this();
            // Only the first page is read; a message sent a moment ago is expected among the
            // newest.
            client.getSentDirectMessagesWithPage(1, "");
        },
        {.messages =
             [s, settled](const std::optional<Messages>& messages) {
                 *settled = true;
                 // A reply that holds no message is an empty page, not a failure to read.
                 s->sentMessagesChecked(messages.value_or(Messages{}));
             },
         .failed =
             [s, settled, sender](const QMBRRequestFailure& failure) {
                 // The client reads an empty list as no tweets at all; for this lookup it is an answer.
                 // Any other failure leaves the lookup unsettled, which its end reports.
                 auto client = std::static_pointer_cast<QMBRTwitterClient>(sender->lock());
                 if (failure.status == 0 && failure.description.empty() && client && client->statusCode() == 200 &&
                     client->buf() == "[]") {
                     *settled = true;
                     s->sentMessagesChecked(Messages{});
                 }
             },
         .ended =
             [s, settled] {
                 if (!*settled) s->sentMessagesChecked(std::nullopt);
             }});
    // If the lookup could not start, it is reported as unreadable at once, so the state does not
    // stay at Checking.
    if (!sent) sentMessagesChecked(std::nullopt);
}

// Settles a send whose reply was lost. A page with a new matching message means sent, a page
// without one means not sent, and no page at all leaves the outcome unknown.
void QMBRDMThreadViewController::sentMessagesChecked(const std::optional<Messages>& page) {
    if (page) {
        const std::string partner = lower(m_passedUser);
        for (const auto& m : *page) {
            // Recipient names are compared without regard to case, but the text must be identical
            // to what was sent.
            if (!m || lower(m->screenNameRecipient()) != partner || m->text() != m_atext) continue;
            // The same words sent earlier are not this message.
            if (std::find(m_idsBeforeSend.begin(), m_idsBeforeSend.end(), m->statusId()) != m_idsBeforeSend.end()) {
                continue;
            }
            // The lookup gives no event reply, so the bubble keeps the picture the user attached.
            return messageSent({});
        }
        return messageNotSent("The reply was lost and the message is not among your sent messages.");
    }
    // Neither the reply nor the sent messages could be read: whether the service kept the message
    // is unknown, so the user is told before Send is offered again.
    m_sendState = SendState::Idle;
    m_pendingMessage.reset();
    m_pendingPhoto.reset();
    m_mediaId.clear();
    updateSendButtonState();
    // Brings in the latest messages, so the user can see in the thread whether the message arrived
    // before pressing Send again.
    refreshDMs();
    showSendError("Message May Have Been Sent",
                  "The reply was lost and your sent messages could not be read. Look at the conversation before "
                  "sending it again.");
}

void QMBRDMThreadViewController::showSendError(const std::string& title, const std::string& message) {
    auto alert = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

// Reads the picture's address from the raw reply, preferring the https field. An unreadable reply
// or one without an address gives an empty string, which messageSent() takes to mean that no copy
// can be loaded.
std::string QMBRDMThreadViewController::attachmentURLOfEventReply(const std::string& reply) {
    auto doc = kit::Json::parse(reply);
    if (!doc) return {};
    const kit::Value root = doc->root().toValue();
    const kit::Value& media = root["event"]["message_create"]["message_data"]["attachment"]["media"];
    std::string url = media["media_url_https"].getString().value_or("");
    if (url.empty()) url = media["media_url"].getString().value_or("");
    return url;
}

// Puts pictures sent from this screen into new model items with the same address. Must run after
// each change that makes new items, as buildThread() and addMessage() do; otherwise a sent photo
// would fall back to the placeholder until its download ends.
void QMBRDMThreadViewController::seedSentPhotos() {
    if (!m_data || m_sentPhotos.empty()) return;
    for (const auto& item : m_data->messages()) {
        if (!item->isMediaMessage() || item->mediaItem->kind != kit::ChatMediaItem::Kind::Photo || item->mediaItem->loaded)
            continue;
        auto it = m_sentPhotos.find(item->mediaItem->url);
        // loaded stays false on purpose: the sent picture fills the bubble while the service's
        // copy is still fetched.
        if (it != m_sentPhotos.end()) item->mediaItem->image = it->second;
    }
}

std::optional<QMBRDMThreadViewController::UploadFile> QMBRDMThreadViewController::attachmentFile() const {
    // A GIF goes out with its bytes unchanged, because encoding it again as JPEG would lose the
    // animation. It is tested first, before any photo.
    if (m_gifData) return UploadFile{*m_gifData, "image/gif", "dm_gif", "upload.gif"};
    if (!m_attachedImage) return std::nullopt;
    std::shared_ptr<kit::Image> image = m_attachedImage;
    const kit::Size size = image->size();
    // A photo is scaled once either side reaches kMaxPhotoSide, so a wide panorama is reduced even
    // if it is low. If scaling fails, the photo is sent at its own size.
    if (size.width >= kMaxPhotoSide || size.height >= kMaxPhotoSide) {
        if (auto scaled = UIImageUtils::scaleAndRotateImage(*image, kMaxPhotoSide)) image = scaled;
    }
    const auto jpeg = image->jpegData(1.0);
    return UploadFile{std::string(jpeg.begin(), jpeg.end()), "image/jpeg", "dm_image", "upload.jpg"};
}

void QMBRDMThreadViewController::uploadTwitterPhotoChunked() {
    // The file is built once and kept for the whole upload, so the size announced in INIT matches
    // the bytes sent in APPEND even if the attachment changes meanwhile.
    m_uploading = attachmentFile();
    // Nothing is left to upload if the attachment was removed during the delay. The press then
    // ends without sending anything, and Send is offered again.
    if (!m_uploading) {
        hideOverlay();
        m_sendState = SendState::Idle;
        updateSendButtonState();
        return;
    }
    // The same member served canDm() with the API address; uploads need a client for the upload
    // host, so it is replaced.
    m_networkManager = DMOAuthHttpClient::clientWithBaseURL(QMBRServiceHosts::uploadBase() + "/1.1/");
    m_lastSegment = 0;
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    m_networkManager->postMultipart(
        "media/upload.json",
        {{"command", "INIT"},
         {"media_type", m_uploading->mediaType},
         {"media_category", m_uploading->category},
         {"total_bytes", std::to_string(m_uploading->bytes.size())}},
        std::nullopt,
        [weak](const kit::Value& reply) {
            auto s = weak.lock();
            if (!s) return;
            const std::string id = reply["media_id_string"].getString().value_or("");
            if (id.empty()) return s->uploadFailed("the upload service did not accept the file");
            // Stored before the next step, because both APPEND and FINALIZE name the upload by
            // this id.
            s->m_mediaId = id;
            s->uploadTwitterPhotoSegment();
        },
        [weak](const std::string& description) {
            if (auto s = weak.lock()) s->uploadFailed(description);
        });
}

// Sends the whole file as one segment, index 0, and goes straight on to FINALIZE when it is
// accepted. There is no loop over parts, so the file must fit into a single request.
void QMBRDMThreadViewController::uploadTwitterPhotoSegment() {
    if (!m_uploading || !m_networkManager) return;
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    m_networkManager->postMultipart(
        "media/upload.json",
        {{"command", "APPEND"}, {"media_id", m_mediaId}, {"segment_index", std::to_string(m_lastSegment)}},
        DMOAuthHttpClient::FilePart{"media", m_uploading->filename, m_uploading->mediaType, m_uploading->bytes},
        [weak](const kit::Value&) {
            if (auto s = weak.lock()) s->uploadTwitterPhotoFinalize();
        },
        [weak](const std::string& description) {
            if (auto s = weak.lock()) s->uploadFailed(description);
        });
    // The form above has already taken the old value, so this request carries index 0 although the
    // counter is now 1.
    ++m_lastSegment;
}

void QMBRDMThreadViewController::uploadTwitterPhotoFinalize() {
    if (!m_networkManager) return;
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    m_networkManager->postMultipart(
        "media/upload.json", {{"command", "FINALIZE"}, {"media_id", m_mediaId}}, std::nullopt,
        [weak](const kit::Value& reply) {
            auto s = weak.lock();
            if (!s) return;
            // The service must answer with the id given at INIT; a different or missing id counts
            // as a failed upload, so no message is sent with a wrong attachment.
            if (reply["media_id_string"].getString().value_or("") != s->m_mediaId) {
                return s->uploadFailed("the upload service did not finish the file");
            }
            s->m_uploading.reset();
            // The overlay stays up until the message is really posted, after kSendAfterFinalize.
            // m_mediaId must survive until then, as sendDM() puts it into the event.
            s->m_sendCall = kit::RunLoop::main().after(kSendAfterFinalize, [weak] {
                auto t = weak.lock();
                if (!t) return;
                t->hideOverlay();
                t->sendDM();
            });
        },
        [weak](const std::string& description) {
            if (auto s = weak.lock()) s->uploadFailed(description);
        });
}

// The common end for a failure in INIT, APPEND or FINALIZE. The half-finished media id is dropped
// so that it cannot slip into a later message.
void QMBRDMThreadViewController::uploadFailed(const std::string& description) {
    // The attachment, the pending item and the typed text stay: Send starts again from INIT.
    m_sendState = SendState::Idle;
    updateSendButtonState();
    m_uploading.reset();
    m_mediaId.clear();
    hideOverlay();
    showUploadError("Image failed to upload " + description);
}

void QMBRDMThreadViewController::showUploadError(const std::string& message) {
    auto alert = kit::AlertController::make("Upload error", message, kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

void QMBRDMThreadViewController::showOverlay(const std::string& text) {
    // Made on first use and then reused with a new text for uploads and GIF downloads.
    if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
    m_overlay->setText(text);
    m_overlay->showInView(*view());
}

void QMBRDMThreadViewController::hideOverlay() {
    if (m_overlay) m_overlay->hide(true);
}

// A photo replaces a GIF, as attachRemoteGif() drops the photo, so a message has one attachment at
// most. A null image changes nothing.
void QMBRDMThreadViewController::attachImage(std::shared_ptr<kit::Image> image) {
    if (!image) return;
    m_attachedImage = std::move(image);
    m_gifData.reset();
    m_gifUrl.clear();
    showAttachment();
}

// Photo and GIF are not meant to be held together, so one of them is cleared: the photo if there
// is one, else the GIF.
void QMBRDMThreadViewController::removeAttachment() {
    if (m_attachedImage) {
        m_attachedImage.reset();
    } else {
        m_gifData.reset();
        m_gifUrl.clear();
    }
    showAttachment();
}

void QMBRDMThreadViewController::showAttachment() {
    // The input bar's "+" shows what goes with the next message: the photo small, or "GIF".
    const auto& button = accessoryButton();
    if (!button) return;
    std::shared_ptr<kit::Image> thumbnail;
    if (m_attachedImage) thumbnail = UIImageUtils::scaleAndRotateImage(*m_attachedImage, 28);
    button->setImage(thumbnail);
    // With a thumbnail the title is empty, with a GIF it is "GIF", and with nothing attached it is
    // "+". A photo that gives no thumbnail also shows "+", though its accessibility label still
    // says "Attachment".
    button->setTitle(thumbnail ? "" : m_gifData ? "GIF" : "+");
    button->setAccessibilityLabel(hasAttachment() ? "Attachment" : "Attach");
}

void QMBRDMThreadViewController::didPressAccessoryButton(kit::Button&) {
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    std::shared_ptr<kit::AlertController> sheet;
    // With something attached the sheet offers only its removal, so a new photo or GIF can be
    // chosen after the old one is gone.
    if (hasAttachment()) {
        sheet = kit::AlertController::make("Attachments", "", kit::AlertControllerStyle::ActionSheet);
        sheet->addAction({"Remove attachment", kit::AlertActionStyle::Destructive, [weak](const kit::AlertAction&) {
                              if (auto s = weak.lock()) s->removeAttachment();
                          }});
        sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    } else {
        sheet = kit::AlertController::make("Attach a photo", "", kit::AlertControllerStyle::ActionSheet);
        sheet->addAction({"Choose from Library", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              auto s = weak.lock();
                              // The picker is replaceable through setPhotoPicker() and may have
                              // been set to an empty function, which would throw when called.
                              if (!s || !photoPicker()) return;
                              // The chooser opens after kPickerDelay and not inside the sheet's
                              // own handler. The screen may close in that time, so each later step
                              // locks it again.
                              s->m_pickerCall = kit::RunLoop::main().after(kPickerDelay, [weak] {
                                  if (!weak.lock()) return;
                                  photoPicker()([weak](std::shared_ptr<kit::Image> image) {
                                      if (auto t = weak.lock()) t->attachImage(std::move(image));
                                  });
                              });
                          }});
        sheet->addAction({"Find GIFs", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              auto s = weak.lock();
                              if (!s) return;
                              s->m_pickerCall = kit::RunLoop::main().after(kPickerDelay, [weak] {
                                  auto t = weak.lock();
                                  if (!t) return;
                                  kit::Value::Dictionary params;
                                  // The GIF screen is handed this thread as its target, so it
                                  // knows where the chosen GIF belongs.
                                  params["target"] = kit::Value::object(t);
                                  CorvanaScreenFactory::present(*t, kMessagesGifScreen, kit::Value(params));
                              });
                          }});
        sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    }
    presentViewController(sheet, true);
}

void QMBRDMThreadViewController::gifViewControllerDidDisappear(const std::string& gifUrl) {
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    // The download and its overlay start after kPickerDelay, counted from the moment the GIF
    // screen has gone.
    m_pickerCall = kit::RunLoop::main().after(kPickerDelay, [weak, gifUrl] {
        auto s = weak.lock();
        if (!s) return;
        s->showOverlay("Downloading GIF...");
        s->attachRemoteGif(gifUrl);
    });
}

void QMBRDMThreadViewController::attachRemoteGif(const std::string& gifUrl) {
    m_attachedImage.reset();
    kit::UrlRequest request;
    request.url = gifUrl;
    request.timeoutSeconds = 30;
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    std::weak_ptr<QMBRDMThreadViewController> weak = self();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) {
        // The test is made before appending, so the body can pass the limit by one chunk and then
        // stops growing. That excess is what the size test in didComplete recognises: a body cut
        // short here is refused and not attached as a broken GIF.
        if (body->size() <= kMaxGifBytes) body->append(chunk);
    };
    callbacks.didComplete = [weak, body, status, gifUrl](const std::optional<kit::UrlError>& error) {
        auto s = weak.lock();
        if (!s) return;
        // Only a GIF that arrived whole, within what the upload takes, is attached; anything else
        // leaves no attachment.
        if (!error && *status >= 200 && *status <= 299 && body->starts_with("GIF8") && body->size() <= kMaxGifBytes) {
            s->m_gifData = *body;
            s->m_gifUrl = gifUrl;
        }
        // Runs for success and failure alike, so the button shows the true state and the overlay
        // does not stay up after a failed download.
        s->showAttachment();
        s->hideOverlay();
    };
    if (auto session = kit::UrlSession::create(std::move(request), std::move(callbacks))) {
        // Kept so that the destructor can cancel a download still running when the thread closes.
        m_downloads.push_back(session);
        session->start();
    } else {
        // Without a session didComplete will not run, so the overlay has to be taken down here.
        hideOverlay();
    }
}
