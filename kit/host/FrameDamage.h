#pragma once
// The window host's record of what must be painted again. Views report the areas they changed
// (View::setInvalidationHandler); a frame takes them as a few whole-pixel rectangles (near ones
// merged, so a run of changed rows is painted in one go), paints only there, and learns which
// tiles of the presented picture changed, so the rest is handed to the toolkit untouched.
// Nothing here needs a display: the host's drawing path and its tests share it.
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {
class Context;
class Window;
}  // namespace kit

namespace kit::host {

class FrameDamage {
public:
    // Tiles of the presented picture, in device pixels.
    static constexpr int kTileSize = 128;
    // At most this many rectangles are painted in a frame; more are merged.
    static constexpr size_t kMaxAreas = 6;

    // The window's size in points and its device scale; everything is damaged after a change.
    void resize(int width, int height, int scale);
    int width() const { return m_width; }
    int height() const { return m_height; }
    int scale() const { return m_scale; }

    // An area in points (window coordinates); the part inside the window is kept.
    void add(Rect area);
    void addAll();
    bool isEmpty() const { return m_areas.empty(); }

    // The areas to paint now, in whole points, and forgets them; marks the tiles they touch.
    std::vector<Rect> take();

    // Whether one area to paint holds all of `area`.
    bool covers(const Rect& area) const;
    // The areas to paint so far.
    const std::vector<Rect>& areas() const { return m_areas; }
    // The tiles `area` touches changed without being painted (their pixels moved).
    void touch(const Rect& area) { markTiles(snapped(area)); }
    // Whole points around r.
    static Rect snapped(const Rect& r);

    // Tiles in columns and rows; whether one changed since it was last handed over.
    int tileColumns() const;
    int tileRows() const;
    bool tileChanged(int index) const { return index >= 0 && size_t(index) < m_tiles.size() && m_tiles[size_t(index)]; }
    void clearTile(int index);
    // A tile's area in device pixels.
    struct PixelRect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    PixelRect tileRect(int index) const;

    // Paints the window's view tree in each area (white behind it), clipped to the area, into a
    // context whose user space is the window's points.
    static void paint(Window& window, Context& context, const std::vector<Rect>& areas);

private:
    void markTiles(const Rect& area);
    int m_width = 0, m_height = 0, m_scale = 1;
    std::vector<Rect> m_areas;
    std::vector<bool> m_tiles;
};

}  // namespace kit::host
