/*
 * Shows the tweets around one root tweet, or the replies to one tweet, in a timeline private to
 * the screen. The conversation is gathered from two sides: parents are fetched one at a time, each
 * merged parent leading to the next, while two searches look for answers and are filtered down to
 * the root's chain. Everything found is merged through the timeline, whose merge report drives the
 * walk upwards. The gathered rows can also be sent off as a story, whose address is then tweeted
 * or mailed. The end of the file registers both screens and fills in the conversation route if it
 * is still empty.
 */
#include "detail/QMBRConversationViewController.h"

#include <regex>
#include <set>

#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRMenu.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

namespace {

// The settings both screens give their private timeline: no archive, no read tracking, no timer.
std::shared_ptr<QMBRTimeline> makePrivate(QMBRTimelineViewController& screen) {
    auto t = screen.makeTimeline("");
    t->setReadTracker(false);
    t->setAutoRefresh(false);
    screen.setBadge_enable(false);
    screen.setDisableColorize(false);
    return t;
}

}  // namespace

// ---- Conversation ----

std::shared_ptr<QMBRConversationViewController> QMBRConversationViewController::init() {
    auto screen = std::make_shared<QMBRConversationViewController>();
    auto t = makePrivate(*screen);
    // createConversation turns the rows round to read oldest first, so changing the sort here
    // would turn its story round as well.
    t->setReverseSort(false);
    return screen;
}

std::string QMBRConversationViewController::repliesQuery(const std::string& screenName) {
    return "@" + screenName + " filter:replies exclude:retweets";
}

// Adds one OR part for each mention in the text. For "ann" and "hi @bob" it gives "@ann OR @bob
// filter:replies exclude:retweets"; without mentions it is just "@ann", and a name mentioned twice
// is added twice.
std::string QMBRConversationViewController::mentionsQuery(const std::string& screenName, const std::string& text) {
    std::string query = "@" + screenName;
    static const std::regex mention("@[[:alnum:]_]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), mention); it != std::sregex_iterator(); ++it) {
        query += " OR @" + it->str().substr(1) + " filter:replies exclude:retweets";
    }
    return query;
}

std::vector<std::shared_ptr<QMBRMessage>> QMBRConversationViewController::keepConversation(
    const std::string& rootId, const std::vector<std::shared_ptr<QMBRMessage>>& results) {
    // Two passes over the results: the first collects the ids that belong to the chain, the second
    // picks the messages. With root 1 and results 3 (answering 2), then 2 (answering 1), the first
    // pass passes over 3 and adds 2; the second keeps both, since 2 is in the chain by then.
    std::set<std::string> chain{rootId};
    for (const auto& m : results) {
        // The test for an empty parent id keeps tweets that answer nothing from matching if the
        // root id is itself empty.
        if (m && !m->in_reply_to_status_id().empty() && chain.count(m->in_reply_to_status_id())) {
            chain.insert(m->statusId());
        }
    }
    std::vector<std::shared_ptr<QMBRMessage>> kept;
    for (const auto& m : results) {
        if (!m) continue;
        const bool answers = !m->in_reply_to_status_id().empty() && chain.count(m->in_reply_to_status_id());
        // The id test also keeps the root when a search returns it. Order and duplicates stay as
        // they came.
        if (answers || chain.count(m->statusId())) kept.push_back(m);
    }
    return kept;
}

void QMBRConversationViewController::viewDidLoad() {
    if (m_isModal) {
        std::weak_ptr<QMBRConversationViewController> weak =
            std::static_pointer_cast<QMBRConversationViewController>(shared_from_this());
        navigationItem().setLeftBarButtonItem(
            kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) {
                if (auto s = weak.lock()) s->closeButtonPushed();
            }));
    }
    // m_loaded makes the gathering a one-time job, even if the view is loaded again.
    if (m_rootMessage && !m_loaded) {
        m_loaded = true;
        auto t = timeline();
        if (m_showOriginalTweet) {
            auto root = QMBRStatus::initWithMessage(m_rootMessage);
            t->appendStatuses({root});
            // The base version is named outright: the root answers no request, so the walk-up step
            // in this class's override is not wanted here.
            QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(*t, nullptr, {root});
        }
        // Three requests start side by side: the walk up from the root's parent, and two searches
        // for answers.
        loadConversation(m_rootMessage->in_reply_to_status_id());
        loadSearch(repliesQuery(m_rootMessage->screenName()), m_rootMessage->statusId());
        loadSearch(mentionsQuery(m_rootMessage->screenName(), m_rootMessage->text()), m_rootMessage->statusId());
    }
    if (!m_isModal) {
        std::weak_ptr<QMBRConversationViewController> weak =
            std::static_pointer_cast<QMBRConversationViewController>(shared_from_this());
        // The platform's action glyph: the share arrow the other screens' action buttons show.
        auto act = [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->postButton();
        };
        auto image = kit::imageNamed("1510-share");
        // Without the image the button shows the word "Story", so it is not left blank.
        auto action = image ? kit::BarButtonItem::withImage(image, kit::BarButtonItemStyle::Plain, act)
                            : kit::BarButtonItem::withTitle("Story", kit::BarButtonItemStyle::Plain, act);
        action->view()->setAccessibilityLabel("Create story");
        navigationItem().setRightBarButtonItem(action);
        navigationItem().setLeftBarButtonItem(nullptr);
    }
    QMBRTimelineViewController::viewDidLoad();
}

void QMBRConversationViewController::viewWillAppear(bool animated) {
    QMBRTimelineViewController::viewWillAppear(animated);
    // Set after the base call, so it replaces a title the base may have set.
    setTitle("Conversation");
}

void QMBRConversationViewController::setupTableView() {
    QMBRTimelineViewController::setupTableView();
    auto table = tableView();
    // The conversation is walked out once; a pull has nothing newer to bring.
    table->setRefreshControl(nullptr);
    const bool separators = kit::UserDefaults::standardUserDefaults().boolForKey("separator");
    // No separator colour draws no separator lines.
    table->setSeparatorColor(separators ? QMBRColors::instance().separatorColor() : std::nullopt);
}

// One step of the walk to the top. If 30 answers 20 and 20 answers 10, it is called with 20, then
// with 10 once 20 is merged, and last with an empty id, which ends the walk.
void QMBRConversationViewController::loadConversation(const std::string& statusId) {
    if (statusId.empty()) return;
    auto t = timeline();
    if (!t) return;
    // A parent already shown ends the walk; it would otherwise be asked for again on each step.
    for (int32_t row = 0; row < t->count(); ++row) {
        if (auto s = t->statusAtIndex(row); s && s->message()->statusId() == statusId) return;
    }
    // Noted before sending, so an answer is recognised however soon it comes.
    m_awaitedParents.insert(statusId);
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getStatusWithStatusId(statusId); }, t->requestCallbacks());
    // An unsent request brings no answer, so its id must not stay among the awaited ones.
    if (!sent) m_awaitedParents.erase(statusId);
}

void QMBRConversationViewController::loadSearch(const std::string& query, const std::string& statusId) {
    auto t = timeline();
    // The search's answers go to the timeline as if it had asked, once they are kept to the
    // conversation; its loading footer shows while the search runs.
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(), [&](QMBRTwitterClient& client) { client.getResultsWithKeywordWithPage(query, 1, statusId); },
        {.messages = [this](const std::optional<Messages>& messages) { searchAnswered(messages.value_or(Messages{})); },
         // Search pages may come as records; they are filtered the same way.
         .values =
             [this](const std::vector<kit::Value>& results) {
                 Messages messages;
                 for (const auto& v : results) {
                     // Records that hold no message are dropped.
                     if (auto m = v.getObject<QMBRMessage>()) messages.push_back(std::move(m));
                 }
                 searchAnswered(messages);
             },
         .failed =
             [this](const QMBRRequestFailure& failure) {
                 auto t = timeline();
                 // Just failures with status 0 are passed on to the timeline. An empty description
                 // picks the plain report, any other the one with text.
                 if (!t || failure.status != 0) return;
                 if (failure.description.empty()) {
                     t->twitterClientFailed(nullptr);
                 } else {
                     t->twitterClientFailedWithError(nullptr, failure.description);
                 }
             },
         .ended =
             [this] {
                 if (auto t = timeline()) t->twitterClientEnd(nullptr);
             }});
    // Begun once the search is really sent, so an unsent one leaves no footer waiting for an end.
    // The null client marks a request the timeline did not make itself.
    if (sent && t) t->twitterClientBegin(nullptr);
}

void QMBRConversationViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline,
                                                                            const Client& client,
                                                                            const Rows& insertedStatuses) {
    // The flag covers both the base's handling and the next walk step; there is no return in
    // between that could leave it set.
    timeline.setIsUpdating(true);
    QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(timeline, client, insertedStatuses);
    // The timeline reports a merge after its client has ended, so a walk-up step is told apart from a
    // search merge by the id it asked for, not by the client.
    for (const auto& row : insertedStatuses) {
        auto m = row ? row->message() : nullptr;
        // erase looks up and removes in one go, so each awaited id carries the walk on once. Rows
        // from a search are normally not awaited and are passed over, but a search that brings the
        // awaited parent moves the walk on just as well.
        if (!m || !m_awaitedParents.erase(m->statusId())) continue;
        loadConversation(m->in_reply_to_status_id());
    }
    timeline.setIsUpdating(false);
}

void QMBRConversationViewController::searchAnswered(const Messages& results) {
    auto t = timeline();
    if (!t || !m_rootMessage) return;
    // The filtered results enter the timeline as an ordinary answer, so duplicates and sorting are
    // its business. An empty list is passed on too.
    t->twitterClientSucceededMessages(nullptr, keepConversation(m_rootMessage->statusId(), results));
}

void QMBRConversationViewController::closeButtonPushed() { dismissViewControllerAnimated(true); }

// ---- Story ----

// Hears the story request; holds the screen weakly, so a screen closed meanwhile hears nothing.
class QMBRConversationViewController::StoryAnswer final : public QMBRExternalServicesClientDelegate {
public:
    explicit StoryAnswer(std::weak_ptr<QMBRConversationViewController> screen) : m_screen(std::move(screen)) {}
    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override {
        // The story's reply arrives in translatedText(); readStory parses it as JSON.
        if (auto s = m_screen.lock()) s->storyCreated(client.translatedText());
    }
    void externalServicesClientFailed(QMBRExternalServicesClient&) override {
        if (auto s = m_screen.lock()) s->storyFailed();
    }

private:
    std::weak_ptr<QMBRConversationViewController> m_screen;
};

void QMBRConversationViewController::postButton() {
    std::weak_ptr<QMBRConversationViewController> weak =
        std::static_pointer_cast<QMBRConversationViewController>(shared_from_this());
    // Builds the action for one menu entry. The choice is stored in m_emailStory because
    // storyCreated needs it later, when the answer arrives.
    auto choose = [weak](bool email) {
        return [weak, email] {
            auto s = weak.lock();
            if (!s) return;
            s->m_emailStory = email;
            s->createConversation();
        };
    };
    QMBRMenu menu;
    menu.add("Tweet Story", choose(false)).add("Email Story", choose(true));
    menu.present(*this, "Create story", nullptr);
}

void QMBRConversationViewController::showStoryOverlay(const std::string& text) {
    if (!isViewLoaded()) return;
    if (!m_hudoverlay) m_hudoverlay = kit::ProgressOverlay::make(1);
    // Drops a hide still pending from an earlier message. Otherwise a retry one second after a
    // failure would lose its overlay when the failure's two seconds are up.
    m_hudHide = {};
    m_hudoverlay->setText(text);
    // Turned on each time, because the overlay is reused and storyFailed turns the spinner off.
    m_hudoverlay->setShowsSpinner(true);
    m_hudoverlay->showInView(*view());
}

void QMBRConversationViewController::hideStoryOverlayAfter(double seconds) {
    std::weak_ptr<kit::ProgressOverlay> overlay = m_hudoverlay;
    // The handle is kept so that the next message can drop this timer. If no overlay was ever
    // made, the weak pointer is empty and the timer does nothing.
    m_hudHide = kit::RunLoop::main().after(seconds, [overlay] {
        if (auto o = overlay.lock()) o->hide(true);
    });
}

void QMBRConversationViewController::createConversation() {
    auto t = timeline();
    if (!t) return;
    // Oldest first: the story reads down the conversation.
    std::vector<std::shared_ptr<QMBRStatus>> rows(t->timeline().rbegin(), t->timeline().rend());
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    // Leaves before the overlay is shown, as no answer would come to take it down.
    if (!client) return;
    showStoryOverlay("Creating story...");
    // The delegate is set before the request, so that the answer has someone to hear it.
    client->setDelegate(std::make_shared<StoryAnswer>(
        std::static_pointer_cast<QMBRConversationViewController>(shared_from_this())));
    client->createStory(rows);
}

// Expects {"content": {"permalink": ..., "title": ...}}. Bad JSON or a missing or empty permalink
// gives no story; a missing title is accepted as empty.
std::optional<QMBRConversationViewController::Story> QMBRConversationViewController::readStory(const std::string& reply) {
    const auto json = kit::Json::parse(reply);
    if (!json) return std::nullopt;
    const auto content = (*json)["content"];
    const auto permalink = content["permalink"].getString();
    if (!permalink || permalink->empty()) return std::nullopt;
    // Copied into strings, since the parsed JSON goes away on return.
    return Story{std::string(*permalink), std::string(content["title"].getStringOrDefault())};
}

std::string QMBRConversationViewController::storyMailtoLink(const std::string& permalink, const std::string& title) {
    // Each part is escaped by itself: a bare & in a title such as "a & b" would start a new field
    // of the link.
    return "mailto:?subject=" + kit::url::escapeComponent("@" + title) + "&body=" + kit::url::escapeComponent(permalink);
}

void QMBRConversationViewController::storyCreated(const std::string& reply) {
    const auto story = readStory(reply);
    // An answer without the story's address is no story.
    if (!story) {
        storyFailed();
        return;
    }
    hideStoryOverlayAfter(0.5);
    if (m_emailStory) {
        // No mail composer on the desktop: the user's mail program, after this turn of the loop.
        const std::string link = storyMailtoLink(story->permalink, story->title);
        kit::RunLoop::main().post([link] { kit::Application::sharedApplication().openURL(link); });
        return;
    }
    // A new tweet of the story's address, from the current account.
    normalScreenTimeline();
    CorvanaScreenFactory::present(*this, "compose",
                                  kit::Value(kit::Value::Dictionary{{"mode", kit::Value("reply")},
                                                                    {"text", kit::Value(story->permalink)}}));
}

void QMBRConversationViewController::storyFailed() {
    // Shown first, as this also drops a pending hide and turns the spinner on; the spinner change
    // and the new two-second hide must follow it.
    showStoryOverlay("Story failed to create");
    // Nothing runs any more: a turning spinner would say otherwise.
    if (m_hudoverlay) m_hudoverlay->setShowsSpinner(false);
    hideStoryOverlayAfter(2);
}

// ---- Replies ----

std::shared_ptr<QMBRRelatedTweetsViewController> QMBRRelatedTweetsViewController::initWithStatusId(
    const std::string& statusId) {
    auto screen = std::make_shared<QMBRRelatedTweetsViewController>();
    // The id is in place before the timeline is made, because each page request reads it.
    screen->m_statusId = statusId;
    screen->makePrivateTimeline();
    return screen;
}

void QMBRRelatedTweetsViewController::makePrivateTimeline() { makePrivate(*this); }

void QMBRRelatedTweetsViewController::viewWillAppear(bool animated) {
    // A screen not made by initWithStatusId gets its timeline here, ahead of the base call.
    if (!timeline()) makePrivateTimeline();
    QMBRTimelineViewController::viewWillAppear(animated);
    setTitle("Replies");
}

void QMBRRelatedTweetsViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                     const std::string& sinceId) {
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getRelatedResultsForStatusId(m_statusId, page, sinceId); },
        t.requestCallbacks());
}

void QMBRRelatedTweetsViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                           const std::string& sinceId,
                                                                           const std::string&) {
    // The upper id is left out: the request takes a page number and a lower id, so the page alone
    // leads to older replies.
    timelineRequestForPageSince_id(t, page, sinceId);
}

// ---- Screen kinds ----

void corvanaRegisterDetailListScreens() {
    CorvanaScreenFactory::registerMaker("conversation.tweet", [](const kit::Value& params) {
        auto m = params["message"].getObject<QMBRMessage>();
        // Both makers return an empty pointer when their parameter is missing. The casts give
        // every return the same type, which the lambda needs.
        if (!m) return std::shared_ptr<kit::ViewController>();
        auto screen = QMBRConversationViewController::init();
        screen->setRootMessage(m);
        return std::static_pointer_cast<kit::ViewController>(screen);
    });
    CorvanaScreenFactory::registerMaker("replies", [](const kit::Value& params) {
        // An id passed as anything but a string counts as missing.
        const std::string id = params["status_id"].isString() ? params["status_id"].string() : std::string();
        if (id.empty()) return std::shared_ptr<kit::ViewController>();
        return std::static_pointer_cast<kit::ViewController>(QMBRRelatedTweetsViewController::initWithStatusId(id));
    });
    auto routes = QMBRTweetShowViewController::routes();
    // A route set earlier is kept. The routes are read, filled in and set back as a whole, so the
    // other entries survive.
    if (!routes.openConversation) {
        routes.openConversation = [](kit::ViewController& from, const std::shared_ptr<QMBRMessage>& m) {
            kit::Value params;
            // The key must match the one the "conversation.tweet" maker reads.
            params.mutableDictionary()["message"] = kit::Value::object(m);
            CorvanaScreenFactory::push(from, "conversation.tweet", params);
        };
    }
    QMBRTweetShowViewController::setRoutes(std::move(routes));
}
