#pragma once
// The font service: turns the user's face preference (the setting fontType, 0 to 20) into the
// regular and bold fonts every text-drawing screen asks for, and the face name the tweet detail
// page writes into its style sheet. fontType is read from the settings cache on every call, so a
// changed setting applies to the next font asked for.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Font.h"

class QMBRFonts {
public:
    static constexpr int32_t kFontTypeCount = 21;
    // Created on first use (under a lock), building both name lists.
    static QMBRFonts& sharedInstance();
    // Drops the service so the next sharedInstance() rebuilds the lists (tests, a new system version).
    static void resetInstance();

    // The regular or bold font of the preferred face; the system (bold system) font when the
    // preference is 0. nullopt when the preferred name is not a font this platform knows.
    std::optional<kit::Font> fontOfSize(int32_t size) const;
    std::optional<kit::Font> boldFontOfSize(int32_t size) const;

    // The preferred name, nullopt when the preference is the system font.
    std::optional<std::string> fontNameForPreference() const;
    std::optional<std::string> boldFontNameForPreference() const;
    // The preferred regular name, "HelveticaNeue" for the system font.
    std::string fontName() const;
    std::string cssName() const { return fontName(); }

    // Both lists, indexed by fontType ("System" at 0, never looked up).
    const std::vector<std::string>& fontArray() const { return m_fontArray; }
    const std::vector<std::string>& boldFontArray() const { return m_boldFontArray; }

    // Builds the lists for the current system version: from 10.0 on, entries 18 to 20 are the names
    // the platform gives its system font in the listed weights; before, fixed names.
    void initArrays();

    // The preference as used: a stored value outside 0 to 20 counts as 0, the system font.
    int32_t fontType() const;

private:
    QMBRFonts() { initArrays(); }
    std::vector<std::string> m_fontArray, m_boldFontArray;
};
