#pragma once
// Who made the application and how it may be used: the legal text and the changelog (resources
// shown in the shared web view), feedback by mail, the maker's account and privacy policy; and, for
// support, the debug mode switch with the response log it fills.
#include <string>

#include "kit/web/WebView.h"
#include "settings/UICTableViewController.h"

class QMBRAboutSettingsViewController : public UICTableViewController {
public:
    QMBRAboutSettingsViewController();
    void setupPrototypes() override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    // The desktop has no mail composer of its own: feedback always goes out as a mail link.
    void launchMailAppOnDevice();
    static std::string feedbackMailURL();
    static std::string makerScreenName();
    static std::string privacyPolicyURL();
};

// The legal text (no file) or the changelog (any file), in the shared web view.
class QMBRAboutViewController : public kit::ViewController, public kit::WebNavigationDelegate {
public:
    QMBRAboutViewController() = default;
    const std::string& file() const { return m_file; }
    void setFile(std::string file) { m_file = std::move(file); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Plain "http" links open outside the application; the page itself and "https" links load here.
    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView&, const kit::NavigationAction&) override;

private:
    std::string m_file;
};
