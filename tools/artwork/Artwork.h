#pragma once
// The drawings behind the section icons and the application icon. Section icons are templates: only
// their shape (alpha) counts, since the side bar and the tab bar fill them with their own colours
// for every theme; the application icon is drawn in full colour at each size the desktop asks for.
#include <functional>
#include <string>
#include <vector>

#include "kit/graphics/Context.h"

namespace corvana::artwork {

struct Drawing {
    std::string path;  // under resources/
    int width = 0, height = 0;
    std::function<void(kit::Context&)> draw;
};

const std::vector<Drawing>& drawings();
// The pattern and map pictures, appended to the rest.
void addPatternAndMapDrawings(std::vector<Drawing>& d);
// The older systems' section icons, normal and selected, appended to the rest.
void addOlderSectionDrawings(std::vector<Drawing>& d);

}  // namespace corvana::artwork
