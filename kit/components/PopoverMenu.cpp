/*
 * Turns a list of entries into an action sheet shown as a popover, and hands the chosen title back
 * together with the menu. Ownership runs one way: the sheet's actions hold the menu, while the
 * menu keeps weak references to the sheet and the anchor view.
 */
#include "kit/components/PopoverMenu.h"

#include "kit/ui/AlertController.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace kit {

std::vector<std::string> PopoverMenu::titles() const {
    std::vector<std::string> out;
    for (const auto& e : m_entries) out.push_back(e.title);
    out.push_back(m_cancelTitle);
    return out;
}

bool PopoverMenu::showFrom(ViewController& presenter, View* sourceView, Rect rect, Chosen chosen) {
    auto alert = AlertController::make(m_title, {}, AlertControllerStyle::ActionSheet);
    // The actions hold the menu: it lives exactly as long as the controller that shows it.
    auto self = shared_from_this();
    for (const auto& e : m_entries) {
        alert->addAction({e.title, e.destructive ? AlertActionStyle::Destructive : AlertActionStyle::Default,
                          [self, chosen](const AlertAction& a) {
                              // The title alone tells the receiver which entry was chosen, so
                              // entries with equal titles cannot be told apart.
                              if (chosen) chosen(*self, a.title);
                          }});
    }
    alert->addAction({m_cancelTitle, AlertActionStyle::Cancel, [self](const AlertAction&) {}});
    // Stored before the fallback below, so anchorView stays null and anchorRect keeps the caller's
    // rectangle when no source view was given.
    m_anchorView = sourceView ? sourceView->weak_from_this() : std::weak_ptr<View>();
    m_anchorRect = rect;
    View* source = sourceView;
    if (!source) {
        source = presenter.view().get();
        rect = source->bounds();
        rect = {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2, 1, 1};
    }
    alert->setModalPresentationStyle(ModalPresentationStyle::Popover);
    alert->popoverPresentation().sourceView = source->weak_from_this();
    alert->popoverPresentation().sourceRect = rect;
    // Held weakly, since a strong reference would close a cycle with the actions that hold the
    // menu.
    m_controller = alert;
    return presenter.presentViewController(alert, true);
}

}  // namespace kit
