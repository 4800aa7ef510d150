#pragma once
// The "Standard / Satellite / Hybrid" control the map screens lay over their map; choosing a segment
// sets the map's type. Tinted by the navigation bar's colour on a dark bar or a tinted theme.
// Beside it, what every map screen shares: the map follows the theme, and the "Maps" bar button.
#include <functional>
#include <memory>

#include "kit/graphics/Geometry.h"

namespace kit {
class BarButtonItem;
class MapView;
class SegmentedControl;
}  // namespace kit

namespace QMBRMapTypeControl {
std::shared_ptr<kit::SegmentedControl> make(const std::shared_ptr<kit::MapView>& map, kit::Rect frame);
// Dark tiles and callouts in a dark theme, the day map otherwise.
void followTheme(kit::MapView& map);
// "Maps" with the folded-map icon in the bar's tint, bordered; the action opens the place elsewhere.
std::shared_ptr<kit::BarButtonItem> mapsButton(std::function<void()> action);
}
