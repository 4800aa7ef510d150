/*
 * Drives the keyboard for a one-value entry screen: it asks for focus on the first row both before
 * and after appearing, and gives it up on leaving. Storing is not done here; it follows from the
 * text cell's end of editing. Each step looks the cell up afresh and does nothing if there is
 * none.
 */
#include "settings/UICTableViewControllerTextEntry.h"

#include "kit/ui/BarButtonItem.h"

void UICTableViewControllerTextEntry::setupNavButtons() {
    // The screen holds the button, so a strong capture in its action would keep both alive.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle("Done", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<UICTableViewControllerTextEntry>(weak.lock())) s->doneButtonPushed();
        }));
}

void UICTableViewControllerTextEntry::doneButtonPushed() { dismissViewControllerAnimated(true); }

void UICTableViewControllerTextEntry::viewWillAppear(bool animated) {
    UICTableViewController::viewWillAppear(animated);
    // The base has just reloaded the table; laying out now creates the row views, without which
    // the lookup of the first cell could find nothing.
    view()->layoutIfNeeded();
    becomeFirstResponderForCell({0, 0});
}

// A screen that was not yet in the window when it was about to appear takes the keyboard now.
void UICTableViewControllerTextEntry::viewDidAppear(bool animated) {
    UICTableViewController::viewDidAppear(animated);
    becomeFirstResponderForCell({0, 0});
}

void UICTableViewControllerTextEntry::viewWillDisappear(bool animated) {
    UICTableViewController::viewWillDisappear(animated);
    // The base finds the editor through the window; this also covers a view that has none.
    resignFirstResponderForCell({0, 0});
}

std::shared_ptr<UICTableViewCellTextInput> UICTableViewControllerTextEntry::textCellAt(const kit::IndexPath& path) {
    return std::dynamic_pointer_cast<UICTableViewCellTextInput>(tableView()->cellForRowAtIndexPath(path));
}

void UICTableViewControllerTextEntry::becomeFirstResponderForCell(const kit::IndexPath& path) {
    if (auto cell = textCellAt(path)) cell->textField()->becomeFirstResponder();
}

void UICTableViewControllerTextEntry::resignFirstResponderForCell(const kit::IndexPath& path) {
    if (auto cell = textCellAt(path)) cell->textField()->resignFirstResponder();
}
