#pragma once
// A font as the interface asks for it: the platform's font name and point size. The names the system
// uses ("HelveticaNeue-Bold", "AvenirNext-Medium", the system font ...) map through one table to a
// family, weight and width of the fonts installed here, so that text lays out the same on every
// machine that has them. Characters the family lacks fall back through fontconfig: emoji sequences
// to Noto Color Emoji, CJK to Droid Sans Fallback.
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Weights as the platform's font weights run, from ultra light to black.
enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

// One row of the name table: a platform font name and what draws it here.
struct FontFace {
    std::string name;             // "HelveticaNeue-Bold"
    std::string familyName;       // the platform family, "Helvetica Neue"
    std::string installedFamily;  // the family that draws it, "DejaVu Sans"
    FontWeight weight = FontWeight::Regular;
    bool italic = false;
    bool condensed = false;
};

// The fallback families `./dev deps` installs, so characters outside the main family's coverage
// draw from them rather than as boxes.
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";
inline constexpr const char* kCJKFamily = "Droid Sans Fallback";

class Font {
public:
    // The platform system font: regular weight at the size; the platform reports it by the names
    // ".SFUIText" (regular), ".SFUIText-Bold", ".SFUIText-Semibold" and so on.
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font italicSystemFont(double size);
    static Font systemFont(double size, FontWeight weight);
    // fontWithName:size: — nullopt when the name is not in the table (the platform answers nil).
    // Names compare exactly, as the platform's do.
    static std::optional<Font> named(const std::string& name, double size);
    // A font of an installed family directly (tests that measure text name their family).
    static Font family(const std::string& installedFamily, double size, FontWeight weight = FontWeight::Regular,
                       bool italic = false);

    // The table of every name the system asks for.
    static const std::vector<FontFace>& faces();
    static const FontFace* faceNamed(const std::string& name);
    // The platform names of a family ("Helvetica Neue" -> "HelveticaNeue", "HelveticaNeue-Bold" ...).
    static std::vector<std::string> fontNamesForFamilyName(const std::string& familyName);
    static std::vector<std::string> familyNames();

    const std::string& fontName() const { return m_face.name; }
    const std::string& familyName() const { return m_face.familyName; }
    const std::string& installedFamily() const { return m_face.installedFamily; }
    FontWeight weight() const { return m_face.weight; }
    bool isItalic() const { return m_face.italic; }
    bool isCondensed() const { return m_face.condensed; }
    bool isSystemFont() const;
    double pointSize() const { return m_size; }

    Font withSize(double size) const;

    // Metrics of the installed face at this size, in points (ascender above the baseline,
    // descender below it as a negative number, as the platform reports them).
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    // A Pango font description string: installed family, weight, style, width and absolute size in
    // points ("DejaVu Sans Bold 15px").
    std::string pangoDescription() const;

    bool operator==(const Font& o) const {
        return m_face.name == o.m_face.name && m_face.installedFamily == o.m_face.installedFamily &&
               m_face.weight == o.m_face.weight && m_face.italic == o.m_face.italic && m_size == o.m_size;
    }

private:
    Font(FontFace face, double size) : m_face(std::move(face)), m_size(size) {}
    FontFace m_face;
    double m_size = 0;
};

}  // namespace kit
