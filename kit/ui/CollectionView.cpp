/*
 * Shows only the cells that the current bounds need. Layout passes and changes of the content
 * offset both lead to layoutVisibleCells(), which first brings the counts and the layout up to
 * date, then returns cells that left the area to their pools and asks the data source for those
 * that entered. m_visible holds the cells on screen by index path and m_reusable the idle ones by
 * identifier, and recycle() moves a cell from the first to the second.
 */
#include "kit/ui/CollectionView.h"

#include <algorithm>

namespace kit {

CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), m_layout(std::move(layout)) {}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    m_layout = std::move(layout);
    // Only marks the work; the next pass prepares the new layout and moves the cells still wanted
    // to their new frames.
    m_needsReload = true;
    setNeedsLayout();
}

void CollectionView::registerCell(const std::string& identifier,
                                  std::function<std::shared_ptr<CollectionViewCell>()> factory) {
    m_factories[identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                          const IndexPath&) {
    auto& pool = m_reusable[identifier];
    // Pooled cells are preferred, the latest returned first, and only they get prepareForReuse();
    // one from the factory is handed out as made.
    if (!pool.empty()) {
        auto cell = std::move(pool.back());
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = m_factories.find(identifier);
    return it == m_factories.end() ? nullptr : it->second();
}

int64_t CollectionView::numberOfSections() {
    prepareIfNeeded();
    return int64_t(m_counts.size());
}

int64_t CollectionView::numberOfItemsInSection(int64_t section) {
    prepareIfNeeded();
    // Sections outside the known range count as empty, negative ones included.
    return section >= 0 && size_t(section) < m_counts.size() ? m_counts[size_t(section)] : 0;
}

void CollectionView::reloadData() {
    m_needsReload = true;
    // Every shown cell goes back to its pool; the visible ones are asked for again.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        // recycle() erases this entry from the map, so the iterator has to move on first; erasing
        // from a map leaves iterators to other entries valid.
        auto path = it->first;
        ++it;
        recycle(path);
    }
    prepareIfNeeded();
    layoutVisibleCells();
}

void CollectionView::prepareIfNeeded() {
    const double width = bounds().size.width;
    // Width is the only dimension compared, so a change of height alone does not prepare the
    // layout again. The stored width starts at -1, which no ordinary width equals.
    if (!m_needsReload && width == m_preparedWidth) return;
    // Cleared before the data source and layout are called: either may ask for numberOfSections()
    // or numberOfItemsInSection(), which come back here and would otherwise recurse without end.
    m_needsReload = false;
    m_preparedWidth = width;
    m_counts.clear();
    if (auto source = dataSource()) {
        const int64_t sections = source->numberOfSectionsInCollectionView(*this);
        for (int64_t s = 0; s < sections; ++s)
            m_counts.push_back(std::max<int64_t>(0, source->collectionViewNumberOfItemsInSection(*this, s)));
    }
    if (m_layout) {
        // The counts are complete by now, so the layout can read them from the view while it
        // prepares, and its content size is asked for only afterwards.
        m_layout->prepareLayout(*this);
        setContentSize(m_layout->collectionViewContentSize());
    } else {
        setContentSize(Size{});
    }
}

void CollectionView::recycle(const IndexPath& path) {
    auto it = m_visible.find(path);
    if (it == m_visible.end()) return;
    // This reference keeps the cell alive once the map entry is gone, until the pool takes it
    // over.
    auto cell = it->second;
    m_visible.erase(it);
    cell->removeFromSuperview();
    m_reusable[cell->reuseIdentifier()].push_back(std::move(cell));
}

void CollectionView::layoutVisibleCells() {
    prepareIfNeeded();
    auto source = dataSource();
    if (!m_layout || !source) return;
    const Rect visible = bounds();
    std::vector<IndexPath> wanted = m_layout->indexPathsForItemsInRect(visible);
    // Cells that left go back to their pools before new ones are requested, so a cell scrolled out
    // at one edge can be dequeued for the item entering at the other.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        auto path = it->first;
        ++it;
        // The binary search relies on the layout returning its paths in index order; in any other
        // order, cells still in view could be taken away.
        if (!std::binary_search(wanted.begin(), wanted.end(), path)) recycle(path);
    }
    for (const auto& path : wanted) {
        auto frame = m_layout->frameForItemAtIndexPath(path);
        if (!frame) continue;
        auto& slot = m_visible[path];
        if (!slot) {
            slot = source->collectionViewCellForItemAtIndexPath(*this, path);
            if (!slot) {
                // Indexing the map has already made an entry, so a null answer must remove it
                // again; visibleCells() and the other readers expect real cells.
                m_visible.erase(path);
                continue;
            }
            addSubview(slot);
        }
        // Cells that were already shown get their frame as well, since a new width or layout may
        // have moved them.
        slot->setFrame(*frame);
    }
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutVisibleCells();
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (const auto& [path, cell] : m_visible) out.push_back(cell);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> out;
    for (const auto& [path, cell] : m_visible) out.push_back(path);
    return out;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const {
    auto it = m_visible.find(indexPath);
    return it == m_visible.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const {
    if (!m_layout) return std::nullopt;
    // The layout is queried with a 1x1 rectangle, which can meet a neighbour too: from x = 9.5 it
    // reaches 10.5 and touches an item starting at 10. The contains() test then drops items that
    // do not hold the point itself.
    for (const auto& path : m_layout->indexPathsForItemsInRect(Rect(point.x, point.y, 1, 1))) {
        auto frame = m_layout->frameForItemAtIndexPath(path);
        if (frame && frame->contains(point)) return path;
    }
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    // Matches by address, so only a cell now on screen has a path; one waiting in a pool gives
    // nullopt.
    for (const auto& [path, shown] : m_visible)
        if (shown.get() == &cell) return path;
    return std::nullopt;
}

void CollectionView::userSelectItemAtIndexPath(const IndexPath& indexPath) {
    if (auto d = delegate()) d->collectionViewDidSelectItemAtIndexPath(*this, indexPath);
}

void CollectionView::touchesEnded(const Touch& touch) {
    ScrollView::touchesEnded(touch);
    // A touch that leaves the view dragging or decelerating belongs to a scroll and selects
    // nothing.
    if (isDragging() || isDecelerating()) return;
    const Point p = touch.locationInView(this);
    if (auto path = indexPathForItemAtPoint(p)) userSelectItemAtIndexPath(*path);
}

std::string CollectionView::debugDetail() const {
    size_t items = 0;
    // Uses the counts from the last preparation without asking the data source. They were clamped
    // to zero or more there, so the cast to unsigned keeps their value.
    for (auto c : m_counts) items += size_t(c);
    return std::to_string(items) + " items, " + std::to_string(m_visible.size()) + " visible";
}

}  // namespace kit
