/*
 * Declares four table screens on one common base, each giving its rows through setupPrototypes.
 * Three add footer text, one reacts to row taps, and the refresh screen also hooks into loading
 * and disappearing.
 */
#pragma once
// The small screens that decide how timelines stay current and how links open: streaming, timeline
// refresh, web browser and web page previews.
#include "settings/UICTableViewController.h"

class QMBRStreamingSettingsViewController : public UICTableViewController {
public:
    QMBRStreamingSettingsViewController();
    void setupPrototypes() override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
};

class QMBRAutoRefreshSettingsViewController : public UICTableViewController {
public:
    QMBRAutoRefreshSettingsViewController();
    // Overridden so that the refresh switches have stored values before the base loads.
    void loadView() override;
    void setupPrototypes() override;
    void viewWillDisappear(bool animated) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;

protected:
    // Both hooks answer with a constant, so the base gets the same reply whatever state the screen
    // is in.
    bool reloadsSettingsOnDisappear() const override { return false; }
    bool setsRowAccessories() const override { return false; }
};

class QMBRTweetSettingsViewController : public UICTableViewController {
public:
    QMBRTweetSettingsViewController();
    void setupPrototypes() override;
    // Needed for the one row that opens another screen; the override still passes each tap to the
    // base.
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
};

class QMBRMobilizerSettingsViewController : public UICTableViewController {
public:
    QMBRMobilizerSettingsViewController();
    void setupPrototypes() override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;

protected:
    bool reloadsSettingsOnDisappear() const override { return false; }
    bool setsRowAccessories() const override { return false; }
};
