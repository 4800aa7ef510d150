#include "messages/MessagesScreens.h"

#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaScreenFactory.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMInboxViewController.h"
#include "messages/QMBRDMSentViewController.h"
#include "messages/QMBRDMThreadViewController.h"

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

}  // namespace

void corvanaRegisterMessagesScreens() {
    CorvanaScreenFactory::registerMaker("messages", [](const kit::Value&) -> std::shared_ptr<kit::ViewController> {
        auto& screens = corvanaMessageScreens();
        // The timelines live for the run; a rebuilt interface gets a new list over the same ones.
        if (!screens.inbox) screens.inbox = QMBRDMInboxViewController::init();
        if (!screens.sent) screens.sent = QMBRDMSentViewController::init();
        auto list = QMBRDMCombinedViewController::init(screens.inbox, screens.sent);
        screens.conversations = list;
        if (auto delegate = CorvanaAppDelegate::getAppDelegate()) {
            delegate->setDirectMessageScreens(
                {[]() -> std::shared_ptr<CorvanaDMThreadScreen> { return QMBRDMThreadViewController::messagesViewController(); },
                 screens.inbox, screens.sent, list});
        }
        return list;
    });
    CorvanaScreenFactory::registerMaker("conversation", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        return makeThread(params);
    });
}
