/*
 * Answers size and scale from the current DeviceInfo on every call, keeping no copy that could go
 * stale.
 */
#include "kit/ui/Screen.h"

#include "kit/system/DeviceInfo.h"

namespace kit {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    auto& d = DeviceInfo::current();
    return Rect(0, 0, d.screenWidth(), d.screenHeight());
}

double Screen::scale() const { return DeviceInfo::current().screenScale(); }

}  // namespace kit
