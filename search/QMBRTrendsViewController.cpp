/*
 * Shows the trends of the stored place, under a cover picture taken from tweets about the first
 * trend. On each appearance the place is read from the user defaults and its trends are requested;
 * a pull sends the same request again. The reply replaces m_trends, reloads the table, stops the
 * spinner and starts the cover search, whose reply in turn starts the image download. Rows and the
 * cover both open a search through openTrend.
 */
#include "search/QMBRTrendsViewController.h"

#include "net/KWEAnimatedGIFUtility.h"
#include "net/KWESimpleImageDownloader.h"
#include "model/QMBRNumberUtils.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "search/QMBRSearchViewController.h"
#include "model/QMBRTrend.h"
#include "model/QMBRTrendLocations.h"
#include "search/QMBRTrendsSelectionViewController.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

constexpr const char* kImageHost = "pbs.twimg.com/";

}  // namespace

std::shared_ptr<QMBRTrendsViewController> QMBRTrendsViewController::init() {
    return std::make_shared<QMBRTrendsViewController>();
}

// Only a missing volume gives the empty text; a volume of 0 is still a number and is shown.
std::string QMBRTrendsViewController::volumeText(const QMBRTrend& trend) {
    if (!trend.tweetVolume()) return {};
    return QMBRNumberUtils::commaSeparatedNumberFormatter(std::to_string(*trend.tweetVolume())) + " Tweets in last 24 hours";
}

// The host is looked for in a lowercase copy, so its spelling does not matter, but the address is
// returned as it came. On that host "a.jpg" at the end becomes "a.jpg:large"; addresses elsewhere
// are left alone.
std::string QMBRTrendsViewController::coverURL(const std::string& mediaURL) {
    return kit::text::lowercase(mediaURL).find(kImageHost) != std::string::npos ? mediaURL + ":large" : mediaURL;
}

// Builds a new object each time, so nothing of the former place remains. A key that is not stored
// leaves its field unset, which the readers of m_currentLocation have to allow for.
void QMBRTrendsViewController::readLocation() {
    auto& d = defaults();
    m_currentLocation = std::make_shared<QMBRTrendLocations>();
    m_currentLocation->setName(d.stringForKey("trendLocation"));
    m_currentLocation->setWoeid(d.stringForKey("trendLocation2"));
}

void QMBRTrendsViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    auto& d = defaults();
    // When either key is missing both are written, so that a name is not left beside the id of
    // another place. This comes before readLocation(), which then finds a complete pair.
    if (!d.stringForKey("trendLocation") || !d.stringForKey("trendLocation2")) {
        d.setObject(kit::Value(std::string("Worldwide")), "trendLocation");
        d.setObject(kit::Value(std::string("1")), "trendLocation2");
        d.synchronize();
    }
    readLocation();
    // The refresh control and the bar button belong to this screen, so their handlers hold it
    // weakly; a strong pointer would form a cycle and keep the screen alive.
    std::weak_ptr<QMBRTrendsViewController> weak = std::static_pointer_cast<QMBRTrendsViewController>(shared_from_this());
    if (auto table = tableView()) {
        auto& colors = QMBRColors::instance();
        table->setSeparatorColor(d.boolForKey("separator") ? colors.separatorColor() : std::nullopt);
        table->setAlwaysBounceVertical(true);  // a pull refreshes however few trends there are
        auto control = kit::RefreshControl::make();
        control->setPullDistance(kPullDistance);
        control->setSpinnerStyle(colors.themeIsDark() ? kit::ActivityIndicatorView::Style::White
                                                      : kit::ActivityIndicatorView::Style::Gray);
        control->addTarget([weak](kit::Control&) {
            if (auto s = weak.lock()) s->pulldownRefresh();
        }, kit::ControlEventValueChanged);
        table->setRefreshControl(control);
    }
    setTitle("Trends");
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Edit, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->editButtonAction();
    }));
}

void QMBRTrendsViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    // The place may have been changed on the selection screen, which writes the defaults and then
    // pops back to here. Reading it again before the request makes the new trends match it.
    readLocation();
    if (auto table = tableView()) {
        if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
        table->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    }
    getTrendsCurrentByLocation();
}

void QMBRTrendsViewController::viewDidAppear(bool animated) {
    kit::TableViewController::viewDidAppear(animated);
    // Replaces the "Trends" title given at load. A place without a name leaves the title as it is.
    if (m_currentLocation && m_currentLocation->name()) setTitle(*m_currentLocation->name());
}

void QMBRTrendsViewController::editButtonAction() {
    if (auto* nav = navigationController()) nav->pushViewController(QMBRTrendsSelectionViewController::init(), true);
}

// The one way to request trends, for an appearance as well as for a pull. Each path ends the
// spinner: the early return does so itself, and the two delegate methods do it when the answer
// comes. Without a stored id the worldwide "1" is asked for.
void QMBRTrendsViewController::getTrendsCurrentByLocation() {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterTrendsClient>();
    if (!client || !m_currentLocation) {
        endRefreshing();  // nothing was sent, so nothing will end it
        return;
    }
    // The controller base and the delegate interface are separate bases, so the pointer is first
    // cast down to this class and from there to the interface.
    client->setDelegate(std::static_pointer_cast<QMBRTwitterTrendsClientDelegate>(
        std::static_pointer_cast<QMBRTrendsViewController>(shared_from_this())));
    client->getTrendsForWoeId(m_currentLocation->woeid().value_or("1"));
}

void QMBRTrendsViewController::pulldownRefresh() { getTrendsCurrentByLocation(); }

std::shared_ptr<kit::RefreshControl> QMBRTrendsViewController::refreshControl() const {
    // Asking must not load the view.
    if (!isViewLoaded()) return nullptr;
    // tableView() cannot be called on a const object, hence the cast. The test above has made sure
    // that the view exists already.
    auto table = const_cast<QMBRTrendsViewController*>(this)->tableView();
    return table ? table->refreshControl() : nullptr;
}

void QMBRTrendsViewController::endRefreshing() {
    if (auto control = refreshControl()) control->endRefreshing();
}

void QMBRTrendsViewController::twitterTrendsClientSucceeded(QMBRTwitterTrendsClient& client) {
    // Replaced before the reload, because the cells are built from m_trends by index.
    m_trends = client.trends();
    if (m_currentLocation && m_currentLocation->name()) setTitle(*m_currentLocation->name());
    if (auto table = tableView()) table->reloadData();
    endRefreshing();
    // The cover belongs to the first trend, the same one that a tap on it opens. An empty list
    // starts no cover search.
    if (!m_trends.empty()) findCoverImage(m_trends.front()->query());
}

void QMBRTrendsViewController::twitterTrendsClientFailed(QMBRTwitterTrendsClient&) {
    // The place and the Edit button stay reachable from the toolbar; the rows stay as they were. The
    // spinner stops too: nothing else would stop it until a later pull succeeds.
    endRefreshing();
    std::weak_ptr<QMBRTrendsViewController> weak = std::static_pointer_cast<QMBRTrendsViewController>(shared_from_this());
    // Copied into a text of its own, empty when the place has no name, so the toolbar can be built
    // in either case.
    const std::string name = m_currentLocation && m_currentLocation->name() ? *m_currentLocation->name() : std::string();
    setToolbarItems({kit::BarButtonItem::withTitle(name, kit::BarButtonItemStyle::Plain),
                     kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::FlexibleSpace),
                     kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Edit, [weak](kit::BarButtonItem&) {
                         if (auto s = weak.lock()) s->editButtonAction();
                     })},
                    true);
}

// Narrows the trend's own query to tweets with pictures that are not retweets: "rain" is searched
// as "rain filter:images exclude:retweets". A reply that cannot be read leaves the header as it
// is.
void QMBRTrendsViewController::findCoverImage(const std::string& query) {
    QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(),
        [&](QMBRTwitterClient& client) { client.getSearchResultsTop(query + " filter:images exclude:retweets", 1, 5, ""); },
        {.messages = [this](const auto& messages) {
             if (messages) coverTweetsArrived(*messages);
         }});
}

// Takes the first picture of the first message that has one: if the first message has none and the
// second has two, the second message's first picture is used. Null messages are skipped, and
// without a picture the present header stays.
void QMBRTrendsViewController::coverTweetsArrived(const std::vector<std::shared_ptr<QMBRMessage>>& messages) {
    std::string media;
    for (const auto& m : messages) {
        if (m && !m->media().empty()) {
            media = m->media().front();
            break;
        }
    }
    if (media.empty()) return;
    m_coverURL = coverURL(media);
    // Made once and reused for later covers. Building it inside this test also means the tap
    // recognizer is added a single time, so one tap opens one search screen.
    if (!m_headerView) {
        m_headerView = kit::ImageView::make(nullptr, {0, 0, QMBRConfiguration::getScreenWidth(), kCoverHeight});
        m_headerView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        std::weak_ptr<QMBRTrendsViewController> weak = std::static_pointer_cast<QMBRTrendsViewController>(shared_from_this());
        m_headerView->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
            if (auto s = weak.lock()) s->handleIconSingleTap();
        }));
    }
    m_headerView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_headerView->setClipsToBounds(true);
    m_headerView->setUserInteractionEnabled(true);
    if (auto table = tableView()) table->setTableHeaderView(m_headerView);
    // The download holds the view weakly, so a picture that arrives after the screen has gone is
    // dropped. A failed image is ignored too, and the view keeps the picture it had.
    std::weak_ptr<kit::ImageView> header = m_headerView;
    m_coverTask = KWESimpleImageDownloader::downloadImageForURL(m_coverURL, "", std::nullopt,
                                                                [header](std::shared_ptr<KWEDecodedImage> image) {
        if (auto h = header.lock(); h && image) h->setImage(image->image());
    });
}

// The cover was searched with the first trend's query, so it opens index 0. openTrend refuses that
// index when the list has become empty.
void QMBRTrendsViewController::handleIconSingleTap() { openTrend(0); }

void QMBRTrendsViewController::openTrend(size_t index) {
    // Covers the tap on a cover without trends as well as a bad row; a negative row turned into
    // size_t becomes a huge number and is refused here too.
    if (index >= m_trends.size()) return;
    auto screen = QMBRSearchViewController::init();
    screen->passSearchPhrase(m_trends[index]->query());
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

std::shared_ptr<kit::TableViewCell> QMBRTrendsViewController::tableViewCellForRowAtIndexPath(kit::TableView&,
                                                                                            const kit::IndexPath& path) {
    // at() throws for a row beyond the list instead of reading past its end, so the table has to
    // be reloaded whenever m_trends changes.
    const auto& trend = m_trends.at(size_t(path.row));
    auto cell = kit::TableViewCell::make(kit::TableViewCellStyle::Subtitle, "TrendCell");
    auto& colors = QMBRColors::instance();
    cell->textLabel()->setText(trend->name());
    cell->textLabel()->setTextColor(colors.textForground());
    cell->detailTextLabel()->setText(volumeText(*trend));
    cell->detailTextLabel()->setTextColor(colors.textSubForeground());
    cell->setBackgroundColor(colors.oddBackground());
    return cell;
}

void QMBRTrendsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    // Deselected first, so the row is not still marked when the user comes back from the search
    // screen.
    table.deselectRowAtIndexPath(path, false);
    openTrend(size_t(path.row));
}
