#pragma once
// The media grid's mosaic: two columns 1 pt apart; big tiles fill a column's width as a square,
// wide tiles are half as high as they are wide, small squares go side by side in pairs. Each tile
// or pair goes to the shorter column (the left one on a tie), which then grows by its height + 1.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kit/ui/CollectionView.h"

class QMBRMediaGridLayout : public kit::CollectionViewLayout {
public:
    enum class Tile { Small, Big, Wide };

    // The tile of each item, and the top inset of the section; asked on every prepare.
    std::function<Tile(int64_t item)> tileForItem;
    std::function<double()> topInset;

    // The placement for a content width and the items' tiles in order.
    struct Placement {
        std::vector<kit::Rect> frames;
        double height = 0;
    };
    static Placement place(double width, const std::vector<Tile>& tiles, double topInset = 0);

    void prepareLayout(kit::CollectionView& collectionView) override;
    kit::Size collectionViewContentSize() const override { return m_size; }
    std::optional<kit::Rect> frameForItemAtIndexPath(const kit::IndexPath& indexPath) const override;
    std::vector<kit::IndexPath> indexPathsForItemsInRect(kit::Rect rect) const override;

private:
    std::vector<kit::Rect> m_frames;
    kit::Size m_size;
};
