#pragma once
// The one shared compose state: the tweet or direct message being written (its text survives restarts
// through a backup file), what it answers, quotes or edits, the recipient, uploaded media ids, the
// account to post from and the delegate told the result. It picks the posting request that fits and,
// with no delegate, reports the result itself (toast, "TweetSent", a reset). Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Date.h"
#include "kit/foundation/Token.h"
#include "net/QMBRTwitterClientDelegate.h"

namespace kit {
class Image;
}
class QMBRMessage;
class QMBRTwitterClient;

class QMBRTwitterPost final : public QMBRTwitterClientDelegate, public std::enable_shared_from_this<QMBRTwitterPost> {
public:
    static constexpr const char* kBackupFileName = "postbackup.txt";
    static constexpr double kBackupDelay = 1.5;
    static constexpr const char* kTweetSentNotification = "TweetSent";

    // The single instance, created on first use (reads the backup file).
    static std::shared_ptr<QMBRTwitterPost> shardInstance();
    // Drops the instance (tests; registered with the singleton resets).
    static void resetSharedInstance();

    // ---- Text ----
    const std::string& text() const { return m_text; }
    // Replaces the text and writes the backup 1.5 s after the last change.
    void updateText(const std::string& text);
    // Writes the backup now (the shell calls it when the application ends).
    void backupText();
    const std::string& backupFilename() const { return m_backupFilename; }

    // ---- Set-up ----
    // Appends the prefix (and one space) to the text; replies to the message, or to the id.
    void createReplyPostWithReplyMessage(const std::string& prefix, const std::shared_ptr<QMBRMessage>& message);
    void createReplyPostWithReplyId(const std::string& prefix, const std::string& statusId);
    void createDMPostWithReplyMessage(const std::string& screenName, const std::shared_ptr<QMBRMessage>& message);
    void createDMPostReset(const std::string& screenName, bool reset);
    void createDMPost(const std::string& screenName) { createDMPostReset(screenName, true); }
    void createRetweetWithCommentPostWithMessage(const std::string& statusId, const std::shared_ptr<QMBRMessage>& message);
    void editPost(const std::shared_ptr<QMBRMessage>& message);
    void resetDM();
    void reset();

    // ---- Plain state ----
    void setDM(bool v) { m_isDM = v; }
    bool isDM() const { return m_isDM; }
    const std::shared_ptr<QMBRMessage>& replyMessage() const { return m_replyMessage; }
    void setReplyMessage(std::shared_ptr<QMBRMessage> m) { m_replyMessage = std::move(m); }
    const std::shared_ptr<kit::Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<kit::Image> image) { m_image = std::move(image); }
    const std::vector<std::string>& media() const { return m_media; }
    void setMedia(std::vector<std::string> media) { m_media = std::move(media); }
    const std::string& userId() const { return m_userId; }
    void setUserIdentifier(std::string accountId) { m_userId = std::move(accountId); }
    const std::string& excludeList() const { return m_excludeList; }
    void setExcludeReplyUserIds(std::string ids) { m_excludeList = std::move(ids); }
    const std::string& attachmentUrl() const { return m_attachmentUrl; }
    void setAttachmentUrl(std::string url) { m_attachmentUrl = std::move(url); }
    bool autoPopulateReplyMetadata() const { return m_autoPopulateReplyMetadata; }
    bool getAutoPopulateReplyMetadata() const { return m_autoPopulateReplyMetadata; }
    void setAutoPopulateReplyMetadata(bool v) { m_autoPopulateReplyMetadata = v; }
    const std::string& messageTo() const { return m_messageTo; }
    void setMessageTo(std::string to) { m_messageTo = std::move(to); }
    const std::string& statusId() const { return m_statusId; }
    bool isEdit() const { return m_isEdit; }
    // An edit whose new tweet cannot carry all of the old one's media (a photo that would not
    // download, a video): the old tweet is kept instead of deleted once the new one is posted.
    bool keepEditedTweet() const { return m_keepEditedTweet; }
    void setKeepEditedTweet(bool v) { m_keepEditedTweet = v; }
    bool isRetweetWithComment() const { return m_isRetweetWithComment; }
    bool scheduled() const { return m_scheduled; }
    // Not owned: a caller that sets itself clears it before it goes.
    std::shared_ptr<QMBRTwitterClientDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<QMBRTwitterClientDelegate>& d) { m_delegate = d; }
    void setPostDelegate(const std::shared_ptr<QMBRTwitterClientDelegate>& d) { m_delegate = d; }

    // ---- Derived ----
    bool isNewDirectMessage() const { return m_isDM && !m_messageTo.empty(); }
    // DM mode, or the old form: "d", a space, a name and the text.
    bool isDirectMessage() const;
    std::string getReplyId() const;
    bool isValidInReplyToScreenName(const std::string& screenName) const;
    bool hasImage() const { return m_image != nullptr; }

    // ---- Posting: results arrive as client callbacks ----
    void post();
    void post(const std::string& latitude, const std::string& longitude) { post(latitude, longitude, true); }
    void post(const std::string& latitude, const std::string& longitude, bool displayCoords);
    void postWithPlaceId(const std::string& placeId);
    void postWithSchedule(const std::string& schedule) { postScheduled({}, {}, schedule, true, false); }
    void postWithSchedule(const std::string& latitude, const std::string& longitude, const std::string& schedule) {
        postScheduled(latitude, longitude, schedule, true, true);
    }
    void postWithSchedule(const std::string& latitude, const std::string& longitude, const std::string& schedule,
                          bool displayCoords) {
        postScheduled(latitude, longitude, schedule, displayCoords, true);
    }

    // ---- Own client callbacks (when no delegate is set) ----
    // The posting overlay is shown when the post starts, not when its client does.
    void twitterClientBegin(const Client&) override {}
    void twitterClientSucceededMessages(const Client& client, const std::optional<Messages>& messages) override;
    void twitterClientFailed(const Client& client) override;
    void twitterClientFailedWithError(const Client& client, const std::string& error) override;
    void twitterClientEnd(const Client& client) override;

    // The tweet this state sent and reports on itself, kept until its outcome is known: a cut reply,
    // a time-out or a server error leaves open whether the service posted it, so it is looked for on
    // the account's own timeline before it is called failed.
    struct SentTweet {
        const void* client = nullptr;
        bool answered = false;
        std::string text;
        std::string footer;        // the footer that may have gone with the text
        std::string attachmentUrl;
        std::string accountId;     // "" = the current account
        std::string editedId;      // the tweet an edit replaces
        bool scheduled = false;
        bool newDM = false;
        bool hadMedia = false;
        kit::Date at;
    };
    // Whether a tweet read back from the service is the one sent (its text, give or take the footer,
    // the mentions the service adds to a reply, trailing media links and entity escapes).
    static bool isSentTweet(const QMBRMessage& message, const SentTweet& sent);
    // Reads the sending account's latest tweets and answers with the sent one, or null when it is not
    // there or the timeline could not be read.
    using LookupAnswer = std::function<void(const std::shared_ptr<QMBRMessage>&)>;
    static void lookUpSentTweet(const SentTweet& sent, LookupAnswer answer);
    // What the latest immediate or scheduled post sent, and through which client.
    const std::optional<SentTweet>& lastSent() const { return m_sent; }
    // Titles of the alert that says a tweet did not go out (and was kept in Drafts).
    static constexpr const char* kNotSentTitle = "Tweet Not Sent";
    static constexpr const char* kNotScheduledTitle = "Tweet Not Scheduled";

    QMBRTwitterPost();

private:
    enum class Kind { Plain, Located, Place };
    void postCommon(Kind kind, const std::string& latitude, const std::string& longitude, bool displayCoords,
                    const std::string& placeId);
    void postScheduled(const std::string& latitude, const std::string& longitude, const std::string& schedule,
                       bool displayCoords, bool located);
    bool hasSomethingToSend() const;
    void leaveNewDM();
    void appendReplyPrefix(const std::string& prefix);
    void failed(const Client& client);
    void remember(const std::shared_ptr<QMBRTwitterClient>& client, bool scheduled);
    void lookUp(SentTweet sent);
    // `said`: the service's reason, where it gave one.
    void keepAsDraft(const SentTweet& sent, bool unclear, const std::string& said = {});
    void confirmed(const SentTweet& sent);

    std::string m_text;
    std::string m_backupFilename;
    std::shared_ptr<QMBRMessage> m_replyMessage;
    std::string m_userId;
    std::string m_attachmentUrl;
    std::weak_ptr<QMBRTwitterClientDelegate> m_delegate;
    bool m_isDM = false;
    bool m_scheduled = false;
    std::string m_messageTo;
    std::shared_ptr<kit::Image> m_image;
    std::vector<std::string> m_media;
    bool m_isEdit = false;
    bool m_keepEditedTweet = false;
    bool m_isRetweetWithComment = false;
    std::string m_statusId;
    std::string m_excludeList;
    bool m_autoPopulateReplyMetadata = true;
    kit::Token m_backup;
    std::optional<SentTweet> m_sent;
};
