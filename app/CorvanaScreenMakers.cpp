#include "app/CorvanaScreenMakers.h"

#include <vector>

#include "app/CorvanaAppDelegate.h"
#include "browser/BrowserScreens.h"
#include "compose/QMBRTweetPostViewController.h"
#include "detail/QMBRConversationViewController.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/Window.h"
#include "messages/MessagesScreens.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRTimeline.h"
#include "people/PeopleScreens.h"
#include "timelines/CorvanaTimelineScreens.h"
#include "timelines/HomeTimelineScreens.h"
#include "search/SearchScreens.h"
#include "settings/SettingsScreens.h"
#include "timelines/QMBRTimelineViewController.h"

std::shared_ptr<kit::ViewController> corvanaMakeTweetShow(const QMBRTweetShowRequest& request,
                                                          QMBRTimelineViewController& screen) {
    std::vector<std::shared_ptr<QMBRMessage>> neighbours;
    int32_t index = 0;
    std::shared_ptr<QMBRMessage> retweet;
    if (auto timeline = screen.timeline(); timeline && request.timelineIndex >= 0) {
        const int32_t count = timeline->count();
        for (int32_t row = 0; row < count; ++row) {
            auto status = timeline->statusAtIndex(row);
            // A gap row has nothing to show.
            if (!status || !status->message() || QMBRTimelineViewController::isGapMessage(*status->message())) continue;
            if (row == request.timelineIndex) {
                index = int32_t(neighbours.size());
                if (!request.tweetId.empty()) retweet = status->message();
            }
            auto m = status->message();
            // A retweet is shown as the tweet it carries, as the tapped row is.
            neighbours.push_back(!m->rtStatusId().empty() && m->rt() ? m->rt() : m);
        }
    }
    if (neighbours.empty() || size_t(index) >= neighbours.size() || neighbours[size_t(index)] != request.message) {
        // Opened from a link or a row that is gone: no previous and next.
        neighbours = {request.message};
        index = 0;
    }
    return makeTweetShowScreen(request.message, std::move(neighbours), index, retweet);
}

QMBRComposeRequest corvanaComposeRequest(const QMBRTweetShowComposeRequest& request) {
    using Kind = QMBRTweetShowComposeRequest::Kind;
    QMBRComposeRequest out;
    out.message = request.message;
    out.text = request.text;
    switch (request.kind) {
    case Kind::Reply: out.mode = QMBRComposeRequest::Mode::Reply; break;
    // A quote in the old styles is plain text the user goes on writing.
    case Kind::Quote:
        out.mode = QMBRComposeRequest::Mode::New;
        out.message = nullptr;
        break;
    case Kind::RetweetWithComment:
        out.mode = QMBRComposeRequest::Mode::Quote;
        out.quoteLink = request.link;
        break;
    case Kind::Edit: out.mode = QMBRComposeRequest::Mode::Edit; break;
    case Kind::DirectMessage:
        out.mode = QMBRComposeRequest::Mode::DM;
        out.screenName = request.message ? request.message->screenName() : std::string();
        out.text.clear();
        break;
    }
    return out;
}

void corvanaInstallScreenMakers() {
    corvanaRegisterListScreens();
    corvanaRegisterHomeTimelineScreens();
    corvanaRegisterBrowserScreens();
    corvanaRegisterProfileScreens();
    QMBRTimelineViewController::setTweetShowFactory(corvanaMakeTweetShow);
    corvanaRegisterSearchScreens();
    auto routes = QMBRTweetShowViewController::routes();
    routes.compose = [](kit::ViewController& from, const QMBRTweetShowComposeRequest& request) {
        from.presentViewController(makeComposeScreen(corvanaComposeRequest(request)), true);
    };
    QMBRTweetShowViewController::setRoutes(std::move(routes));
    corvanaRegisterMessagesScreens();
    corvanaRegisterOtherTimelineScreens();
    corvanaRegisterDetailListScreens();
    corvanaRegisterSettingsScreens();
}

void corvanaInstallComposeOpener(CorvanaAppDelegate& delegate) {
    std::weak_ptr<CorvanaAppDelegate> weak = delegate.shared_from_this();
    delegate.setComposeOpener([weak](const std::optional<std::string>& text) {
        auto self = weak.lock();
        auto root = self && self->window() ? self->window()->rootViewController() : nullptr;
        if (!root) return;
        QMBRComposeRequest request;
        request.text = text.value_or("");
        root->presentViewController(makeComposeScreen(request), true);
    });
}
