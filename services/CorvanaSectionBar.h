#pragma once
// The section container of the wide layout as a section's screens see it: every section controller
// carries a VRSideBarItem (title, icons, glow, badge) that its screens change, and the container shows
// the changes once asked to refresh.
#include <memory>

#include "services/VRSideBarItem.h"

namespace kit {
class TableView;
class ViewController;
}  // namespace kit

class CorvanaSectionBar {
public:
    virtual ~CorvanaSectionBar() = default;
    // Reads titles, icons, glow and badges from the items again.
    virtual void refresh() = 0;
    // The column of section entries, once the container's view is loaded.
    virtual const std::shared_ptr<kit::TableView>& sideBarView() const = 0;

    // The section item every controller carries, made from its title and tab image on first use.
    static std::shared_ptr<VRSideBarItem> sideBarItem(const std::shared_ptr<kit::ViewController>& controller);
    static void setSideBarItem(const std::shared_ptr<kit::ViewController>& controller,
                               std::shared_ptr<VRSideBarItem> item);
    // The nearest ancestor (the controller itself excluded) that is a section bar, or null.
    static std::shared_ptr<CorvanaSectionBar> sectionBar(const kit::ViewController& controller);
};
