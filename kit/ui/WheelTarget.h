#pragma once
// A view that takes the wheel itself (a map zooming) instead of letting the scroll view around it
// scroll. The window host asks the views under the pointer, innermost first.
#include "kit/graphics/Geometry.h"

namespace kit {

class WheelTarget {
public:
    virtual ~WheelTarget() = default;
    // A wheel or two-finger scroll at a point of the view, in points; true when the view used it.
    virtual bool scrollWheel(Point locationInView, double dx, double dy) = 0;
};

}  // namespace kit
