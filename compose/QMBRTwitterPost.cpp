/*
 * Carries one tweet or direct message from composing through sending to a reported outcome. A
 * set-up method puts the shared state into one mode and clears image and media, so those are
 * attached after it. Posting takes an idle client, snapshots what goes out in m_sent and picks a
 * request; the client's callbacks then settle the result. Success clears the composer. A failed
 * tweet's text goes to Drafts, but an ordinary tweet that may have been stored all the same is
 * first searched for on the account's timeline.
 */
#include "compose/QMBRTwitterPost.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "services/CorvanaStreamService.h"
#include "compose/QMBRDraftsViewController.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Singletons.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/SystemSound.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRMessage.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRShortLinks.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"

namespace {

// Returned by reference so that shardInstance can fill the pointer and resetSharedInstance can
// empty it. Other holders of the shared pointer keep their object alive after a reset.
std::shared_ptr<QMBRTwitterPost>& slot() {
    static std::shared_ptr<QMBRTwitterPost> instance;
    return instance;
}

void toastError() {
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", "Tweet failed to send");
}

// Compares with six ASCII characters instead of calling std::isspace, so the bytes of multi-byte
// characters, negative where char is signed, simply count as text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Deletes the tweet an edit replaces, and only once that is done says the edit is complete and lets the
// timelines drop the old tweet; a failed delete is reported as the half-done edit it is. False when no
// client was free to ask.
bool deleteEditedTweet(const std::string& oldId) {
    // Shared by the two callbacks. It stays false unless the messages callback runs, so an end
    // without one is reported as a failed deletion.
    auto deleted = std::make_shared<bool>(false);
    return QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.destroyWithID(oldId); },
        {.messages = [deleted](const auto&) { *deleted = true; },
         .ended = [deleted, oldId] {
             auto sink = QMBRToastSink::shared();
             if (*deleted) {
                 kit::NotificationCenter::defaultCenter().post("removeTweet", {}, kit::Value::Dictionary{{"statusId", oldId}});
                 if (sink) sink->showSuccess("Tweet edited", std::string("Your Tweet has been edited successfully"));
             } else if (sink) {
                 sink->showError("Edit incomplete", "Your new Tweet was sent, but the old one could not be deleted");
             }
         }});
}

// Entity escapes undone, white space runs made one space, the ends trimmed.
std::string normalizedTweetText(std::string text) {
    // The order matters: the ampersand comes last, so "&amp;lt;" becomes "&lt;" and not "<".
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities) {
        // The search resumes behind the replacement, so its output is not decoded again:
        // "&amp;amp;" becomes "&amp;".
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    std::string out;
    bool space = false;
    for (char c : text) {
        if (isSpace(c)) {
            // A space is only noted here and written before the next visible character, which
            // drops leading and trailing runs: "  a   b " gives "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The links the service appends for media and quotes, and the mentions it puts in front of a reply.
std::string withoutAddedParts(std::string text, bool keepLeadingMentions) {
    // Takes words off the end for as long as they are service links. Words are split at single
    // spaces, so the text should have gone through normalizedTweetText first.
    while (true) {
        const size_t space = text.rfind(' ');
        const std::string last = space == std::string::npos ? text : text.substr(space + 1);
        if (!QMBRShortLinks::isServiceLink(last)) break;
        text = space == std::string::npos ? std::string() : text.substr(0, space);
    }
    if (!keepLeadingMentions) {
        // "@a @b hi" becomes "hi", but a last mention with nothing behind it stays: "@a @b"
        // becomes "@b".
        while (text.size() > 1 && text[0] == '@') {
            const size_t space = text.find(' ');
            if (space == std::string::npos) break;
            text = text.substr(space + 1);
        }
    }
    return text;
}

}  // namespace

std::shared_ptr<QMBRTwitterPost> QMBRTwitterPost::shardInstance() {
    // The static initialiser runs once, so the reset hook is registered a single time however
    // often the instance is dropped and made again.
    static const bool registered =
        (kit::singletons::registerReset("QMBRTwitterPost", &QMBRTwitterPost::resetSharedInstance), true);
    (void)registered;
    auto& instance = slot();
    // Creating the object with make_shared gives it the shared ownership that weak_from_this and
    // shared_from_this rely on in the methods below.
    if (!instance) instance = std::make_shared<QMBRTwitterPost>();
    return instance;
}

void QMBRTwitterPost::resetSharedInstance() { slot().reset(); }

QMBRTwitterPost::QMBRTwitterPost() {
    std::string dir = QMBRCache::createTextCacheDirectory();
    if (!dir.empty() && !dir.ends_with('/')) dir += '/';
    m_backupFilename = dir + kBackupFileName;
    if (auto data = QMBRCache::loadWithFilename(m_backupFilename)) {
        // Set directly, because updateText would call weak_from_this, which is still empty inside
        // a constructor, and its timer could then never reach the object. Without a loadable
        // backup the text starts empty.
        m_text = kit::text::sanitize(std::string(data->begin(), data->end()));
    }
}

void QMBRTwitterPost::updateText(const std::string& text) {
    m_text = text;
    std::weak_ptr<QMBRTwitterPost> weak = weak_from_this();
    // Each change replaces the token in m_backup, which restarts the delay, so a burst of typing
    // ends in one write. The weak pointer keeps a pending write from holding the object alive.
    m_backup = kit::RunLoop::main().after(kBackupDelay, [weak] {
        if (auto self = weak.lock()) self->backupText();
    });
}

void QMBRTwitterPost::backupText() {
    // The pending delayed write is dropped first, as this call stores the current text itself. An
    // empty text is stored too, so a cleared composer stays cleared after a restart.
    m_backup = {};
    QMBRCache::saveWithFilename(m_backupFilename, QMBRCache::Data(m_text.begin(), m_text.end()));
}

// Wider than isNewDirectMessage, which needs DM mode and a recipient. Text typed as "d bob hi"
// counts here although it goes out through the ordinary tweet request; "dog" does not, because its
// second character is not white space.
bool QMBRTwitterPost::isDirectMessage() const {
    if (m_isDM) return true;
    return m_text.size() >= 2 && (m_text[0] == 'd' || m_text[0] == 'D') && isSpace(m_text[1]);
}

// The message wins over the stored id here, whereas postCommon looks at m_statusId first when it
// builds a reply.
std::string QMBRTwitterPost::getReplyId() const {
    if (m_replyMessage) return m_replyMessage->statusId();
    return m_statusId;
}

// For "bob", "@bob hi" passes. "@bobby hi" fails because a "b" follows the prefix, and a bare
// "@bob" fails because nothing follows it.
bool QMBRTwitterPost::isValidInReplyToScreenName(const std::string& screenName) const {
    const std::string prefix = "@" + screenName;
    return m_text.size() > prefix.size() && m_text.compare(0, prefix.size(), prefix) == 0 && isSpace(m_text[prefix.size()]);
}

// ---- Set-up ----

void QMBRTwitterPost::leaveNewDM() {
    // Has to run before m_messageTo is changed, since isNewDirectMessage reads it. DM mode without
    // a recipient is left on.
    if (isNewDirectMessage()) m_isDM = false;
}

// Text already typed is kept and the prefix goes behind it: "Hi " with "@bob" gives "Hi @bob ". An
// empty prefix adds no space.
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
    // Here the id is the reply target and the message is dropped; the method above does the
    // reverse. Clearing the other one keeps an earlier target out of this reply.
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

// With reset false the typed text stays and is now addressed to screenName; image and media are
// dropped either way.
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

// The text is left as it is, so the words of the edited tweet have to be put in separately with
// updateText.
void QMBRTwitterPost::editPost(const std::shared_ptr<QMBRMessage>& message) {
    leaveNewDM();
    m_image.reset();
    m_media.clear();
    m_replyMessage = message;
    m_attachmentUrl.clear();
    m_excludeList.clear();
    m_isEdit = true;
    // setKeepEditedTweet therefore has to be called after editPost, not before.
    m_keepEditedTweet = false;
    m_isRetweetWithComment = m_scheduled = false;
    m_autoPopulateReplyMetadata = true;
    m_messageTo.clear();
}

// Leaves text, image, media and reply message alone; reset() clears those as well. The account in
// m_userId and the delegate survive both.
void QMBRTwitterPost::resetDM() {
    m_isDM = false;
    m_statusId.clear();
    m_isEdit = m_isRetweetWithComment = m_scheduled = m_keepEditedTweet = false;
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

// kind selects the place requests and the footer rule; a plain post passes its empty coordinates
// on as they are. With nothing to send or no idle client the method returns without a request or a
// message, and the composer keeps its content.
void QMBRTwitterPost::postCommon(Kind kind, const std::string& latitude, const std::string& longitude,
                                 bool displayCoords, const std::string& placeId) {
    m_scheduled = false;
    if (!hasSomethingToSend()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return;
    client->setAutoPopulateReplyMetadata(m_autoPopulateReplyMetadata);
    if (!m_userId.empty()) client->setUserId(m_userId);
    auto target = m_delegate.lock();
    // A live delegate gets the callbacks in place of this object, so the clearing and reporting
    // further down do not run on their own. If it is unset or gone, this object takes them.
    client->setDelegate(target ? target : std::static_pointer_cast<QMBRTwitterClientDelegate>(shared_from_this()));
    // Kept for either reporter: this state, or a caller's delegate that looks the tweet up itself.
    remember(client, false);

    std::string replyId;
    if (m_isEdit) {
        // An edit is a new tweet followed by a deletion, so it answers whatever the old tweet
        // answered: if tweet 5 replied to tweet 3, its edit goes out as a reply to 3.
        if (m_replyMessage) replyId = m_replyMessage->in_reply_to_status_id();
    } else if (!m_statusId.empty()) {
        replyId = m_statusId;
    } else if (m_replyMessage) {
        replyId = m_replyMessage->statusId();
    }

    // Messages leave through this branch, so the reply id, footer, place and coordinates do not
    // apply to them.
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
        // A plain post gets the footer only if both together are at most 140 UTF-16 units: 120 and
        // 15 go out together, while 130 and 15 go out as the text alone. Located and place posts
        // skip this test. Only the requests without image or media use withFooter.
        const bool fits = kit::utf16::length(m_text) + kit::utf16::length(footer) <= 140;
        if (kind != Kind::Plain || fits) withFooter = m_text + " " + footer;
    }

    // The image is checked first, so uploaded media ids are not sent while an image is set.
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
    // Makes twitterClientSucceededMessages report a scheduled tweet; postCommon turns it off
    // again.
    m_scheduled = true;
    m_userId.clear();  // a scheduled tweet always goes out for the current account
    // Media alone are not enough here, unlike in postCommon.
    if (m_text.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return;
    client->setAutoPopulateReplyMetadata(m_autoPopulateReplyMetadata);
    // Results come to this object even when a caller has set a delegate.
    client->setDelegate(shared_from_this());
    // Has to follow the clearing of m_userId, because the snapshot copies that account and a
    // lookup would read its timeline.
    remember(client, true);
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

void QMBRTwitterPost::remember(const std::shared_ptr<QMBRTwitterClient>& client, bool scheduled) {
    // Copies what a later report needs, since the composer may hold another tweet by the time the
    // result arrives. It replaces the previous snapshot, so a failure from an earlier client no
    // longer matches and gets just the toast. The client address serves for comparison and does
    // not keep the client alive.
    SentTweet sent;
    sent.client = client.get();
    sent.text = m_text;
    // Recorded even when the request went without it; isSentTweet tries the text both ways.
    if (!isDirectMessage()) sent.footer = QMBRAccount::sharedInstance().footer().value_or("");
    sent.attachmentUrl = m_attachmentUrl;
    sent.accountId = m_userId;
    // Stays empty when the old tweet is to be kept, so confirmed has nothing to delete.
    if (m_isEdit && m_replyMessage && !m_keepEditedTweet) sent.editedId = m_replyMessage->statusId();
    sent.scheduled = scheduled;
    sent.newDM = isNewDirectMessage();
    sent.hadMedia = !m_media.empty() || m_image != nullptr;
    sent.at = kit::Date::now();
    m_sent = std::move(sent);
}

// The time limit is ten minutes: for a post at 12:00, a tweet stamped 11:45 lies 900 s back and is
// rejected, while one stamped 11:55 goes on to the text comparison. So does one without a
// timestamp.
bool QMBRTwitterPost::isSentTweet(const QMBRMessage& message, const SentTweet& sent) {
    if (message.rt()) return false;
    // An older tweet with the same words is not this one (the service refuses recent duplicates, so
    // a match within the last minutes is the tweet just sent).
    if (auto when = message.timestamp(); when && when->timeIntervalSinceDate(sent.at) < -600) return false;
    const std::string typed = normalizedTweetText(sent.text);
    // A post of media alone has no words to compare, so it is never recognised and its outcome
    // stays unclear.
    if (typed.empty()) return false;
    const bool typedMentions = typed[0] == '@';
    std::vector<std::string> wanted{typed};
    if (!sent.footer.empty()) wanted.push_back(normalizedTweetText(sent.text + " " + sent.footer));
    for (const std::string& field :
         {message.text(), message.textDisplay(), message.textOriginal(), message.textOriginalDisplay()}) {
        const std::string got = normalizedTweetText(field);
        // Each field is tried with its leading mentions and, if the typed text had none, also
        // without them. A reply typed as "hi" and read back as "@bob hi" matches through the
        // second form; one typed as "@bob hi" must match with the mention in place.
        for (const std::string& candidate : {withoutAddedParts(got, true), withoutAddedParts(got, typedMentions)}) {
            for (const auto& w : wanted) {
                if (!candidate.empty() && candidate == w) return true;
            }
        }
    }
    return false;
}

// The account's latest tweets, read after a post whose outcome was unclear: the answer is the sent tweet
// when it is among them, null otherwise (also when the timeline could not be read).
void QMBRTwitterPost::lookUpSentTweet(const SentTweet& sent, LookupAnswer answer) {
    // Both holders outlive this call: found carries the match from one callback to the other, and
    // shared lets either the ended callback or the last line use the answer.
    auto found = std::make_shared<std::shared_ptr<QMBRMessage>>();
    auto shared = std::make_shared<LookupAnswer>(std::move(answer));
    const bool asked = QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) {
            // The search has to read the timeline of the account that posted, which need not be
            // the current one.
            if (!sent.accountId.empty()) client.setUserId(sent.accountId);
            client.getSentsTimelineWithPage(1, "");
        },
        {.messages =
             [found, sent](const auto& messages) {
                 if (!messages) return;
                 for (const auto& m : *messages) {
                     if (m && QMBRTwitterPost::isSentTweet(*m, sent)) {
                         *found = m;
                         break;
                     }
                 }
             },
         .ended = [found, shared] {
             // The holder is emptied before the call, so the answer runs at most once from here.
             if (*shared) std::exchange(*shared, nullptr)(*found);
         }});
    // No request was started, so null is answered at once, before this method returns.
    if (!asked && *shared) (*shared)(nullptr);
}

void QMBRTwitterPost::lookUp(SentTweet sent) {
    // If the instance is dropped during the lookup, the result is discarded and nothing is
    // reported.
    std::weak_ptr<QMBRTwitterPost> weak = weak_from_this();
    lookUpSentTweet(sent, [weak, sent](const std::shared_ptr<QMBRMessage>& found) {
        auto self = weak.lock();
        if (!self) return;
        if (found) {
            self->confirmed(sent);
        } else {
            self->keepAsDraft(sent, true);
        }
    });
}

void QMBRTwitterPost::confirmed(const SentTweet& sent) {
    // The success handler works on the live state (edit flag, reply message, text), so it may run
    // only while the composer still holds the tweet that was sent.
    if (m_text == sent.text && !isNewDirectMessage()) {
        // Nothing has been written since: the ordinary success, edit deletion and clearing included.
        twitterClientSucceededMessages(nullptr, std::nullopt);
        return;
    }
    // The user has moved on to another tweet: report this one without touching what is being written.
    auto sink = QMBRToastSink::shared();
    if (!sent.editedId.empty()) {
        // Once its request is started, deleteEditedTweet reports the outcome itself. With no free
        // client, the new tweet is still reported as sent below.
        if (deleteEditedTweet(sent.editedId)) return;
    }
    if (sink) sink->showSuccess("Tweet sent", std::string("Your Tweet has been sent successfully"));
}

// unclear selects the wording between "may not have been" and "could not be". The composer is not
// cleared here, so its text stays available beside the draft.
void QMBRTwitterPost::keepAsDraft(const SentTweet& sent, bool unclear, const std::string& said) {
    auto sink = QMBRToastSink::shared();
    if (sent.newDM) {
        // Direct messages have no drafts; the composer still holds the text.
        toastError();
        return;
    }
    const std::string title = sent.scheduled ? kNotScheduledTitle : kNotSentTitle;
    std::string message = unclear ? "Your Tweet may not have been sent, and it is not on your timeline."
                                  : "Your Tweet could not be sent.";
    if (sent.scheduled) {
        message = unclear ? "Your Tweet may not have been scheduled." : "Your Tweet could not be scheduled.";
    }
    if (!said.empty()) message += " " + said;
    // A draft takes the text and the attachment address. A post of media alone creates none and
    // gets just the alert.
    if (!sent.text.empty()) {
        auto store = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
        const bool saved = store->saveDraft(
            sent.text, sent.attachmentUrl.empty() ? std::nullopt : std::optional<std::string>(sent.attachmentUrl));
        message += saved ? " It was saved to Drafts, where you can send it again."
                         : " It could not be saved to Drafts; the composer still holds it.";
    }
    if (sent.hadMedia) message += " Its photos and videos were not kept: attach them again.";
    if (sink) sink->showAlert(title, message);
}

void QMBRTwitterPost::twitterClientSucceededMessages(const Client&, const std::optional<Messages>&) {
    // Toasts and notification observers run before this method ends and could drop the shared
    // instance; this reference keeps the object alive until then.
    auto keep = shared_from_this();
    // With the snapshot gone, the client's end callback finds nothing open and does not report a
    // failure after this success.
    m_sent.reset();
    m_autoPopulateReplyMetadata = true;
    // Read before m_messageTo is cleared, because isNewDirectMessage is false without a recipient.
    const bool wasNewDM = isNewDirectMessage();
    m_messageTo.clear();
    m_userId.clear();
    m_image.reset();
    m_media.clear();
    m_statusId.clear();
    m_attachmentUrl.clear();
    m_excludeList.clear();

    if (kit::UserDefaults::standardUserDefaults().boolForKey("soundSent")) kit::SystemSound::playResource("woosh");
    auto sink = QMBRToastSink::shared();
    // The order decides the message: scheduled first, then direct message, then an edit that keeps
    // its old tweet, then an edit that deletes it. The edit flags and the reply message are
    // therefore cleared only after this chain.
    if (m_scheduled) {
        m_scheduled = false;
        if (sink) sink->showSuccess("Tweet scheduled", std::string("Your Tweet will be sent out in due course"));
    } else if (wasNewDM) {
        if (sink) sink->showSuccess("Direct Message sent", std::string("Your direct message has been sent successfully"));
    } else if (m_isEdit && m_replyMessage && m_keepEditedTweet) {
        if (sink) {
            sink->showInfo("Tweet sent",
                           std::string("The original Tweet was kept, because its media could not go with the new one"));
        }
    } else if (m_isEdit && m_replyMessage) {
        // The edit is complete only once the old tweet is gone; the listener reports either way.
        if (!deleteEditedTweet(m_replyMessage->statusId()) && sink)
            sink->showError("Edit incomplete", "Your new Tweet was sent, but the old one could not be deleted");
    } else if (sink) {
        sink->showSuccess("Tweet sent", std::string("Your Tweet has been sent successfully"));
    }

    m_replyMessage.reset();
    // Also starts the delayed backup, which overwrites the file with an empty text so that the
    // sent tweet does not come back after a restart.
    updateText("");
    m_isDM = m_isEdit = m_isRetweetWithComment = m_keepEditedTweet = false;

    if (auto stream = CorvanaStreamService::shared()) stream->refreshFriends();
    // Posted last, so observers that look at the compose state find it already cleared.
    kit::NotificationCenter::defaultCenter().post(kTweetSentNotification);
}

// A null client is taken to mean the current snapshot. With no snapshot, or one from another
// client, there is nothing to save or look up, so the toast is all that is shown.
void QMBRTwitterPost::failed(const Client& client) {
    m_autoPopulateReplyMetadata = true;
    // A failed transfer or an unreadable reply: the service may have posted the tweet all the same.
    if (!m_sent || (client && m_sent->client != client.get())) return toastError();
    // Marks the snapshot instead of removing it, so twitterClientEnd for the same client clears it
    // without reporting a second time.
    m_sent->answered = true;
    SentTweet sent = *m_sent;
    // A refusal inside a 200 reply: nothing was posted, and the service says why.
    if (const auto& said = client ? client->serviceError() : std::nullopt; said)
        return keepAsDraft(sent, false, said->message);
    // Neither a scheduled tweet nor a direct message would show up among the sent tweets, so a
    // lookup could not settle it.
    if (sent.scheduled || sent.newDM) return keepAsDraft(sent, true);
    lookUp(std::move(sent));
}

void QMBRTwitterPost::twitterClientFailed(const Client& client) { failed(client); }

void QMBRTwitterPost::twitterClientFailedWithError(const Client& client, const std::string&) { failed(client); }

// Settles posts that ended with neither a success nor a failure callback. After a success the
// snapshot is already gone, and after a failure it is marked answered, so both leave early.
void QMBRTwitterPost::twitterClientEnd(const Client& client) {
    if (!m_sent || !client || m_sent->client != client.get()) return;
    // Taken out before any report or lookup starts, so a new post can store its own snapshot
    // meanwhile.
    SentTweet sent = std::move(*m_sent);
    m_sent.reset();
    if (sent.answered) return;
    // An error status: the client has shown what the service said. A server-side error may come
    // after the tweet was stored, so that one is looked for; a refusal is not.
    const int32_t status = client->statusCode();
    m_autoPopulateReplyMetadata = true;
    // For an ordinary tweet, status 503 or 0 leads to the timeline search, while 403 goes straight
    // to Drafts.
    if ((status == 0 || status >= 500) && !sent.scheduled && !sent.newDM) return lookUp(std::move(sent));
    keepAsDraft(sent, false);
}
