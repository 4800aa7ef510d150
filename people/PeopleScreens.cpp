#include "people/PeopleScreens.h"

#include "app/CorvanaScreenFactory.h"
#include "app/QMBRAccountViewController.h"
#include "app/QMBRNotificationsViewController.h"
#include "model/QMBRMessage.h"
#include "people/QMBRUserViewController.h"

void corvanaRegisterProfileScreens() {
    CorvanaScreenFactory::registerMaker("profile", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto message = params["message"].getObject<QMBRMessage>();
        std::string name = params["screen_name"].toString();
        // Only an id known: the profile request takes it where a name goes.
        if (name.empty()) name = params["user_id"].toString();
        if (name.empty() && !message) return nullptr;
        return makeProfileScreen(name, std::move(message));
    });
    auto byName = [](const std::string& screenName) {
        return CorvanaScreenFactory::make("profile", kit::Value(kit::Value::Dictionary{{"screen_name", screenName}}));
    };
    QMBRAccountViewController::setProfileScreenFactory(byName);
    QMBRNotificationsViewController::setProfileScreenFactory(byName);
}
