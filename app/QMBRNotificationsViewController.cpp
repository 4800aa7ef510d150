/*
 * Drives a two-tab table from two sources: activity entries held by the conversion object, and
 * recent tweets requested from the Twitter client. viewDidLoad creates the conversion, loads its
 * archive, requests the tweets and builds the header; each later appearance has the conversion
 * process the recorded rows again. Replies from either source lead to refreshHeader and a table
 * reload, and m_tab decides which list the table methods read. Taps on rows become a Destination,
 * which push turns into a screen through factories shared by all instances.
 */
#include "app/QMBRNotificationsViewController.h"
#include "services/CorvanaScreenFactory.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "app/QMBRNotificationCell.h"
#include "app/QMBRNotificationsConversion.h"
#include "app/QMBRStatusStatCell.h"
#include "kit/components/ImageTinting.h"
#include "kit/components/LineChartView.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/DateFormat.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRExtended.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRUser.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRTwitterClient.h"

namespace {

// Function-local statics are built on first use, so a factory can be installed during static
// initialisation of another source file without depending on initialisation order. Until one is
// installed the std::function is empty, which push tests before calling.
QMBRNotificationsViewController::TweetScreenFactory& tweetFactory() {
    static QMBRNotificationsViewController::TweetScreenFactory factory;
    return factory;
}

QMBRNotificationsViewController::ProfileScreenFactory& profileFactory() {
    static QMBRNotificationsViewController::ProfileScreenFactory factory;
    return factory;
}

// The local calendar day of a date.
std::string dayOf(kit::Date date) { return kit::dateformat::format(date, "yyyy-MM-dd"); }

// Day index 0..6 as a date: (6 - index) whole days before now.
kit::Date dateOfDay(int index, kit::Date now) {
    // Index 6 subtracts nothing and index 4 subtracts 2 * 86400 = 172800 seconds. The time of day
    // stays in the result, so callers reduce it to a calendar day with dayOf before comparing.
    return kit::Date(now.timeIntervalSince1970() - (6 - index) * 24.0 * 3600.0);
}

// Counts arrive as text. Parsing stops at the first character that is not part of the number, so
// "12x" gives 12; empty, non-numeric or overflowing text leaves n at 0.
int32_t countOf(const std::string& value) {
    int32_t n = 0;
    std::from_chars(value.data(), value.data() + value.size(), n);
    return n;
}

// Tests the id alone, so a true result does not promise that rt() is set; destinationForTweet
// checks that separately before using it.
bool isRetweet(const QMBRMessage& message) { return !message.rtStatusId().empty(); }

kit::Font preferredFont(int32_t size) {
    return QMBRFonts::sharedInstance().fontOfSize(size).value_or(kit::Font::systemFont(size));
}

// Works byte by byte, which is enough for the English weekday names it is given. The cast to
// unsigned char matters because toupper is undefined for negative char values.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The screen has to be owned by a shared_ptr, because viewDidLoad, buildHeader and the Stats cells
// call shared_from_this().
std::shared_ptr<QMBRNotificationsViewController> QMBRNotificationsViewController::make() {
    return std::make_shared<QMBRNotificationsViewController>();
}

void QMBRNotificationsViewController::setTweetScreenFactory(TweetScreenFactory factory) {
    tweetFactory() = std::move(factory);
}

void QMBRNotificationsViewController::setProfileScreenFactory(ProfileScreenFactory factory) {
    profileFactory() = std::move(factory);
}

// Captions follow from the index alone, while the counts compare calendar days as "yyyy-MM-dd"
// strings. The total takes in every dated entry of the day, whatever its type, so it can exceed
// the three columns: one "favorite", one "quoted" and one "mention" give total 3, likes 1,
// retweets 1, follows 0.
QMBRNotificationsViewController::DayActivity QMBRNotificationsViewController::activityForDay(
    const TWNotificationList::List& entries, int index, kit::Date now) {
    DayActivity day;
    const kit::Date date = dateOfDay(index, now);
    if (index == 6) {
        day.caption = "TODAY'S\nACTIVITY";
    } else if (index == 5) {
        day.caption = "YESTERDAY'S\nACTIVITY";
    } else {
        // The weekday is always formatted in English to match the fixed English suffix. With today
        // a Friday, index 4 gives "WEDNESDAY'S\nACTIVITY".
        day.caption = upper(kit::dateformat::format(date, "EEEE", {}, "en")) + "'S\nACTIVITY";
    }
    const std::string wanted = dayOf(date);
    for (const auto& entry : entries) {
        // An entry without a timestamp belongs to no day, so it is missing from the chart and the
        // totals although the Activity tab still lists it.
        if (!entry || !entry->timestamp() || dayOf(*entry->timestamp()) != wanted) continue;
        ++day.total;
        const std::string& type = entry->type();
        if (type == "favorite" || type == "favrt") ++day.likes;
        if (type == "follow") ++day.follows;
        if (type == "retweet" || type == "rtrt" || type == "quoted") ++day.retweets;
    }
    return day;
}

// Reuses activityForDay, so a chart point and the total shown when it is selected follow the same
// counting rule. The whole list is walked once per day, seven times in all.
std::array<int32_t, 7> QMBRNotificationsViewController::chartCounts(const TWNotificationList::List& entries,
                                                                    kit::Date now) {
    std::array<int32_t, 7> counts{};
    for (int i = 0; i < 7; ++i) counts[static_cast<size_t>(i)] = activityForDay(entries, i, now).total;
    return counts;
}

// The name comes from the message's author for the other tweet types, but from fromUser for
// "favorite", where the message supplies only the text. Retweet-like types quote the inner tweet,
// rt(), and leave the content empty when there is none. An unlisted type leaves both texts empty.
QMBRNotificationsViewController::EntryTexts QMBRNotificationsViewController::textsForEntry(const TWNotification& entry) {
    EntryTexts texts;
    const std::string& type = entry.type();
    const auto& message = entry.message();
    const std::string author = message ? message->screenName() : "";
    const std::string text = message ? message->text() : "";
    const std::string retweeted = message && message->rt() ? message->rt()->text() : "";
    if (type == "follow") {
        const auto& users = entry.users();
        texts.sender = "@" + (users && !users->empty() ? (*users)[0]->screen_name() : std::string()) + " followed you";
    } else if (type == "mention") {
        texts = {"@" + author + " mentioned:", text};
    } else if (type == "quoted") {
        texts = {"@" + author + " quoted:", text};
    } else if (type == "retweet") {
        texts = {"@" + author + " retweeted:", retweeted};
    } else if (type == "rtrt") {
        texts = {"@" + author + " retweeted your retweet:", retweeted};
    } else if (type == "favrt") {
        texts = {"@" + author + " liked your retweet:", retweeted};
    } else if (type == "favorite") {
        texts = {"@" + entry.fromUser().value_or("") + " liked:", text};
    }
    return texts;
}

// A retweet is unwrapped: the inner tweet is shown and the outer author is passed along as the
// retweeter. If the inner tweet is absent, the message itself is shown with no retweeter. A null
// message gives Kind::None, which push ignores.
QMBRNotificationsViewController::Destination QMBRNotificationsViewController::destinationForTweet(
    const std::shared_ptr<QMBRMessage>& message) {
    Destination d;
    if (!message) return d;
    d.kind = Destination::Kind::Tweet;
    if (isRetweet(*message) && message->rt()) {
        d.message = message->rt();
        d.rtScreenName = message->screenName();
    } else {
        d.message = message;
    }
    return d;
}

// The order decides the result. An attached user wins whatever the type; next, likes and retweets
// lead to the person who acted; what remains, such as "mention" and "quoted", opens its tweet. A
// missing fromUser yields a Profile with an empty name, for which push opens nothing.
QMBRNotificationsViewController::Destination QMBRNotificationsViewController::destinationForEntry(
    const TWNotification& entry) {
    if (const auto& users = entry.users(); users && !users->empty() && (*users)[0]) {
        return {Destination::Kind::Profile, (*users)[0]->screen_name(), nullptr, std::nullopt};
    }
    const std::string& type = entry.type();
    if (type == "favorite" || type == "retweet" || type == "rtrt" || type == "favrt") {
        return {Destination::Kind::Profile, entry.fromUser().value_or(""), nullptr, std::nullopt};
    }
    return destinationForTweet(entry.message());
}

// Returns a reference, so the case before viewDidLoad has made the conversion needs a list that
// outlives the call; the static empty one serves for that.
const TWNotificationList::List& QMBRNotificationsViewController::notifications() const {
    static const TWNotificationList::List kNone;
    return m_conversion ? m_conversion->notifications() : kNone;
}

void QMBRNotificationsViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Activity");
    // The callbacks below are stored in objects this screen owns. Capturing a shared_ptr there
    // would form a cycle and the screen would never be destroyed, so each callback locks a weak
    // one and does nothing once the screen is gone.
    auto weak = std::weak_ptr<QMBRNotificationsViewController>(
        std::static_pointer_cast<QMBRNotificationsViewController>(shared_from_this()));
    m_statFilter = kit::SegmentedControl::make({"Stats", "Activity"});
    m_statFilter->setSelectedSegmentIndex(0);
    m_statFilter->addTarget(
        [weak](kit::Control& control) {
            if (auto self = weak.lock()) self->selectTab(static_cast<kit::SegmentedControl&>(control).selectedSegmentIndex());
        },
        kit::ControlEventValueChanged);
    navigationItem().setTitleView(m_statFilter);

    m_conversion = QMBRNotificationsConversion::initWithScreenName(QMBRAccount::sharedInstance().screenName());
    m_conversion->setRefresh([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->refreshHeader();
        if (self->isViewLoaded()) self->tableView()->reloadData();
    });
    m_conversion->loadCache();
    // Marks the request on the next line as the latest one, so the viewWillAppear that follows
    // loading does not send a second request at once.
    m_lastRefresh = kit::Clock::current().monotonic();
    findUniqueTweets();
    buildHeader();
    // Fills the freshly built labels and chart from the cached entries, so counts are visible
    // before any reply arrives.
    refreshHeader();
    tableView()->setTableHeaderView(m_activityView);
}

void QMBRNotificationsViewController::buildHeader() {
    auto& colors = QMBRColors::instance();
    auto table = tableView();
    table->setSeparatorColor(std::nullopt);
    table->setBackgroundColor(colors.scrollViewBackground());
    auto weak = std::weak_ptr<QMBRNotificationsViewController>(
        std::static_pointer_cast<QMBRNotificationsViewController>(shared_from_this()));

    // Laid out for the table it heads (the section's width), then kept by the resizing masks.
    double w = table->bounds().width();
    // The table may not have been laid out yet. With zero width the frames below would collapse,
    // and the total's w - 40 would be negative.
    if (w <= 0) w = QMBRConfiguration::getScreenWidth();
    const kit::Color grey = kit::Color::lightGrayColor();
    // The 305 points hold the chart (0 to 200), the caption and total (180 to 255, overlapping the
    // chart's lowest 20) and the three columns (255 to 295).
    m_activityView = kit::View::make(kit::Rect(0, 0, w, 305));
    m_activityView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_activityChart = kit::LineChartView::make(kit::Rect(0, 0, w, 200));
    m_activityChart->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_activityChart->setOnSelect([weak](size_t i) {
        if (auto self = weak.lock()) self->updateActivityForIndex(int(i));
    });
    m_activityView->addSubview(m_activityChart);

    m_dateActivity = kit::Label::make(kit::Rect(20, 180, w, 75), "TODAY'S\nACTIVITY");
    m_dateActivity->setFont(preferredFont(22));
    m_dateActivity->setTextColor(grey);
    m_dateActivity->setNumberOfLines(2);
    m_activityView->addSubview(m_dateActivity);

    // Shares the caption's row, aligned to the right edge. It is added after the caption and so
    // lies above it, and it must accept touches for the tap recogniser to switch tabs.
    m_totalCount = kit::Label::make(kit::Rect(20, 180, w - 40, 75), "0");
    m_totalCount->setFont(preferredFont(45));
    m_totalCount->setTextColor(colors.navBarTintColor().value_or(kit::Color::rgb8(65, 141, 231)));
    m_totalCount->setTextAlignment(kit::TextAlignment::Right);
    m_totalCount->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_totalCount->setUserInteractionEnabled(true);
    m_totalCount->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
        if (auto self = weak.lock()) self->switchToActivity();
    }));
    m_activityView->addSubview(m_totalCount);

    // Three columns under the caption: an icon beside the day's count of likes, follows, retweets.
    struct Column {
        // Points at the label member itself, so the loop below can create each label and store it
        // where refreshHeader later writes the counts.
        const char* image;
        const char* label;
        std::shared_ptr<kit::Label>* count;
        uint32_t resizing;
    };
    const Column columns[] = {
        {"1556-heart", "Likes", &m_likesCount, kit::AutoresizingFlexibleRightMargin},
        {"1577-male", "Follows", &m_followsCount,
         kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin},
        {"288-retweet", "Retweets", &m_retweetsCount, kit::AutoresizingFlexibleLeftMargin},
    };
    // For w = 360 each column is 120 wide, starting at 0, 120 and 240. Inside it the icon spans 15
    // to 55 and the count starts at 65, leaving a gap of 10 around the middle.
    const double cw = w / 3;
    for (size_t i = 0; i < 3; ++i) {
        const auto& c = columns[i];
        auto column = kit::View::make(kit::Rect(cw * double(i), 255, cw, 40));
        column->setAutoresizingMask(c.resizing);
        auto image = kit::imageNamed(c.image);
        // When the named image is not found, tinting is skipped and the icon view is made without
        // an image; the column keeps its layout and its accessibility label.
        auto icon = kit::ImageView::make(image ? kit::tintedImage(image, grey) : nullptr, kit::Rect(cw / 2 - 45, 0, 40, 40));
        icon->setContentMode(kit::ContentMode::ScaleAspectFit);
        icon->setAccessibilityLabel(c.label);
        column->addSubview(icon);
        *c.count = kit::Label::make(kit::Rect(cw / 2 + 5, 0, cw / 2, 40), "0");
        (*c.count)->setFont(preferredFont(30));
        (*c.count)->setTextColor(grey);
        column->addSubview(*c.count);
        m_activityView->addSubview(column);
    }
}

void QMBRNotificationsViewController::switchToActivity() {
    if (m_statFilter) m_statFilter->setSelectedSegmentIndex(1);
    selectTab(1);
}

// Opens the message exactly as given. Unlike destinationForTweet it neither unwraps a retweet nor
// passes a retweeter's name.
void QMBRNotificationsViewController::goToStatus(const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    Destination d;
    d.kind = Destination::Kind::Tweet;
    d.message = message;
    push(d);
}

// The message is optional context: the key is left out of the parameters when there is none,
// rather than stored as a null object.
void QMBRNotificationsViewController::goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message,
                                                            const std::string& link, kit::View*) {
    if (link.empty()) return;
    kit::Value::Dictionary params{{"url", kit::Value(link)}};
    if (message) params["message"] = kit::Value::object(message);
    CorvanaScreenFactory::push(*this, "link", kit::Value(std::move(params)));
}

// Only the statistics request is throttled; recorded pushes are processed on every appearance.
// After a request at second 1000, appearing at 1300 sends nothing and appearing at 1360 asks
// again. The monotonic clock keeps this interval independent of changes to the wall clock.
void QMBRNotificationsViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    const double now = kit::Clock::current().monotonic();
    if (!m_lastRefresh || now - *m_lastRefresh >= kStatsRefreshInterval) {
        findUniqueTweets();
        m_lastRefresh = now;
    }
    if (m_conversion) m_conversion->processNotifications();
}

// Any index other than 1 means Stats. The control is written only when it disagrees, as after a
// call from code. Before the view is loaded just the choice is kept, since there is no table to
// update. Returning to Stats sends a new request regardless of the refresh interval and leaves
// m_lastRefresh alone.
void QMBRNotificationsViewController::selectTab(int64_t index) {
    m_tab = index == 1 ? 1 : 0;
    if (m_statFilter && m_statFilter->selectedSegmentIndex() != m_tab) m_statFilter->setSelectedSegmentIndex(m_tab);
    if (!isViewLoaded()) return;
    if (m_tab == 1) {
        tableView()->setTableHeaderView(nullptr);
    } else {
        findUniqueTweets();
        refreshHeader();
        tableView()->setTableHeaderView(m_activityView);
    }
    tableView()->reloadData();
}

// The reply handler holds a bare this and does not keep the screen alive; the weak reference
// passed first identifies the owner. A reply without a list is handled as an empty one, which
// empties the Stats rows.
void QMBRNotificationsViewController::findUniqueTweets() {
    QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(),
        [](QMBRTwitterClient& client) {
            client.getUserTimelineWithScreenNameNoReplies(QMBRAccount::sharedInstance().screenName(), 1, "", kStatsCount);
        },
        {.messages = [this](const auto& tweets) { uniqueTweetsFound(tweets.value_or(std::vector<std::shared_ptr<QMBRMessage>>{})); }});
}

// Rebuilds the list and its maximum together, because a maximum left from an earlier reply would
// put the new rows on the wrong scale. Own tweets with (retweets, likes) of (3, 0), (0, 0) and (1,
// 8) leave the first and third, with a maximum of 8.
void QMBRNotificationsViewController::uniqueTweetsFound(const std::vector<std::shared_ptr<QMBRMessage>>& tweets) {
    m_stats.clear();
    m_highestStatValue = 0;
    for (const auto& message : tweets) {
        if (!message || isRetweet(*message)) continue;
        const int32_t retweets = countOf(message->retweetCount());
        const int32_t likes = countOf(message->favoriteCount());
        if (retweets <= 0 && likes <= 0) continue;
        m_highestStatValue = std::max({m_highestStatValue, retweets, likes});
        m_stats.push_back(message);
    }
    refreshHeader();
    if (isViewLoaded()) tableView()->reloadData();
}

// The clamp keeps m_shownIndex a valid day for activityForDay and for the chart's selection: 9
// becomes 6 and -1 becomes 0.
void QMBRNotificationsViewController::updateActivityForIndex(int index) {
    m_shownIndex = std::clamp(index, 0, 6);
    refreshHeader();
}

void QMBRNotificationsViewController::refreshHeader() {
    // One instant serves both calculations. Reading the clock twice could straddle midnight and
    // put the chart and the selected day's figures a day apart.
    const kit::Date now = kit::Date::now();
    m_chart = chartCounts(notifications(), now);
    m_shownDay = activityForDay(notifications(), m_shownIndex, now);
    setGraphData();
    // This can run before buildHeader has made the labels, for example from a statistics reply.
    // The stored counts are already updated by then, and the next call puts them on screen.
    if (!m_totalCount) return;
    m_dateActivity->setText(m_shownDay.caption);
    m_totalCount->setText(std::to_string(m_shownDay.total));
    m_likesCount->setText(std::to_string(m_shownDay.likes));
    m_followsCount->setText(std::to_string(m_shownDay.follows));
    m_retweetsCount->setText(std::to_string(m_shownDay.retweets));
}

void QMBRNotificationsViewController::setGraphData() {
    if (!m_activityChart) return;
    auto& colors = QMBRColors::instance();
    kit::LineChartView::Series series;
    series.title = "Activity";
    series.color = colors.navBarTintColor().value_or(kit::Color::rgb8(65, 141, 231));
    int32_t highest = 0;
    for (size_t i = 0; i < m_chart.size(); ++i) {
        char data[64];
        std::snprintf(data, sizeof data, "%f", double(m_chart[i]));
        series.items.push_back({double(i), double(m_chart[i]), std::to_string(i), data});
        highest = std::max(highest, m_chart[i]);
    }
    m_activityChart->setSeries(std::move(series));
    // The axis ends at the busiest day's count, so that day reaches the top. For a highest count
    // of 8 the steps read "0.0", "4" and "8"; "%.f" prints no decimals, so 3.5 for a highest count
    // of 7 appears as "4".
    m_activityChart->setYRange(0, highest);
    char half[32], top[32];
    std::snprintf(half, sizeof half, "%.f", highest / 2.0);
    std::snprintf(top, sizeof top, "%.f", double(highest));
    m_activityChart->setYSteps({"0.0", half, top});
    // Reapplied after the series is replaced, so the marked point matches the day in the labels.
    // The cast relies on the clamp in updateActivityForIndex.
    m_activityChart->setSelectedIndex(size_t(m_shownIndex));
    // Colours are read from the current theme on every fill, so a theme change shows at the next
    // header refresh.
    m_activityChart->setLabelColor(colors.themeIsDark() ? kit::Color::lightGrayColor() : kit::Color::grayColor());
    m_activityChart->setBackgroundColor(colors.oddBackground());
    m_activityView->setBackgroundColor(colors.oddBackground());
}

int64_t QMBRNotificationsViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return static_cast<int64_t>(showsActivity() ? notifications().size() : m_stats.size());
}

// The tabs share one table but use different cell classes and reuse identifiers. The cast also
// turns an empty dequeue into null, which leads to a new cell. A row beyond the current list still
// gets a cell, without being filled here.
std::shared_ptr<kit::TableViewCell> QMBRNotificationsViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    const auto row = static_cast<size_t>(path.row);
    if (showsActivity()) {
        auto cell = std::dynamic_pointer_cast<QMBRNotificationCell>(
            table.dequeueReusableCellWithIdentifier(QMBRNotificationCell::kReuseIdentifier));
        if (!cell) cell = QMBRNotificationCell::init();
        if (row < notifications().size()) cell->updateCell(notifications()[row]);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<QMBRStatusStatCell>(
        table.dequeueReusableCellWithIdentifier(QMBRStatusStatCell::kReuseIdentifier));
    if (!cell) cell = QMBRStatusStatCell::initWithIsEven(false);
    if (row < m_stats.size()) {
        const auto& message = m_stats[row];
        message->setStatus(1);
        cell->setDisableColorize(true);
        // Makes this screen the row's root, which is how requests from the cell reach goToStatus
        // and goToPageLinkImageView.
        cell->setRoot(std::static_pointer_cast<QMBRNotificationsViewController>(shared_from_this()));
        cell->setNoGestures(true);
        // The maximum covers the whole list, not this tweet, so counts can be compared from one
        // row to another.
        cell->setMaxValue(m_highestStatValue);
        cell->updateCell(QMBRStatus::initWithMessage(message), true);
    }
    return cell;
}

// Activity rows have a fixed height, while a Stats row is measured from its tweet. A row outside
// the list, or a null tweet, returns no height.
std::optional<double> QMBRNotificationsViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                      const kit::IndexPath& path) {
    if (showsActivity()) return kActivityRowHeight;
    const auto row = static_cast<size_t>(path.row);
    if (row >= m_stats.size() || !m_stats[row]) return std::nullopt;
    return QMBRStatusStatCell::rowHeight(*m_stats[row]);
}

void QMBRNotificationsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                       const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    const auto row = static_cast<size_t>(path.row);
    if (showsActivity()) {
        if (row < notifications().size() && notifications()[row]) push(destinationForEntry(*notifications()[row]));
    } else if (row < m_stats.size()) {
        push(destinationForTweet(m_stats[row]));
    }
}

// The single exit to other screens. Nothing opens when the kind is None, the matching factory is
// not installed, a profile name is empty, the factory returns null, or this screen is not in a
// navigation stack; callers can therefore pass any Destination without checking it first.
void QMBRNotificationsViewController::push(const Destination& destination) {
    std::shared_ptr<kit::ViewController> screen;
    if (destination.kind == Destination::Kind::Profile && profileFactory() && !destination.screenName.empty()) {
        screen = profileFactory()(destination.screenName);
    } else if (destination.kind == Destination::Kind::Tweet && tweetFactory()) {
        screen = tweetFactory()(destination.message, destination.rtScreenName);
    }
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}
