#pragma once
// The device's screen: its bounds in points and its scale, as kit::DeviceInfo describes them.
#include "kit/graphics/Geometry.h"

namespace kit {

class Screen {
public:
    static Screen& mainScreen();
    Rect bounds() const;
    double scale() const;

private:
    Screen() = default;
};

}  // namespace kit
