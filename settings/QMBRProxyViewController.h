#pragma once
// The user's own endpoints: the Twitter API proxies, the custom link shortener and the custom
// media host. Every value is stored as typed; the service clients read them when they are used.
#include "settings/UICTableViewController.h"
#include "settings/UICTableViewControllerTextEntry.h"

class QMBRProxyViewController : public UICTableViewController {
public:
    QMBRProxyViewController();
    void setupPrototypes() override;

protected:
    bool reloadsSettingsOnDisappear() const override { return false; }
    bool setsRowAccessories() const override { return false; }
};

class QMBRCustomShortenerViewController : public UICTableViewControllerTextEntry {
public:
    QMBRCustomShortenerViewController();
    void setupPrototypes() override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    // The maker's how-to page the footer names.
    static std::string howToUrl();
};

class QMBRCustomImageViewController : public UICTableViewControllerTextEntry {
public:
    QMBRCustomImageViewController();
    void setupPrototypes() override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    // The upload API documentation of the two services whose reply shapes the custom host must follow.
    static constexpr const char* kTwitPicDocumentation = "https://dev.twitpic.com/docs/2/upload/";
    static constexpr const char* kYFrogDocumentation = "https://yfrog.com/page/api";
};
