#pragma once
// The actions every tweet screen offers on one tweet: like and unlike, retweet, quote text,
// translate, read later, mute and delete. The tweet row uses it today; the detail, profile and
// search screens use the same object, so a result is reported the same way wherever it started.
//
// Each request borrows a client from the pool with callbacks of its own that hold this object and
// the tweet it was asked for: a result lands on that tweet even when the screen has moved on.
// The screen itself is held weakly (the pool may keep an idle client and its listener long after
// the screen is gone). Main thread only, like the records it changes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMBRMessage;
namespace kit {
class Value;
}

// What a screen hears back from its actions. Every method is optional.
class QMBRStatusActionsDelegate {
public:
    virtual ~QMBRStatusActionsDelegate() = default;
    // A like or unlike was confirmed and the tweet's favorited flag now says so; redraw what shows
    // it. Not called while VoiceOver runs: the result is spoken instead.
    virtual void statusActionsLikeFinished(const std::shared_ptr<QMBRMessage>& message) { (void)message; }
    // A failure the screen shows in its error bar (Readability refused the saved login).
    virtual void statusActionsShowErrorBar(const std::string& text) { (void)text; }
    // A retweet asked for through this object has had its answer: `succeeded` when the service
    // confirmed it; `asAccount` as it was asked (empty: the current account). Once per request, after
    // the tweet's counts have gone out and when a new retweet of the tweet may be asked for again.
    virtual void statusActionsRetweetFinished(const std::shared_ptr<QMBRMessage>& message, bool succeeded,
                                              const std::string& asAccount) {
        (void)message, (void)succeeded, (void)asAccount;
    }
};

class QMBRStatusActions : public std::enable_shared_from_this<QMBRStatusActions> {
public:
    // Posted when the service confirms a like, an unlike or a retweet, once for every tweet its reply
    // names (the tweet, and the retweeted one inside a retweet). userInfo: "statusId"; "favoriteCount"
    // and "retweetCount" as the reply gives them (absent when it gives none); "favorited" only when the
    // current account's like changed. Every list showing the tweet applies it to its rows.
    static constexpr const char* kStatusChangedNotification = "statusChanged";
    // Posts it with the counts of a tweet as a reply of the service gives it.
    static void publishStatusChange(const QMBRMessage& tweet);
    // Applies such a notification's userInfo to one row: to the row's tweet, or to the tweet it
    // retweets. True when the row shows that tweet.
    static bool applyStatusChange(QMBRMessage& row, const kit::Value& info);
    // True while a like (or a retweet) of this tweet by this account is waiting for its answer; a
    // second tap meanwhile is ignored, so one tap makes one request.
    static bool isLikeInFlight(const std::string& statusId, const std::string& asAccount = {});
    static bool isRetweetInFlight(const std::string& statusId, const std::string& asAccount = {});

    static std::shared_ptr<QMBRStatusActions> initWithDelegate(std::weak_ptr<QMBRStatusActionsDelegate> delegate);

    // ---- Twitter actions (a type-0 client) ----
    // asAccount: the user_id of another signed-in account to act as; empty for the current one.
    void like(const std::shared_ptr<QMBRMessage>& message, const std::string& asAccount = {});
    void unlike(const std::shared_ptr<QMBRMessage>& message);
    // Unlike when the current account likes the tweet, else like.
    void toggleLike(const std::shared_ptr<QMBRMessage>& message);
    // False when nothing was sent: a retweet of the tweet by that account is already out, or no
    // client was free.
    bool retweet(const std::shared_ptr<QMBRMessage>& message, const std::string& asAccount = {});
    // Deletes the account's tweet, or a direct message. Once the service confirms, "removeTweet" (or
    // "removeDM") is posted with userInfo {"statusId"}; a refused delete leaves every list alone.
    void deleteStatus(const std::shared_ptr<QMBRMessage>& message);

    // ---- Texts ----
    // rtFormat 1: "RT @name: text"; any other value: "text /via @name". The text is the unexpanded
    // text when the tweet has one.
    static std::string quoteText(const QMBRMessage& message, int64_t rtFormat);

    // ---- External services ----
    // Asks the translation service for the tweet's text (its full text with showHiddenMetadata on,
    // else the display text); the translation arrives as an alert.
    void translate(const std::shared_ptr<QMBRMessage>& message);
    // Saves the link by the "instaPaperType" setting: 1 Pocket, 2 Readability, else Instapaper.
    // Credentials come from where the read-later settings keep them: the user name in the defaults,
    // the password and tokens in the keychain. Without them nothing is sent and the service's login
    // error is shown at once.
    void readLater(const std::string& link, const std::shared_ptr<QMBRMessage>& message);

    // ---- Mute ----
    // Mutes "@name" (a user, also muted on Twitter) or "#tag" for a duration code: "d" a day, "w" a
    // week, "m" a month (2629743 s), "f" for ever. The filter row is stored first; only then does
    // the info toast say so and "addFilter" carry the new filter. A mute that could not be stored
    // (no database, a text with neither prefix) shows an error toast and posts nothing. True when
    // stored.
    bool mute(const std::string& nameOrTag, const std::string& duration);
    // The expiry a duration code gives, in seconds since 1970; nullopt for ever.
    static std::optional<double> muteExpiry(const std::string& duration);

    QMBRStatusActions() = default;

private:
    // Hears a read-later or translation request.
    class Listener;
    void likeFinished(const std::shared_ptr<QMBRMessage>& message, bool liked, const std::string& asAccount,
                      const std::shared_ptr<QMBRMessage>& reply);
    void retweetFinished(const std::shared_ptr<QMBRMessage>& message, bool succeeded, const std::string& asAccount);
    void showErrorBar(const std::string& text);
    // Applies the counts a reply gives for its tweet to a row held here.
    static void applyStatusChangeOf(QMBRMessage& row, const QMBRMessage& reply);
    void sendLike(const std::shared_ptr<QMBRMessage>& message, bool create, const std::string& asAccount);

    std::weak_ptr<QMBRStatusActionsDelegate> m_delegate;
    // Pocket's save holds its delegate weakly: each listener is kept here until its answer.
    std::vector<std::shared_ptr<Listener>> m_pocketListeners;
};
