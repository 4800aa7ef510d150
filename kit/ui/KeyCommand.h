#pragma once
// A hardware-keyboard shortcut a screen offers: a key with modifiers, an optional title the
// keyboard overlay shows, and what it does.
#include <cstdint>
#include <functional>
#include <string>

namespace kit {

enum KeyModifier : uint32_t {
    KeyModifierNone = 0,
    KeyModifierShift = 1 << 17,
    KeyModifierControl = 1 << 18,
    KeyModifierAlternate = 1 << 19,
    KeyModifierCommand = 1 << 20,
};

// Inputs for keys without a character.
inline constexpr const char* kKeyInputUpArrow = "UIKeyInputUpArrow";
inline constexpr const char* kKeyInputDownArrow = "UIKeyInputDownArrow";
inline constexpr const char* kKeyInputLeftArrow = "UIKeyInputLeftArrow";
inline constexpr const char* kKeyInputRightArrow = "UIKeyInputRightArrow";
inline constexpr const char* kKeyInputEscape = "UIKeyInputEscape";

struct KeyCommand {
    std::string input;
    uint32_t modifierFlags = KeyModifierNone;
    std::string discoverabilityTitle;
    std::function<void()> action;

    bool matches(const std::string& key, uint32_t modifiers) const { return input == key && modifierFlags == modifiers; }
};

}  // namespace kit
