#pragma once
// Colour conversions the colour picker works in: components of grey and RGB colours, hue,
// saturation and brightness, and web colour texts. Components are 0-1.
#include <optional>
#include <string>

#include "kit/graphics/Color.h"

namespace ColorSpaces {

// 0 for grey (monochrome), 1 for RGB.
int yl_colorSpaceModel(const kit::Color& c);
bool yl_canProvideRGBColor(const kit::Color& c);
// A grey colour gives its grey level for each of the three.
double yl_redComponent(const kit::Color& c);
double yl_greenComponent(const kit::Color& c);
double yl_blueComponent(const kit::Color& c);
double yl_alphaValue(const kit::Color& c);
// max(r, g, b).
double yl_brightnessComponent(const kit::Color& c);
// (max − min) / max; 0 for black.
double yl_saturationComponent(const kit::Color& c);
// 0-1; 0 for greys.
double yl_hueComponent(const kit::Color& c);
// "#RRGGBB", "RRGGBB" or "RGB" (each digit a value over 255); nullopt for anything else.
std::optional<kit::Color> yl_colorWithWebColor(const std::string& text);
// "#RRGGBB", each channel times 255 truncated.
std::optional<std::string> yl_webColor(const kit::Color& c);
// An opaque RGB colour from hue, saturation and brightness (0-1 each).
kit::Color colorWithHSB(double hue, double saturation, double brightness);

}  // namespace ColorSpaces
