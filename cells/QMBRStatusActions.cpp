/*
 * Carries out what a user can do with a tweet (like, retweet, delete, translate, save for later,
 * mute) and turns the answers into toasts, delegate calls and notifications. Likes and retweets
 * register a key in one shared set, and a repeated tap is dropped while its key is there. Counts
 * from a reply are written to the tweet at hand and posted as a status change, which
 * applyStatusChange() can apply to another row with the same tweet. Like and retweet callbacks
 * hold this object but reach the delegate weakly, so an answer is still handled after the screen
 * has gone. The shared set has no lock, so calls belong on one thread.
 */
#include "cells/QMBRStatusActions.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/components/HapticFeedback.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/SystemSound.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFilter.h"
#include "model/QMBRMessage.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/ReadItLater.h"
#include "net/ReadabilityOAuthHttpClient.h"

namespace {

constexpr const char* kReadabilityLoginError = "Please check your Readability login details";
constexpr const char* kPocketLoginError = "Please check your Pocket username and password";

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// May be null, so callers test the result before showing anything.
std::shared_ptr<QMBRToastSink> toasts() { return QMBRToastSink::shared(); }

// Requests waiting for their answer, as "kind account id": one tap, one request.
std::set<std::string>& inFlight() {
    // One set serves all actions objects, so a like sent from a list also blocks the same like
    // from another screen.
    static std::set<std::string> keys;
    return keys;
}

// The account is part of the key, so the same tweet can be liked from two accounts at once. An
// empty account stands for the client's own and gives "like  12" with two spaces, which differs
// from "like 7 12" for account 7.
std::string flightKey(const char* kind, const std::string& account, const std::string& statusId) {
    return std::string(kind) + " " + account + " " + statusId;
}

// A tweet's id and the counts the service gave for it, as a status change carries them.
kit::Value::Dictionary countsOf(const QMBRMessage& tweet) {
    // A count the service left out is not added, and applyStatusChange() then keeps the number the
    // row already has.
    kit::Value::Dictionary info{{"statusId", tweet.statusId()}};
    if (!tweet.favoriteCount().empty()) info.emplace("favoriteCount", tweet.favoriteCount());
    if (!tweet.retweetCount().empty()) info.emplace("retweetCount", tweet.retweetCount());
    return info;
}

// A request that waits for its answer: taps on the same tweet are ignored until it lands, when the
// request ends or, should it never end, when its callbacks are let go.
class Flight {
public:
    explicit Flight(std::string key) : m_key(std::move(key)) { inFlight().insert(m_key); }
    ~Flight() { land(); }
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;
    // Clearing the key makes a second call harmless. Without it, the destructor could run after a
    // new request for the same tweet had started and remove that request's key.
    void land() {
        if (!m_key.empty()) inFlight().erase(m_key);
        m_key.clear();
    }

private:
    std::string m_key;
};

// Gives null both for a missing list and for an empty one.
std::shared_ptr<QMBRMessage> firstOf(const std::optional<std::vector<std::shared_ptr<QMBRMessage>>>& messages) {
    return messages && !messages->empty() ? messages->front() : nullptr;
}

}  // namespace

// Hears one read-later or translation request. Holds the actions object (so the answer is handled
// even after the screen has gone).
class QMBRStatusActions::Listener final : public QMBRExternalServicesClientDelegate,
                                          public ReadItLaterDelegate,
                                          public ReadabilityOAuthHttpClientDelegate {
public:
    explicit Listener(std::shared_ptr<QMBRStatusActions> owner) : m_owner(std::move(owner)) {}

    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override {
        // The TweetBlocker flag is what tells the two uses of this client apart: readLater() sets
        // it before sending a save, while translate() leaves it alone.
        if (client.TweetBlocker() && !client.Push()) {
            if (auto sink = toasts()) sink->showSuccess("Instapaper", std::string("Saved for later"));
        } else if (client.Translation() && !client.translatedText().empty()) {
            if (auto sink = toasts()) sink->showAlert("Microsoft Translator", client.translatedText());
        }
        // The client comes from a pool, so the flag must not stay set, or a later translation on
        // it could be reported as a save.
        client.setTweetBlocker(false);
    }
    void externalServicesClientFailed(QMBRExternalServicesClient& client) override {
        if (client.TweetBlocker() && !client.Push()) {
            if (auto sink = toasts()) {
                sink->showAlert("Instapaper Error",
                                "There was a problem sending to Instapaper. Please check your username and password");
            }
        }
        client.setTweetBlocker(false);
    }

    void readItLaterSaveFinishedError(const std::string&, const std::string& error) override {
        // The list entry and this listener hold each other until the erase below. Removing the
        // entry may destroy the listener and with it the last other reference to the owner, whose
        // list is being changed at that moment; this local reference keeps the owner alive until
        // the function returns.
        auto keep = shared_from_owner();
        if (auto sink = toasts()) {
            if (error.empty()) {
                sink->showSuccess("Pocket", std::string("Saved for later"));
            } else {
                sink->showError("Pocket Error", error);
            }
        }
        // Has to stay the last step, because the listener itself may be gone afterwards.
        std::erase_if(m_owner->m_pocketListeners, [this](const auto& l) { return l.get() == this; });
    }

    void readabilityOAuthHttpClientSucceeded(ReadabilityOAuthHttpClient&) override {
        if (auto sink = toasts()) sink->showSuccess("Readability", std::string("Saved for later"));
    }
    void readabilityOAuthHttpClientFailed(ReadabilityOAuthHttpClient&) override {
        m_owner->showErrorBar(kReadabilityLoginError);
    }

private:
    // The owner's list may hold the last reference to this listener.
    std::shared_ptr<QMBRStatusActions> shared_from_owner() const { return m_owner; }

    std::shared_ptr<QMBRStatusActions> m_owner;
};

std::shared_ptr<QMBRStatusActions> QMBRStatusActions::initWithDelegate(
    std::weak_ptr<QMBRStatusActionsDelegate> delegate) {
    // The object has to be owned by a shared_ptr, since the sending methods call
    // shared_from_this().
    auto actions = std::make_shared<QMBRStatusActions>();
    actions->m_delegate = std::move(delegate);
    return actions;
}

// ---- Twitter actions ----

void QMBRStatusActions::sendLike(const std::shared_ptr<QMBRMessage>& message, bool create,
                                 const std::string& asAccount) {
    if (!message) return;
    // Like and unlike share the kind "like", so an unlike cannot overtake a like that is still
    // waiting.
    const std::string key = flightKey("like", asAccount, message->statusId());
    if (inFlight().contains(key)) return;
    // The answer is handled even when the screen has moved on: the callbacks hold this object.
    auto self = shared_from_this();
    // Shared because callbacks may be copied: the key is released by the explicit land() or,
    // failing that, when the last copy of the callback goes.
    auto flight = std::make_shared<Flight>(key);
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) {
            // An empty account leaves the client on the account it already has.
            if (!asAccount.empty()) client.setUserId(asAccount);
            if (create) {
                client.createFavoriteWithID(message->statusId());
            } else {
                client.destroyFavoriteWithID(message->statusId());
            }
        },
        {.messages = [self, message, create, asAccount](const auto& messages) {
             self->likeFinished(message, create, asAccount, firstOf(messages));
         },
         .ended = [flight] { flight->land(); }});
}

void QMBRStatusActions::like(const std::shared_ptr<QMBRMessage>& message, const std::string& asAccount) {
    sendLike(message, true, asAccount);
}

void QMBRStatusActions::unlike(const std::shared_ptr<QMBRMessage>& message) { sendLike(message, false, {}); }

void QMBRStatusActions::toggleLike(const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    // The direction is read from the flag at the time of the tap. A second tap before the answer
    // asks for the same direction again and is dropped by the key check.
    sendLike(message, !message->favorited(), {});
}

bool QMBRStatusActions::retweet(const std::shared_ptr<QMBRMessage>& message, const std::string& asAccount) {
    // False here and two lines below means nothing was sent and the delegate will not hear of it.
    // After that the result is the one send() gives.
    if (!message) return false;
    const std::string key = flightKey("retweet", asAccount, message->statusId());
    if (inFlight().contains(key)) return false;
    auto self = shared_from_this();
    auto flight = std::make_shared<Flight>(key);
    // Shared by the two callbacks: the first sets it when an answer arrives, the second reads it
    // at the end. If no answer comes it stays false, so success and failure both reach the
    // delegate through retweetFinished().
    auto succeeded = std::make_shared<bool>(false);
    return QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) {
            if (!asAccount.empty()) client.setUserId(asAccount);
            client.retweet(message->statusId());
        },
        {.messages =
             [message, succeeded](const auto& messages) {
                 *succeeded = true;
                 // The reply is the new retweet; the tweet it retweets carries the counts every row shows.
                 if (auto reply = firstOf(messages); reply && reply->rt()) {
                     // The message may itself be a retweet; the matching in applyStatusChange()
                     // then puts the counts on the tweet inside it.
                     applyStatusChangeOf(*message, *reply->rt());
                     publishStatusChange(*reply->rt());
                 }
                 if (defaults().boolForKey("soundSent")) kit::SystemSound::playResource("woosh");
                 if (auto sink = toasts()) sink->showSuccess("Retweeted", std::string("Retweet sent successfully"));
             },
         .ended =
             [self, message, asAccount, flight, succeeded] {
                 // The key is released before the delegate is told, so a delegate that asks
                 // isRetweetInFlight() or sends again finds the tweet free.
                 flight->land();
                 self->retweetFinished(message, *succeeded, asAccount);
             }});
}

void QMBRStatusActions::retweetFinished(const std::shared_ptr<QMBRMessage>& message, bool succeeded,
                                        const std::string& asAccount) {
    if (auto delegate = m_delegate.lock()) delegate->statusActionsRetweetFinished(message, succeeded, asAccount);
}

void QMBRStatusActions::publishStatusChange(const QMBRMessage& tweet) {
    // Receivers match by id, so a change without one would reach no row.
    if (tweet.statusId().empty()) return;
    kit::NotificationCenter::defaultCenter().post(kStatusChangedNotification, {}, countsOf(tweet));
}

// The account has to be the same text that was given to like(); a like sent from another account
// is not seen under the empty one.
bool QMBRStatusActions::isLikeInFlight(const std::string& statusId, const std::string& asAccount) {
    return inFlight().contains(flightKey("like", asAccount, statusId));
}

bool QMBRStatusActions::isRetweetInFlight(const std::string& statusId, const std::string& asAccount) {
    return inFlight().contains(flightKey("retweet", asAccount, statusId));
}

void QMBRStatusActions::applyStatusChangeOf(QMBRMessage& row, const QMBRMessage& reply) {
    // Goes through the same form that notifications carry, so a direct reply and a posted change
    // follow one matching rule.
    applyStatusChange(row, kit::Value(countsOf(reply)));
}

// Takes a change for the row itself or for the tweet it retweets. With a row 900 that retweets
// 500, a change for 500 sets the counts on the inner tweet and the liked flag on both, while a
// change for 900 touches only the row. True means the id matched, even if the change carried no
// new values.
bool QMBRStatusActions::applyStatusChange(QMBRMessage& row, const kit::Value& info) {
    const std::string& id = info["statusId"].string();
    if (id.empty()) return false;
    QMBRMessage* tweet = nullptr;
    if (row.statusId() == id) {
        tweet = &row;
    } else if (auto rt = row.rt(); rt && rt->statusId() == id) {
        // The pointer is used after the local rt has ended, so this relies on the row itself
        // holding the inner tweet.
        tweet = rt.get();
    }
    if (!tweet) return false;
    if (auto n = info["favoriteCount"].getString()) tweet->setFavoriteCount(*n);
    if (auto n = info["retweetCount"].getString()) tweet->setRetweetCount(*n);
    if (auto liked = info["favorited"].getBool()) {
        // A retweet's row shows its own flag for the tweet inside it.
        tweet->setFavorited(*liked);
        row.setFavorited(*liked);
    }
    return true;
}

void QMBRStatusActions::deleteStatus(const std::shared_ptr<QMBRMessage>& message) {
    // Without an id there is nothing the service could delete.
    if (!message || message->statusId().empty()) return;
    // Direct messages have their own delete request and their own notification, so the choice made
    // here is carried into the callback.
    const bool dm = message->replyType() == QMBRMessage::ReplyTypeDirectMessage;
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) {
            if (dm) {
                client.destroyDirectMessageWithID(message->statusId());
            } else {
                client.destroyWithID(message->statusId());
            }
        },
        {.messages = [message, dm](const auto&) {
            // Posted only when the answer arrives, so lists keep the row until then. The callback
            // holds the message and not this object, so the removal is announced even if the
            // screen has gone.
            kit::NotificationCenter::defaultCenter().post(dm ? "removeDM" : "removeTweet", {},
                                                          kit::Value::Dictionary{{"statusId", message->statusId()}});
        }});
}

void QMBRStatusActions::likeFinished(const std::shared_ptr<QMBRMessage>& message, bool liked,
                                     const std::string& asAccount, const std::shared_ptr<QMBRMessage>& reply) {
    // Another account's like changes the counts everyone sees, never this account's heart or Likes.
    const bool ours = asAccount.empty();
    // A missing reply only means there are no new counts; the liked flag is still set further
    // down.
    if (reply) {
        // The reply is the tweet as the service now has it; a retweet's reply carries the tweet inside.
        for (const auto& tweet : {reply, reply->rt()}) {
            // An ordinary tweet has no inner tweet, so the second entry is null.
            if (!tweet) continue;
            applyStatusChangeOf(*message, *tweet);
            publishStatusChange(*tweet);
        }
    }
    // For another account the work ends with the counts: no flag, vibration, announcement or
    // delegate call follows.
    if (!ours) return;
    // Takes the state that was asked for, not the flag in the reply, which may be missing.
    message->setFavorited(liked);
    // A second change with the flag and no counts, so rows keep the counts published just before.
    kit::NotificationCenter::defaultCenter().post(
        kStatusChangedNotification, {}, kit::Value::Dictionary{{"statusId", message->statusId()}, {"favorited", liked}});
    if (liked) {
        if (defaults().boolForKey("hapticFeedback")) {
            kit::HapticFeedback::notificationOccurred(kit::HapticFeedback::Type::Success);
        }
    } else {
        kit::NotificationCenter::defaultCenter().post("removeFavourite", {},
                                                      kit::Value::Dictionary{{"statusId", message->statusId()}});
    }
    // With VoiceOver running, the spoken announcement takes the place of the delegate call.
    if (QMBRAccessibilityUtils::isVoiceOverRunning()) {
        kit::AccessibilityAnnouncer::postAnnouncement(liked ? "Tweet liked" : "Like removed");
        return;
    }
    if (auto delegate = m_delegate.lock()) delegate->statusActionsLikeFinished(message);
}

void QMBRStatusActions::showErrorBar(const std::string& text) {
    if (auto delegate = m_delegate.lock()) delegate->statusActionsShowErrorBar(text);
}

// ---- Texts ----

std::string QMBRStatusActions::quoteText(const QMBRMessage& m, int64_t rtFormat) {
    // Prefers the original text and falls back to the plain one when that is empty. For "hello" by
    // ann, format 1 gives "RT @ann: hello" and other values give "hello /via @ann".
    const std::string original = m.textOriginal();
    const std::string text = original.empty() ? m.text() : original;
    std::string out;
    if (rtFormat == 1) {
        out.append("RT @").append(m.screenName()).append(": ").append(text);
    } else {
        out.append(text).append(" /via @").append(m.screenName());
    }
    return out;
}

// ---- External services ----

void QMBRStatusActions::translate(const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    // With no idle client the request is dropped without a message.
    if (!client) return;
    client->setDelegate(std::make_shared<Listener>(shared_from_this()));
    client->getTranslation(QMBRConfiguration::instance().showHiddenMetadata() ? message->text()
                                                                              : message->textDisplay());
}

void QMBRStatusActions::readLater(const std::string& link, const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    auto listener = std::make_shared<Listener>(shared_from_this());
    // The setting picks the service: 1 is Pocket, 2 is Readability, and other values, including
    // the 0 of an unset key, go to Instapaper.
    const int64_t service = defaults().integerForKey("instaPaperType");
    if (service == 1) {
        // The read-later settings keep the password in the keychain, never in the defaults.
        const std::string password = QMBRExternalServicesClient::instapaperPassword().value_or("");
        if (password.empty()) {
            if (auto sink = toasts()) sink->showError("Pocket Error", kPocketLoginError);
            return;
        }
        // Listed before the save starts, so the listener is kept alive while waiting and can be
        // found in the list when its answer comes.
        m_pocketListeners.push_back(listener);
        ReadItLater::save(link, link, listener, defaults().stringForKey("instaPaperUser").value_or(""), password,
                          message->statusId());
        return;
    }
    if (service == 2) {
        // Without a stored token the request could only be refused: say so without sending it.
        if (!ReadabilityOAuthHttpClient::storedToken()) {
            showErrorBar(kReadabilityLoginError);
            return;
        }
        auto readability = QMBRHttpClientPool::sharedInstance().idleClientWithType<ReadabilityOAuthHttpClient>();
        if (!readability) return;
        readability->setDelegate(listener);
        readability->save(link);
        return;
    }
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    if (!client) return;
    client->setDelegate(listener);
    // Set before sending, because the listener reads it to recognise the answer as that of a save.
    client->setTweetBlocker(true);
    client->sendToInstapaper(link, link);
}

// ---- Mute ----

std::optional<double> QMBRStatusActions::muteExpiry(const std::string& duration) {
    // Works in whole seconds since 1970, and no value means the mute never ends. At 1000.6 the
    // time rounds to 1001, so "d" gives 87401; "m" adds an average month of about 30.4 days.
    const double now = std::round(kit::Date::now().timeIntervalSince1970());
    if (duration == "f") return std::nullopt;
    if (duration == "d") return now + 86400;
    if (duration == "w") return now + 604800;
    if (duration == "m") return now + 2629743;
    return now;  // an unknown code stores a mute that has already ended
}

// The mute is stored in the database first, and only a stored one goes on to the toast, the filter
// switch, the service and the notification. A failure at this first step changes nothing else and
// returns false.
bool QMBRStatusActions::mute(const std::string& nameOrTag, const std::string& duration) {
    auto sink = toasts();
    // Needs at least one character after the sign, so a bare "@" or "#" ends in the error toast,
    // as does a name without a sign.
    const bool isUser = nameOrTag.size() > 1 && nameOrTag.front() == '@';
    const bool isTag = nameOrTag.size() > 1 && nameOrTag.front() == '#';
    // Users are stored in lower case without the "@", while tags keep their "#" and their
    // spelling.
    const std::string user = isUser ? kit::text::lowercase(nameOrTag.substr(1)) : std::string();

    bool stored = false;
    if (isUser || isTag) {
        if (auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWrite)) {
            // Both statements take their values in the same three positions and differ only in the
            // column for the second, so the binding below serves either.
            auto insert = db->prepare(isUser ? "INSERT INTO globalfilter (accountid, user, expires) VALUES (?, ?, ?)"
                                             : "INSERT INTO globalfilter (accountid, title, expires) VALUES (?, ?, ?)");
            if (insert) {
                insert->bind(1, QMBRCurrentAccount::rowIdText()).bind(2, isUser ? user : nameOrTag);
                if (auto expires = muteExpiry(duration)) {
                    insert->bind(3, *expires);
                } else {
                    // A null expiry is how a mute without an end is stored.
                    insert->bindNull(3);
                }
                // Counts as stored only when the values were bound and the insert ran to its end.
                stored = !insert->bindFailed() && insert->step() == kit::sqlite::Statement::Step::Done;
            }
        }
    }
    if (!stored) {
        if (sink) sink->showError("Mute", nameOrTag + " could not be muted");
        return false;
    }

    std::string length = "until removed";
    if (duration == "d") length = "for 1 day";
    if (duration == "w") length = "for 1 week";
    if (duration == "m") length = "for 1 month";
    if (sink) sink->showInfo("Mute", nameOrTag + " will be muted " + length);

    // A first mute made while every filter switch is off must still take effect.
    auto& d = defaults();
    const bool anyOn = std::ranges::any_of(std::initializer_list<const char*>{"useFilter", "filterHome", "filterMention",
                                                                              "filterList", "filterDM"},
                                           [&](const char* key) { return d.boolForKey(key); });
    if (!anyOn) {
        // Turns on just this one switch; if one of the five is already on, the user's settings are
        // left as they are.
        d.setBool(true, "useFilter");
        d.synchronize();
    }

    auto filter = QMBRFilter::init();
    if (isUser) {
        filter->setScreenName(user);
        // A user is muted on the service as well. With no idle client the mute stays local and
        // still counts as made.
        if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>()) {
            // The answer is not waited for, and a delegate left on the pooled client by earlier
            // use must not receive it.
            client->setDelegate(nullptr);
            client->createMuteWithScreenName(user);
        }
    } else {
        filter->setStatusText(nameOrTag);
    }
    // Posted last, when the stored row and the filter switch are in place, so a receiver that
    // reads either finds the new state. The filter travels along, so the new entry need not be
    // looked up.
    kit::NotificationCenter::defaultCenter().post("addFilter", {},
                                                  kit::Value::Dictionary{{"filter", kit::Value::object(filter)}});
    return true;
}
