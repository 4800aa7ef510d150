/*
 * Connects the screens of the subsystems to each other. corvanaInstallScreenMakers() runs the
 * subsystems' registrations and hands the account, activity and tweet detail screens functions
 * that open screens belonging to others, for the most part through CorvanaScreenFactory. When the
 * detail asks to write something, its compose route turns the request into the composer's own form
 * with corvanaComposeRequest(), except for the Buffer kind. corvanaInstallComposeOpener()
 * separately gives the application delegate its way to a new tweet.
 */
#include "app/CorvanaScreenMakers.h"

#include <vector>

#include "app/CorvanaAppDelegate.h"
#include "app/QMBRAccountViewController.h"
#include "app/QMBRNotificationsViewController.h"
#include "browser/BrowserScreens.h"
#include "compose/ComposePickerScreens.h"
#include "compose/ComposeAttachScreens.h"
#include "compose/ComposeScreens.h"
#include "compose/QMBRTweetPostViewController.h"
#include "detail/DetailScreens.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/Window.h"
#include "messages/MessagesScreens.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "people/PeopleScreens.h"
#include "services/CorvanaScreenFactory.h"
#include "timelines/CorvanaTimelineScreens.h"
#include "timelines/HomeTimelineScreens.h"
#include "search/SearchScreens.h"
#include "settings/SettingsScreens.h"
#include "timelines/QMBRTimelineViewController.h"

// Copies the message, the text and the reply flag first; each kind then sets its mode and clears
// what that mode must not carry. Edit, for example, keeps all three, while DirectMessage keeps the
// message but loses the text.
QMBRComposeRequest corvanaComposeRequest(const QMBRTweetShowComposeRequest& request) {
    using Kind = QMBRTweetShowComposeRequest::Kind;
    QMBRComposeRequest out;
    out.message = request.message;
    out.text = request.text;
    out.autoPopulateReplyMetadata = request.autoPopulateReplyMetadata;
    switch (request.kind) {
    case Kind::Reply: out.mode = QMBRComposeRequest::Mode::Reply; break;
    // A quote in the old styles is plain text the user goes on writing.
    case Kind::Quote:
        out.mode = QMBRComposeRequest::Mode::New;
        // Without the message the request is an ordinary new tweet whose text is already filled
        // in.
        out.message = nullptr;
        break;
    case Kind::RetweetWithComment:
        out.mode = QMBRComposeRequest::Mode::Quote;
        // The link is carried beside the text, which stays exactly what the request held.
        out.quoteLink = request.link;
        break;
    case Kind::Edit: out.mode = QMBRComposeRequest::Mode::Edit; break;
    case Kind::DirectMessage:
        out.mode = QMBRComposeRequest::Mode::DM;
        // The message may be null; the recipient's name is then left empty.
        out.screenName = request.message ? request.message->screenName() : std::string();
        out.text.clear();
        break;
    // Opened through the row composer's route, which has the Buffer mode (see below).
    case Kind::Buffer:
        out.mode = QMBRComposeRequest::Mode::New;
        out.message = nullptr;
        break;
    }
    return out;
}

void corvanaInstallScreenMakers() {
    corvanaRegisterListScreens();
    corvanaRegisterHomeTimelineScreens();
    corvanaRegisterBrowserScreens();
    corvanaRegisterProfileScreens();
    // The accounts drawer and the activity screen open profiles through the people screens.
    auto byName = [](const std::string& screenName) {
        // The maker is looked up when a profile is opened, not when this function is installed, so
        // one registered later is still found.
        return CorvanaScreenFactory::make("profile", kit::Value(kit::Value::Dictionary{{"screen_name", screenName}}));
    };
    QMBRAccountViewController::setProfileScreenFactory(byName);
    QMBRNotificationsViewController::setProfileScreenFactory(byName);
    // The activity screen's rows and quoted boxes open the tweet's detail.
    QMBRNotificationsViewController::setTweetScreenFactory(
        [](const std::shared_ptr<QMBRMessage>& message, const std::optional<std::string>& rtScreenName) {
            kit::Value::Dictionary params{{"message", kit::Value::object(message)}};
            // The key is left out when no name was given, so a maker can tell a missing name from
            // an empty one.
            if (rtScreenName) params["rt_screen_name"] = kit::Value(*rtScreenName);
            return CorvanaScreenFactory::make("detail", kit::Value(std::move(params)));
        });
    corvanaRegisterComposeScreen();
    corvanaRegisterComposePickerScreens();
    corvanaRegisterSearchScreens();
    // Starts from the routes already set and replaces only compose; building a fresh set here
    // would lose the others.
    auto routes = QMBRTweetShowViewController::routes();
    routes.compose = [](kit::ViewController& from, const QMBRTweetShowComposeRequest& request) {
        if (request.kind == QMBRTweetShowComposeRequest::Kind::Buffer) {
            // Going through the factory also enters this screen in its opened() list, which the
            // direct presentation below does not do by itself.
            CorvanaScreenFactory::present(from, "compose.row",
                                          kit::Value(kit::Value::Dictionary{{"kind", kit::Value("quote")},
                                                                            {"text", kit::Value(request.text)},
                                                                            {"buffer", kit::Value(true)}}));
            return;
        }
        from.presentViewController(makeComposeScreen(corvanaComposeRequest(request)), true);
    };
    QMBRTweetShowViewController::setRoutes(std::move(routes));
    corvanaRegisterMessagesScreens();
    corvanaRegisterOtherTimelineScreens();
    corvanaRegisterDetailScreens();
    corvanaRegisterComposeAttachScreens();
    corvanaRegisterSettingsScreens();
}

void corvanaInstallComposeOpener(CorvanaAppDelegate& delegate) {
    // The delegate stores this opener, so a strong pointer inside it would keep the delegate alive
    // for good. shared_from_this() needs a delegate that a shared_ptr already owns, so this cannot
    // be called from its constructor.
    std::weak_ptr<CorvanaAppDelegate> weak = delegate.shared_from_this();
    delegate.setComposeOpener([weak](const std::optional<std::string>& text) {
        auto self = weak.lock();
        auto root = self && self->window() ? self->window()->rootViewController() : nullptr;
        // With the delegate gone, no window or no root controller, the request is dropped without
        // a word.
        if (!root) return;
        CorvanaScreenFactory::present(*root, "compose",
                                      kit::Value(kit::Value::Dictionary{{"text", kit::Value(text.value_or(""))}}));
    });
}
