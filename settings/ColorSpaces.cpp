/*
 * Translates colours between channels, hue with saturation and brightness, and web texts. The
 * component readers give a grey colour three equal channels, so the later functions work on red,
 * green and blue without asking for the colour space again. minMax gathers the channels and their
 * extremes for the HSB readers, and colorWithHSB goes the other way. Alpha plays no part in these
 * conversions: the colours built here are opaque.
 */
#include "settings/ColorSpaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ColorSpaces {

int yl_colorSpaceModel(const kit::Color& c) { return c.space() == kit::Color::Space::Gray ? 0 : 1; }

bool yl_canProvideRGBColor(const kit::Color&) { return true; }

double yl_redComponent(const kit::Color& c) { return c.space() == kit::Color::Space::Gray ? c.whiteLevel() : c.red(); }
double yl_greenComponent(const kit::Color& c) {
    return c.space() == kit::Color::Space::Gray ? c.whiteLevel() : c.green();
}
double yl_blueComponent(const kit::Color& c) { return c.space() == kit::Color::Space::Gray ? c.whiteLevel() : c.blue(); }
double yl_alphaValue(const kit::Color& c) { return c.alpha(); }

namespace {
struct MinMax {
    double r, g, b, max, min;
};
MinMax minMax(const kit::Color& c) {
    const double r = yl_redComponent(c), g = yl_greenComponent(c), b = yl_blueComponent(c);
    return {r, g, b, std::max({r, g, b}), std::min({r, g, b})};
}
}  // namespace

double yl_brightnessComponent(const kit::Color& c) { return minMax(c).max; }

double yl_saturationComponent(const kit::Color& c) {
    const auto m = minMax(c);
    return m.max == 0 ? 0 : (m.max - m.min) / m.max;
}

double yl_hueComponent(const kit::Color& c) {
    const auto m = minMax(c);
    // Greys have no hue, and their zero span would be a divisor below.
    if (m.max == m.min) return 0;
    const double span = m.max - m.min;
    double degrees;
    // Adding 360 before fmod keeps the angle from going negative: (1, 0, 0.5) gives -30 + 360 =
    // 330 degrees, while (1, 0.5, 0) gives 390, which wraps to 30. On a tie for the maximum red is
    // tested first, so yellow gives 60.
    if (m.r == m.max) degrees = std::fmod((m.g - m.b) * 60 / span + 360, 360);
    else if (m.g == m.max) degrees = (m.b - m.r) * 60 / span + 120;
    else degrees = (m.r - m.g) * 60 / span + 240;
    return degrees / 360;
}

std::optional<kit::Color> yl_colorWithWebColor(const std::string& text) {
    size_t first = text.find_first_not_of('#');
    if (first == std::string::npos) return std::nullopt;
    // Drops # signs at both ends; one in the middle stays and makes the text fail.
    const std::string digits = text.substr(first, text.find_last_not_of('#') - first + 1);
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    int channel[3];
    const size_t width = digits.size() == 6 ? 2 : digits.size() == 3 ? 1 : 0;
    if (width == 0) return std::nullopt;
    for (size_t i = 0; i < 3; ++i) {
        int value = 0;
        for (size_t k = 0; k < width; ++k) {
            const int d = hex(digits[i * width + k]);
            if (d < 0) return std::nullopt;
            value = value * 16 + d;
        }
        channel[i] = value;
    }
    return kit::Color::rgb(channel[0] / 255.0, channel[1] / 255.0, channel[2] / 255.0, 1);
}

std::optional<std::string> yl_webColor(const kit::Color& c) {
    char buf[8];
    // The cast cuts off the fraction, so 0.5 becomes 127, written 7F. The mask holds each channel
    // to two digits, which with the # and the terminator fill the 8 bytes.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", static_cast<unsigned>(yl_redComponent(c) * 255) & 0xFFu,
                  static_cast<unsigned>(yl_greenComponent(c) * 255) & 0xFFu,
                  static_cast<unsigned>(yl_blueComponent(c) * 255) & 0xFFu);
    return std::string(buf);
}

kit::Color colorWithHSB(double hue, double saturation, double brightness) {
    hue = std::clamp(hue, 0.0, 1.0);
    saturation = std::clamp(saturation, 0.0, 1.0);
    brightness = std::clamp(brightness, 0.0, 1.0);
    if (saturation == 0) return kit::Color::rgb(brightness, brightness, brightness, 1);
    // Hue 1 is the same red as 0; unwrapped it would reach the default case and come out magenta.
    // With hue 0.5 and full saturation and brightness, h is 3, f 0, p 0 and q 1, giving cyan (0,
    // 1, 1).
    const double h = (hue >= 1 ? 0 : hue) * 6;
    const int sector = static_cast<int>(std::floor(h));
    const double f = h - sector;
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - saturation * f);
    const double t = brightness * (1 - saturation * (1 - f));
    switch (sector) {
        case 0: return kit::Color::rgb(brightness, t, p, 1);
        case 1: return kit::Color::rgb(q, brightness, p, 1);
        case 2: return kit::Color::rgb(p, brightness, t, 1);
        case 3: return kit::Color::rgb(p, q, brightness, 1);
        case 4: return kit::Color::rgb(t, p, brightness, 1);
        default: return kit::Color::rgb(brightness, p, q, 1);
    }
}

}  // namespace ColorSpaces
