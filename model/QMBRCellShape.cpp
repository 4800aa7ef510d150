/*
 * Adds line and arc segments to a context's current path to form rectangles with selectively
 * rounded corners. addOutline walks the edges from the middle of the top side and hands each
 * rounded corner to addArcToPoint, feeding the point it returns into the next call. That returned
 * point must match the context's real current point, because the tangent geometry is computed from
 * it.
 */
#include "model/QMBRCellShape.h"

#include <algorithm>
#include <cmath>

namespace QMBRCellShape {

namespace {
double length(kit::Point v) { return std::hypot(v.x, v.y); }
}  // namespace

kit::Point addArcToPoint(kit::Context& ctx, kit::Point from, kit::Point corner, kit::Point to, double radius) {
    kit::Point a{from.x - corner.x, from.y - corner.y};
    kit::Point b{to.x - corner.x, to.y - corner.y};
    const double la = length(a), lb = length(b);
    const double cross = a.x * b.y - a.y * b.x;
    // Zero-length or parallel legs have no usable tangent circle, and going on would divide by
    // zero or by nearly zero.
    if (la == 0 || lb == 0 || radius <= 0 || std::fabs(cross) < 1e-12) {
        ctx.lineTo(corner);
        return corner;
    }
    a = {a.x / la, a.y / la};
    b = {b.x / lb, b.y / lb};
    // The circle touches both legs; its centre lies on the bisector at r / sin(half angle).
    const double angle = std::acos(std::clamp(a.x * b.x + a.y * b.y, -1.0, 1.0));
    // Distance from the corner to each touching point. For a right angle and radius 8 it is 8 /
    // tan(45°) = 8, and the centre lies 8 / sin(45°), about 11.3, from the corner.
    const double tangent = radius / std::tan(angle / 2);
    const kit::Point t1{corner.x + a.x * tangent, corner.y + a.y * tangent};
    const kit::Point t2{corner.x + b.x * tangent, corner.y + b.y * tangent};
    kit::Point bis{a.x + b.x, a.y + b.y};
    const double lbis = length(bis);
    const double centreDistance = radius / std::sin(angle / 2);
    const kit::Point centre{corner.x + bis.x / lbis * centreDistance, corner.y + bis.y / lbis * centreDistance};
    const double start = std::atan2(t1.y - centre.y, t1.x - centre.x);
    const double end = std::atan2(t2.y - centre.y, t2.x - centre.x);
    // Wrapped into (-π, π] so that the shorter way round is taken; its sign then gives the arc's
    // direction.
    double sweep = end - start;
    while (sweep > M_PI) sweep -= 2 * M_PI;
    while (sweep <= -M_PI) sweep += 2 * M_PI;
    ctx.lineTo(t1);
    ctx.addArc(centre, radius, start, end, sweep < 0);
    return t2;
}

void addOutline(kit::Context& ctx, kit::Rect shape, bool roundTop, bool roundBottom, bool pointer) {
    // A shape of (0, 0, 100, 40) runs from -0.5 to 99.5 across and from -0.5 to 39.5 down.
    const double x = shape.origin.x - 0.5, y = shape.origin.y - 0.5;
    const double right = x + shape.width(), bottom = y + shape.height();
    const double midX = x + shape.width() / 2, midY = y + shape.height() / 2;
    const double r = kCornerRadius;
    ctx.beginPath();
    // Starting mid-edge leaves a straight leg on both sides of each top corner. With rounding,
    // sides of at least 16 points keep the touching points of neighbouring corners from crossing.
    kit::Point p{midX, y};
    ctx.moveTo(p);
    if (roundTop) {
        p = addArcToPoint(ctx, p, {right, y}, {right, midY}, r);
    } else {
        p = {right, y};
        ctx.lineTo(p);
    }
    if (roundBottom) {
        p = addArcToPoint(ctx, p, {right, bottom}, {midX, bottom}, r);
        p = addArcToPoint(ctx, p, {x, bottom}, {x, midY}, r);
    } else {
        ctx.lineTo({right, bottom});
        p = {x, bottom};
        ctx.lineTo(p);
    }
    if (roundTop) {
        p = addArcToPoint(ctx, p, {x, y}, {midX, y}, r);
    } else {
        p = {x, y};
        ctx.lineTo(p);
    }
    // The pointer is 10 points wide and 4 high, rising above the shape. It must come after the top
    // left corner, as the path is then heading right; closePath draws the rest of the top edge
    // back to the middle.
    if (pointer) {
        ctx.lineTo({x + 27, y});
        ctx.lineTo({x + 32, y - 4});
        ctx.lineTo({x + 37, y});
    }
    ctx.closePath();
}

}  // namespace QMBRCellShape
