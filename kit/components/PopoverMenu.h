#pragma once
// A titled menu of entries shown as a popover anchored at a rectangle of a view (an action sheet),
// carrying the record its entries act on, so whoever handles the chosen entry finds that record
// again. Subclasses add the fields of their record. The last entry is always the cancel entry;
// choosing it, or tapping outside, calls nothing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {

class AlertController;
class View;
class ViewController;

class PopoverMenu : public std::enable_shared_from_this<PopoverMenu> {
public:
    struct Entry {
        std::string title;
        bool destructive = false;
    };
    using Chosen = std::function<void(PopoverMenu& menu, const std::string& title)>;

    PopoverMenu() = default;
    virtual ~PopoverMenu() = default;
    static std::shared_ptr<PopoverMenu> make() { return std::make_shared<PopoverMenu>(); }

    const std::string& title() const { return m_title; }
    void setTitle(std::string t) { m_title = std::move(t); }
    void addEntry(std::string title, bool destructive = false) { m_entries.push_back({std::move(title), destructive}); }
    const std::vector<Entry>& entries() const { return m_entries; }
    // Every title in order, the cancel entry last.
    std::vector<std::string> titles() const;
    const std::string& cancelTitle() const { return m_cancelTitle; }
    void setCancelTitle(std::string t) { m_cancelTitle = std::move(t); }
    // A free string the creator keeps with the menu (a status id).
    const std::string& tag() const { return m_tag; }
    void setTag(std::string t) { m_tag = std::move(t); }

    // Presents the menu from `presenter`, anchored at `rect` in `sourceView` (the presenter's view
    // when null). The menu stays alive while it is shown. False when the presenter refused.
    bool showFrom(ViewController& presenter, View* sourceView, Rect rect, Chosen chosen);
    // The shown controller while the menu is on screen.
    std::shared_ptr<AlertController> controller() const { return m_controller.lock(); }
    // Where the menu was last anchored (null view: the middle of the presenter), so a menu that
    // follows from a choice can open at the same place.
    std::shared_ptr<View> anchorView() const { return m_anchorView.lock(); }
    Rect anchorRect() const { return m_anchorRect; }

private:
    std::string m_title;
    std::vector<Entry> m_entries;
    std::string m_cancelTitle = "Cancel";
    std::string m_tag;
    std::weak_ptr<AlertController> m_controller;
    std::weak_ptr<View> m_anchorView;
    Rect m_anchorRect;
};

}  // namespace kit
