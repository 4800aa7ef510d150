#include "compose/QMBRTwitterPost.h"

#include <mutex>

#include "app/CorvanaAppDelegate.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Singletons.h"
#include "kit/foundation/Text.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRMessage.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"

namespace {

std::shared_ptr<QMBRTwitterPost>& slot() {
    static std::shared_ptr<QMBRTwitterPost> instance;
    return instance;
}

void toastError() {
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", "Tweet failed to send");
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Deletes the tweet an edit replaces, and only once that is done says the edit is complete and lets the
// timelines drop the old tweet; a failed delete is reported as the half-done edit it is.
class EditDeleteListener final : public QMBRTwitterClientDelegate {
public:
    explicit EditDeleteListener(std::string oldId) : m_oldId(std::move(oldId)) {}
    void twitterClientBegin(const Client&) override {}
    void twitterClientSucceededMessages(const Client&, const std::optional<Messages>&) override { m_deleted = true; }
    void twitterClientFailed(const Client&) override {}
    void twitterClientFailedWithError(const Client&, const std::string&) override {}
    void twitterClientEnd(const Client& client) override {
        auto sink = QMBRToastSink::shared();
        if (m_deleted) {
            kit::NotificationCenter::defaultCenter().post("removeTweet", {}, kit::Value::Dictionary{{"statusId", m_oldId}});
            if (sink) sink->showSuccess("Tweet edited", std::string("Your Tweet has been edited successfully"));
        } else if (sink) {
            sink->showError("Edit incomplete", "Your new Tweet was sent, but the old one could not be deleted");
        }
        client->setDelegate(nullptr);  // the client held the last reference to this listener
    }

private:
    std::string m_oldId;
    bool m_deleted = false;
};

}  // namespace

std::shared_ptr<QMBRTwitterPost> QMBRTwitterPost::shardInstance() {
    static const bool registered =
        (kit::singletons::registerReset("QMBRTwitterPost", &QMBRTwitterPost::resetSharedInstance), true);
    (void)registered;
    auto& instance = slot();
    if (!instance) instance = std::make_shared<QMBRTwitterPost>();
    return instance;
}

void QMBRTwitterPost::resetSharedInstance() { slot().reset(); }

QMBRTwitterPost::QMBRTwitterPost() {
    std::string dir = QMBRCache::createTextCacheDirectory();
    if (!dir.empty() && !dir.ends_with('/')) dir += '/';
    m_backupFilename = dir + kBackupFileName;
    if (auto data = QMBRCache::loadWithFilename(m_backupFilename)) {
        m_text = kit::text::sanitize(std::string(data->begin(), data->end()));
    }
}

void QMBRTwitterPost::updateText(const std::string& text) {
    m_text = text;
    std::weak_ptr<QMBRTwitterPost> weak = weak_from_this();
    m_backup = kit::RunLoop::main().after(kBackupDelay, [weak] {
        if (auto self = weak.lock()) self->backupText();
    });
}

void QMBRTwitterPost::backupText() {
    m_backup = {};
    QMBRCache::saveWithFilename(m_backupFilename, QMBRCache::Data(m_text.begin(), m_text.end()));
}

bool QMBRTwitterPost::isDirectMessage() const {
    if (m_isDM) return true;
    return m_text.size() >= 2 && (m_text[0] == 'd' || m_text[0] == 'D') && isSpace(m_text[1]);
}

std::string QMBRTwitterPost::getReplyId() const {
    if (m_replyMessage) return m_replyMessage->statusId();
    return m_statusId;
}

bool QMBRTwitterPost::isValidInReplyToScreenName(const std::string& screenName) const {
    const std::string prefix = "@" + screenName;
    return m_text.size() > prefix.size() && m_text.compare(0, prefix.size(), prefix) == 0 && isSpace(m_text[prefix.size()]);
}

// ---- Set-up ----

void QMBRTwitterPost::leaveNewDM() {
    if (isNewDirectMessage()) m_isDM = false;
}

void QMBRTwitterPost::appendReplyPrefix(const std::string& prefix) {
    const std::string withSpace = prefix.empty() ? prefix : prefix + " ";
    updateText(m_text.empty() ? withSpace : m_text + withSpace);
}

void QMBRTwitterPost::createReplyPostWithReplyMessage(const std::string& prefix,
                                                      const std::shared_ptr<QMBRMessage>& message) {
    leaveNewDM();
    m_image.reset();
    m_media.clear();
    m_statusId.clear();
    m_replyMessage = message;
    m_attachmentUrl.clear();
    m_excludeList.clear();
    m_scheduled = m_isEdit = m_isRetweetWithComment = false;
    m_autoPopulateReplyMetadata = true;
    m_messageTo = prefix;
    appendReplyPrefix(prefix);
}

void QMBRTwitterPost::createReplyPostWithReplyId(const std::string& prefix, const std::string& statusId) {
    leaveNewDM();
    m_image.reset();
    m_media.clear();
    m_statusId = statusId;
    m_replyMessage.reset();
    m_attachmentUrl.clear();
    m_excludeList.clear();
    m_isEdit = m_isRetweetWithComment = false;
    m_autoPopulateReplyMetadata = true;
    m_messageTo = prefix;
    appendReplyPrefix(prefix);
}

void QMBRTwitterPost::createDMPostWithReplyMessage(const std::string& screenName,
                                                   const std::shared_ptr<QMBRMessage>& message) {
    m_isDM = true;
    m_image.reset();
    m_media.clear();
    m_statusId.clear();
    m_replyMessage = message;
    m_attachmentUrl.clear();
    m_excludeList.clear();
    m_scheduled = m_isEdit = m_isRetweetWithComment = false;
    m_messageTo = screenName;
    updateText("");
}

void QMBRTwitterPost::createDMPostReset(const std::string& screenName, bool reset) {
    m_isDM = true;
    m_image.reset();
    m_media.clear();
    m_statusId.clear();
    m_scheduled = m_isEdit = m_isRetweetWithComment = false;
    m_messageTo = screenName;
    if (reset) updateText("");
}

void QMBRTwitterPost::createRetweetWithCommentPostWithMessage(const std::string& statusId,
                                                              const std::shared_ptr<QMBRMessage>& message) {
    leaveNewDM();
    m_image.reset();
    m_media.clear();
    m_statusId = statusId;
    m_replyMessage = message;
    m_attachmentUrl.clear();
    m_excludeList.clear();
    m_isEdit = false;
    m_isRetweetWithComment = true;
    m_autoPopulateReplyMetadata = true;
    m_messageTo.clear();
    updateText("");
}

void QMBRTwitterPost::editPost(const std::shared_ptr<QMBRMessage>& message) {
    leaveNewDM();
    m_image.reset();
    m_media.clear();
    m_replyMessage = message;
    m_attachmentUrl.clear();
    m_excludeList.clear();
    m_isEdit = true;
    m_isRetweetWithComment = m_scheduled = false;
    m_autoPopulateReplyMetadata = true;
    m_messageTo.clear();
}

void QMBRTwitterPost::resetDM() {
    m_isDM = false;
    m_statusId.clear();
    m_isEdit = m_isRetweetWithComment = m_scheduled = false;
    m_messageTo.clear();
}

void QMBRTwitterPost::reset() {
    resetDM();
    m_image.reset();
    m_media.clear();
    m_replyMessage.reset();
    m_attachmentUrl.clear();
    m_excludeList.clear();
    m_autoPopulateReplyMetadata = true;
    updateText("");
}

// ---- Posting ----

bool QMBRTwitterPost::hasSomethingToSend() const {
    // Uploaded media go out on their own; the service accepts a tweet or message without text.
    return !m_text.empty() || !m_media.empty() || m_image != nullptr;
}

void QMBRTwitterPost::post() { postCommon(Kind::Plain, {}, {}, true, {}); }

void QMBRTwitterPost::post(const std::string& latitude, const std::string& longitude, bool displayCoords) {
    postCommon(Kind::Located, latitude, longitude, displayCoords, {});
}

void QMBRTwitterPost::postWithPlaceId(const std::string& placeId) { postCommon(Kind::Place, {}, {}, true, placeId); }

void QMBRTwitterPost::postCommon(Kind kind, const std::string& latitude, const std::string& longitude,
                                 bool displayCoords, const std::string& placeId) {
    m_scheduled = false;
    if (!hasSomethingToSend()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return;
    client->setAutoPopulateReplyMetadata(m_autoPopulateReplyMetadata);
    if (!m_userId.empty()) client->setUserId(m_userId);
    auto target = m_delegate.lock();
    client->setDelegate(target ? target : std::static_pointer_cast<QMBRTwitterClientDelegate>(shared_from_this()));

    std::string replyId;
    if (m_isEdit) {
        if (m_replyMessage) replyId = m_replyMessage->in_reply_to_status_id();
    } else if (!m_statusId.empty()) {
        replyId = m_statusId;
    } else if (m_replyMessage) {
        replyId = m_replyMessage->statusId();
    }

    if (isNewDirectMessage()) {
        if (!m_media.empty()) {
            client->postDirectMessageWithMedia(m_media, m_text, m_messageTo);
        } else {
            client->postDirectMessage(m_text, m_messageTo);
        }
        return;
    }

    std::string withFooter = m_text;
    const std::string footer = QMBRAccount::sharedInstance().footer().value_or("");
    if (!m_isEdit && !footer.empty() && !isDirectMessage() && !m_text.empty()) {
        const bool fits = kit::utf16::length(m_text) + kit::utf16::length(footer) <= 140;
        if (kind != Kind::Plain || fits) withFooter = m_text + " " + footer;
    }

    if (m_image) {
        if (kind == Kind::Place) {
            client->postWithImageAtPlace(*m_image, m_text, replyId, m_excludeList, placeId);
        } else {
            client->postWithImage(*m_image, m_text, replyId, m_excludeList, latitude, longitude, displayCoords);
        }
    } else if (!m_media.empty()) {
        if (kind == Kind::Place) {
            client->postWithMediaAtPlace(m_media, m_text, m_attachmentUrl, replyId, m_excludeList, placeId);
        } else {
            client->postWithMedia(m_media, m_text, m_attachmentUrl, replyId, m_excludeList, latitude, longitude,
                                  displayCoords);
        }
    } else if (kind == Kind::Place) {
        client->postAtPlace(withFooter, m_attachmentUrl, replyId, m_excludeList, placeId);
    } else {
        client->post(withFooter, m_attachmentUrl, replyId, m_excludeList, latitude, longitude, displayCoords);
    }
}

void QMBRTwitterPost::postScheduled(const std::string& latitude, const std::string& longitude,
                                    const std::string& schedule, bool displayCoords, bool located) {
    m_scheduled = true;
    m_userId.clear();  // a scheduled tweet always goes out for the current account
    if (m_text.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return;
    client->setAutoPopulateReplyMetadata(m_autoPopulateReplyMetadata);
    client->setDelegate(shared_from_this());
    if (located && isNewDirectMessage()) {
        if (!m_media.empty()) {
            client->postDirectMessageWithMedia(m_media, m_text, m_messageTo);
        } else {
            client->postDirectMessage(m_text, m_messageTo);
        }
        return;
    }
    std::string text = m_text;
    const std::string footer = QMBRAccount::sharedInstance().footer().value_or("");
    if (!footer.empty() && !isDirectMessage()) text += " " + footer;
    const std::string replyId = m_replyMessage ? m_replyMessage->statusId() : std::string();
    client->postWithSchedule(text, replyId, m_excludeList, latitude, longitude, schedule, displayCoords);
}

// ---- Results ----

void QMBRTwitterPost::twitterClientSucceededMessages(const Client&, const std::optional<Messages>&) {
    auto keep = shared_from_this();
    m_autoPopulateReplyMetadata = true;
    const bool wasNewDM = isNewDirectMessage();
    m_messageTo.clear();
    m_userId.clear();
    m_image.reset();
    m_media.clear();
    m_statusId.clear();
    m_attachmentUrl.clear();
    m_excludeList.clear();

    auto sink = QMBRToastSink::shared();
    if (m_scheduled) {
        m_scheduled = false;
        if (sink) sink->showSuccess("Tweet scheduled", std::string("Your Tweet will be sent out in due course"));
    } else if (wasNewDM) {
        if (sink) sink->showSuccess("Direct Message sent", std::string("Your direct message has been sent successfully"));
    } else if (m_isEdit && m_replyMessage) {
        // The edit is complete only once the old tweet is gone; the listener reports either way.
        if (auto del = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>()) {
            del->setDelegate(std::make_shared<EditDeleteListener>(m_replyMessage->statusId()));
            del->destroyWithID(m_replyMessage->statusId());
        } else if (sink) {
            sink->showError("Edit incomplete", "Your new Tweet was sent, but the old one could not be deleted");
        }
    } else if (sink) {
        sink->showSuccess("Tweet sent", std::string("Your Tweet has been sent successfully"));
    }

    m_replyMessage.reset();
    updateText("");
    m_isDM = m_isEdit = m_isRetweetWithComment = false;

    if (auto app = CorvanaAppDelegate::getAppDelegate()) app->refreshFriends();
    kit::NotificationCenter::defaultCenter().post(kTweetSentNotification);
}

void QMBRTwitterPost::failed() {
    m_autoPopulateReplyMetadata = true;
    // Every failed post is shown, whatever the sound settings: a silent failure loses a tweet.
    toastError();
}

void QMBRTwitterPost::twitterClientFailed(const Client&) { failed(); }

void QMBRTwitterPost::twitterClientFailedWithError(const Client&, const std::string&) { failed(); }
