#pragma once
// A menu as a table: each entry is the title the user sees and what choosing it does, written side by
// side where the menu is built, so nothing afterwards has to work out which entry a title meant.
//
//     QMBRMenu menu;
//     menu.add("Reply", [weak] { if (auto s = weak.lock()) s->reply(); });
//     if (canDelete) menu.add("Delete", [weak] { ... }, kit::AlertActionStyle::Destructive);
//     menu.present(*presenter, "", anchor);
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/AlertController.h"

namespace kit {
class View;
class ViewController;
}  // namespace kit

class QMBRMenu {
public:
    struct Item {
        std::string title;
        std::function<void()> action;
        kit::AlertActionStyle style = kit::AlertActionStyle::Default;
    };

    QMBRMenu& add(std::string title, std::function<void()> action, kit::AlertActionStyle style = kit::AlertActionStyle::Default);
    const std::vector<Item>& items() const { return m_items; }
    bool empty() const { return m_items.empty(); }
    std::vector<std::string> titles() const;

    // Runs the entry with this title, as a tap on it would; false when the menu has none.
    bool choose(const std::string& title) const;

    // The entries as an action sheet with a "Cancel" entry last, each entry running its action when
    // tapped. `anchor`, when given, is where the sheet points from as a popover.
    std::shared_ptr<kit::AlertController> sheet(const std::string& title, kit::View* anchor = nullptr) const;
    // The same sheet without the "Cancel" entry: the user leaves it by tapping outside it.
    std::shared_ptr<kit::AlertController> sheetWithoutCancel(const std::string& title, kit::View* anchor = nullptr) const;
    // The sheet, presented from `presenter`; returns it.
    std::shared_ptr<kit::AlertController> present(kit::ViewController& presenter, const std::string& title,
                                                  kit::View* anchor = nullptr) const;

private:
    std::shared_ptr<kit::AlertController> makeSheet(const std::string& title, kit::View* anchor, bool withCancel) const;

    std::vector<Item> m_items;
};
