#pragma once
// The bar and viewer icons of the browsers: "browser_icons_01.png" (back), "_03" (forward) and "_05"
// (open outside), from the application's images.
#include <memory>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

namespace QMBRBrowserIcons {

std::shared_ptr<kit::Image> icon(const std::string& name);
std::shared_ptr<kit::Image> tinted(const std::string& name, kit::Color color);

}  // namespace QMBRBrowserIcons
