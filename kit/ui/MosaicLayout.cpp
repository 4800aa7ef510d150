/*
 * Packs square cells into columns and answers frame queries from the result. prepareLayout asks
 * the delegate about each section, lets place pack it as if it began at zero, then shifts the
 * frames below the sections before it. The queries and the content size read only what that pass
 * stored, so it has to run again after the items, the width or the delegate's answers change.
 */
#include "kit/ui/MosaicLayout.h"

#include <algorithm>

namespace kit {

MosaicLayout::Placement MosaicLayout::place(double width, int64_t columns, const std::vector<MosaicCellSize>& sizes,
                                            EdgeInsets insets, double spacing) {
    Placement out;
    // At least one column keeps the division below defined.
    const int64_t n = std::max<int64_t>(1, columns);
    const double inner = std::max(0.0, width - insets.left - insets.right);
    // Width 320 with three columns and spacing 10 gives a side of 100 and a pitch of 110.
    const double side = std::max(0.0, (inner - spacing * double(n - 1)) / double(n));
    const double pitch = side + spacing;
    // Which unit squares are taken, row by row; a cell goes to the first place, top to bottom and
    // left to right, where it fits, so later small cells fill the holes big ones leave.
    std::vector<std::vector<bool>> taken;
    size_t firstOpenRow = 0;  // rows above it are full
    // Rows past the end of the grid count as free, and a span never exceeds the column count, so
    // the search below always ends.
    auto isFree = [&](size_t row, int64_t col) { return row >= taken.size() || !taken[row][size_t(col)]; };
    out.frames.reserve(sizes.size());
    // With three columns, small, big, small land at row 0 column 0, row 0 column 1 and row 1
    // column 0: the last fills the hole beside the big cell.
    for (MosaicCellSize size : sizes) {
        const int64_t span = size == MosaicCellSize::Big && n >= 2 ? 2 : 1;
        size_t row = firstOpenRow;
        int64_t col = 0;
        for (;; ++row) {
            bool found = false;
            for (col = 0; col + span <= n; ++col) {
                bool fits = true;
                for (int64_t r = 0; r < span && fits; ++r)
                    for (int64_t c = col; c < col + span && fits; ++c) fits = isFree(row + size_t(r), c);
                if (fits) {
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        // The grid grows only to the cell's lowest row, so its size is the number of rows in use,
        // from which the height is worked out.
        if (taken.size() < row + size_t(span)) taken.resize(row + size_t(span), std::vector<bool>(size_t(n), false));
        for (int64_t r = 0; r < span; ++r)
            for (int64_t c = col; c < col + span; ++c) taken[row + size_t(r)][size_t(c)] = true;
        // Cells are never removed, so a full row stays full and later searches can start below it.
        while (firstOpenRow < taken.size() &&
               std::all_of(taken[firstOpenRow].begin(), taken[firstOpenRow].end(), [](bool b) { return b; }))
            ++firstOpenRow;
        // A big cell also covers the gap between its two columns: 210 for a side of 100 and
        // spacing 10.
        const double edge = side * double(span) + spacing * double(span - 1);
        out.frames.push_back(
            Rect(insets.left + double(col) * pitch, insets.top + double(row) * pitch, edge, edge));
    }
    // The spacing after the last row is not content.
    out.height = taken.empty() ? 0 : insets.top + double(taken.size()) * pitch - spacing + insets.bottom;
    return out;
}

void MosaicLayout::prepareLayout(CollectionView& collectionView) {
    m_frames.clear();
    const double width = collectionView.bounds().size.width;
    // Locked once, so the delegate stays alive for the whole pass; without one, cells are small in
    // two columns with no insets or spacing.
    auto delegate = m_delegate.lock();
    double top = 0;
    const int64_t sections = collectionView.numberOfSections();
    for (int64_t s = 0; s < sections; ++s) {
        const int64_t count = collectionView.numberOfItemsInSection(s);
        std::vector<MosaicCellSize> sizes;
        sizes.reserve(size_t(count));
        for (int64_t i = 0; i < count; ++i)
            sizes.push_back(delegate ? delegate->mosaicCellSizeForItemAtIndexPath(collectionView, {s, i})
                                     : MosaicCellSize::Small);
        const int64_t columns = delegate ? delegate->mosaicNumberOfColumnsInSection(collectionView, s) : 2;
        const EdgeInsets insets = delegate ? delegate->mosaicInsetForSectionAtIndex(collectionView, s) : EdgeInsets{};
        const double spacing = delegate ? delegate->mosaicInteritemSpacingForSectionAtIndex(collectionView, s) : 0;
        Placement p = place(width, columns, sizes, insets, spacing);
        for (auto& f : p.frames) f.origin.y += top;
        m_frames.push_back(std::move(p.frames));
        // A section without items has height 0, its insets included, so the next one starts at the
        // same top.
        top += p.height;
    }
    m_contentSize = Size{width, top};
}

std::optional<Rect> MosaicLayout::frameForItemAtIndexPath(const IndexPath& indexPath) const {
    // Negative values are rejected before the cast, which would turn them into huge unsigned ones.
    if (indexPath.section < 0 || size_t(indexPath.section) >= m_frames.size()) return std::nullopt;
    const auto& frames = m_frames[size_t(indexPath.section)];
    if (indexPath.row < 0 || size_t(indexPath.row) >= frames.size()) return std::nullopt;
    return frames[size_t(indexPath.row)];
}

std::vector<IndexPath> MosaicLayout::indexPathsForItemsInRect(Rect rect) const {
    std::vector<IndexPath> out;
    for (size_t s = 0; s < m_frames.size(); ++s)
        for (size_t i = 0; i < m_frames[s].size(); ++i)
            if (m_frames[s][i].intersects(rect)) out.push_back({int64_t(s), int64_t(i)});
    return out;
}

}  // namespace kit
