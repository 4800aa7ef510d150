#pragma once
// A grid layout of square cells in columns: a small cell takes one column, a big cell two columns
// and twice the height. Each cell takes the first place, top to bottom and left to right, where it
// fits, so small cells fill the holes that big ones leave and the grid reads like a mosaic.
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/ui/CollectionView.h"

namespace kit {

enum class MosaicCellSize { Small, Big };

// The questions the layout asks; the grid's data source or delegate usually answers them.
class MosaicLayoutDelegate {
public:
    virtual ~MosaicLayoutDelegate() = default;
    virtual int64_t mosaicNumberOfColumnsInSection(CollectionView&, int64_t section) = 0;
    virtual MosaicCellSize mosaicCellSizeForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
    virtual EdgeInsets mosaicInsetForSectionAtIndex(CollectionView&, int64_t) { return {}; }
    virtual double mosaicInteritemSpacingForSectionAtIndex(CollectionView&, int64_t) { return 0; }
};

class MosaicLayout : public CollectionViewLayout {
public:
    explicit MosaicLayout(std::weak_ptr<MosaicLayoutDelegate> delegate = {}) : m_delegate(std::move(delegate)) {}
    void setDelegate(std::weak_ptr<MosaicLayoutDelegate> d) { m_delegate = std::move(d); }

    void prepareLayout(CollectionView& collectionView) override;
    Size collectionViewContentSize() const override { return m_contentSize; }
    std::optional<Rect> frameForItemAtIndexPath(const IndexPath& indexPath) const override;
    std::vector<IndexPath> indexPathsForItemsInRect(Rect rect) const override;

    // The placement itself, for a width and the items' sizes in order (one section): the frames
    // and the content height. Columns below 1 count as 1; a big cell in a one-column grid is small.
    struct Placement {
        std::vector<Rect> frames;
        double height = 0;
    };
    static Placement place(double width, int64_t columns, const std::vector<MosaicCellSize>& sizes,
                           EdgeInsets insets = {}, double spacing = 0);

private:
    std::weak_ptr<MosaicLayoutDelegate> m_delegate;
    std::vector<std::vector<Rect>> m_frames;  // by section
    Size m_contentSize;
};

}  // namespace kit
