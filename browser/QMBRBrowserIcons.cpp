/*
 * Looks up an application image by name and, on request, recolours it with the kit's tinting in
 * one call.
 */
#include "browser/QMBRBrowserIcons.h"

#include "kit/components/ImageTinting.h"
#include "kit/graphics/ImageNamed.h"

namespace QMBRBrowserIcons {

std::shared_ptr<kit::Image> icon(const std::string& name) { return kit::imageNamed(name); }

std::shared_ptr<kit::Image> tinted(const std::string& name, kit::Color color) {
    return kit::tintedImage(icon(name), color);
}

}  // namespace QMBRBrowserIcons
