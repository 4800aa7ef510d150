/*
 * Creates a tweet list's timeline, sets up its table and carries both through loading, appearing
 * and leaving. Loading settles the font, the media mode and the deferred row heights before the
 * first reload; each appearance catches up with what changed off screen, then activates the
 * timeline and asks for its first page; leaving saves the reading position and ends observations
 * that the next appearance renews or makes up for. Changes that arrive in between are kept as
 * flags (new cells wanted, reload wanted, rows behind), from which the next appearance picks the
 * fitting reload. Observers and delayed calls hold the screen weakly, so they neither keep it
 * alive nor run on it once it is gone.
 */
#include "timelines/QMBRTimelineViewController.h"
#include "timelines/QMBRTimelinePreviews.h"

#include <filesystem>
#include <regex>
#include <system_error>
#include <utility>

#include "cells/QMBRStatusActions.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRVideoPlayerViewController.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SetAside.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PreviewingContext.h"
#include "kit/ui/RefreshControl.h"
#include "kit/ui/Screen.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "model/QMBRPosition.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "net/TwitLongerClient.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

}  // namespace

QMBRTimelineViewController::QMBRTimelineViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

QMBRTimelineViewController::~QMBRTimelineViewController() { stopReadTrackTimer(); }

// ---- Timeline ----

bool QMBRTimelineViewController::setAsideUnreadableArchive(const std::string& path) {
    std::error_code ec;
    // A missing or empty file does not count as unreadable. The error code is asked last because
    // file_size reports a failure as the largest value, not as 0.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0 || ec) return false;
    // Any array will do, an empty one too: a list saved without rows is a good archive and stays
    // where it is.
    if (kit::KeyedUnarchiver::unarchiveObjectWithFile(path).isArray()) return false;
    return kit::setaside::moveAside(path, "timeline archive unreadable", kit::setaside::Notice::LogOnly).has_value();
}

// Needs a screen already owned by a shared pointer, since self() hands it to the timeline as
// delegate; that rules out calling it from a constructor. While the new timeline is being created
// m_timeline is null, so a call back into the screen during that time finds no timeline.
std::shared_ptr<QMBRTimeline> QMBRTimelineViewController::makeTimeline(const std::string& archiveFilename) {
    // Noted before the reset below, which would otherwise make every call look like the first one.
    const bool replacing = m_timeline != nullptr;
    m_timeline.reset();
    auto t = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(self()), archiveFilename);
    // The timeline has read its archive; only a file that gave no rows needs reading again to tell an
    // unreadable one (moved aside, so the next save writes a good file) from an empty list.
    if (!archiveFilename.empty() && t->count() == 0)
        setAsideUnreadableArchive(QMBRCache::createArchiverCacheDirectory() + archiveFilename);
    m_timeline = t;
    if (replacing && isViewLoaded()) {
        // Another timeline (an account switch, a reset) starts at its first row: nothing of the rows shown
        // before, their places or their estimated heights, carries over to the rows it loads.
        m_shownRows.clear();
        m_unmeasured.clear();
        m_measureCall = kit::Token();
        auto table = tableView();
        table->reloadData();
        // The top of the list lies at minus the inset: with a top inset of 64 the offset becomes y
        // = -64, which puts the first row just below the inset area. The horizontal offset is
        // kept.
        table->setContentOffset({table->contentOffset().x, -table->contentInset().top});
    }
    return t;
}

// ---- Lifecycle ----

int32_t QMBRTimelineViewController::fontSizeForTextSize(int64_t textSize) {
    static constexpr int32_t kSizes[] = {12, 13, 14, 15, 16, 18, 20, 22};
    // A setting of 5 gives 18 points; -1 and 8 lie outside the table and give 14, the same as a
    // setting of 2.
    return textSize >= 0 && textSize <= 7 ? kSizes[textSize] : 14;
}

int32_t QMBRTimelineViewController::inlinePhotosForSetting(int64_t inlineImages) {
    return inlineImages >= 1 && inlineImages <= 5 ? int32_t(inlineImages) : 0;
}

void QMBRTimelineViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setupTableView();
    m_firstLoad = true;
    m_shouldRestorePosition = true;
    m_positionCheckCount = 0;
    m_syncCheckCount = 0;
    m_theme = int32_t(defaults().integerForKey("uiThemeUse"));
    m_resetCells = false;
    m_playSound = true;
    m_isFullScreen = false;
    m_fontSize = fontSizeForTextSize(QMBRConfiguration::instance().textSize());
    m_fontSpacing = QMBRStatusAltCell::spacingForFontSize();
    // The media mode too, which viewDidAppear otherwise takes up only after the appearance has laid the
    // rows out (and measured the text of every row that fits without their pictures) once already.
    m_inlinePhotos = inlinePhotosForSetting(QMBRConfiguration::instance().inlineImages());
    // Has to come before reloadData, which asks for the height of every row and would otherwise
    // measure them all at once.
    deferHeightsBelowFirstRows();
    tableView()->reloadData();
    // Weak because the screen owns the previews object and the observer tokens; a strong pointer
    // in any of them would form a ring that keeps the screen alive.
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_previews = std::make_shared<QMBRTimelinePreviews>(weak);
    m_previewing = kit::PreviewingContext::registerForPreviewing(*this, m_previews, tableView());
    m_fontObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, "fontSizeChanged", [weak](const kit::Notification&) {
            if (auto s = weak.lock()) s->fontSizeChanged();
        });
    // A like or a retweet confirmed anywhere (this list, another list, the detail) shows on every row
    // of the tweet here, on screen or not.
    m_statusChangeObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, QMBRStatusActions::kStatusChangedNotification, [weak](const kit::Notification& n) {
            if (auto s = weak.lock()) s->statusChanged(n.userInfo);
        });
}

void QMBRTimelineViewController::statusChanged(const kit::Value& info) {
    if (!m_timeline) return;
    bool any = false;
    for (int32_t i = 0; i < m_timeline->count(); ++i) {
        auto status = m_timeline->statusAtIndex(i);
        // The change is applied on the left of the "or" so that it runs for every row. With the
        // operands swapped the loop would stop updating after the first match, and a tweet listed
        // both by itself and as a retweet would be changed only once.
        if (status && status->message()) any = QMBRStatusActions::applyStatusChange(*status->message(), info) || any;
    }
    // The messages are up to date by now, with or without a view; only the cells on screen still
    // need redrawing.
    if (!any || !isViewLoaded()) return;
    for (const auto& cell : tableView()->visibleCells()) {
        auto row = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell);
        if (!row || !row->status() || !row->status()->message()) continue;
        const auto& m = *row->status()->message();
        const std::string& id = info["statusId"].string();
        // The id may be the row's own or that of the tweet it retweets: a change to tweet 50
        // refreshes row 50 and also a row 70 that retweets it.
        if (m.statusId() == id || (m.rt() && m.rt()->statusId() == id)) row->refreshRow();
    }
}

void QMBRTimelineViewController::setupTableView() {
    auto table = tableView();
    // Every row's height is asked at each reload; rows follow the screen's width and height.
    table->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    // A row's height changes only with its content or the settings, and both say so: rows coming in
    // and going out leave the other rows' heights as they are.
    table->setKeepsRowHeightsThroughUpdates(rowHeightsFollowRows());
    table->setAlwaysBounceVertical(true);
    // The long pull refreshes: the control's release point is the one the pull sounds are tuned to.
    auto control = kit::RefreshControl::make();
    // The threshold is an offset above the top, -256 - 49 = -305, and the control wants a
    // distance, hence the sign change to 305.
    control->setPullDistance(-kReleaseThreshold);
    control->addTarget(
        [weak = std::weak_ptr<QMBRTimelineViewController>(self())](kit::Control&) {
            if (auto s = weak.lock()) s->pulldownRefresh();
        },
        kit::ControlEventValueChanged);
    table->setRefreshControl(control);
    // Only works once the control is set on the table, because the style is applied to the control
    // found through the table.
    applyRefreshControlStyle();
}

std::shared_ptr<kit::RefreshControl> QMBRTimelineViewController::refreshControl() const {
    // Asking must not load the view: results arrive for screens never shown.
    if (!isViewLoaded()) return nullptr;
    // tableView() is not const; the check above has made sure that the view exists, so this call
    // changes nothing.
    auto table = const_cast<QMBRTimelineViewController*>(this)->tableView();
    return table ? table->refreshControl() : nullptr;
}

bool QMBRTimelineViewController::isRefreshing() const {
    auto control = refreshControl();
    return control && control->isRefreshing();
}

void QMBRTimelineViewController::beginRefreshing() {
    if (auto control = refreshControl()) control->beginRefreshing();
}

void QMBRTimelineViewController::endRefreshing() {
    if (auto control = refreshControl()) control->endRefreshing();
}

void QMBRTimelineViewController::applyRefreshControlStyle() {
    if (auto control = refreshControl())
        control->setSpinnerStyle(QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White
                                                                      : kit::ActivityIndicatorView::Style::Gray);
}

void QMBRTimelineViewController::fontSizeChanged() {
    // Both fields are set even when no view is loaded, and before the reload, since row heights
    // depend on them.
    m_fontSize = fontSizeForTextSize(QMBRConfiguration::instance().textSize());
    m_fontSpacing = QMBRStatusAltCell::spacingForFontSize();
    reloadWithUpdating();
}

void QMBRTimelineViewController::applyAppearance() {
    auto& colors = QMBRColors::instance();
    auto table = tableView();
    table->setBackgroundColor(colors.scrollViewBackground());
    applyRefreshControlStyle();
    // Theme 9 goes without a separator colour whatever the setting says.
    if (!defaults().boolForKey("separator") || QMBRConfiguration::instance().theme() == 9) {
        table->setSeparatorColor(std::nullopt);
    } else {
        table->setSeparatorColor(colors.separatorColor());
    }
}

void QMBRTimelineViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    auto table = tableView();
    m_dontScrollToPosition = false;
    m_resetCells = false;
    auto& config = QMBRConfiguration::instance();
    // The mentions screen keeps its own value, so the setting does not overwrite it here.
    if (!m_isMentionsScreen) m_disableColorize = defaults().boolForKey("ninjaMode");
    if (m_theme != config.theme()) {
        // Makes the reload below build new cells; cells made under the previous theme would keep
        // its look.
        m_resetCells = true;
        m_theme = int32_t(defaults().integerForKey("uiThemeUse"));
    }
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
    // At most one branch runs, the most thorough first: a full reload also takes in merged rows,
    // so the gentler ways of doing that are tried only when no full reload is due. The request to
    // show new rows at the top is used up only when its own test is reached, and then just once.
    if (m_firstLoad || m_resetCells) {
        reloadWithUpdating();
        m_firstLoad = false;
    } else if (m_wantReload) {
        reloadWithUpdating();
    } else if (m_listBehind && std::exchange(m_nextNewRowsAtTop, false)) {
        showNewRowsAtTop();
    } else if (m_listBehind) {
        reloadKeepingReadingRow();
    }
    // Cleared whichever branch ran, since each of the reloads above has taken in the rows that
    // were behind.
    m_listBehind = false;
    updateFooterView();
    applyAppearance();

    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_longTweetObserver = TwitLongerClient::addObserver(this, [weak](const std::shared_ptr<TwitLongerClient>& client) {
        if (auto s = weak.lock(); s && client) s->tlUpdate(client->status());
    });
    setupNavigationBar();
    addSearchButton();
    // A screen without a timeline counts as idle and gets the normal button.
    setReloadButtonNormal(!(m_timeline && m_timeline->isClientActive()));
    m_archiveLoadedObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, "archiveLoaded", [weak](const kit::Notification& n) {
            auto s = weak.lock();
            if (!s || !s->m_timeline) return;
            // The notification may come from another list's timeline, so the address of its object
            // decides whether it concerns this one.
            if (n.object.objectPointer() == static_cast<const void*>(s->m_timeline.get())) {
                s->m_timeline->getTimelineWithPage(0, true);
            }
        });

    observeLinkNotifications();
    if (m_shouldRestorePosition) {
        reloadWithUpdating();
        // Without rows there is no position to restore yet: the flag then stays set and the next
        // appearance tries again.
        if (!table->visibleCells().empty()) {
            m_shouldRestorePosition = false;
            m_delayedCalls.push_back(kit::RunLoop::main().after(0.2, [weak] {
                if (auto s = weak.lock()) s->checkSavedPosition();
            }));
        }
    }
    if (config.scrollToMarker() && !m_hasScrolledToMarker && m_timeline) {
        // The marker id is kept as a number while rows are looked up by text. A negative index
        // means that the marker's tweet is not in the list; the flag stays unset then, so a later
        // appearance may look again.
        const int32_t k = m_timeline->indexFromStatusId(std::to_string(m_timeline->remoteSyncId()));
        if (k >= 0) {
            m_hasScrolledToMarker = true;
            m_delayedCalls.push_back(kit::RunLoop::main().after(kCheckDelay, [weak, k] {
                auto s = weak.lock();
                // Rows may have gone during the delay. If k is 12 and only 12 rows are left (0 to
                // 11), the scroll is dropped instead of aiming past the end.
                if (!s || k >= s->tableView()->numberOfRowsInSection(0)) return;
                s->tableView()->scrollToRowAtIndexPath({0, k}, kit::TableViewScrollPosition::Top, true);
            }));
        }
    }
}

void QMBRTimelineViewController::viewDidAppear(bool animated) {
    kit::TableViewController::viewDidAppear(animated);
    m_preventLinks = false;
    if (defaults().boolForKey("hideNavSwipe")) startHidingBarsOnSwipe();
    const int32_t fontSize = fontSizeForTextSize(QMBRConfiguration::instance().textSize());
    const int32_t spacing = QMBRStatusAltCell::spacingForFontSize();
    // The font observation ends when the screen leaves, so a change made meanwhile is noticed here
    // by comparing. The reload is skipped when both values are the same, which spares the usual
    // appearance a second layout.
    if (fontSize != m_fontSize || spacing != m_fontSpacing) {
        m_fontSize = fontSize;
        m_fontSpacing = spacing;
        reloadWithUpdating();
    }
    const int32_t inline_ = inlinePhotosForSetting(QMBRConfiguration::instance().inlineImages());
    if (inline_ != m_inlinePhotos) {
        m_inlinePhotos = inline_;
        reloadWithUpdating();
    }
    m_enableRead = true;
    if (m_timeline) {
        // The timeline is activated before the request for page 0, which goes out at every
        // appearance.
        m_timeline->activate();
        updateBadge();
        m_timeline->getTimelineWithPage(0, true);
    }
    playVisibleMovies();
}

void QMBRTimelineViewController::playVisibleMovies() {
    if (!isViewLoaded()) return;
    for (const auto& cell : tableView()->visibleCells()) {
        auto row = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell);
        if (!row || !row->moviePlayer() || !row->status() || !row->status()->message()) continue;
        // Cells are reused, so the player is pointed at the video of the tweet its row shows now
        // before it plays.
        row->moviePlayer()->setContentURL(row->status()->message()->video_url());
        row->moviePlayer()->play();
    }
}

void QMBRTimelineViewController::stopVisibleMovies() {
    if (!isViewLoaded()) return;
    for (const auto& cell : tableView()->visibleCells()) {
        auto row = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell);
        if (row && row->moviePlayer()) row->moviePlayer()->stop();
    }
}

void QMBRTimelineViewController::viewWillDisappear(bool animated) {
    kit::TableViewController::viewWillDisappear(animated);
    // The marker is looked for only until the screen is first left; coming back must not pull the
    // list away from where the reader was.
    m_hasScrolledToMarker = true;
    // Saved before the marking below reloads the table, while the row being read is still where
    // the reader left it.
    if (auto id = statusIdAtScrollPosition()) QMBRPosition::instance().setPositionForTimeline(positionKey(), id);
    stopHidingBarsOnSwipe(animated);
    // With this setting, leaving the list counts as having read it. The rows are marked first, so
    // that the reload, the badge and the saved archive all show the new state.
    if (QMBRConfiguration::instance().markReadHandler() == 1 && m_timeline && m_timeline->readTracker()) {
        m_timeline->markAllAsRead();
        reloadTable();
        updateBadge();
        m_timeline->saveArchiveInBackground();
    }
    stopVisibleMovies();
    // Ends the long-tweet and font observations alike; font changes are taken up at the next appearance.
    m_longTweetObserver = kit::Token();
    m_fontObserver = kit::Token();
    m_archiveLoadedObserver = kit::Token();
    m_linkObserver = kit::Token();
    m_longPressObserver = kit::Token();
    stopReadTrackTimer();
    m_enableRead = false;
}

void QMBRTimelineViewController::startHidingBarsOnSwipe() {
    auto* nav = navigationController();
    // Without a navigation controller there are no bars to hide, and the flag stays off, which
    // also keeps swipeGesture silent.
    if (!nav) return;
    nav->setHidesBarsOnSwipe(true);
    m_hidesBarsOnSwipe = true;
    auto recognizer = nav->barHideOnSwipeGestureRecognizer();
    // Targets cannot be taken off a recognizer: the screen joins once, and hears only while it shows.
    if (m_swipeHeardFrom.lock() == recognizer) return;
    // Remembered weakly and by identity: a screen moved to another navigation controller meets a
    // different recognizer and joins that one too.
    m_swipeHeardFrom = recognizer;
    recognizer->addTarget(std::weak_ptr<QMBRTimelineViewController>(self()), &QMBRTimelineViewController::swipeGesture);
}

void QMBRTimelineViewController::stopHidingBarsOnSwipe(bool animated) {
    auto* nav = navigationController();
    // Switched off even when the setting changed meanwhile: it is this screen's to undo.
    if (std::exchange(m_hidesBarsOnSwipe, false) && nav) nav->setHidesBarsOnSwipe(false);
    // Applies to any hidden bar, including one that was not hidden by a swipe this screen asked
    // for.
    if (nav && nav->isNavigationBarHidden()) nav->setNavigationBarHidden(false, animated);
}

void QMBRTimelineViewController::swipeGesture(kit::GestureRecognizer&) {
    auto* nav = navigationController();
    if (!m_hidesBarsOnSwipe || !nav) return;  // heard only between appearing and leaving
    if (!nav->isToolbarHidden()) nav->setToolbarHidden(true, false);
}

void QMBRTimelineViewController::showBarHiddenBySwipe() {
    auto* nav = navigationController();
    if (!nav || !nav->isNavigationBarHidden()) return;
    nav->setNavigationBarHidden(false, true);
    // As after a swipe down: a toolbar another screen left up stays out of the list's way.
    if (!nav->isToolbarHidden()) nav->setToolbarHidden(true, false);
}

void QMBRTimelineViewController::scrollToTop() {
    // Row 0 has to exist before it can be scrolled to.
    if (!m_timeline || m_timeline->count() < 1) return;
    tableView()->scrollToRowAtIndexPath({0, 0}, kit::TableViewScrollPosition::Top, true);
}

void QMBRTimelineViewController::updateLocalPosition() {
    auto visible = tableView()->indexPathsForVisibleRows();
    // Takes the second visible row: with rows 7 to 12 in view the selection becomes 8. With one
    // row or none in view the earlier selection stays.
    if (visible.size() > 1) m_voSelectedRow = int32_t(visible[1].row);
    if (auto id = statusIdAtScrollPosition()) QMBRPosition::instance().setPositionForTimeline(positionKey(), id);
}

void QMBRTimelineViewController::deselectAllRows() {
    auto table = tableView();
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
}

void QMBRTimelineViewController::toggleNinjaMode(bool on) {
    m_disableColorize = on;
    // Set before the reload, which then makes new cells instead of reusing ones drawn in the other
    // mode.
    m_resetCells = true;
    reloadWithUpdating();
}

void QMBRTimelineViewController::updateColorCategories() {
    if (!m_timeline || !m_timeline->useColorCategories()) return;
    m_timeline->resetColorCategories();
    // Checked after the reset, so it goes by the renewed colours: a reload is asked for only when
    // some user has a colour.
    if (m_timeline->userColors() && !m_timeline->userColors()->empty()) m_wantReload = true;
}

void QMBRTimelineViewController::updateMuffles() {
    if (m_timeline && m_timeline->userMuffles()) m_timeline->resetMuffles();
    // Only the heights told to the table are dropped; the measured tweet heights in m_heightCache
    // are left alone.
    m_rowHeightCache.clear();  // muffled rows take the short height
    m_wantReload = true;
}

std::vector<std::string> QMBRTimelineViewController::hashTagsInTimeline() const {
    std::vector<std::string> out;
    if (!m_timeline) return out;
    // A tag runs from "#" to the next white space and may contain punctuation. The pattern is
    // static because building a regex for each call is costly.
    static const std::regex tag("#[^[:space:]]+");
    for (const auto& row : m_timeline->timeline()) {
        const std::string text = row->message()->text();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
            std::string t = it->str().substr(1);
            // One closing mark at most is taken off: "#news." gives "news", while "#news!," gives
            // "news!". Repeated tags stay in the result, in the order of the rows.
            if (!t.empty() && (t.back() == '?' || t.back() == '.' || t.back() == '!' || t.back() == ',')) t.pop_back();
            out.push_back(std::move(t));
        }
    }
    return out;
}

std::vector<std::string> QMBRTimelineViewController::screenNamesInTimeline() const {
    std::vector<std::string> out;
    if (!m_timeline) return out;
    for (const auto& row : m_timeline->timeline()) {
        const auto& m = *row->message();
        out.push_back(m.screenName());
        // Each row gives its author and at most one more name: the retweeted author if there is
        // one, otherwise the quoted one. Names are not made unique, so a caller that needs that
        // has to do it.
        if (!m.rtStatusId().empty() && m.rt() && !m.rt()->screenName().empty()) {
            out.push_back(m.rt()->screenName());
        } else if (m.embeddedStatusId() && !m.embeddedStatusId()->empty() && m.qt() && !m.qt()->screenName().empty()) {
            out.push_back(m.qt()->screenName());
        }
    }
    return out;
}

void QMBRTimelineViewController::reloadWithUpdating() {
    if (!isViewLoaded()) return;
    if (m_timeline) m_timeline->setIsUpdating(true);
    reloadCells();
    if (m_timeline) m_timeline->setIsUpdating(false);
}

void QMBRTimelineViewController::reloadCells() {
    auto table = tableView();
    table->reloadData();
    // m_resetCells is still set during the reload above, so cells requested there can tell that
    // new ones are wanted; it is cleared only once the pool has been emptied.
    if (!m_resetCells) return;
    // Every cell on screen is new now; what the reload gave back to the pool has the old look.
    for (const char* id : {QMBRStatusAltCell::kReuseIdentifier, kGapReuseIdentifier, kGapReuseRequested})
        while (table->dequeueReusableCellWithIdentifier(id)) {
        }
    m_resetCells = false;
}

std::optional<std::string> QMBRTimelineViewController::getProfileImageForAccount() {
    auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadOnly);
    if (!db) return std::nullopt;
    auto st = db->prepare("SELECT photourl FROM accounts WHERE screenname = ? ORDER BY id ASC");
    if (!st) return std::nullopt;
    st->bind(1, QMBRAccount::sharedInstance().screenName());
    std::optional<std::string> last;
    // Each row overwrites the one before, and the rows come by rising id, so of ids 3 and 8 the
    // address of 8 is returned. Without a matching row the result stays empty, as it does when the
    // database cannot be opened.
    for (auto step = st->step(); step == kit::sqlite::Statement::Step::Row; step = st->step()) last = st->text(0);
    return last;
}
