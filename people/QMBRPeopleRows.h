#pragma once
// What the people rows share: their fonts and the avatar's frame style.
#include "kit/graphics/Font.h"

namespace kit {
class View;
}

namespace people {

kit::Font regularFont(int size);
kit::Font boldFont(int size);
// The avatar's corners: a circle with a thin border in the circular avatar style (white in light
// themes, the navigation bar's colour in dark ones), else corners of 5. `thick` is the account
// row's 2-point border.
void styleAvatar(kit::View& view, double side, bool thick);

}  // namespace people
