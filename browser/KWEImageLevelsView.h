#pragma once
// An image view for very large pictures that are panned and zoomed: it keeps the picture at
// halving sizes (a mip-map, built off the main thread) cut into tiles, and each frame draws only
// the tiles that are on screen from the smallest level that is still sharp at the current size.
// Small pictures (animation frames, thumbnails) are drawn as a plain image view draws them.
#include <memory>
#include <vector>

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

private:
    struct Levels {
        std::shared_ptr<kit::Image> source;
        std::vector<Level> levels;
        bool building = false;
    };
    Levels& levelsFor(const std::shared_ptr<kit::Image>& image);

    // The last two pictures (the viewer swaps between a screen-sized copy and the full picture).
    std::vector<std::shared_ptr<Levels>> m_cache;
    std::weak_ptr<KWEImageLevelsView> m_weakSelf;
};
