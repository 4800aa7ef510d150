#pragma once
// The outlines the themed cells and rounded boxes are drawn with: the tangent-arc corner that the
// platform's "add arc to point" draws, and the cell background outline (a rectangle with optional
// rounded top corners, rounded bottom corners and a small pointer on the top edge).
#include "kit/graphics/Context.h"

namespace QMBRCellShape {

constexpr double kCornerRadius = 8;

// From `from` (the path's current point) a line and then an arc of the radius that turns the corner
// at `corner` towards `to`; the path ends where the arc meets the segment towards `to`. Returns
// that point, the new current point. A degenerate corner is a plain line to it.
kit::Point addArcToPoint(kit::Context& ctx, kit::Point from, kit::Point corner, kit::Point to, double radius);

// Builds (does not paint) the outline of the shape rectangle: half a point up and to the left of
// it, so a one-point stroke lands on whole pixels.
void addOutline(kit::Context& ctx, kit::Rect shape, bool roundTop, bool roundBottom, bool pointer);

}  // namespace QMBRCellShape
