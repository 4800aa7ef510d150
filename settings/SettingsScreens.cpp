#include "settings/SettingsScreens.h"

#include "app/CorvanaScreenFactory.h"
#include "model/QMBRTheme.h"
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
}
