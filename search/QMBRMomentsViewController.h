#pragma once
// The service's current moments as a list read from its public moments page (fetched as a desktop
// browser would; there is no API request). A tap opens the moment's mobile page through the link
// router.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

class QMBRMoment;
namespace kit {
class RefreshControl;
class UrlSession;
}

class QMBRMomentsViewController : public kit::TableViewController {
public:
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_5) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/56.0.2924.87 "
        "Safari/537.36";
    static std::shared_ptr<QMBRMomentsViewController> init();
    QMBRMomentsViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

    // The page's address: "https://<twitter.webHost>/i/moments", or the deployment's "moments.pageURL".
    static std::string pageURL();
    static std::string mobileHost();
    static std::string webHost();

    // A drag released this far beyond the top of the list fetches the page again.
    static constexpr double kPullDistance = 60;

    void fetchMoments();
    // The refresh control's action: the page again, unless a fetch is still under way (its end ends
    // the control).
    void pulldownRefresh();
    std::shared_ptr<kit::RefreshControl> refreshControl() const;
    // The page arrived: the list becomes its moments.
    void readPage(std::string_view html);
    const std::vector<std::shared_ptr<QMBRMoment>>& moments() const { return m_moments; }
    // A fetch is under way.
    bool isRefreshing() const { return m_refreshing; }

    void viewDidLoad() override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return int64_t(m_moments.size()); }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    std::vector<std::shared_ptr<QMBRMoment>> m_moments;
    std::shared_ptr<kit::UrlSession> m_session;
    bool m_refreshing = false;
};
