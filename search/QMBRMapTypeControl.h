#pragma once
// The "Standard / Satellite / Hybrid" control the map screens lay over their map; choosing a segment
// sets the map's type. Tinted by the navigation bar's colour on a dark bar or a tinted theme.
#include <memory>

#include "kit/graphics/Geometry.h"

namespace kit {
class MapView;
class SegmentedControl;
}  // namespace kit

namespace QMBRMapTypeControl {
std::shared_ptr<kit::SegmentedControl> make(const std::shared_ptr<kit::MapView>& map, kit::Rect frame);
}
