#pragma once
// The profile's media grid: the photos, GIFs and videos of the user's newest tweets as a two-column
// mosaic (every 12th item big), built from the rows the statuses request inserted. The builder runs
// on a background queue over its own copy of the rows and hands a finished list to the main queue,
// where it is appended; the grid's items are only ever read and written on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/CollectionView.h"
#include "kit/ui/Passkey.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/MosaicLayout.h"

class QMBRStatus;
class QMBRMessage;
namespace kit {
class ActivityIndicatorView;
}

struct QMBRProfileMediaItem {
    std::shared_ptr<QMBRStatus> status;  // the timeline row holding the media
    std::string thumbnail;               // what the grid cell shows
    std::string url;                     // the full image or the video
};

// A cell of the grid: the picture filling it, a spinner while it loads and a play mark for videos.
class PXMosaicCollectionViewCell : public kit::CollectionViewCell {
public:
    // Subviews need their cell's shared owner to know their superview (and through it the window
    // their redraws go to), so cells come only from make().
    static std::shared_ptr<PXMosaicCollectionViewCell> make(std::string reuseIdentifier);
    PXMosaicCollectionViewCell(kit::Passkey<PXMosaicCollectionViewCell>, std::string reuseIdentifier);
    std::string className() const override { return "PXMosaicCollectionViewCell"; }
    void layoutSubviews() override;
    void prepareForReuse() override;

    const std::shared_ptr<kit::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<kit::ActivityIndicatorView>& activity() const { return m_activity; }
    const std::shared_ptr<kit::ImageView>& playButton() const { return m_playButton; }
    // Bumped on every reuse, so a load that ends after the cell moved on shows nothing.
    uint64_t generation() const { return m_generation; }

private:
    std::shared_ptr<kit::ImageView> m_imageView;
    std::shared_ptr<kit::ActivityIndicatorView> m_activity;
    std::shared_ptr<kit::ImageView> m_playButton;
    uint64_t m_generation = 0;
};

class QMBRProfileMediaGrid : public kit::CollectionViewDataSource,
                             public kit::CollectionViewDelegate,
                             public kit::MosaicLayoutDelegate,
                             public std::enable_shared_from_this<QMBRProfileMediaGrid> {
public:
    static constexpr const char* kCellIdentifier = "cellIdentifier";
    // Building stops once the grid holds more than this many items.
    static constexpr size_t kEnoughItems = 8;

    static std::shared_ptr<QMBRProfileMediaGrid> make(kit::Rect frame);

    const std::shared_ptr<kit::CollectionView>& collectionView() const { return m_collectionView; }
    const std::vector<QMBRProfileMediaItem>& items() const { return m_items; }

    // The items of the rows in order, for a grid already holding `existing` items: each row with
    // media gives its items; building stops after the row that takes the grid above kEnoughItems.
    // Only reads the rows and transforms strings, so it may run on any thread.
    static std::vector<QMBRProfileMediaItem> buildItems(const std::vector<std::shared_ptr<QMBRStatus>>& rows,
                                                        size_t existing);
    // Builds in the background, then appends on the main queue and calls `built` (the screen's
    // reloads). Rows of later replies append to the same list.
    void addRows(std::vector<std::shared_ptr<QMBRStatus>> rows, std::function<void()> built);
    void appendItems(std::vector<QMBRProfileMediaItem> items);

    // What a tap and a long press on an item do; set by the screen.
    std::function<void(const QMBRProfileMediaItem&, kit::ImageView&)> onTap;
    std::function<void(const QMBRProfileMediaItem&)> onLongPress;
    void tapItem(int64_t index);
    void longPressItem(int64_t index);

    int64_t collectionViewNumberOfItemsInSection(kit::CollectionView&, int64_t) override { return int64_t(m_items.size()); }
    std::shared_ptr<kit::CollectionViewCell> collectionViewCellForItemAtIndexPath(kit::CollectionView&,
                                                                                 const kit::IndexPath&) override;
    int64_t mosaicNumberOfColumnsInSection(kit::CollectionView&, int64_t) override { return 2; }
    kit::MosaicCellSize mosaicCellSizeForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& p) override {
        return p.row % 12 == 0 ? kit::MosaicCellSize::Big : kit::MosaicCellSize::Small;
    }
    double mosaicInteritemSpacingForSectionAtIndex(kit::CollectionView&, int64_t) override { return 1; }

    // Whether a grid item shows the play mark: its row's own message is a GIF or video, or the
    // thumbnail comes from the video site.
    static bool showsPlayButton(const QMBRProfileMediaItem& item);

private:
    std::shared_ptr<kit::CollectionView> m_collectionView;
    std::shared_ptr<kit::MosaicLayout> m_layout;
    std::vector<QMBRProfileMediaItem> m_items;
};
