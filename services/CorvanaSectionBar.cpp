/*
 * Keeps one side-bar item per view controller in a table shared by the whole process, and finds
 * the section bar above a controller by climbing its parents. Reading, replacing and dropping an
 * item go through items(), which sweeps out dead controllers before handing the table over. An
 * item is made at the first request, unless one was set before.
 */
#include "services/CorvanaSectionBar.h"

#include <map>

#include "kit/ui/ViewController.h"

namespace {
using ItemTable = std::map<std::weak_ptr<kit::ViewController>, std::shared_ptr<VRSideBarItem>,
                           std::owner_less<std::weak_ptr<kit::ViewController>>>;
// The items live as long as their controllers; entries of controllers that are gone are dropped
// at the next look-up.
ItemTable& items() {
    static ItemTable table;
    std::erase_if(table, [](const auto& entry) { return entry.first.expired(); });
    return table;
}
}  // namespace

std::shared_ptr<VRSideBarItem> CorvanaSectionBar::sideBarItem(const std::shared_ptr<kit::ViewController>& controller) {
    if (!controller) return nullptr;
    auto& table = items();
    if (auto it = table.find(controller); it != table.end()) return it->second;
    auto item = VRSideBarItem::make();
    // Title and image are taken over just once, here; a title the controller gets later doesn't
    // reach the item by this path.
    item->setTitle(controller->title());
    const auto& tabImage = controller->tabBarItem().image;
    item->setImage(tabImage ? tabImage : VRSideBarItem::artworkNamed("default-tabbar-icon"));
    table.emplace(controller, item);
    return item;
}

void CorvanaSectionBar::setSideBarItem(const std::shared_ptr<kit::ViewController>& controller,
                                       std::shared_ptr<VRSideBarItem> item) {
    if (!controller) return;
    auto& table = items();
    if (item)
        table[controller] = std::move(item);
    else
        table.erase(controller);
}

std::shared_ptr<CorvanaSectionBar> CorvanaSectionBar::sectionBar(const kit::ViewController& controller) {
    // CorvanaSectionBar is no ViewController itself, so the cast finds just parents that inherit
    // both.
    for (auto p = controller.parentViewController(); p; p = p->parentViewController())
        if (auto bar = std::dynamic_pointer_cast<CorvanaSectionBar>(p)) return bar;
    return nullptr;
}
