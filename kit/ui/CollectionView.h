#pragma once
// A scrolling grid of items placed by a layout object. The content size and the frame of each item
// come from the layout; cells are asked of the data source only for items inside the visible area,
// taken back when they scroll out and handed out again by reuse identifier. A tap selects an item.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"

namespace kit {

class CollectionView;

// A cell of the grid; subclasses add their views.
class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(std::string reuseIdentifier) : m_reuseIdentifier(std::move(reuseIdentifier)) {}
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // Called when the grid hands the cell out again.
    virtual void prepareForReuse() {}
    std::string className() const override { return "CollectionViewCell"; }

private:
    std::string m_reuseIdentifier;
};

// Where the items go. The grid calls prepare before asking for frames, after every reload and
// every change of its width.
class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout() = default;
    virtual void prepareLayout(CollectionView& collectionView) = 0;
    virtual Size collectionViewContentSize() const = 0;
    // The frame of an item in content coordinates; nullopt for an item the layout does not know.
    virtual std::optional<Rect> frameForItemAtIndexPath(const IndexPath& indexPath) const = 0;
    // The items whose frames meet the rectangle, in index order.
    virtual std::vector<IndexPath> indexPathsForItemsInRect(Rect rect) const = 0;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int64_t numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int64_t collectionViewNumberOfItemsInSection(CollectionView&, int64_t section) = 0;
    virtual std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView&,
                                                                                    const IndexPath&) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
};

class CollectionView : public ScrollView {
public:
    CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout);
    static std::shared_ptr<CollectionView> make(Rect frame, std::shared_ptr<CollectionViewLayout> layout) {
        return std::make_shared<CollectionView>(frame, std::move(layout));
    }

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> d) { m_dataSource = std::move(d); m_needsReload = true; }
    std::shared_ptr<CollectionViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
        m_delegate = d;
        setScrollDelegate(d);
    }

    void registerCell(const std::string& identifier, std::function<std::shared_ptr<CollectionViewCell>()> factory);
    // A cell given back earlier, or one from the registered factory; null when nothing is registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                               const IndexPath& indexPath);

    int64_t numberOfSections();
    int64_t numberOfItemsInSection(int64_t section);
    // Asks the data source for its counts again, lets the layout prepare and shows the visible cells.
    void reloadData();
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    // What a user's tap on an item does.
    void userSelectItemAtIndexPath(const IndexPath& indexPath);

    void layoutSubviews() override;
    void touchesEnded(const Touch& touch) override;
    std::string debugDetail() const override;

protected:
    void contentOffsetDidChange() override { layoutVisibleCells(); }

private:
    void prepareIfNeeded();
    void layoutVisibleCells();
    void recycle(const IndexPath& path);

    std::shared_ptr<CollectionViewLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_delegate;
    std::map<std::string, std::function<std::shared_ptr<CollectionViewCell>()>> m_factories;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> m_reusable;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> m_visible;
    std::vector<int64_t> m_counts;
    double m_preparedWidth = -1;
    bool m_needsReload = true;
};

}  // namespace kit
