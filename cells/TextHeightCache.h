#pragma once
// Heights of laid-out text, kept by what decides them (the text, the font, the width and the line
// limit), so measuring a row's text again (its height for the table, then its frames when the row is
// filled, then a quote box) costs a look-up instead of a Pango layout. Bounded: when full it starts
// afresh. Safe from any thread.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace text_height_cache {

// The height measure() gives, from the cache when the same text was measured the same way before.
// `how` names the font, size and line rules; width is part of the key as given.
double heightFor(std::string_view text, std::string_view how, double width, const std::function<double()>& measure);

// Forgets every height (fonts changed under the same names).
void clear();

// How many heights are kept.
size_t size();

}  // namespace text_height_cache
