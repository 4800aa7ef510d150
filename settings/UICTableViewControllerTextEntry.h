#pragma once
// A settings screen presented modally for typing one value: the first row's field has the keyboard
// as soon as the screen shows, and "Done" (or any other way of leaving) ends editing, which stores
// the text typed so far without a return-key tap.
#include "settings/UICTableViewController.h"
#include "settings/UICTableViewCellTextInput.h"

class UICTableViewControllerTextEntry : public UICTableViewController {
public:
    using UICTableViewController::UICTableViewController;

    void setupNavButtons() override;
    void doneButtonPushed() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void becomeFirstResponderForCell(const kit::IndexPath& path);
    void resignFirstResponderForCell(const kit::IndexPath& path);
    // The text row view at a path, or null when the row is not a text row or is off screen.
    std::shared_ptr<UICTableViewCellTextInput> textCellAt(const kit::IndexPath& path);

protected:
    // The text rows store as they end editing; nothing else needs saving on the way out.
    bool reloadsSettingsOnDisappear() const override { return false; }
    bool setsRowAccessories() const override { return false; }
};
