#pragma once
// Keeping a view's drawing. A view with its cache on paints its subtree once into an offscreen
// surface of its own size and, while nothing in that subtree changes, later frames only copy the
// surface. A redraw asked anywhere in the subtree (setNeedsDisplay, a layout, a colour), a subview
// added, removed, moved, resized, hidden or faded, scrolled bounds, or a new size or scale of the
// view paint it afresh. Moving or fading the view itself keeps what it drew. Table rows use it, so
// scrolling copies the rows already drawn and draws only the rows that change or come into view.
//
// Only pixel contexts use the cache; recording contexts always draw through. What the subtree draws
// outside the view's bounds is cut off. Changes the subtree makes to itself while it draws count as
// drawn (views commonly hand settings to their subviews from drawRect, before those draw).
#include <cstddef>
#include <cstdint>

namespace kit {

class CairoContext;
class Context;
class View;

namespace drawing_cache {

void setEnabled(View& view, bool on);
bool isEnabled(const View& view);
// Drops the surface (a row going back to the reuse pool gives its memory up).
void discard(View& view);
// How many times the view's cache was painted afresh.
uint64_t renderCount(const View& view);
// Surfaces made for caches since the start, and the ones let go that wait to be taken again.
struct SurfaceStats {
    uint64_t made = 0;
    size_t spares = 0;
    size_t spareBytes = 0;
};
SurfaceStats surfaceStats();
// Frees the surfaces waiting to be taken again; a "memoryWarning" notification does the same.
void dropSpareSurfaces();

namespace detail {
// For View: marks the caches that show `view` stale (its ancestors', and its own when `self`).
void markStale(const View& view, bool self);
void forget(const View& view);
// Displays a view whose cache is on into `context` and returns true; false when the view draws
// through (no cache, a recording context, an empty size, or the cache being painted right now).
bool displayCached(View& view, Context& context, double alpha);
// True while the view's own cache is being painted (its alpha then applies when copying).
bool isPainting(const View& view);
}  // namespace detail

}  // namespace drawing_cache
}  // namespace kit
