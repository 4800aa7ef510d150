#pragma once
// Path shorthands the drawings share: an outline through a list of points, open or closed, as a new
// path for the caller to fill or stroke.
#include <initializer_list>

#include "kit/graphics/Context.h"

namespace corvana::artwork {

// Templates are drawn in black; whoever shows them decides the colour.
inline const kit::Color kInk = kit::Color::blackColor();
// The stroke of the 30-pt section icons, the current set's and the older set's outlines alike.
constexpr double kSectionLine = 2.2;

// A new path from the first point through the others, left open.
inline void polyline(kit::Context& c, std::initializer_list<kit::Point> points) {
    c.beginPath();
    bool first = true;
    for (const auto& p : points) {
        if (first) c.moveTo(p);
        else c.lineTo(p);
        first = false;
    }
}

// The same, closed back to the first point.
inline void polygon(kit::Context& c, std::initializer_list<kit::Point> points) {
    polyline(c, points);
    c.closePath();
}

}  // namespace corvana::artwork
