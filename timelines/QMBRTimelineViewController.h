#pragma once
// The base of every screen that lists tweets or direct messages as tweet rows: a one-section table over
// the rows of one QMBRTimeline that the screen owns and answers for. It refreshes, pages and fills gaps,
// inserts a new page above the row being read without moving that row, sizes rows ahead of drawing,
// hands out the tweet, gap and muffled rows, opens a tapped tweet, offers the swipe actions, tracks
// what has been read, keeps the section badge and restores the saved reading position.
//
// Subclasses create their timeline after construction (makeTimeline) and issue the page requests in
// the two request hooks, which are empty here. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/CorvanaHomeScreen.h"
#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SetAside.h"
#include "kit/foundation/Value.h"
#include "kit/foundation/Token.h"
#include "kit/ui/TableViewController.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTimelineDelegate.h"

class QMBRMenu;
class QMBRMessage;
class QMBRStatus;
class QMBRStatusAltCell;
namespace kit {
class ActivityIndicatorView;
class Button;
class RefreshControl;
class Notification;
}  // namespace kit

// What the tweet detail is opened with when a row is tapped or stepped to. It travels to the
// "detail" screen kind as its parameters.
struct QMBRTweetShowRequest {
    std::string tweetId;                  // the retweet wrapper's id, for a retweet
    std::shared_ptr<QMBRMessage> message;  // the tweet shown (the retweeted one for a retweet)
    std::string rtScreenName;             // who retweeted, for a retweet
    std::string rtTweetId;                // the wrapper's id when the signed-in account retweeted
    bool cameFromSearch = false;
    int32_t timelineIndex = -1;
    // The list's tweets the detail steps through (gap rows left out, retweets as the tweets they
    // carry) and the shown tweet's place among them.
    std::vector<std::shared_ptr<QMBRMessage>> neighbours;
    int32_t neighbourIndex = 0;

    kit::Value params() const;
    static QMBRTweetShowRequest fromParams(const kit::Value& params);
};

class QMBRResultsTimelineViewControllerTableViewController;
class QMBRTimelinePreviews;
namespace kit {
class PreviewingContext;
}
namespace kit {
class BarButtonItem;
class PopoverMenu;
class ProgressOverlay;
class TextField;
}  // namespace kit

class QMBRTimelineViewController : public kit::TableViewController,
                                   public QMBRTimelineDelegate,
                                   public QMBRStatusAltCellRoot,
                                   public QMBRRowFocusListener,
                                   public virtual CorvanaTimelineSection {
public:
    static constexpr int32_t kPageRows = 20;
    static constexpr double kFooterHeight = 55;
    static constexpr double kFooterSpinnerSize = 25;
    static constexpr double kLoadingSpinnerSize = 70;
    static constexpr double kGapRowHeight = 44;
    // How far below its top a list still counts as read to the top (a wheel's last step, rounding).
    static constexpr double kAtTopTolerance = 4;
    static constexpr double kMuffledRowBase = 44;
    static constexpr double kReadTrackTick = 0.2;
    static constexpr int32_t kReadTrackRun = 5;      // a run above this marks the row read
    static constexpr double kCheckDelay = 0.3;       // saved position and marker checks, and their scrolls
    static constexpr int32_t kCheckRetries = 4;      // retries after the first check
    static constexpr double kDeferredReload = 0.5;   // reload retry while row actions are open
    static constexpr double kLocalPositionDelay = 2;
    static constexpr double kSyncDisplayDelay = 5;
    static constexpr double kReadTrackStopDelay = 2;
    // A drag released this far above the top (offset y at or below it) is a long pull: the refresh
    // control refreshes, and the release sound and mark-read rule go with it.
    static constexpr double kPullBase = -256;
    static constexpr double kReleaseThreshold = kPullBase - 49;
    static constexpr const char* kGapReuseRequested = "cell_gap";
    static constexpr const char* kGapReuseIdentifier = "gap_cell";
    static constexpr const char* kMuffledReuseIdentifier = "muffled_cell";
    static constexpr const char* kLoadMoreLabel = "Load more Tweets";
    static constexpr const char* kMoreButtonNormalImage = "more_button_subtle_normal.png";
    static constexpr const char* kMoreButtonPushedImage = "more_button_subtle_pushed.png";
    // An archive file that is not an archive of rows is renamed with this suffix and left for inspection.
    static constexpr const char* kUnreadableArchiveSuffix = kit::setaside::kSuffix;

    explicit QMBRTimelineViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);
    ~QMBRTimelineViewController() override;

    // ---- Timeline ----
    // Creates the screen's timeline with this screen as owner. An archive file that exists but does not
    // read as a list of rows is renamed aside first, so the screen starts empty instead of failing.
    std::shared_ptr<QMBRTimeline> makeTimeline(const std::string& archiveFilename);
    void setTimeline(std::shared_ptr<QMBRTimeline> timeline) { m_timeline = std::move(timeline); }
    std::shared_ptr<QMBRTimeline> timeline() const override { return m_timeline; }
    void refreshByPullDown() override { pulldownRefresh(); }
    void showNextNewRowsAtTop() override;
    // Moves an unreadable archive file aside; true when it did.
    static bool setAsideUnreadableArchive(const std::string& path);

    // ---- Lifecycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override { checkSavedPosition(); }
    void didMoveToParentViewController(kit::ViewController* parent) override;
    virtual void setupTableView();
    // Whether a row's height changes only with the row itself (or the height settings): then rows
    // coming and going leave the other rows' heights as the table has them. Screens whose heights
    // depend on anything else (a row's neighbours, the theme) answer false.
    virtual bool rowHeightsFollowRows() const { return true; }
    virtual void setupNavigationBar() {}
    void fontSizeChanged();
    void statusChanged(const kit::Value& info);
    // The row text size in points for a text-size setting (14 outside 0..7).
    static int32_t fontSizeForTextSize(int64_t textSize);
    // The inline media mode for an inlineImages setting (0 outside 1..5).
    static int32_t inlinePhotosForSetting(int64_t inlineImages);
    void scrollToTop();
    // With "hideNavSwipe" on, the navigation bar gives way on a swipe up while the screen shows and
    // comes back on a swipe down; this hears each of those swipes. The list has no toolbar: whichever
    // way the bar went, one left by another screen (or brought back with the bar) stays hidden.
    void swipeGesture(kit::GestureRecognizer& recognizer);
    // Brings back a navigation bar a swipe hid (the list scrolled back to its top).
    void showBarHiddenBySwipe();
    void updateLocalPosition() override;
    void deselectAllRows();
    void toggleNinjaMode(bool on);
    void updateColorCategories();
    void updateMuffles();
    std::vector<std::string> hashTagsInTimeline() const;
    std::vector<std::string> screenNamesInTimeline() const;
    // The signed-in account's avatar address from the accounts table (the last of its rows), or none.
    static std::optional<std::string> getProfileImageForAccount();

    // ---- Requests, paging and gaps ----
    virtual void pulldownRefresh();
    virtual void reloadButton();
    virtual void updateFooterView();
    std::shared_ptr<kit::View> moreTweetView();
    std::shared_ptr<kit::View> autopagerizeView();
    void setMoreButtonNormal(bool normal);
    void footerActivityIndicator(bool on);
    void moreTweet();
    virtual void autopagerize() { loadNextPage(); }
    virtual void loadNextPage();
    // The id of the last (oldest) row, if any.
    std::optional<std::string> oldestStatusId() const;
    void insertNowloadingViewIfNeeds();
    void removeNowloadingView();
    virtual void hideReloadButton() { endRefreshing(); }
    virtual void setReloadButtonNormal(bool normal) { (void)normal; }
    void addTimelineGap(const std::shared_ptr<QMBRMessage>& message) override;
    void reloadTable() override;
    void tlUpdate(const std::shared_ptr<QMBRStatus>& status);
    void showErrorBar(const std::string& text) override;

    // Timeline delegate. The two request hooks are empty: each screen issues its own requests.
    void timelineRequestForPageSince_id(QMBRTimeline&, int32_t, const std::string&) override {}
    void timelineRequestForPageSince_idMax_id(QMBRTimeline&, int32_t, const std::string&,
                                              const std::string&) override {}
    void timelineClientBegin(QMBRTimeline& timeline, const Client& client) override;
    void timelineClientEnd(QMBRTimeline& timeline, const Client& client) override;
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;
    void timelineClientFailed(QMBRTimeline& timeline, const Client& client) override;
    void timelineClientFailedWithError(QMBRTimeline& timeline, const Client& client,
                                       const std::string& error) override;
    void timelineClientRequiresRefresh(QMBRTimeline& timeline, const Client& client) override;
    // The lowest row on screen: trimming to the cap never takes a row in view.
    std::optional<std::string> timelineReadingStatusId(QMBRTimeline&) override;

    // The table's pull-to-refresh control, once the view has loaded (none on screens that take it
    // away). Beginning and ending a screen without one does nothing.
    std::shared_ptr<kit::RefreshControl> refreshControl() const;
    bool isRefreshing() const;
    void beginRefreshing();
    void endRefreshing();
    // Grey spokes on light themes, white on dark ones.
    void applyRefreshControlStyle();

    // ---- Row heights ----
    virtual double cellHeightForIndex(int32_t index) { return cellHeightForIndexContainsMedia(index, false); }
    double cellHeightForIndexContainsMedia(int32_t index, bool containsMedia);
    // The height of a tweet row for a message under the current settings.
    double heightForMessage(const QMBRMessage& message, bool containsMedia) const;
    // The row kinds that take fixed heights.
    static bool isGapMessage(const QMBRMessage& message);
    bool isMuffledRow(const QMBRMessage& message) const;
    // Measured heights are kept per row and settings; the table asks for every row's height at each
    // reload. Whoever rewrites a row's content drops its height (or all of them).
    void invalidateHeightCache() {
        m_heightCache.clear();
        m_rowHeightCache.clear();
    }
    void invalidateHeightForRow(const QMBRStatus* row) {
        m_heightCache.erase(row);
        m_rowHeightCache.erase(row);
    }
    // Rows of a page inserted above the visible area whose heights are still estimated; they are measured
    // a few at a time on later turns of the main loop, the content offset following so nothing on screen
    // moves.
    size_t pendingHeightCount() const { return m_unmeasured.size(); }
    static constexpr size_t kMeasureBatch = 16;
    // A long timeline shown for the first time (the archive at launch) measures only its first rows
    // before it is drawn, those that fill the window and one more, at most this many; the others start
    // with estimated heights and are measured a batch a frame from shortly after, or at once when they
    // scroll into view.
    static constexpr int32_t kRowsMeasuredAtOnce = 30;
    static constexpr double kDeferredMeasureDelay = 0.25;
    static constexpr double kDeferredMeasureGap = 1.0 / 60;

    // ---- Table ----
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::vector<kit::TableViewRowAction> tableViewEditActionsForRowAtIndexPath(kit::TableView&,
                                                                              const kit::IndexPath&) override;
    void tableViewWillBeginEditingRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        m_preventLinks = true;
    }
    void tableViewDidEndEditingRowAtIndexPath(kit::TableView&, std::optional<kit::IndexPath>) override {
        m_preventLinks = false;
    }
    void selectTweet(int32_t row);
    void selectPreviousTweet(const std::string& statusId);
    void selectNextTweet(const std::string& statusId);
    // What a tapped row opens the "detail" screen kind with.
    QMBRTweetShowRequest tweetShowRequestForRow(int32_t row) const;
    // Whether VoiceOver runs (five swipe actions instead of three).
    static bool isVoiceOverRunning();

    // Tweet row root.
    void goToStatus(const std::shared_ptr<QMBRMessage>& message) override;
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                               kit::View* imageView) override;
    void normalScreenTimeline() override;
    void voiceOverFocusedIndex(int32_t index) override { m_voSelectedRow = index; }
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return shared_from_this(); }

    // ---- Links, menus and mutes (QMBRTimelineViewControllerLinks.cpp, ...Menus.cpp, ...Mutes.cpp) ----
    // A tapped link of a row ("link", "message" in the notification's object) and a held one ("link",
    // "message", "statusId", "view", "rect"); observed while the screen is on screen.
    void handleTweetNotification(const kit::Value& object);
    void handleTweetLongPressNotification(const kit::Value& object);
    void goToPageLink(const std::shared_ptr<QMBRMessage>& message, const std::string& link) {
        goToPageLinkImageView(message, link, nullptr);
    }
    // A web link that is not media: by "browserMode" outside, in Chrome, or through the link router.
    virtual void goToPage(const std::string& link);
    void goToUser(const std::shared_ptr<QMBRMessage>& message) override;
    void goToProfile(const std::string& screenName);
    void goToRelatedTweets(const std::string& statusId);
    void openLink(const std::string& url);
    // A link of an older photo service or of Twitter's pictures (short video and MobyPicture links
    // are not).
    static bool isImage(const std::string& link);
    // The image viewer's Next and Back: the neighbouring photo of the list, 0.5 s after the viewer
    // went; nothing outside the list.
    void imageViewerDidPressNext(const std::shared_ptr<QMBRMessage>& message, const std::vector<std::string>& images,
                                 int64_t index);
    void imageViewerDidPressPrevious(const std::shared_ptr<QMBRMessage>& message,
                                     const std::vector<std::string>& images, int64_t index);
    // A chosen entry of a shown menu: deselects the row and runs the entry's action.
    void actionSheetClickedButton(const QMBRMenu& entries, const std::string& title);
    // The menu on screen, if any (tests choose its entries by title).
    std::shared_ptr<kit::PopoverMenu> shownMenu() const { return m_shownMenu.lock(); }
    // Duration codes "d", "w", "m", "f". A name starting with "@" mutes a user, with "#" a hashtag.
    // The row is stored first; the toast and "addFilter" follow only when it was stored.
    bool muteUserLength(const std::string& name, const std::string& code);
    bool muteKeywordLength(const std::string& keyword, const std::string& code);
    bool muteAppLength(const std::string& app, const std::string& code);
    // Removes the mute of "@name" or "#tag" (exact name, any case) for the current account; the
    // Twitter mute is lifted too when asked.
    bool unmute(const std::string& title, bool withTwitter = false);
    // The expiry stored for a duration code at `now` (seconds since 1970); none for "f".
    static std::optional<double> muteExpiry(const std::string& code, double now);
    // Whether a current mute filter covers "@name" or "#tag" (ignoring case).
    static bool isMuted(const std::string& title);

    // ---- Read later (QMBRTimelineViewControllerReadLater.cpp) ----
    // Saves the link to the read-later service the settings name ("instaPaperType": 1 Pocket,
    // 2 Readability, else Instapaper) with the saved user name and password, under the overlay.
    void readLaterLink(const std::shared_ptr<QMBRMessage>& message, const std::string& link);
    // The overlay of read-later work, once made.
    const std::shared_ptr<kit::ProgressOverlay>& overlay() const { return m_overlay; }

    // ---- Keyboard, VoiceOver and search (QMBRTimelineViewControllerKeyboard.cpp) ----
    std::vector<kit::KeyCommand> keyCommands() override;
    void nextTweet();
    void previousTweet();
    void composeTweet();
    void focusSearch();
    // The navigation bar's search button: the search bar, reached without a keyboard shortcut.
    // Added beside whatever the screen puts on the right each time the screen appears.
    void addSearchButton();
    const std::shared_ptr<kit::BarButtonItem>& searchButton() const { return m_searchButton; }
    // The focused row's tweet cell on screen acts as its own quick buttons would.
    void menuReply();
    void menuRt();
    void menuFav();
    // Builds the search bar (the table's header) and the results table over the list.
    void loadSearchController();
    void updateSearchResults();
    virtual void filterContentForSearchText(const std::string& text);
    // The in-memory rule: text contains it (any case), or the author's name starts with it (any case
    // and accents); gap rows never match.
    static bool statusMatchesSearch(const QMBRStatus& row, const std::string& lowerSearch);
    const std::vector<std::shared_ptr<QMBRStatus>>& filteredTimeline() const { return m_filteredTimeline; }
    const std::shared_ptr<kit::TextField>& searchBar() const { return m_searchBar; }
    const std::shared_ptr<QMBRResultsTimelineViewControllerTableViewController>& resultsTableViewController() const {
        return m_results;
    }
    void setVoSelectedRow(int32_t row) { m_voSelectedRow = row; }

    // ---- Full screen, compose button and error bar (QMBRTimelineViewControllerFullScreen.cpp) ----
    void toggleFullScreenTimeline();
    void accelerometerSensorDetected() { toggleFullScreenTimeline(); }
    void fullScreenTimeline();
    bool isFullScreen() const { return !m_tableViewSuperView.expired(); }
    // The compose button on the right of the bar; it opens the tweet composer unless a screen that
    // composes something else gives its own action.
    void setupPostButton(std::function<void()> action = {});
    void postButton();
    void addErrorBar();
    void showMessageBar(const std::string& text);
    void hideErrorBar();
    const std::shared_ptr<kit::View>& errorView() const { return m_errorView; }

    // ---- Read tracking and badge ----
    virtual bool doReadTrack();
    void startReadTrackTimer();
    void stopReadTrackTimer();
    bool readTrackTimerActivated() const;
    static bool instantReadTrackSupported();
    virtual void updateBadge();
    virtual void clearButton();
    // The sheet that offers marking all read and scrolling (top, first unread, remote marker), anchored
    // at the middle of the view given, or of the screen's own view.
    void askMarkAsRead(const std::shared_ptr<kit::View>& view = nullptr);
    // The direct-message conversation list offers only marking in that sheet.
    virtual bool isDMCombinedScreen() const { return false; }
    // The badge last shown: 0 when none.
    int32_t shownBadgeCount() const { return m_shownBadge; }
    // The section container's badge for this screen (side bar); the tab-bar items are set here.
    virtual void sectionBadgeChanged(int32_t count) { (void)count; }
    // Shows the screen's count in its section's entries again. A rebuilt interface (a theme change,
    // a memory warning) puts the screen into a new section stack whose entries start without a count; the screen does
    // this when it joins a stack.
    virtual void showBadgeInSectionEntries() { updateBadge(); }
    // The "Delete Thread" swipe action of a direct-message row; screens that list threads act on it.
    virtual void deleteDMThread(const kit::IndexPath& indexPath) { (void)indexPath; }
    // The delete a swiped direct-message row offers: "Delete Thread", handled by deleteDMThread. A
    // screen whose rows are single messages offers its own.
    virtual kit::TableViewRowAction directMessageDeleteAction();
    // Optional sync hook the scroll handlers schedule on screens that keep a remote read position.
    virtual bool implementsUpdateSyncAndDisplay() const { return false; }
    virtual void updateSyncAndDisplay() {}

    void scrollViewDidScroll(kit::ScrollView&) override;
    void scrollViewWillBeginDragging(kit::ScrollView&) override;
    void scrollViewDidEndDraggingWillDecelerate(kit::ScrollView&, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView&) override;
    void scrollViewDidScrollToTop(kit::ScrollView&) override;

    // ---- Saved position and remote marker ----
    std::optional<std::string> statusIdAtScrollPosition();
    std::optional<std::string> statusIdAtScrollPosition() const override {
        return const_cast<QMBRTimelineViewController*>(this)->statusIdAtScrollPosition();
    }
    void checkSavedPosition() override;
    void checkSyncStatus() override;
    int32_t removeSyncStatus() const;
    void moveSyncStatus(int32_t previousRow);
    // Removes the rows a newly added mute filter matches, where the filter switches apply it to this
    // screen's kind, and saves the archive.
    void removeTweetsMatchingFilter(const QMBRFilter& filter);
    void removeTweetsMatchingFilter(const std::shared_ptr<QMBRFilter>& filter) override {
        if (filter) removeTweetsMatchingFilter(*filter);
    }
    // Removals other screens announce: the row (or the user's rows) go, the archive is saved in the
    // background and the table reloads. An id not in the timeline changes nothing.
    void removeStatus(const std::string& statusId) override;
    void removeStatusesForUser(const std::string& screenName) override;
    bool isTimelineActive() const override { return m_timeline && m_timeline->isClientActive(); }
    std::string positionName() const override { return positionKey(); }

    // ---- Fields ----
    int32_t fontSize() const { return m_fontSize; }
    int32_t fontSpacing() const { return m_fontSpacing; }
    int32_t inlinePhotos() const { return m_inlinePhotos; }
    bool resetCells() const { return m_resetCells; }
    void setResetCells(bool v) override { m_resetCells = v; }
    bool wantReload() const { return m_wantReload; }
    void setWantReload(bool v) { m_wantReload = v; }
    bool firstLoad() const { return m_firstLoad; }
    void setFirstLoad(bool v) { m_firstLoad = v; }
    bool disableColorize() const { return m_disableColorize; }
    void setDisableColorize(bool v) { m_disableColorize = v; }
    bool badge_enable() const { return m_badgeEnable; }
    void setBadge_enable(bool v) { m_badgeEnable = v; }
    bool isSearch() const { return m_isSearch; }
    const std::shared_ptr<kit::PreviewingContext>& previewingContext() const { return m_previewing; }
    void setIsSearch(bool v) { m_isSearch = v; }
    bool isMentionsScreen() const { return m_isMentionsScreen; }
    void setIsMentionsScreen(bool v) { m_isMentionsScreen = v; }
    bool enable_read() const { return m_enableRead; }
    bool shouldRestorePosition() const { return m_shouldRestorePosition; }
    void setShouldRestorePosition(bool v) { m_shouldRestorePosition = v; }
    bool hasScrolledToMarker() const { return m_hasScrolledToMarker; }
    void setHasScrolledToMarker(bool v) override { m_hasScrolledToMarker = v; }
    bool dontScrollToPosition() const { return m_dontScrollToPosition; }
    bool syncUpdated() const { return m_syncUpdated; }
    void setSyncUpdated(bool v) override { m_syncUpdated = v; }
    int32_t positionCheckCount() const { return m_positionCheckCount; }
    int32_t syncCheckCount() const { return m_syncCheckCount; }
    void setSyncCheckCount(int32_t v) override { m_syncCheckCount = v; }
    const std::optional<std::string>& lastTopStatusId() const { return m_lastTopStatusId; }
    void setLastTopStatusId(std::optional<std::string> v) { m_lastTopStatusId = std::move(v); }
    const std::string& gapSinceId() const { return m_gapSinceId; }
    bool preventLinks() const { return m_preventLinks; }
    void setPreventLinks(bool v) { m_preventLinks = v; }
    bool preventTweetView() const { return m_preventTweetView; }
    void setPreventTweetView(bool v) { m_preventTweetView = v; }
    int32_t voSelectedRow() const { return m_voSelectedRow; }
    bool notificationSent() const { return m_notificationSent; }
    int32_t readTrackContinueCounter() const { return m_readTrackContinueCounter; }
    const std::shared_ptr<kit::Button>& moreButton() const { return m_moreButton; }
    const std::shared_ptr<kit::ActivityIndicatorView>& footerActivityIndicatorView() const { return m_footerSpinner; }
    const std::shared_ptr<kit::ActivityIndicatorView>& nowloadingView() const { return m_nowloading; }
    // The screen's key for its saved position: its class name.
    virtual std::string positionKey() const { return className(); }
    // The lock that marking a tapped row read and the automatic gap scan share.
    std::recursive_mutex& screenLock() { return m_screenLock; }

protected:
    std::shared_ptr<QMBRTimelineViewController> self() {
        return std::static_pointer_cast<QMBRTimelineViewController>(shared_from_this());
    }
    // The row a tweet, gap or muffled cell shows.
    static std::shared_ptr<QMBRStatus> statusOfCell(const std::shared_ptr<kit::TableViewCell>& cell);
    void reloadKeepingReadingRow();
    // Takes in the merged rows with the list at its top, the newest rows in view.
    void showNewRowsAtTop();
    // The table's rows as it last counted them, to tell the rows of a merge apart from those it shows.
    // The first visible row's status and its distance from the top edge.
    struct ScreenAnchor {
        std::shared_ptr<QMBRStatus> row;
        double screenY = 0;
    };
    bool insertKeepingReadingRow(const std::vector<ScreenAnchor>& anchors);
    void measurePendingHeights(size_t budget, double gap = 0);
    void measureVisibleEstimates();
    void deferHeightsBelowFirstRows();
    void applyMeasuredHeights(const std::vector<std::pair<int32_t, double>>& estimated);
    bool isHeightPending(const QMBRStatus* row) const;
    // Places the row with the mean of the heights measured so far, until it is measured.
    void markHeightPending(const std::shared_ptr<QMBRStatus>& row);
    std::vector<ScreenAnchor> screenAnchors();
    void restoreAnchors(const std::vector<ScreenAnchor>& anchors);
    void renumberVisibleCells();
    void startGapFill(int32_t row);
    void updateOffsets();
    // A visible row's player that is not playing starts again, when either auto-play setting is on.
    void autoPlayCell(QMBRStatusAltCell& cell);
    // Every visible row with a player: pointed at its tweet's video again and playing (on
    // appearance), or stopped (on leaving).
    void playVisibleMovies();
    void stopVisibleMovies();
    // A full reload with the timeline's updating flag set around it.
    void reloadWithUpdating();
    // A full reload of the table. One that follows a request for new cells (a theme change) makes
    // every visible cell anew and drops the old ones left in the reuse pool; later reloads and
    // inserted rows reuse cells again.
    void reloadCells();
    void applyAppearance();
    void openTweetDetail(int32_t row, bool animated);
    void autoFillGap();
    void scheduleLocalPosition();
    void scheduleSyncDisplay();
    bool isBottomInView();
    std::vector<std::shared_ptr<QMBRStatus>> visibleTweetRows();
    // Hiding the bars on swipe, switched on as the screen appears when the setting asks for it, and off
    // as it goes, with a hidden bar shown again: the next screen finds its bars.
    void startHidingBarsOnSwipe();
    void stopHidingBarsOnSwipe(bool animated);

private:
    struct HeightEntry {
        std::weak_ptr<QMBRStatus> row;
        double height = 0;
    };
    struct HeightSettings {
        double width = 0;
        int32_t fontSize = 0, spacing = 0, inlinePhotos = 0, textSize = 0, fontType = 0;
        bool autoLink = false, showHiddenMetadata = false, quickActionButtons = false, quotedTweets = false,
             muffleRetweets = false;
        bool operator==(const HeightSettings&) const = default;
    };
    HeightSettings heightSettings() const;
    void checkHeightSettings();

    std::shared_ptr<QMBRTimeline> m_timeline;
    // Press previews of the rows (registered when the view loads).
    std::shared_ptr<QMBRTimelinePreviews> m_previews;
    std::shared_ptr<kit::PreviewingContext> m_previewing;
    int32_t m_theme = 0;
    int32_t m_fontSize = 14;
    int32_t m_fontSpacing = 0;
    int32_t m_inlinePhotos = 0;
    bool m_resetCells = false;
    bool m_wantReload = false;
    // Rows merged or removed while the screen was off screen, for the list to take in when it shows.
    bool m_listBehind = false;
    // The next rows to arrive show at the top of the list (the user's own tweet just sent, the list
    // read to its top); cleared by the next page, whatever it brings.
    bool m_nextNewRowsAtTop = false;
    bool m_firstLoad = true;
    bool m_disableColorize = false;
    bool m_badgeEnable = false;
    bool m_isSearch = false;
    bool m_isMentionsScreen = false;
    bool m_playSound = true;
    bool m_enableRead = false;
    bool m_shouldRestorePosition = true;
    bool m_hasScrolledToMarker = false;
    bool m_dontScrollToPosition = false;
    bool m_syncUpdated = false;
    bool m_isFullScreen = false;
    bool m_preventLinks = false;
    bool m_hidesBarsOnSwipe = false;  // this screen switched hiding on and has not switched it off
    std::weak_ptr<kit::GestureRecognizer> m_swipeHeardFrom;  // the recognizer this screen is a target of
    bool m_preventTweetView = false;
    bool m_notificationSent = false;
    bool m_reload = false;
    int32_t m_positionCheckCount = 0;
    int32_t m_syncCheckCount = 0;
    int32_t m_voSelectedRow = 0;
    int32_t m_readTrackContinueCounter = 0;
    int32_t m_shownBadge = 0;
    std::optional<std::string> m_lastTopStatusId;
    // Automatic paging at the end of what the service holds: the oldest row an older page was asked
    // from (until the next scroll at the bottom sees the answer), and whether that page brought nothing
    // older.
    std::optional<std::string> m_olderPageFrom;
    bool m_olderPagesEnded = false;
    std::string m_gapSinceId;
    std::shared_ptr<kit::Button> m_moreButton;
    std::shared_ptr<kit::ActivityIndicatorView> m_footerSpinner;
    std::shared_ptr<kit::ActivityIndicatorView> m_nowloading;
    std::recursive_mutex m_screenLock;

    kit::Timer m_readTrackTimer;
    kit::Token m_readTrackStop;
    kit::Token m_localPositionCall;
    kit::Token m_syncDisplayCall;
    kit::Token m_positionCheckCall;
    kit::Token m_syncCheckCall;
    std::vector<kit::Token> m_delayedCalls;
    kit::Token m_deferredReload;
    kit::Token m_fontObserver;
    kit::Token m_statusChangeObserver;
    kit::Token m_longTweetObserver;
    kit::Token m_archiveLoadedObserver;
    std::vector<kit::Token> m_tlRetries;

    std::unordered_map<const QMBRStatus*, HeightEntry> m_heightCache;     // tweet-row heights
    std::unordered_map<const QMBRStatus*, HeightEntry> m_rowHeightCache;  // what the table was told
    std::vector<const QMBRStatus*> m_shownRows;
    // Rows placed with an estimated height, each with the estimate it was placed with: the estimate
    // stays the row's height until it is measured, whatever is measured meanwhile.
    struct PendingHeight {
        std::weak_ptr<QMBRStatus> row;
        double estimate = 100;
    };
    std::unordered_map<const QMBRStatus*, PendingHeight> m_unmeasured;
    double m_measuredSum = 0;
    int64_t m_measuredCount = 0;
    kit::Token m_measureCall;
    bool m_measuringVisible = false;
    HeightSettings m_heightSettings;

    // Links, menus, search and full screen.
    void observeLinkNotifications();
    void showPhotoViewer(const std::shared_ptr<QMBRMessage>& message, const std::string& link, kit::View* imageView);
    // Shows `menu` with the entries of `entries`, each running its own action when chosen.
    void showMenu(const std::shared_ptr<kit::PopoverMenu>& menu, std::shared_ptr<const QMBRMenu> entries,
                  kit::View* view, kit::Rect rect);
    // An action on this screen and the menu it is an entry of, while both are there.
    std::function<void()> menuAction(const std::shared_ptr<kit::PopoverMenu>& sheet,
                                     std::function<void(QMBRTimelineViewController&, kit::PopoverMenu&)> fn);
    // What the Mute, Open with Mobilizer, Share Link and Share Photo entries do once their menu
    // has gone; a menu that follows opens at `anchor`/`at`, where the first one was.
    void offerMuteDurations(const std::string& title, std::shared_ptr<kit::View> anchor, kit::Rect at);
    void offerMobilizers(const std::string& title, std::shared_ptr<kit::View> anchor, kit::Rect at);
    void shareLinkLater(const std::string& title, const std::string& statusId, std::shared_ptr<kit::View> anchor,
                        kit::Rect at);
    void sharePhotoLater(const std::string& title, std::shared_ptr<kit::View> anchor, kit::Rect at);
    void later(double seconds, std::function<void()> fn);
    kit::Token m_linkObserver, m_longPressObserver;
    std::weak_ptr<kit::PopoverMenu> m_shownMenu;
    class ReadLaterListener;
    void readLaterFinished(const std::string& sentTo, const std::string& errorTitle, const std::string& errorText);
    std::shared_ptr<kit::ProgressOverlay> m_overlay;
    std::shared_ptr<ReadLaterListener> m_readLater;
    kit::Token m_overlayHide;
    std::vector<std::pair<kit::Token, std::shared_ptr<bool>>> m_actionCalls;  // delayed menu work, and whether it ran
    std::vector<std::shared_ptr<QMBRStatus>> m_filteredTimeline;
    std::shared_ptr<kit::TextField> m_searchBar;
    std::shared_ptr<kit::BarButtonItem> m_searchButton;
    std::shared_ptr<QMBRResultsTimelineViewControllerTableViewController> m_results;
    std::weak_ptr<kit::View> m_tableViewSuperView;
    kit::Rect m_tableViewOriginalFrame;
    std::shared_ptr<kit::View> m_errorView;
    bool m_errorVisible = false;
};

// A timeline screen the section containers' bar gestures act on (a double tap and a long press on the
// side bar or the tab bar), in the given role.
template <CorvanaBarGestureScreen::Role R>
class QMBRBarGestureTimeline : public QMBRTimelineViewController, public CorvanaBarGestureScreen {
public:
    using QMBRTimelineViewController::QMBRTimelineViewController;
    Role barGestureRole() const override { return R; }
    void scrollToTop() override { QMBRTimelineViewController::scrollToTop(); }
    using QMBRTimelineViewController::askMarkAsRead;
    void askMarkAsRead(kit::ViewController&) override { QMBRTimelineViewController::askMarkAsRead(); }
};
