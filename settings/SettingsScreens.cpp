#include "settings/SettingsScreens.h"

#include "services/CorvanaScreenFactory.h"
#include "model/QMBRTheme.h"
#include "settings/QMBRMediaSettingsViewController.h"
#include "settings/QMBRPostOptionsConfigTableViewController.h"
#include "settings/QMBRSettingViewController.h"
#include "settings/QMBRThemeListViewController.h"

void corvanaRegisterSettingsScreens() {
    QMBRTheme::registerArchiveClass();
    CorvanaScreenFactory::registerMaker("themes", [](const kit::Value& params) {
        auto screen = std::make_shared<QMBRThemeListViewController>();
        if (params.isDictionary()) {
            const auto& d = params.dictionary();
            if (auto it = d.find("install_url"); it != d.end() && it->second.isString()) screen->setInstallUrl(it->second.string());
        }
        return screen;
    });
    // The root settings screen in its own navigation controller (the accounts drawer, Home's menu).
    CorvanaScreenFactory::registerMaker("settings", [](const kit::Value&) -> std::shared_ptr<kit::ViewController> {
        return QMBRSettingViewController::makeSettingsNavigationController();
    });
    // The compose screen's "Configure...": the order of its tools, in a navigation controller of its own.
    CorvanaScreenFactory::registerMaker("compose.toolbar", [](const kit::Value&) -> std::shared_ptr<kit::ViewController> {
        return QMBRPostOptionsConfigTableViewController::makeNavigationController();
    });
    // The compose screen's long presses on its camera and link buttons.
    CorvanaScreenFactory::registerMaker("settings.media", [](const kit::Value&) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<QMBRMediaSettingsViewController>());
    });
    CorvanaScreenFactory::registerMaker("settings.link", [](const kit::Value&) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<QMBRLinkSettingsViewController>());
    });
}
