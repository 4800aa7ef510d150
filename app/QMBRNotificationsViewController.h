#pragma once
// The activity screen: two tabs under a segmented control in the navigation bar. "Stats" shows the
// last seven days of activity (a count per day, the selected day's total and its likes, follows and
// retweets) above the account's recent tweets that were retweeted or liked, each with its two
// counts on the scale of the highest one. "Activity" lists the entries made from recorded pushes,
// newest first. Opened by pushing it onto a navigation stack; it shows the account current when
// its view loaded.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/foundation/Date.h"
#include "kit/ui/TableViewController.h"
#include "model/TWNotification.h"

class QMBRMessage;
class QMBRNotificationsConversion;
namespace kit {
class Label;
class LineChartView;
class SegmentedControl;
class View;
}  // namespace kit

// The screen is the root of its tweet rows: a quoted tweet opens its detail; the rest of what a row
// could ask (links, menus) the Stats tab does not offer.
class QMBRNotificationsViewController : public kit::TableViewController, public QMBRStatusAltCellRoot {
public:
    // The statistics are asked again on appearing once this many seconds have passed.
    static constexpr double kStatsRefreshInterval = 360;
    static constexpr int32_t kStatsCount = 200;
    static constexpr double kActivityRowHeight = 70;

    static std::shared_ptr<QMBRNotificationsViewController> make();
    QMBRNotificationsViewController() = default;

    // Where the tweet detail and profile screens come from (their screens install them).
    using TweetScreenFactory = std::function<std::shared_ptr<kit::ViewController>(
        const std::shared_ptr<QMBRMessage>& message, const std::optional<std::string>& rtScreenName)>;
    using ProfileScreenFactory = std::function<std::shared_ptr<kit::ViewController>(const std::string& screenName)>;
    static void setTweetScreenFactory(TweetScreenFactory factory);
    static void setProfileScreenFactory(ProfileScreenFactory factory);

    // What one day of the chart shows.
    struct DayActivity {
        std::string caption;  // "TODAY'S\nACTIVITY", "YESTERDAY'S\nACTIVITY" or "<WEEKDAY>'S\nACTIVITY"
        int32_t total = 0;
        int32_t likes = 0;     // "favorite" and "favrt"
        int32_t follows = 0;   // "follow"
        int32_t retweets = 0;  // "retweet", "rtrt" and "quoted"
    };
    // Day index 0 (six days back) to 6 (today) counted in `entries` on the local calendar.
    static DayActivity activityForDay(const TWNotificationList::List& entries, int index, kit::Date now);
    // The chart's seven points, oldest first.
    static std::array<int32_t, 7> chartCounts(const TWNotificationList::List& entries, kit::Date now);

    // The texts of an entry's row: sender line and content ("" where the type leaves them).
    struct EntryTexts {
        std::string sender;
        std::string content;
    };
    static EntryTexts textsForEntry(const TWNotification& entry);

    // Where selecting a row leads.
    struct Destination {
        enum class Kind { None, Profile, Tweet } kind = Kind::None;
        std::string screenName;                 // Profile
        std::shared_ptr<QMBRMessage> message;   // Tweet: the tweet to show (the retweeted one for a retweet)
        std::optional<std::string> rtScreenName;  // Tweet: the retweeter, for a retweet
    };
    static Destination destinationForEntry(const TWNotification& entry);
    static Destination destinationForTweet(const std::shared_ptr<QMBRMessage>& message);

    bool showsActivity() const { return m_tab == 1; }
    void selectTab(int64_t index);
    const TWNotificationList::List& notifications() const;
    const std::vector<std::shared_ptr<QMBRMessage>>& stats() const { return m_stats; }
    int32_t highestStatValue() const { return m_highestStatValue; }
    const DayActivity& shownDay() const { return m_shownDay; }
    const std::array<int32_t, 7>& chart() const { return m_chart; }
    // A tap on a chart point.
    void updateActivityForIndex(int index);
    // The seven-day chart of the Stats tab's header, and how it is filled from the counts.
    const std::shared_ptr<kit::LineChartView>& activityChart() const { return m_activityChart; }
    void setGraphData();
    // Asks for the account's recent tweets (the Stats tab's source).
    void findUniqueTweets();
    // A tap on the day's total: the Activity tab.
    void switchToActivity();
    // The header's parts, for the tab switch and for people reading the tree.
    const std::shared_ptr<kit::View>& activityView() const { return m_activityView; }
    const std::shared_ptr<kit::Label>& totalCount() const { return m_totalCount; }
    const std::shared_ptr<kit::Label>& dateActivity() const { return m_dateActivity; }

    // The tweet rows' root.
    void goToStatus(const std::shared_ptr<QMBRMessage>& message) override;
    // A link in a row opens as links open everywhere in the app.
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                               kit::View* imageView) override;
    // This screen has no full-screen reading mode to leave.
    void normalScreenTimeline() override {}
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return shared_from_this(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    // The account's recent tweets arrived: the ones retweeted or liked become the Stats list.
    void uniqueTweetsFound(const std::vector<std::shared_ptr<QMBRMessage>>& tweets);
    void refreshHeader();
    void buildHeader();
    void push(const Destination& destination);

    std::shared_ptr<QMBRNotificationsConversion> m_conversion;
    std::vector<std::shared_ptr<QMBRMessage>> m_stats;
    int32_t m_highestStatValue = 0;
    int64_t m_tab = 0;
    std::optional<double> m_lastRefresh;  // monotonic seconds of the last statistics request
    std::array<int32_t, 7> m_chart{};
    int m_shownIndex = 6;
    DayActivity m_shownDay;
    std::shared_ptr<kit::SegmentedControl> m_statFilter;
    std::shared_ptr<kit::View> m_activityView;
    std::shared_ptr<kit::LineChartView> m_activityChart;
    std::shared_ptr<kit::Label> m_dateActivity, m_totalCount, m_likesCount, m_followsCount, m_retweetsCount;
};
