#include "messages/MessagesScreens.h"

#include "services/CorvanaSectionsService.h"
#include "services/CorvanaScreenFactory.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMInboxViewController.h"
#include "messages/QMBRDMSentViewController.h"
#include "messages/QMBRDMThreadViewController.h"
#include "compose/QMBRGifSearchViewController.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "people/QMBRContactMenuViewController.h"

CorvanaMessageScreens& corvanaMessageScreens() {
    static CorvanaMessageScreens screens;
    return screens;
}

namespace {

std::shared_ptr<QMBRDMThreadViewController> makeThread(const kit::Value& params) {
    std::string name = params["screen_name"].toString();
    if (name.starts_with("@")) name.erase(0, 1);
    if (name.empty()) return nullptr;
    auto thread = QMBRDMThreadViewController::messagesViewController();
    thread->setPassedUser(name);
    thread->setPassedUserId(params.contains("user_id") ? params["user_id"].toInt() : -1);
    auto list = params["conversations"].getObject<QMBRDMCombinedViewController>();
    if (!list) list = corvanaMessageScreens().conversations.lock();
    std::shared_ptr<kit::ViewController> inbox = list ? list->inboxViewController() : corvanaMessageScreens().inbox;
    std::shared_ptr<kit::ViewController> sent = list ? list->sentViewController() : corvanaMessageScreens().sent;
    thread->setMessageScreens(inbox, sent, list);
    return thread;
}

// The people pickers hold whom they answer weakly: this hands the chosen partner to the
// conversation list and lives as long as the latest menu opened for it.
struct DMPeopleAnswer final : QMBRContactsViewControllerDelegate {
    std::weak_ptr<QMBRDMCombinedViewController> list;
    void contactViewControllerDidDisappearUserIdIsDM(const std::string& text, const std::string& userId, bool) override {
        if (auto l = list.lock()) l->contactViewControllerDidDisappear(text, userId);
    }
};

std::shared_ptr<DMPeopleAnswer>& lastDMPeopleAnswer() {
    static std::shared_ptr<DMPeopleAnswer> answer;
    return answer;
}

std::shared_ptr<kit::NavigationController> themedNavigation(const std::shared_ptr<kit::ViewController>& root) {
    auto navigation = kit::NavigationController::initWithRootViewController(root);
    if (auto bar = navigation->navigationBar()) QMBRColors::instance().styleNavigationBar(*bar);
    return navigation;
}

}  // namespace

void corvanaRegisterMessagesScreens() {
    CorvanaScreenFactory::registerMaker(kMessagesPeopleScreen, [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto list = params["conversations"].getObject<QMBRDMCombinedViewController>();
        if (!list) list = corvanaMessageScreens().conversations.lock();
        if (!list) return nullptr;
        auto answer = std::make_shared<DMPeopleAnswer>();
        answer->list = list;
        lastDMPeopleAnswer() = answer;
        auto menu = QMBRContactMenuViewController::init();
        menu->setDmMode(true);
        menu->setDmViewController(answer);
        return themedNavigation(menu);
    });
    CorvanaScreenFactory::registerMaker(kMessagesGifScreen, [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto thread = params["target"].getObject<QMBRDMThreadViewController>();
        if (!thread) return nullptr;
        auto picker = QMBRGifSearchViewController::init();
        std::weak_ptr<QMBRDMThreadViewController> weak = thread;
        picker->setPostController([weak](const std::string& url) {
            if (auto t = weak.lock()) t->gifViewControllerDidDisappear(url);
        });
        auto navigation = themedNavigation(picker);
        navigation->setModalPresentationStyle(kit::ModalPresentationStyle::FormSheet);
        return navigation;
    });
    CorvanaScreenFactory::registerMaker("messages", [](const kit::Value&) -> std::shared_ptr<kit::ViewController> {
        auto& screens = corvanaMessageScreens();
        // The timelines live for the run; a rebuilt interface gets a new list over the same ones.
        if (!screens.inbox) screens.inbox = QMBRDMInboxViewController::init();
        if (!screens.sent) screens.sent = QMBRDMSentViewController::init();
        auto list = QMBRDMCombinedViewController::init(screens.inbox, screens.sent);
        screens.conversations = list;
        if (auto sections = CorvanaSectionsService::shared()) {
            sections->setDirectMessageScreens(
                {[]() -> std::shared_ptr<CorvanaDMThreadScreen> { return QMBRDMThreadViewController::messagesViewController(); },
                 screens.inbox, screens.sent, list});
        }
        return list;
    });
    CorvanaScreenFactory::registerMaker("conversation", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        return makeThread(params);
    });
}
