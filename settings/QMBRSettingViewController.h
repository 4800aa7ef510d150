#pragma once
// The entry to all settings: titled rows that open the settings screens. Whenever it disappears it
// announces what the rest of the app must react to at once (streaming, the timeline-link mode).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "kit/ui/NavigationController.h"
#include "settings/UICTableViewController.h"

enum class QMBRStatusBarStyle { Default, LightContent };

class QMBRSettingViewController : public UICTableViewController {
public:
    QMBRSettingViewController();

    // The screen wrapped in its own navigation controller, ready to be presented modally.
    static std::shared_ptr<kit::NavigationController> makeSettingsNavigationController();

    void setupPrototypes() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    bool autoLinkMode() const { return m_autoLinkMode; }
    bool stream() const { return m_stream; }
    // The status-bar style the last disappearance chose for the palette.
    QMBRStatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    static QMBRStatusBarStyle statusBarStyleForPalette();

    // The screens a row title opens; a title without one does nothing.
    using ScreenMaker = std::function<std::shared_ptr<kit::ViewController>()>;
    static const std::map<std::string, ScreenMaker>& screenMakers();
    // The page the review row opens: the maker's site unless the deployment names another.
    static std::string reviewPage();

private:
    void open(const std::string& title);
    bool m_autoLinkMode = false;
    bool m_stream = false;
    QMBRStatusBarStyle m_statusBarStyle = QMBRStatusBarStyle::Default;
};
