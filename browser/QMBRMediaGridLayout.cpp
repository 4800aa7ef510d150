/*
 * Works out a two-column mosaic of tiles and answers a collection view's questions about it.
 * prepareLayout gathers the tile kinds and the top inset, passes them to the static place, and
 * caches the frames and the total size. The two lookups read only that cache, so they answer for
 * the last prepare. Section 0 alone is laid out, and an item's row is its index into the cached
 * frames.
 */
#include "browser/QMBRMediaGridLayout.h"

#include <algorithm>

QMBRMediaGridLayout::Placement QMBRMediaGridLayout::place(double width, const std::vector<Tile>& tiles, double topInset) {
    constexpr double kSpacing = 1;
    Placement p;
    p.frames.resize(tiles.size());
    // At width 321 a column is 160 and a small tile 79.5, so two small tiles and their gap fill
    // the column exactly.
    const double column = std::max(0.0, (width - kSpacing) / 2);
    const double small = std::max(0.0, (column - kSpacing) / 2);
    double heights[2] = {topInset, topInset};
    for (size_t i = 0; i < tiles.size(); ++i) {
        const int c = heights[1] < heights[0] ? 1 : 0;
        const double x = c * (column + kSpacing), y = heights[c];
        double h = 0;
        switch (tiles[i]) {
            case Tile::Big:
                p.frames[i] = kit::Rect(x, y, column, column);
                h = column;
                break;
            case Tile::Wide:
                p.frames[i] = kit::Rect(x, y, column - kSpacing, (column - kSpacing) / 2);
                h = (column - kSpacing) / 2;
                break;
            case Tile::Small:
                p.frames[i] = kit::Rect(x, y, small, small);
                // The next small tile shares the row; one left without a partner stands alone.
                if (i + 1 < tiles.size() && tiles[i + 1] == Tile::Small) {
                    // Stepping i here uses up the partner, so the loop does not place it a second
                    // time.
                    ++i;
                    p.frames[i] = kit::Rect(x + small + kSpacing, y, small, small);
                }
                h = small;
                break;
        }
        heights[c] += h + kSpacing;
    }
    // The 1 pt added after a column's last tile is counted too; with no tiles the height is just
    // the top inset.
    p.height = std::max(heights[0], heights[1]);
    return p;
}

void QMBRMediaGridLayout::prepareLayout(kit::CollectionView& cv) {
    const int64_t n = cv.numberOfSections() > 0 ? cv.numberOfItemsInSection(0) : 0;
    std::vector<Tile> tiles;
    tiles.reserve(size_t(std::max<int64_t>(0, n)));
    for (int64_t i = 0; i < n; ++i) tiles.push_back(tileForItem ? tileForItem(i) : Tile::Small);
    const double width = cv.bounds().width();
    auto p = place(width, tiles, topInset ? topInset() : 0);
    m_frames = std::move(p.frames);
    m_size = kit::Size(width, p.height);
}

std::optional<kit::Rect> QMBRMediaGridLayout::frameForItemAtIndexPath(const kit::IndexPath& indexPath) const {
    if (indexPath.section != 0 || indexPath.row < 0 || size_t(indexPath.row) >= m_frames.size()) return std::nullopt;
    return m_frames[size_t(indexPath.row)];
}

std::vector<kit::IndexPath> QMBRMediaGridLayout::indexPathsForItemsInRect(kit::Rect rect) const {
    std::vector<kit::IndexPath> out;
    for (size_t i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].intersects(rect)) out.push_back(kit::IndexPath{0, int64_t(i)});
    return out;
}
