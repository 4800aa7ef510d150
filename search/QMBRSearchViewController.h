#pragma once
// The results of a tweet search, newest first, as an ordinary timeline: a search field for a new
// phrase, result filters as search operators, and an options menu (save the search on the account,
// tweet the phrase, mute it, filter the results). A saved search keeps its rows in an archive.
//
// Callers make it with init() (or initWithSavedSearch), hand it the phrase with passSearchPhrase and
// push it; the search runs when the screen is shown.
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "net/QMBRTwitterClientDelegate.h"
#include "timelines/QMBRTimelineViewController.h"

class QMBRMenu;
class windowOverlay;
namespace kit {
class AlertController;
class BarButtonItem;
}

class QMBRSearchViewController : public QMBRBarGestureTimeline<CorvanaBarGestureScreen::Role::ScrollToTopOnly>,
                                 public kit::TextFieldDelegate {
public:
    static constexpr const char* kFilters[] = {"filter:images", "filter:videos", "filter:news",
                                               "filter:links",  "filter:replies", "filter:verified"};

    static std::shared_ptr<QMBRSearchViewController> init();
    static std::shared_ptr<QMBRSearchViewController> initWithSavedSearch(const std::string& savedSearchId);
    // "<account id>_savedsearch_<id>.plist": always with the account id.
    static std::string savedSearchArchiveName(const std::string& accountId, const std::string& savedSearchId);
    // The user-defaults key of a saved search's last load: "lastReload-savedsearch-<id>-<account id>".
    static std::string savedSearchReloadKey(const std::string& accountId, const std::string& savedSearchId);
    // The read-position collection of a saved search ("searches.<id>"); empty for an ordinary search.
    std::string syncCollection() const;

    void passSearchPhrase(const std::string& phrase);
    void beginSearch();
    void filterTimeline() { beginSearch(); }

    // The query text for the paging hook (which may leave retweets out) and for a new search.
    static std::string hookQuery(const std::string& keyword, const std::string& filter, bool blockRetweets);
    static std::string beginQuery(const std::string& keyword, const std::string& filter);

    const std::string& keyword() const { return m_keyword; }
    const std::string& filter() const { return m_filter; }
    const std::string& savedSearchId() const { return m_savedSearchId; }
    const std::string& initSearch() const { return m_initSearch; }
    const std::shared_ptr<kit::TextField>& searchField() const { return m_searchField; }
    const std::shared_ptr<windowOverlay>& overlay() const { return m_overlay; }
    // The options button on the right of the navigation bar, the only item there.
    const std::shared_ptr<kit::BarButtonItem>& saveButton() const { return m_saveButton; }
    // The keyboard's way into the "Search Twitter" field.
    void focusSearchField();

    // The options menu and the filter sheet; the sheet shown last, for tests.
    void saveButtonAction();
    void showFilterSheet();
    void actionSheetClickedButton(const std::string& title);
    // Stores a keyword filter for the phrase, then says so and announces it. False when it could not be
    // stored (an error shows, nothing is announced).
    bool muteSearchResult();
    void saveSearch();
    void tweetSearchResult();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::vector<kit::KeyCommand> keyCommands() override;

    // Read position of a saved search, kept with the sync service when the settings name one.
    void getSync();
    void updateSync();
    bool implementsUpdateSyncAndDisplay() const override { return !syncCollection().empty(); }
    void updateSyncAndDisplay() override;

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string&) override {
        timelineRequestForPageSince_id(t, page, sinceId);
    }
    void timelineClientFailed(QMBRTimeline& timeline, const Client& client) override;

    bool textFieldShouldReturn(kit::TextField& field) override;
    // While the field is being edited a "Cancel" button stands beside it; it takes the keyboard
    // away and empties the field, leaving the results.
    void textFieldDidBeginEditing(kit::TextField& field) override;
    void textFieldDidEndEditing(kit::TextField& field) override;
    void searchCancelled();
    const std::shared_ptr<kit::Button>& searchCancelButton() const { return m_cancelButton; }


private:
    // A results timeline: rows in memory only unless archived, no read tracking, and a pull always
    // asks for the newest page.
    static void configureTimeline(QMBRTimeline& t);
    // The row at the scroll position, else the newest row.
    std::optional<std::string> readingStatusId();
    void requestPage(QMBRTimeline& t, const std::string& query, int32_t page, const std::string& sinceId);
    void presentSheet(const std::shared_ptr<kit::AlertController>& sheet);
    // The options menu and the filter menu, each entry with what choosing it does.
    QMBRMenu optionsMenu();
    QMBRMenu filterMenu();

    std::string m_keyword;
    std::string m_filter;
    std::string m_savedSearchId;
    std::string m_initSearch;
    std::shared_ptr<kit::TextField> m_searchField;
    std::shared_ptr<kit::Button> m_cancelButton;
    void showSearchCancel(bool shown);
    std::shared_ptr<windowOverlay> m_overlay;
    std::shared_ptr<kit::BarButtonItem> m_saveButton;
    kit::Token m_filterSheetDelay;
};
