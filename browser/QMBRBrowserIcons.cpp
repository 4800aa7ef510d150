#include "browser/QMBRBrowserIcons.h"

#include "kit/components/ImageTinting.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/ImageNamed.h"

namespace QMBRBrowserIcons {

namespace {

// A chevron pointing left or right, or a box with an arrow leaving it (open outside).
std::shared_ptr<kit::Image> drawn(const std::string& name) {
    kit::CairoContext ctx(44, 44, 2);
    ctx.setStrokeColor(kit::Color::blackColor());
    ctx.setLineWidth(3);
    ctx.beginPath();
    if (name.find("_01") != std::string::npos) {
        ctx.moveTo({26, 12});
        ctx.lineTo({16, 22});
        ctx.lineTo({26, 32});
    } else if (name.find("_03") != std::string::npos) {
        ctx.moveTo({18, 12});
        ctx.lineTo({28, 22});
        ctx.lineTo({18, 32});
    } else {
        ctx.moveTo({20, 14});
        ctx.lineTo({12, 14});
        ctx.lineTo({12, 32});
        ctx.lineTo({30, 32});
        ctx.lineTo({30, 24});
        ctx.moveTo({22, 22});
        ctx.lineTo({32, 12});
        ctx.moveTo({25, 12});
        ctx.lineTo({32, 12});
        ctx.lineTo({32, 19});
    }
    ctx.strokePath();
    auto image = ctx.makeImage();
    if (image) image->setScale(2);
    return image;
}

}  // namespace

std::shared_ptr<kit::Image> icon(const std::string& name) {
    if (auto image = kit::imageNamed(name)) return image;
    return drawn(name);
}

std::shared_ptr<kit::Image> tinted(const std::string& name, kit::Color color) {
    return kit::tintedImage(icon(name), color);
}

}  // namespace QMBRBrowserIcons
