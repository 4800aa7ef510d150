#pragma once
// A linear gradient's colour stops, as Core Graphics gradients hold them: colours at locations from
// 0 (the start point) to 1 (the end point).
#include <vector>

#include "kit/graphics/Color.h"

namespace kit {

struct GradientStop {
    Color color;
    double location = 0;
    bool operator==(const GradientStop&) const = default;
};

struct Gradient {
    std::vector<GradientStop> stops;
    bool operator==(const Gradient&) const = default;

    // Two stops at 0 and 1, as a gradient made without explicit locations has.
    static Gradient between(Color top, Color bottom) { return Gradient{{{top, 0}, {bottom, 1}}}; }
    bool isEmpty() const { return stops.empty(); }
};

}  // namespace kit
