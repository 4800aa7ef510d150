/*
 * Supplies what the map screens share: the map type switch, the dark or light look and the maps
 * button. Colours are read at the time of the call, so a later theme change needs another call.
 */
#include "search/QMBRMapTypeControl.h"

#include "kit/components/ImageTinting.h"
#include "kit/components/MapView.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/SegmentedControl.h"
#include "model/QMBRColors.h"

namespace QMBRMapTypeControl {

std::shared_ptr<kit::SegmentedControl> make(const std::shared_ptr<kit::MapView>& map, kit::Rect frame) {
    auto control = kit::SegmentedControl::make({"Standard", "Satellite", "Hybrid"});
    control->setSelectedSegmentIndex(0);
    control->setFrame(frame);
    // The map screens put the control inside the map, so a strong pointer here would make the two
    // keep each other alive.
    std::weak_ptr<kit::MapView> weak = map;
    control->addTarget(
        [weak](kit::Control& sender) {
            auto m = weak.lock();
            if (!m) return;
            const int64_t index = static_cast<kit::SegmentedControl&>(sender).selectedSegmentIndex();
            // The index is cast straight to kit::MapType, so the segments must stay in the order
            // of its values.
            if (index >= 0 && index <= 2) m->setMapType(static_cast<kit::MapType>(index));
        },
        kit::ControlEventValueChanged);
    const auto& colors = QMBRColors::instance();
    // A dark bar without its own tint gives a mid grey; a light bar without one leaves the
    // control's default.
    if (colors.navBarIsDark() || colors.navBarTintColor())
        control->setTintColor(colors.navBarTintColor().value_or(kit::Color::gray(0.33)));
    control->setBackgroundColor(kit::Color::clearColor());
    control->setAlpha(0.8);
    return control;
}

void followTheme(kit::MapView& map) { map.setDarkAppearance(QMBRColors::instance().themeIsDark()); }

std::shared_ptr<kit::BarButtonItem> mapsButton(std::function<void()> action) {
    // The icon is a template; bar buttons draw their title in the bar's tint, so the icon takes it too.
    const kit::Color tint = QMBRColors::instance().navBarTintColor().value_or(kit::Color::rgb(0, 122 / 255.0, 1));
    auto item = kit::BarButtonItem::withImage(kit::tintedImage(kit::imageNamed("103-map.png"), tint),
                                              kit::BarButtonItemStyle::Bordered,
                                              [action = std::move(action)](kit::BarButtonItem&) {
                                                  // Calling an empty std::function would throw.
                                                  if (action) action();
                                              });
    item->setTitle("Maps");
    return item;
}

}  // namespace QMBRMapTypeControl
