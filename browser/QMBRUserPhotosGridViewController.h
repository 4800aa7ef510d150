#pragma once
// The media grid: the photos, GIFs and videos of a set of tweets as a mosaic of thumbnails. Its
// tweets are either one user's, fetched page by page as the grid is scrolled to its end, or those
// an open timeline screen holds at the moment the grid opens (never requested, never growing).
#include <memory>
#include <string>
#include <vector>

#include "browser/QMBRMediaGridLayout.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRTimelineDelegate.h"

class QMBRStatus;
class QMBRTimeline;
class PXMosaicCollectionViewCell;
namespace kit {
class ActivityIndicatorView;
}

struct QMBRMediaGridItem {
    std::shared_ptr<QMBRStatus> status;  // the row (for a retweet, the retweet's row)
    std::string thumbnail;               // what the tile shows
    std::string url;                     // what a tap opens
};

class QMBRUserPhotosGridViewController final : public kit::ViewController,
                                               public QMBRTimelineDelegate,
                                               public kit::CollectionViewDataSource,
                                               public kit::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "cellIdentifier";
    // How far below the end of the content a scroll must see to ask for the next page.
    static constexpr double kPagingStrip = 40;

    static std::shared_ptr<QMBRUserPhotosGridViewController> init();

    void setScreenName(std::string name) { m_screenName = std::move(name); }
    const std::string& screenName() const { return m_screenName; }
    void setScreenNames(std::vector<std::string> names) { m_screenNames = std::move(names); }
    void setIsModal(bool modal) { m_isModal = modal; }
    bool isModal() const { return m_isModal; }
    void setFirstLoad(bool first) { m_firstLoad = first; }
    bool firstLoad() const { return m_firstLoad; }
    // The timeline source: the rows of this timeline (a timeline screen's) when the grid loads.
    void setTimelineController(std::shared_ptr<QMBRTimeline> timeline) { m_source = std::move(timeline); }
    bool isLoading() const { return m_isLoading; }

    const std::vector<QMBRMediaGridItem>& filteredTimeline() const { return m_items; }
    const std::shared_ptr<QMBRTimeline>& timeline() const { return m_timeline; }
    const std::shared_ptr<kit::CollectionView>& collectionView() const { return m_collectionView; }
    bool showsSpinner() const { return m_nowloadingView != nullptr; }

    // The items of the rows, in order: a photo-host link's picture, else the GIF or the video,
    // else each attached photo.
    static std::vector<QMBRMediaGridItem> buildItems(const std::vector<std::shared_ptr<QMBRStatus>>& rows);
    // GIF, video and YouTube items are wide; every 12th other item is big.
    static QMBRMediaGridLayout::Tile tileForItem(const QMBRMediaGridItem& item, int64_t index);
    static bool isMovingPicture(const QMBRMediaGridItem& item);

    // A tap and a long press on tile i.
    void singlePressImage(int64_t index);
    void longPressImage(int64_t index);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Timeline owner.
    void timelineRequestForPageSince_id(QMBRTimeline&, int32_t page, const std::string& sinceId) override;
    // The grid loads further pages by its own page hook, never into a gap.
    void timelineRequestForPageSince_idMax_id(QMBRTimeline&, int32_t, const std::string&, const std::string&) override {}
    // The loading view shows from the request until its answer or failure below.
    void timelineClientBegin(QMBRTimeline&, const Client&) override {}
    void timelineClientEnd(QMBRTimeline&, const Client&) override {}
    void timelineClientSucceededInsertedStatuses(QMBRTimeline&, const Client&, const Rows& inserted) override;
    void timelineClientFailed(QMBRTimeline&, const Client&) override { removeNowloadingView(); }
    void timelineClientFailedWithError(QMBRTimeline&, const Client&, const std::string&) override { removeNowloadingView(); }

    // Grid.
    int64_t collectionViewNumberOfItemsInSection(kit::CollectionView&, int64_t) override { return int64_t(m_items.size()); }
    std::shared_ptr<kit::CollectionViewCell> collectionViewCellForItemAtIndexPath(kit::CollectionView&,
                                                                                const kit::IndexPath&) override;
    void scrollViewDidScroll(kit::ScrollView&) override;

private:
    std::shared_ptr<QMBRUserPhotosGridViewController> self();
    void insertNowloadingViewIfNeeds();
    void removeNowloadingView();
    void appendItems(const Rows& rows);
    void updateTitle();

    std::string m_screenName;
    std::vector<std::string> m_screenNames;
    std::shared_ptr<QMBRTimeline> m_timeline;
    std::shared_ptr<QMBRTimeline> m_source;
    std::vector<QMBRMediaGridItem> m_items;
    std::shared_ptr<kit::ActivityIndicatorView> m_nowloadingView;
    std::shared_ptr<kit::CollectionView> m_collectionView;
    std::shared_ptr<QMBRMediaGridLayout> m_layout;
    bool m_isModal = false;
    bool m_firstLoad = true;
    bool m_isLoading = false;
};
