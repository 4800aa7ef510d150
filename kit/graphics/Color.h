#pragma once
// A colour as the interface and the drawing code pass it around: red, green, blue and alpha from 0
// to 1, in either a one-channel grey space (white level and alpha) or device RGB, as the platform's
// colour objects are. Colours are plain values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class Color {
public:
    enum class Space : uint8_t { Gray, RGB };

    // Transparent black in RGB.
    Color() = default;

    // colorWithRed:green:blue:alpha: (components are clamped to 0..1).
    static Color rgb(double r, double g, double b, double a = 1);
    // colorWithWhite:alpha:, a one-channel grey.
    static Color gray(double white, double a = 1);
    // Components from 0 to 255, each divided by 255 in single precision as the palettes compute
    // them (n/255.0f), alpha 1 unless given.
    static Color rgb8(int r, int g, int b, int a = 255);
    static Color gray8(int white, int a = 255);
    // 0xAARRGGBB and 0xRRGGBB (alpha 1).
    static Color fromARGB(uint32_t argb);
    static Color fromRGB(uint32_t rgb);
    // "#RGB", "#RRGGBB" or "#RRGGBBAA", the '#' optional, case-insensitive; nullopt when malformed.
    static std::optional<Color> fromHex(std::string_view hex);

    // The platform's named colours.
    static Color whiteColor();      // grey 1
    static Color blackColor();      // grey 0
    static Color clearColor();      // grey 0, alpha 0; the one shared clear colour (see isSharedClear)
    static Color grayColor();       // grey 0.5
    static Color lightGrayColor();  // grey 2/3
    static Color darkGrayColor();   // grey 1/3
    static Color redColor();        // RGB 1, 0, 0
    static Color greenColor();      // RGB 0, 1, 0
    static Color blueColor();       // RGB 0, 0, 1
    static Color groupTableViewBackgroundColor();  // RGB 239, 239, 244

    Space space() const { return m_space; }
    // 2 for grey (white, alpha), 4 for RGB (red, green, blue, alpha), as Core Graphics counts them.
    int numberOfComponents() const { return m_space == Space::Gray ? 2 : 4; }
    std::vector<double> components() const;

    double red() const { return m_r; }
    double green() const { return m_g; }
    double blue() const { return m_b; }
    double alpha() const { return m_a; }
    // The grey level: the white component of a grey colour, else the average of red, green, blue.
    double whiteLevel() const;

    Color withAlpha(double alpha) const;
    // The same colour in RGB space.
    Color toRGB() const;

    // 8-bit components, rounded.
    uint32_t argb() const;
    // "#RRGGBB" or "#RRGGBBAA" when not opaque.
    std::string hexString() const;
    std::string description() const;

    // True only for the value clearColor() returns and its copies: the platform tells its shared clear
    // colour object apart from any other transparent colour by identity, and themes rely on that
    // to mean "keep what was there". A colour made from components never is.
    bool isSharedClear() const { return m_sharedClear; }

    // Same space and components (within float precision); identity is not compared.
    bool operator==(const Color& o) const;
    // Same 8-bit ARGB, whatever the space.
    bool looksLike(const Color& o) const { return argb() == o.argb(); }

private:
    Space m_space = Space::RGB;
    bool m_sharedClear = false;
    double m_r = 0, m_g = 0, m_b = 0, m_a = 0;
};

}  // namespace kit
