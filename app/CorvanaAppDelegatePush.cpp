// CorvanaAppDelegate: push permission, categories and the device token; received pushes, opening
// them and their quick actions.
#include <cstdio>

#include "app/CorvanaAppDelegate.h"
#include "services/CorvanaScreenFactory.h"
#include "app/RotatingTabBarController.h"
#include "app/VRSideBarController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/SystemSound.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// A payload value; the null object and a missing key read alike.
std::optional<std::string> payloadString(const kit::Value& payload, const std::string& key) {
    // Only null counts as absent. An empty string still comes back as a value, so the checks on
    // tweet_id or screen_name further down accept it.
    const kit::Value& v = payload[key];
    if (v.isNull()) return std::nullopt;
    return v.toString();
}

// Shared by tweet and direct message replies. didReceiveNotificationResponse sends one only when
// userText is present, so the text field is what makes these identifiers take the sending
// branches.
kit::NotificationAction textReply(const char* identifier) {
    // The desktop can always take text here: background activation with a text field.
    return {identifier, "Reply", false, true, false, false};
}

kit::Value params(std::initializer_list<std::pair<const std::string, kit::Value>> entries) {
    return kit::Value(kit::Value::Dictionary(entries));
}

}  // namespace

// The identifiers here are the strings didReceiveNotificationResponse compares, so both places
// must change together. With quickReply on, mention and quoted offer one reply with a text field;
// with it off they offer Retweet and a plain Reply. The follow buttons do not depend on the
// setting.
std::vector<kit::NotificationCategory> CorvanaAppDelegate::pushCategories(bool quickReply) {
    const kit::NotificationAction plainReply{"replyAction", "Reply", true, false, true, false};
    const kit::NotificationAction retweet{"retweetAction", "Retweet", false, false, true, false};
    const kit::NotificationAction profile{"profileAction", "View Profile", true, false, true, false};
    const kit::NotificationAction tweetTo{"tweetToAction", "Tweet To", true, false, true, false};
    // A like action exists for pushes answered by it, but no category offers it.
    std::vector<kit::NotificationAction> mention = quickReply ? std::vector{textReply("replyAction")}
                                                              : std::vector{retweet, plainReply};
    // Without quick reply this stays empty, yet dmAction is still registered, as a category with
    // no buttons.
    std::vector<kit::NotificationAction> dm;
    if (quickReply) dm.push_back(textReply("dmReplyAction"));
    return {{"mention", mention}, {"follow", {profile, tweetTo}}, {"dmAction", dm}, {"quoted", mention}};
}

// The set installed once a device token arrives. The rt category is listed with no buttons of its
// own.
std::vector<kit::NotificationCategory> CorvanaAppDelegate::tokenCategories() {
    return {{"mention", {textReply("replyAction")}}, {"rt", {}}, {"quoted", {textReply("replyAction")}}};
}

// Connects the push service to this object. The hooks hold weak pointers, so the shared service
// does not keep the delegate alive, and a call arriving after it is gone does nothing.
// shared_from_this needs an object already owned by a shared_ptr, so this cannot run from the
// constructor.
void CorvanaAppDelegate::setupUserNotificationCenterDelegate() {
    auto& push = kit::PushNotifications::shared();
    std::weak_ptr<CorvanaAppDelegate> weak = shared_from_this();
    kit::PushNotifications::Delegate d;
    d.didRegister = [weak](const std::vector<uint8_t>& token) {
        if (auto s = weak.lock()) s->didRegisterForRemoteNotificationsWithDeviceToken(token);
    };
    // A failed registration leaves a stored token as it is.
    d.didFailToRegister = [](const std::string&) {};
    d.didReceive = [weak](const kit::Value& payload, bool inFront) {
        if (auto s = weak.lock()) s->didReceiveRemoteNotification(payload, inFront);
    };
    d.didRespond = [weak](const kit::NotificationResponse& r) {
        if (auto s = weak.lock()) s->didReceiveNotificationResponse(r);
    };
    push.setDelegate(std::move(d));
    // Answers false once the delegate is gone, so a push is then not treated as arriving in front.
    push.setInFrontQuery([weak] {
        auto s = weak.lock();
        return s && s->applicationActive();
    });
}

// The hooks go in before permission is requested, so the token callback is in place when
// registration starts. The rest runs inside the answer: categories first, then remote
// registration, which leads on to didRegisterForRemoteNotificationsWithDeviceToken.
void CorvanaAppDelegate::registerForPush() {
    setupUserNotificationCenterDelegate();
    std::weak_ptr<CorvanaAppDelegate> weak = shared_from_this();
    kit::PushNotifications::shared().requestAuthorization([weak](bool granted, std::optional<std::string> error) {
        auto s = weak.lock();
        if (!s) return;
        // Tested before granted, so a failure is shown to the user while a plain refusal ends
        // quietly.
        if (error) {
            s->showError("Push Notification Error", *error);
            return;
        }
        if (!granted) return;
        auto& push = kit::PushNotifications::shared();
        // pushQuickReply is read when the answer arrives. Changing the setting later does not by
        // itself alter the categories registered here.
        push.registerUserNotificationCategories(pushCategories(defaults().boolForKey("pushQuickReply")));
        push.registerForRemoteNotifications();
    });
}

// Forgets the stored token and writes that out before unregistering. The push preferences stay, so
// the user's choices are still there when push is turned on again.
void CorvanaAppDelegate::unregisterForPush() {
    defaults().removeObjectForKey("deviceToken");
    defaults().synchronize();
    kit::PushNotifications::shared().unregisterForRemoteNotifications();
}

// Writes two lowercase hex digits per byte, high half first, with no separators: the bytes 10 and
// 255 become "0aff". An empty token gives an empty string.
std::string CorvanaAppDelegate::formatDeviceToken(const std::vector<uint8_t>& token) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(token.size() * 2);
    for (uint8_t b : token) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// Stores the token, then fills in push preferences that have no value yet. It can run again with a
// new token without undoing the user's choices, because the steps below test for a missing key
// first.
void CorvanaAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) {
    auto& d = defaults();
    d.setObject(kit::Value(formatDeviceToken(token)), "deviceToken");
    d.synchronize();
    for (const char* key : {"enablePush", "enablePushSound", "enablePushAlert"}) {
        // Tests for a missing key, not for false: a stored false is a choice the user made and
        // must survive.
        if (d.objectForKey(key).isNull()) {
            d.setBool(true, key);
            d.synchronize();
        }
    }
    // pushDM stands for the whole group. When it is missing, all of these are written, overwriting
    // any values they have; when it is present, a single missing key such as pushRT is not filled
    // in.
    if (d.objectForKey("pushDM").isNull()) {
        d.setInteger(2, "pushMentionType");
        for (const char* key : {"pushDM", "pushRT", "pushFav", "pushFol"}) d.setBool(true, key);
        d.setBool(false, "pushList");
        d.synchronize();
    }
    // Turns a stored pushMentions boolean into pushMentionType, 2 for true and 0 for false. This
    // must follow the group above, which may just have written 2: a stored false then still ends
    // as 0. Removing the key keeps a later run from overwriting a newer pushMentionType.
    if (!d.objectForKey("pushMentions").isNull()) {
        d.setInteger(d.boolForKey("pushMentions") ? 2 : 0, "pushMentionType");
        d.removeObjectForKey("pushMentions");
        d.synchronize();
    }
    kit::PushNotifications::shared().setNotificationCategories(tokenCategories());
}

// Despite its name, this takes a screen name and returns the matching account's id as decimal
// text. A database that does not open, a statement that does not prepare and a name without a row
// all give nullopt, which callers take as a reason to send nothing. If several rows match, the
// last one read wins.
std::optional<std::string> CorvanaAppDelegate::findAccountIdByUserId(const std::string& screenName) {
    auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadOnly);
    if (!db) return std::nullopt;
    auto st = db->prepare("SELECT id FROM accounts WHERE screenname = ?");
    if (!st) return std::nullopt;
    // Binding keeps a quote character in the pushed name from changing the statement.
    st->bind(1, screenName);
    std::optional<std::string> id;
    while (st->step() == kit::sqlite::Statement::Step::Row) id = std::to_string(st->int64(0));
    return id;
}

void CorvanaAppDelegate::didReceiveRemoteNotification(const kit::Value& payload, bool inFront) {
    const auto category = payloadString(payload["aps"], "category");
    if (inFront) {
        // The desktop shows nothing for an application in front; the toast stands in for the banner.
        const kit::Value& alert = payload["aps"]["alert"];
        // The alert may be a plain string or a dictionary holding the text under body; "Hi" and
        // {"body": "Hi"} show the same toast.
        const std::string body = alert.isDictionary() ? alert["body"].toString() : alert.toString();
        if (!body.empty()) {
            // In ninja mode a fixed sentence replaces the message, so its content does not appear
            // on screen. The sound belongs to the toast: an empty body gives neither.
            showInfo("Notification Received",
                     defaults().boolForKey("ninjaMode") ? std::string("A new push notification was recieved") : body,
                     4.5);
            if (defaults().boolForKey("soundFeedback")) kit::SystemSound::playResource("notify");
        }
    }
    // Saved whether or not the application is in front; fields the payload lacks are passed as
    // nullopt.
    saveNotification(category, payloadString(payload, "tweet_id"), payloadString(payload, "screen_name"),
                     payloadString(payload, "for_user"), payloadString(payload, "profile_image_url"));
    if (inFront) {
        kit::Application::sharedApplication().setApplicationIconBadgeNumber(0);
        // Cleared so that a notification opened later does not take the from_user path in
        // didReceiveNotificationResponse on the strength of an earlier absence.
        m_wasBackgrounded = false;
        if (category == "dmAction") {
            if (auto c = m_conversations.lock()) c->refreshByPullDown();
        }
    }
}

// Opening the notification itself is handled first and returns. Buttons are then matched by
// identifier, each branch checking the fields it needs before acting. The dmAction category test
// comes last, so it catches only responses that no identifier branch took, such as dmReplyAction
// without text.
void CorvanaAppDelegate::didReceiveNotificationResponse(const kit::NotificationResponse& response) {
    const kit::Value& payload = response.payload;
    const auto screenName = payloadString(payload, "screen_name");
    const auto tweetId = payloadString(payload, "tweet_id");
    const auto forUser = payloadString(payload, "for_user");
    const auto category = payloadString(payload["aps"], "category");
    const std::string& action = response.actionIdentifier;

    auto select = [this](size_t index) { return selectSectionStack(index); };
    // Pushes above the top screen of Home, not above its root, so what the user was reading stays
    // underneath. The select call also brings Home forward.
    auto pushOnHome = [&](const std::string& kind, const kit::Value& p) {
        auto home = select(0);
        if (!home || home->viewControllers().empty()) return;
        CorvanaScreenFactory::push(*home->viewControllers().back(), kind, p);
    };
    auto finish = [this] {
        kit::Application::sharedApplication().setApplicationIconBadgeNumber(0);
        m_wasBackgrounded = false;
    };

    if (action.empty() || action == kit::NotificationResponse::kDefaultAction) {
        // This does not return. With from_user "ann" and tweet_id "42", the profile is pushed
        // first and the tweet's detail lands on top of it.
        if (const auto fromUser = payloadString(payload, "from_user"); m_wasBackgrounded && fromUser) {
            m_wasBackgrounded = false;
            pushOnHome("profile", params({{"screen_name", *fromUser}}));
        }
        if (category == "dmAction") {
            if (auto c = m_conversations.lock()) c->refreshByPullDown();
            auto stack = select(2);
            const auto userId = payloadString(payload, "user_id");
            // A conversation needs both the name and the id. If either is missing, the section
            // falls back to its root screen.
            if (screenName && userId && stack && !stack->viewControllers().empty()) {
                openDMConversation(stack->viewControllers().front(), *screenName, *userId);
            } else if (stack) {
                stack->popToRootViewControllerAnimated(false);
            }
        } else if (tweetId) {
            // Tested before screen_name, so a push carrying both opens the tweet and not the
            // profile.
            pushOnHome("detail", params({{"tweet_id", *tweetId}}));
        } else if (screenName) {
            pushOnHome("profile", params({{"screen_name", *screenName}}));
        }
        finish();
        return;
    }

    const bool hasText = response.userText.has_value();
    if (action == "replyAction" && hasText) {
        // The reply goes out from the account the push was for, through its own request: the
        // compose text in progress and the sending account stay as they are.
        if (!screenName || !tweetId || !forUser) return;
        // for_user holds a screen name, while the client wants the local account id. Without a
        // match nothing is sent, rather than sending from another account.
        const auto account = findAccountIdByUserId(*forUser);
        if (!account) return;
        if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>()) {
            client->setUserId(*account);
            // Twitter then adds the leading @names from the tweet being answered, so the typed
            // text can be sent unchanged.
            client->setAutoPopulateReplyMetadata(true);
            client->post(*response.userText, {}, *tweetId, {}, {}, {}, true);
        }
    } else if (action == "dmReplyAction" && hasText) {
        if (!screenName || !tweetId || !forUser) return;
        const auto account = findAccountIdByUserId(*forUser);
        const auto userId = payloadString(payload, "user_id");
        if (!account || !userId) return;
        // strtoll yields 0 for text that does not start with a number and saturates when out of
        // range.
        sendDm(std::strtoll(userId->c_str(), nullptr, 10), *account, *response.userText);
    } else if (action == "retweetAction" || action == "favAction") {
        // Done as the account the push was for; nothing when that account is not signed in here.
        if (!screenName || !tweetId || !forUser) return;
        const auto account = findAccountIdByUserId(*forUser);
        if (!account) return;
        if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>()) {
            client->setUserId(*account);
            if (action == "retweetAction") {
                client->retweet(*tweetId);
            } else {
                client->createFavoriteWithID(*tweetId);
            }
        }
    } else if (action == "tweetToAction") {
        if (!screenName) return;
        openCompose("@" + *screenName);
    } else if (action == "profileAction") {
        if (!screenName) return;
        pushOnHome("profile", params({{"screen_name", *screenName}}));
    } else if (category == "dmAction") {
        auto stack = select(2);
        // Popping first puts the conversation directly above the root. Without a name or id, the
        // user is left on the root screen.
        if (stack) stack->popToRootViewControllerAnimated(false);
        const auto userId = payloadString(payload, "user_id");
        if (screenName && userId && stack && !stack->viewControllers().empty()) {
            openDMConversation(stack->viewControllers().front(), *screenName, *userId);
        }
    }
}
