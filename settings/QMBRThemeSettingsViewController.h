#pragma once
// The "Look & Feel" settings: day and night themes, media display, fonts and text sizes, display
// options. Its own work happens when it is left: settings that need more than a reload of the
// settings cache rebuild the timelines or the interface, the night theme rule runs, and a change of
// the theme in use re-themes the application once the screen is closed.
#include <functional>
#include <optional>

#include "settings/UICTableViewController.h"

class QMBRThemeSettingsViewController : public UICTableViewController {
public:
    // The screen's brightness (0-1) for the brightness activation; nullopt when it cannot be told.
    using BrightnessSource = std::function<std::optional<double>()>;
    static void setBrightnessSource(BrightnessSource source);

    QMBRThemeSettingsViewController();

    void setupPrototypes() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    // Every list row, the theme and font choosers included, shows a disclosure indicator.
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    bool isPopping() const { return m_isPopping; }

private:
    void rebuildTimelines();

    int32_t m_theme = 0;
    int32_t m_fontSetting = 0, m_fontTypeSetting = 0, m_timeSetting = 0, m_photoSetting = 0, m_avatarStyle = 0;
    bool m_metaData = false, m_autoLink = false, m_quickActionButtons = false;
    bool m_isPopping = true;
};
