#pragma once
// The current trends of the chosen place with each one's tweet volume, under a cover picture taken from
// a photo tweet that a search for the first trend finds. A trend (or the cover) opens its search; Edit
// opens the places picker. The place lives in "trendLocation" (name) and "trendLocation2" (WOEID).
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/RefreshControl.h"
#include "kit/ui/TableViewController.h"
#include "net/QMBRTwitterTrendsClient.h"

class QMBRMessage;
class QMBRTrend;
class QMBRTrendLocations;
class KWEImageDownloadTask;
namespace kit {
class ImageView;
}

class QMBRTrendsViewController : public kit::TableViewController,
                                 public QMBRTwitterTrendsClientDelegate {
public:
    static constexpr double kCoverHeight = 300;
    // A drag released this far beyond the top of the list fetches the trends again.
    static constexpr double kPullDistance = 60;
    static std::shared_ptr<QMBRTrendsViewController> init();
    QMBRTrendsViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

    // "1,234,567 Tweets in last 24 hours", or "" without a volume.
    static std::string volumeText(const QMBRTrend& trend);
    // The cover picture's address for a media URL: ":large" on the service's image host.
    static std::string coverURL(const std::string& mediaURL);

    const std::vector<std::shared_ptr<QMBRTrend>>& trends() const { return m_trends; }
    const std::shared_ptr<QMBRTrendLocations>& currentLocation() const { return m_currentLocation; }
    const std::string& coverLoadingURL() const { return m_coverURL; }
    const std::shared_ptr<kit::ImageView>& headerView() const { return m_headerView; }

    void editButtonAction();
    void getTrendsCurrentByLocation();
    // The refresh control's action: the current place's trends again.
    void pulldownRefresh();
    std::shared_ptr<kit::RefreshControl> refreshControl() const;
    void findCoverImage(const std::string& query);
    void handleIconSingleTap();
    void openTrend(size_t index);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return int64_t(m_trends.size()); }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    void twitterTrendsClientSucceeded(QMBRTwitterTrendsClient& client) override;
    void twitterTrendsClientFailed(QMBRTwitterTrendsClient& client) override;

private:
    void readLocation();
    void endRefreshing();
    // The cover search's tweets: the first with a picture gives the cover.
    void coverTweetsArrived(const std::vector<std::shared_ptr<QMBRMessage>>& messages);
    std::vector<std::shared_ptr<QMBRTrend>> m_trends;
    std::shared_ptr<QMBRTrendLocations> m_currentLocation;
    std::shared_ptr<kit::ImageView> m_headerView;
    std::shared_ptr<KWEImageDownloadTask> m_coverTask;
    std::string m_coverURL;
};
