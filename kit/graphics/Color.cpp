/*
 * Builds colour values from fractions, 8-bit numbers, packed words and hex strings, and turns them
 * back into packed, hex and readable form. The factories all end in rgb or gray, which clamp each
 * component, so a stored component is never NaN or outside 0..1. A grey repeats its level in red,
 * green and blue, which lets argb and toRGB treat both spaces alike.
 */
#include "kit/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kit {

namespace {

// NaN is tested first because std::clamp would hand it through, comparisons with it being false,
// and rounding it to a byte later has no defined result.
double clamp01(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

double quotient255(int n) { return static_cast<double>(static_cast<float>(n) / 255.0f); }

// std::lround takes halves away from zero, so 0.5 becomes 127.5 and then 128; a component made as
// n / 255 gives back n.
uint32_t byteOf(double v) { return static_cast<uint32_t>(std::lround(clamp01(v) * 255.0)); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Color Color::rgb(double r, double g, double b, double a) {
    Color c;
    c.m_space = Space::RGB;
    c.m_r = clamp01(r), c.m_g = clamp01(g), c.m_b = clamp01(b), c.m_a = clamp01(a);
    return c;
}

Color Color::gray(double white, double a) {
    Color c;
    c.m_space = Space::Gray;
    c.m_r = c.m_g = c.m_b = clamp01(white);
    c.m_a = clamp01(a);
    return c;
}

Color Color::rgb8(int r, int g, int b, int a) { return rgb(quotient255(r), quotient255(g), quotient255(b), quotient255(a)); }

Color Color::gray8(int white, int a) { return gray(quotient255(white), quotient255(a)); }

Color Color::fromARGB(uint32_t argb) {
    return rgb8(static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff),
                static_cast<int>(argb & 0xff), static_cast<int>(argb >> 24));
}

// Bits above the low 24 are dropped, so 0x12345678 is read as 0xFF345678.
Color Color::fromRGB(uint32_t rgbValue) { return fromARGB(0xff000000u | (rgbValue & 0xffffffu)); }

std::optional<Color> Color::fromHex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    std::vector<int> digits;
    for (char ch : hex) {
        int d = hexDigit(ch);
        if (d < 0) return std::nullopt;
        digits.push_back(d);
    }
    auto pair = [&](size_t i) { return digits[i] * 16 + digits[i + 1]; };
    switch (digits.size()) {
        case 3:
            // Times 17 repeats a digit: A is 10, and 170 is 0xAA, so "#A00" equals "#AA0000".
            return rgb8(digits[0] * 17, digits[1] * 17, digits[2] * 17);
        case 6:
            return rgb8(pair(0), pair(2), pair(4));
        case 8:
            // Alpha is the last pair here, while fromARGB takes it from the top byte.
            return rgb8(pair(0), pair(2), pair(4), pair(6));
        default:
            return std::nullopt;
    }
}

Color Color::whiteColor() { return gray(1); }
Color Color::blackColor() { return gray(0); }
Color Color::clearColor() {
    Color c = gray(0, 0);
    // Only this mark tells the result from gray(0, 0); withAlpha and toRGB drop it, so
    // clearColor().withAlpha(0) compares equal but is no longer the shared one.
    c.m_sharedClear = true;
    return c;
}
Color Color::grayColor() { return gray(0.5); }
Color Color::lightGrayColor() { return gray(2.0 / 3.0); }
Color Color::darkGrayColor() { return gray(1.0 / 3.0); }
Color Color::redColor() { return rgb(1, 0, 0); }
Color Color::greenColor() { return rgb(0, 1, 0); }
Color Color::blueColor() { return rgb(0, 0, 1); }
Color Color::groupTableViewBackgroundColor() { return rgb8(239, 239, 244); }

std::vector<double> Color::components() const {
    if (m_space == Space::Gray) return {m_r, m_a};
    return {m_r, m_g, m_b, m_a};
}

double Color::whiteLevel() const { return m_space == Space::Gray ? m_r : (m_r + m_g + m_b) / 3.0; }

Color Color::withAlpha(double alpha) const {
    Color c = *this;
    c.m_a = clamp01(alpha);
    c.m_sharedClear = false;
    return c;
}

Color Color::toRGB() const {
    Color c = *this;
    c.m_space = Space::RGB;
    c.m_sharedClear = false;
    return c;
}

uint32_t Color::argb() const { return byteOf(m_a) << 24 | byteOf(m_r) << 16 | byteOf(m_g) << 8 | byteOf(m_b); }

std::string Color::hexString() const {
    char buf[16];
    uint32_t v = argb();
    // The rounded byte decides, so an alpha of 0.999 (254.7, rounded to 255) prints as opaque.
    if ((v >> 24) == 0xff)
        std::snprintf(buf, sizeof buf, "#%06X", v & 0xffffffu);
    else
        std::snprintf(buf, sizeof buf, "#%06X%02X", v & 0xffffffu, v >> 24);
    return buf;
}

std::string Color::description() const {
    char buf[96];
    if (m_space == Space::Gray)
        std::snprintf(buf, sizeof buf, "Gray(%.4g, a %.4g)", m_r, m_a);
    else
        std::snprintf(buf, sizeof buf, "RGB(%.4g, %.4g, %.4g, a %.4g)", m_r, m_g, m_b, m_a);
    return buf;
}

// gray(1) and rgb(1, 1, 1) differ here, though looksLike calls them the same.
bool Color::operator==(const Color& o) const {
    constexpr double eps = 1e-6;
    return m_space == o.m_space && std::fabs(m_r - o.m_r) < eps && std::fabs(m_g - o.m_g) < eps &&
           std::fabs(m_b - o.m_b) < eps && std::fabs(m_a - o.m_a) < eps;
}

}  // namespace kit
