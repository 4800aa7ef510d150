#pragma once
// The theme's look on the bars of the browsers: the bar colour, the tint of its buttons, and a light
// title on a dark bar.
#include "kit/graphics/Color.h"

namespace kit {
class NavigationController;
}

namespace QMBRBrowserTheme {

// The tool bar always; the navigation bar too when `navigationBar` (stacks the browser made itself).
void styleBars(kit::NavigationController& navigation, bool navigationBar);
// The colour the bars' icons are drawn in.
kit::Color buttonTint();

}  // namespace QMBRBrowserTheme
