#pragma once
// The Stacked section: the home timeline's rows grouped one row per author, in the order of each
// author's newest row, each showing that newest tweet with the number of the author's tweets in place
// of its text. Loads nothing itself: it reads the home screen's rows, rebuilt after every batch the home
// screen receives, and asks the home timeline for pages on pull-to-refresh and load-more. A tap opens
// the author's rows (QMBRStackedTimelineEntryViewController). Made once at launch. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "timelines/QMBRTimelineViewController.h"

class QMBRStackedTimelineViewController : public QMBRTimelineViewController {
public:
    static constexpr double kRowHeight = 60;
    static constexpr const char* kTitle = "Stacked Timeline";
    static constexpr const char* kSearchPlaceholder = "Search home timeline";

    // The stacks over a list of home rows, newest first: parallel arrays, index i is stack i.
    struct Stacks {
        std::vector<std::string> users;   // author screen names as first met
        std::vector<std::string> ids;     // status id of each stack's newest row
        std::vector<std::shared_ptr<QMBRStatus>> rows;  // each stack's newest row
        std::vector<std::string> counts;  // each stack's row count in decimal
    };
    // Authors compare without regard to case; the account's own rows (its exact screen name) form no
    // stack. A gap marker forms a stack of its own.
    static Stacks buildStacks(const std::vector<std::shared_ptr<QMBRStatus>>& homeRows,
                              const std::string& accountScreenName);
    // "1 Tweet", or "%d Tweets" with the count.
    static std::string countLabel(const std::string& count);
    // Home rows whose text contains the search text (both lower-cased) or whose author's name begins
    // with it (case and diacritics ignored); gap markers never match.
    static std::vector<std::shared_ptr<QMBRStatus>> searchRows(const std::vector<std::shared_ptr<QMBRStatus>>& rows,
                                                               const std::string& text);
    // The text size for a text-size setting, as the stack rows use it.
    static int32_t stackFontSize(int64_t textSize) { return fontSizeForTextSize(textSize); }

    static std::shared_ptr<QMBRStackedTimelineViewController> init(std::weak_ptr<QMBRTimelineViewController> home = {});

    // The home screen, not owned. Without one set, the application's home screen once there is one.
    std::shared_ptr<QMBRTimelineViewController> friendsViewController() const;
    void setFriendsViewController(std::weak_ptr<QMBRTimelineViewController> home) { m_friends = std::move(home); }

    const std::vector<std::string>& usersArray() const { return m_stacks.users; }
    const std::vector<std::string>& idArray() const { return m_stacks.ids; }
    const std::vector<std::shared_ptr<QMBRStatus>>& convoArray() const { return m_stacks.rows; }
    const std::vector<std::string>& countArray() const { return m_stacks.counts; }
    bool isLoaded() const { return m_isLoaded; }
    double lastRefresh() const { return m_lastRefresh; }

    // Rebuilds the stacks from the home rows.
    void insertStatuses() override;
    // The home screen took in a batch of rows.
    void homeTimelineUpdated() { insertStatuses(); }
    void hideReloadButton() override;
    // A pull here loads the home timeline; a refused or failed load ends the spinner as a page does.
    void linkedLoadEnded() override { endRefreshing(); }
    void resetTimeline() override;
    void clearButton() override;
    // Sets this section's badge to the home section's.
    void copyBadge();
    void showBadgeInSectionEntries() override { copyBadge(); }
    // Opens compose for a direct message with a recipient picker.
    void postButton();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void setupNavigationBar() override;
    void sectionBadgeChanged(int32_t count) override;

    bool doReadTrack() override { return false; }
    void updateFooterView() override;
    // The stacked rows page through loadNextPage when the list's foot is reached, not by scrolling.
    void autopagerize() override {}
    void loadNextPage() override;
    void pulldownRefresh() override;

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool rowHeightsFollowRows() const override { return false; }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return false; }

private:
    void makeStackTimeline();
    std::shared_ptr<QMBRTimelineViewController> linkedHome();
    void appendHomeRows();

    std::weak_ptr<QMBRTimelineViewController> m_friends;
    std::weak_ptr<QMBRTimelineViewController> m_linkedHome;
    Stacks m_stacks;
    bool m_isLoaded = false;
    double m_lastRefresh = 0;
};
