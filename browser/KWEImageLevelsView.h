#pragma once
// An image view for very large pictures that are panned and zoomed: it keeps the picture at
// halving sizes (a mip-map, built off the main thread) cut into tiles, and each frame draws only
// the tiles that are on screen from the smallest level that is still sharp at the current size.
// Small pictures (animation frames, thumbnails) are drawn as a plain image view draws them.
//
// While the scale stays the same from one frame to the next (a pan, a still picture), the visible
// tiles are kept already scaled to device pixels (scaled off the main thread), so such frames only
// copy them. A frame at a new scale (a zoom step) samples the tiles at the nearest pixel, the
// cheapest scaling there is, and a sharp frame follows as soon as the scale holds still.
#include <memory>
#include <unordered_map>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/ui/ImageView.h"

class KWEImageLevelsView : public kit::ImageView {
public:
    // One level of the picture: its tiles and where each sits in the stored pixels.
    struct Tile {
        std::shared_ptr<kit::Image> image;  // shares the level's pixels
        int x = 0, y = 0;                   // stored-pixel origin of the tile in its level
    };
    struct Level {
        std::shared_ptr<kit::Image> image;
        std::vector<Tile> tiles;
    };

    static std::shared_ptr<KWEImageLevelsView> make();

    void drawRect(kit::Context& context, kit::Rect rect) override;

    // The levels known for the shown image, largest first (only the full size until the smaller
    // ones arrive from the background).
    const std::vector<Level>& levels() const;
    // Pictures with fewer pixels than this are drawn whole.
    static constexpr int64_t kMinimumPixels = 1024 * 1024;
    static constexpr int kTileSize = 512;

    // Cuts an image into tiles that share its pixels (overlapping by a pixel or two, so that
    // neighbouring tiles leave no seam when scaled).
    static std::vector<Tile> tilesOf(const std::shared_ptr<kit::Image>& image, int tileSize = kTileSize);
    // The picture at half the width and height (2 x 2 pixels averaged).
    static std::shared_ptr<kit::Image> halved(const kit::Image& image);

    // After a zoom step, the sharp frame comes this long after the last one.
    static constexpr double kSettleDelay = 0.1;
    // How many scaled tiles are kept, or being scaled, now (tests).
    size_t scaledTileCount() const { return m_scaled.tiles.size(); }

private:
    struct Levels {
        std::shared_ptr<kit::Image> source;
        std::vector<Level> levels;
        bool building = false;
    };
    Levels& levelsFor(const std::shared_ptr<kit::Image>& image);

    // Tiles of one level already scaled to device pixels, by tile index.
    struct ScaledTiles {
        const kit::Image* level = nullptr;
        double scaleX = 0, scaleY = 0;  // device pixels per stored pixel
        std::unordered_map<size_t, std::shared_ptr<kit::Image>> tiles;  // null while being scaled
    };
    ScaledTiles m_scaled;
    // The level and scale of the frame before, to tell a pan from a zoom step.
    const kit::Image* m_lastLevel = nullptr;
    double m_lastScaleX = 0, m_lastScaleY = 0;
    kit::Token m_settle;
    bool m_settled = true;
    void scaleInBackground(size_t index, const std::shared_ptr<kit::Image>& tile);
    // The last two pictures (the viewer swaps between a screen-sized copy and the full picture).
    std::vector<std::shared_ptr<Levels>> m_cache;
    std::weak_ptr<KWEImageLevelsView> m_weakSelf;
};
