#pragma once
// The settings of how tweets are written and sent: sound and haptic feedback, media upload
// services, link shortening, the compose keyboard, the retweet style and the tweet footer.
#include "settings/UICTableViewController.h"
#include "settings/UICTableViewControllerTextEntry.h"

class QMBRSoundSettingsViewController : public UICTableViewController {
public:
    QMBRSoundSettingsViewController();
    void setupPrototypes() override;
};

// Presents a settings screen in its own navigation controller styled by the palette (a
// translucent bar), as the media and link screens do for their custom-service screens.
void corvanaPresentSettingsModally(kit::ViewController& from, const std::shared_ptr<kit::ViewController>& screen,
                                   bool translucent);

class QMBRMediaSettingsViewController : public UICTableViewController {
public:
    QMBRMediaSettingsViewController();
    void setupPrototypes() override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    // Installed as the Cancel button by the compose screen, which presents this screen.
    void closeButtonPushed();
};

class QMBRLinkSettingsViewController : public UICTableViewController {
public:
    QMBRLinkSettingsViewController();
    void setupPrototypes() override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void closeButtonPushed();
};

class QMBRKeyboardSettingsViewController : public UICTableViewController {
public:
    QMBRKeyboardSettingsViewController();
    void setupPrototypes() override;
};

class QMBRRetweetSettingsViewController : public UICTableViewController {
public:
    QMBRRetweetSettingsViewController();
    void setupPrototypes() override;
};

// Presented modally by the compose settings; the account appends the text to every tweet.
class QMBRFooterSettingViewController : public UICTableViewControllerTextEntry {
public:
    QMBRFooterSettingViewController();
    void setupPrototypes() override;
};
