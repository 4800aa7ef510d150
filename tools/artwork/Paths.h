#pragma once
// Path shorthands the drawings share: an outline through a list of points, open or closed, as a new
// path for the caller to fill or stroke.
#include <initializer_list>

#include "kit/graphics/Context.h"

namespace corvana::artwork {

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
