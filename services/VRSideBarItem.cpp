/*
 * Renders the two icons of a side-bar entry and supplies the column's artwork. A setter passes its
 * source icon to tabBarImage, which paints a fill and a mask on two canvases of equal size and
 * multiplies the mask's alpha into the fill. The texture for selected icons comes from
 * artworkNamed, which prefers a resource and otherwise runs a drawing from the table once and
 * caches the result.
 */
#include "services/VRSideBarItem.h"

#include <cmath>
#include <functional>
#include <map>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Screen.h"

void VRSideBarItem::setImage(std::shared_ptr<kit::Image> image) {
    // Compares pointers, not pixels: an image changed in place is not rendered again.
    if (image == m_image) return;
    m_image = std::move(image);
    m_unSelectedImage = m_image ? tabBarImage(m_image, m_image->size(), nullptr) : nullptr;
}

void VRSideBarItem::setImageSelected(std::shared_ptr<kit::Image> image) {
    if (image == m_imageSelected) return;
    m_imageSelected = std::move(image);
    m_selectedImage =
        m_imageSelected
            ? tabBarImage(m_imageSelected, m_imageSelected->size(), artworkNamed("selected-image-background"))
            : nullptr;
}

std::shared_ptr<kit::Image> VRSideBarItem::tabBarImage(const std::shared_ptr<kit::Image>& source, kit::Size size,
                                                       const std::shared_ptr<kit::Image>& backgroundImage) {
    if (!source || size.width <= 0 || size.height <= 0) return nullptr;
    const double scale = kit::Screen::mainScreen().scale();

    // The fill: the texture centred at its pixel dimensions, or plain light grey.
    kit::CairoContext fill(size.width, size.height, scale);
    if (backgroundImage) {
        // A texture smaller than the icon leaves a margin: 30 pixels in a 40-point icon start at
        // (40 - 30) / 2 = 5, and the outer 5 points stay transparent even where the source has
        // ink.
        const double tw = backgroundImage->pixelWidth(), th = backgroundImage->pixelHeight();
        fill.drawImage(backgroundImage, kit::Rect((size.width - tw) / 2, (size.height - th) / 2, tw, th));
    } else {
        fill.fillRect(kit::Rect(0, 0, size.width, size.height), kit::Color::lightGrayColor());
    }

    // The source's ink at the same pixel size, centred, serves as the mask.
    const kit::Size s = source->size();
    // Has to match the fill's size and scale so that the two images line up pixel for pixel in
    // multiplyAlpha.
    kit::CairoContext ink(size.width, size.height, scale);
    ink.drawImage(source, kit::Rect((size.width - s.width) / 2, (size.height - s.height) / 2, s.width, s.height));

    auto icon = fill.makeImage();
    if (auto mask = ink.makeImage()) icon->multiplyAlpha(*mask);
    icon->setScale(scale);
    return icon;
}

namespace {

using kit::Color;
using kit::Context;
using kit::Rect;

struct Drawing {
    int width, height;
    std::function<void(Context&)> draw;
};

const std::map<std::string, Drawing>& drawings() {
    static const std::map<std::string, Drawing> table = {
        // A dark, finely hatched texture behind the column.
        {"rough_diagonal",
         {16, 16,
          [](Context& c) {
              c.fillRect(Rect(0, 0, 16, 16), Color::rgb8(46, 48, 52));
              c.setStrokeColor(Color::rgb8(58, 61, 66));
              c.setLineWidth(1);
              // The strokes follow x + y = i + 16, from 0 to 28 in steps of 4. Starting at -16
              // covers the upper left half, and since 4 divides 16 the hatching continues across
              // tile edges.
              for (int i = -16; i < 16; i += 4) {
                  c.beginPath();
                  c.moveTo({double(i), 16});
                  c.lineTo({double(i + 16), 0});
                  c.strokePath();
              }
          }}},
        // A soft light behind an entry with unread rows.
        {"tabbar-glow",
         {90, 84,
          [](Context& c) {
              // Six concentric translucent ellipses, from 74 by 72 down to 14 by 18, overlap in
              // the middle, so the light is strongest there and fades outward.
              for (int i = 0; i < 6; ++i) {
                  const double inset = 6.0 * i;
                  c.setFillColor(Color::rgb8(90, 170, 255, 40));
                  c.fillEllipse(Rect(8 + inset, 6 + inset * 0.9, 74 - 2 * inset, 72 - 1.8 * inset));
              }
          }}},
        // The bright gradient the selected icon is filled with.
        {"selected-image-background",
         {30, 30,
          [](Context& c) {
              for (int y = 0; y < 30; ++y) {
                  // Runs from 0 in the top row to 1 in row 29, taking the colour from white to
                  // (0.45, 0.8, 1).
                  const double t = y / 29.0;
                  c.fillRect(Rect(0, y, 30, 1), Color::rgb(1 - 0.55 * t, 1 - 0.2 * t, 1));
              }
          }}},
        // A plain rounded square for a section without an icon of its own.
        {"default-tabbar-icon",
         {30, 30,
          [](Context& c) {
              c.setFillColor(Color::blackColor());
              c.fillRoundedRect(Rect(4, 4, 22, 22), 5);
          }}},
    };
    return table;
}

}  // namespace

std::shared_ptr<kit::Image> VRSideBarItem::artworkNamed(const std::string& name) {
    if (auto resource = kit::imageNamed(name)) return resource;
    static std::map<std::string, std::shared_ptr<kit::Image>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const auto& table = drawings();
    auto d = table.find(name);
    if (d == table.end()) return nullptr;
    kit::CairoContext canvas(d->second.width, d->second.height);
    d->second.draw(canvas);
    auto image = canvas.makeImage();
    // Callers share this object, which lets the pointer check in setImage recognise the default
    // icon; changing its pixels would change it for all of them.
    cache.emplace(name, image);
    return image;
}
