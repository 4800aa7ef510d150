#pragma once
// The root of the Search section: a search field with the scopes Tweets, People and Nearby over a list
// of the account's saved searches, the discovery screens (moments, trends, nearby, blocked users) and
// suggested users, and the popular news tweets around the user ("#Trending near you"). Typing shows
// the completion list; Return opens a tweet, user or nearby search.
//
// Saved searches show from the account's archive at once and are fetched again on an appearance or a
// pull at most every 600 s.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/location/LocationManager.h"
#include "kit/ui/TableViewController.h"
#include "kit/ui/TextField.h"
#include "kit/foundation/Value.h"

class QMBRSavedSearches;
struct QMBRRequestFailure;
class QMBRSearchCompleteTableViewController;
class QMBRTopTweets;
class QMBRUser;
namespace kit {
class RefreshControl;
class SegmentedControl;
}

class QMBRSearchMenuViewController : public kit::TableViewController,
                                     public kit::TextFieldDelegate,
                                     public kit::LocationManagerDelegate {
public:
    static constexpr double kReloadInterval = 600;
    // Posted when the user has saved a search on the account: the list asks for the account's saved
    // searches again (at once when on screen, else when it next appears), interval or not.
    static constexpr const char* kSavedSearchesChangedNotification = "savedSearchesChanged";
    // A drag released this far beyond the top of the list is a pull to refresh.
    static constexpr double kPullDistance = 60;

    static std::shared_ptr<QMBRSearchMenuViewController> init();
    QMBRSearchMenuViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

    // "savesearches.plist" for the account "1", else "<id>-savesearches.plist".
    static std::string savedSearchesArchiveName(const std::string& accountId);
    // Users whose screen name or name starts with the text, ignoring case and accents, in list order.
    static std::vector<std::shared_ptr<QMBRUser>> usersMatching(const std::vector<std::shared_ptr<QMBRUser>>& users,
                                                                const std::string& text);

    void runSearch(const std::string& phrase);
    void focusSearch();
    // Command-F ("Run Search") puts the focus into the search field.
    std::vector<kit::KeyCommand> keyCommands() override;

    // ---- Saved searches ----
    void loadArchive();
    void saveArchive() const;
    void getBookmarks();
    void savedSearchesChanged();
    void deleteBookmarkAtRow(int64_t row);
    const std::optional<std::vector<std::shared_ptr<QMBRSavedSearches>>>& bookmarks() const { return m_bookmarks; }
    const std::optional<double>& lastReloadTime() const { return m_lastReloadTime; }
    // The pull's action: the saved searches (when due) and the popular tweets again.
    void refresh();
    // From a pull until what it asked for has come back (or nothing was asked); the refresh control
    // turns for as long.
    bool isRefreshing() const { return m_refreshing; }
    std::shared_ptr<kit::RefreshControl> refreshControl() const;

    // ---- Field, scopes and completion ----
    const std::shared_ptr<kit::TextField>& searchField() const { return m_searchField; }
    const std::shared_ptr<kit::SegmentedControl>& scopeControl() const { return m_scopeControl; }
    int64_t selectedScope() const;
    void setSelectedScope(int64_t scope);
    const std::shared_ptr<QMBRSearchCompleteTableViewController>& resultsViewController() const { return m_results; }
    bool isShowingCompletion() const;
    // The text changed (typed or set): friends are filtered and the completion list shows it.
    void searchTextChanged();
    void searchButtonClicked();
    void loadContactArchive();
    void filterContentForUser(const std::string& text);

    const std::vector<std::string>& hashTags() const { return m_hashTags; }
    void setHashTags(std::vector<std::string> tags) { m_hashTags = std::move(tags); }
    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    const std::vector<std::shared_ptr<QMBRUser>>& filteredUsers() const { return m_filteredUsers; }
    const std::string& currentLocationa() const { return m_currentLocationa; }

    // Opens what a completion row stands for.
    void openCompletion(int64_t scope, int64_t section, int64_t row);

    // ---- Screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    int64_t numberOfSectionsInTableView(kit::TableView&) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    // Header titles drawn in the theme's secondary text colour, inset like the rows.
    std::shared_ptr<kit::View> tableViewViewForHeaderInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                     const kit::IndexPath&) override;

    bool textFieldShouldReturn(kit::TextField&) override;
    void textFieldDidBeginEditing(kit::TextField&) override;

    // ---- Location (the position shown for the Nearby scope) ----
    void locationManagerDidUpdateLocation(kit::LocationManager&, const kit::LocationFix& fix) override;
    void locationManagerDidFail(kit::LocationManager&, const std::string& error) override;
    const std::shared_ptr<kit::LocationManager>& locationManager() const { return m_locationManager; }
    // The popular tweets near the user; their place is looked up once, on the first fix (or failure).
    const std::shared_ptr<QMBRTopTweets>& topTweets() const { return m_topTweets; }
    // A link tapped in a popular tweet's text (heard while the screen is shown): a user, a hashtag
    // search, or the page, picture or video, as in the timelines. The row itself does not open.
    void handleTweetNotification(const kit::Value& object);

private:
    // The saved-search list's answer: the records, or why there are none.
    void savedSearchesFound(const std::vector<kit::Value>& results);
    void savedSearchesFailed(const QMBRRequestFailure& failure);
    // The completion rows worked out again and, while they show, this screen's table reloaded.
    void reloadCompletion();
    std::shared_ptr<QMBRSearchMenuViewController> self() {
        return std::static_pointer_cast<QMBRSearchMenuViewController>(shared_from_this());
    }
    void startLocation();
    void endRefreshingWhenIdle();
    // The list request alone, without the popular tweets or the interval.
    void requestSavedSearches();
    // The refresh control's action.
    void pulled();
    void showCompletion(bool show);
    void applyTheme();

    std::optional<std::vector<std::shared_ptr<QMBRSavedSearches>>> m_bookmarks;
    std::optional<double> m_lastReloadTime;
    bool m_savedSearchesChanged = false;
    kit::Token m_savedSearchObserver;
    bool m_bookmarksLoading = false;
    bool m_refreshing = false;
    std::string m_currentScreenName;
    std::vector<std::string> m_hashTags;
    std::vector<std::shared_ptr<QMBRUser>> m_users;
    std::vector<std::shared_ptr<QMBRUser>> m_filteredUsers;
    bool m_usersLoaded = false;
    std::string m_currentLocationa;
    std::shared_ptr<kit::LocationManager> m_locationManager;
    std::shared_ptr<QMBRTopTweets> m_topTweets;
    bool m_firstLoad = true;
    std::shared_ptr<kit::TextField> m_searchField;
    std::shared_ptr<kit::SegmentedControl> m_scopeControl;
    std::shared_ptr<QMBRSearchCompleteTableViewController> m_results;
    // While the user types, the list shows the completion rows in place of the menu's own.
    bool m_completionActive = false;
    kit::Token m_linkObserver;
    bool m_linkTapped = false;  // the tap that hit a link is not also a tap on its row
};
