#include "cells/QMBRStatusActions.h"

#include <algorithm>
#include <cmath>

#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/components/HapticFeedback.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFilter.h"
#include "model/QMBRMessage.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterClientDelegate.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/ReadItLater.h"
#include "net/ReadabilityOAuthHttpClient.h"

namespace {

constexpr QMBRHttpClientType kTwitterClientType = 0;
constexpr QMBRHttpClientType kTwitterUserClientType = 4;

constexpr const char* kReadabilityLoginError = "Please check your Readability login details";
constexpr const char* kPocketLoginError = "Please check your Pocket username and password";

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

std::shared_ptr<QMBRToastSink> toasts() { return QMBRToastSink::shared(); }

// The account the mute rules are kept for, as the filter reader binds it.
std::string currentAccountId() {
    if (auto id = defaults().stringForKey("accountId")) return *id;
    return std::to_string(defaults().integerForKey("accountId"));
}

}  // namespace

// Hears one request's client. Holds the actions object (so the answer is handled even after the
// screen has gone) and the tweet the request was made for.
class QMBRStatusActions::Listener final : public QMBRTwitterClientDelegate,
                                          public QMBRExternalServicesClientDelegate,
                                          public ReadItLaterDelegate,
                                          public ReadabilityOAuthHttpClientDelegate {
public:
    enum class Kind { Like, Retweet, Delete, Service };

    Listener(std::shared_ptr<QMBRStatusActions> owner, std::shared_ptr<QMBRMessage> message, Kind kind)
        : m_owner(std::move(owner)), m_message(std::move(message)), m_kind(kind) {}

    void twitterClientBegin(const Client&) override {}
    void twitterClientEnd(const Client&) override {}
    void twitterClientFailed(const Client&) override {}
    void twitterClientFailedWithError(const Client&, const std::string&) override {}
    void twitterClientSucceededMessages(const Client&, const std::optional<Messages>&) override {
        switch (m_kind) {
        case Kind::Retweet:
            if (auto sink = toasts()) sink->showSuccess("Retweeted", std::string("Retweet sent successfully"));
            return;
        case Kind::Like: m_owner->likeFinished(m_message); return;
        case Kind::Delete: {
            const bool dm = m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage;
            kit::NotificationCenter::defaultCenter().post(dm ? "removeDM" : "removeTweet", {},
                                                          kit::Value::Dictionary{{"statusId", m_message->statusId()}});
            return;
        }
        case Kind::Service: return;
        }
    }

    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override {
        if (client.TweetBlocker() && !client.Push()) {
            if (auto sink = toasts()) sink->showSuccess("Instapaper", std::string("Saved for later"));
        } else if (client.Translation() && !client.translatedText().empty()) {
            if (auto sink = toasts()) sink->showAlert("Microsoft Translator", client.translatedText());
        }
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
        auto keep = shared_from_owner();
        if (auto sink = toasts()) {
            if (error.empty()) {
                sink->showSuccess("Pocket", std::string("Saved for later"));
            } else {
                sink->showError("Pocket Error", error);
            }
        }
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
    std::shared_ptr<QMBRMessage> m_message;
    Kind m_kind;
};

std::shared_ptr<QMBRStatusActions> QMBRStatusActions::initWithDelegate(
    std::weak_ptr<QMBRStatusActionsDelegate> delegate) {
    auto actions = std::make_shared<QMBRStatusActions>();
    actions->m_delegate = std::move(delegate);
    return actions;
}

// ---- Twitter actions ----

void QMBRStatusActions::sendLike(const std::shared_ptr<QMBRMessage>& message, bool create,
                                 const std::string& asAccount) {
    if (!message) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(kTwitterClientType);
    if (!client) return;
    client->setDelegate(std::make_shared<Listener>(shared_from_this(), message, Listener::Kind::Like));
    if (!asAccount.empty()) client->setUserId(asAccount);
    if (create) {
        client->createFavoriteWithID(message->statusId());
    } else {
        client->destroyFavoriteWithID(message->statusId());
    }
}

void QMBRStatusActions::like(const std::shared_ptr<QMBRMessage>& message, const std::string& asAccount) {
    sendLike(message, true, asAccount);
}

void QMBRStatusActions::unlike(const std::shared_ptr<QMBRMessage>& message) { sendLike(message, false, {}); }

void QMBRStatusActions::toggleLike(const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    sendLike(message, !message->favorited(), {});
}

void QMBRStatusActions::retweet(const std::shared_ptr<QMBRMessage>& message, const std::string& asAccount) {
    if (!message) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(kTwitterClientType);
    if (!client) return;
    client->setDelegate(std::make_shared<Listener>(shared_from_this(), message, Listener::Kind::Retweet));
    if (!asAccount.empty()) client->setUserId(asAccount);
    client->retweet(message->statusId());
}

void QMBRStatusActions::deleteStatus(const std::shared_ptr<QMBRMessage>& message) {
    if (!message || message->statusId().empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(kTwitterClientType);
    if (!client) return;
    client->setDelegate(std::make_shared<Listener>(shared_from_this(), message, Listener::Kind::Delete));
    if (message->replyType() == QMBRMessage::ReplyTypeDirectMessage) {
        client->destroyDirectMessageWithID(message->statusId());
    } else {
        client->destroyWithID(message->statusId());
    }
}

void QMBRStatusActions::likeFinished(const std::shared_ptr<QMBRMessage>& message) {
    const bool liked = !message->favorited();
    message->setFavorited(liked);
    if (liked) {
        if (defaults().boolForKey("hapticFeedback")) {
            kit::HapticFeedback::notificationOccurred(kit::HapticFeedback::Type::Success);
        }
    } else {
        kit::NotificationCenter::defaultCenter().post("removeFavourite", {},
                                                      kit::Value::Dictionary{{"statusId", message->statusId()}});
    }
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
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(
        QMBRExternalServicesClient::kPoolType);
    if (!client) return;
    client->setDelegate(std::make_shared<Listener>(shared_from_this(), message, Listener::Kind::Service));
    client->getTranslation(QMBRConfiguration::instance().showHiddenMetadata() ? message->text()
                                                                              : message->textDisplay());
}

void QMBRStatusActions::readLater(const std::string& link, const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    auto listener = std::make_shared<Listener>(shared_from_this(), message, Listener::Kind::Service);
    const int64_t service = defaults().integerForKey("instaPaperType");
    if (service == 1) {
        // The read-later settings keep the password in the keychain, never in the defaults.
        const std::string password = QMBRExternalServicesClient::instapaperPassword().value_or("");
        if (password.empty()) {
            if (auto sink = toasts()) sink->showError("Pocket Error", kPocketLoginError);
            return;
        }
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
        auto readability = QMBRHttpClientPool::sharedInstance().idleClientWithType<ReadabilityOAuthHttpClient>(
            ReadabilityOAuthHttpClient::kPoolType);
        if (!readability) return;
        readability->setDelegate(listener);
        readability->save(link);
        return;
    }
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(
        QMBRExternalServicesClient::kPoolType);
    if (!client) return;
    client->setDelegate(listener);
    client->setTweetBlocker(true);
    client->sendToInstapaper(link, link);
}

// ---- Mute ----

std::optional<double> QMBRStatusActions::muteExpiry(const std::string& duration) {
    const double now = std::round(kit::Date::now().timeIntervalSince1970());
    if (duration == "f") return std::nullopt;
    if (duration == "d") return now + 86400;
    if (duration == "w") return now + 604800;
    if (duration == "m") return now + 2629743;
    return now;  // an unknown code stores a mute that has already ended
}

bool QMBRStatusActions::mute(const std::string& nameOrTag, const std::string& duration) {
    auto sink = toasts();
    const bool isUser = nameOrTag.size() > 1 && nameOrTag.front() == '@';
    const bool isTag = nameOrTag.size() > 1 && nameOrTag.front() == '#';
    const std::string user = isUser ? kit::text::lowercase(nameOrTag.substr(1)) : std::string();

    bool stored = false;
    if (isUser || isTag) {
        if (auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWrite)) {
            auto insert = db->prepare(isUser ? "INSERT INTO globalfilter (accountid, user, expires) VALUES (?, ?, ?)"
                                             : "INSERT INTO globalfilter (accountid, title, expires) VALUES (?, ?, ?)");
            if (insert) {
                insert->bind(1, currentAccountId()).bind(2, isUser ? user : nameOrTag);
                if (auto expires = muteExpiry(duration)) {
                    insert->bind(3, *expires);
                } else {
                    insert->bindNull(3);
                }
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
        d.setBool(true, "useFilter");
        d.synchronize();
    }

    auto filter = QMBRFilter::init();
    if (isUser) {
        filter->setScreenName(user);
        if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>(
                kTwitterUserClientType)) {
            client->setDelegate(nullptr);
            client->createMuteWithScreenName(user);
        }
    } else {
        filter->setStatusText(nameOrTag);
    }
    kit::NotificationCenter::defaultCenter().post("addFilter", {},
                                                  kit::Value::Dictionary{{"filter", kit::Value::object(filter)}});
    return true;
}
