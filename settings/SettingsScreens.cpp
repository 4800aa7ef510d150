#include "settings/SettingsScreens.h"

#include "app/CorvanaScreenFactory.h"
#include "model/QMBRTheme.h"
#include "settings/QMBRMediaSettingsViewController.h"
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
    // The compose screen's long presses on its camera and link buttons.
    CorvanaScreenFactory::registerMaker("settings.media", [](const kit::Value&) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<QMBRMediaSettingsViewController>());
    });
    CorvanaScreenFactory::registerMaker("settings.link", [](const kit::Value&) {
        return std::static_pointer_cast<kit::ViewController>(std::make_shared<QMBRLinkSettingsViewController>());
    });
}
