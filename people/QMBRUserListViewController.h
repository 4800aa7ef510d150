#pragma once
// A list of people paged by cursor: the first page with cursor "-1", the next page only when the
// user scrolls past the last row, nothing more once the cursor is "0". This screen lists the people
// a user follows ("Following"); QMBRUserListFollowersViewController lists a user's followers. Other
// lists of people derive from it and change the request (requestPageWithCursor), the title and
// whether the search bar shows.
//
// The search bar filters the rows already loaded by a prefix of the name or screen name, ignoring
// case and diacritics; a non-empty search text shows the matching rows in place of all rows.
//
// Main thread only; the paging flag is the only guard against overlapping requests.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/components/PatternView.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/TableViewController.h"
#include "kit/ui/TextField.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/QMBRToastSink.h"

class QMBRUser;

class QMBRUserListViewController : public kit::TableViewController, public QMBRTwitterUserClientDelegate {
public:
    QMBRUserListViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}
    static std::shared_ptr<QMBRUserListViewController> init() { return std::make_shared<QMBRUserListViewController>(); }

    const std::string& screenName() const { return m_screenName; }
    void setScreenName(std::string name) { m_screenName = std::move(name); }
    const std::string& currentCursor() const { return m_currentCursor; }
    void setCurrentCursor(std::string c) { m_currentCursor = std::move(c); }
    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    void setUsers(std::vector<std::shared_ptr<QMBRUser>> u) { m_users = std::move(u); }
    const std::vector<std::shared_ptr<QMBRUser>>& filteredUsers() const { return m_filteredUsers; }
    // A page request is outstanding (on from creation until the first page arrives).
    bool paging() const { return m_paging; }
    // The spinner footer shown under the rows while a further page loads.
    const std::shared_ptr<kit::View>& loadingView() const { return m_loadingView; }
    // Null on lists without a search bar.
    const std::shared_ptr<kit::TextField>& searchBar() const { return m_searchBar; }
    // The search text the rows are filtered with; empty shows every loaded row.
    const std::string& searchText() const { return m_searchText; }
    bool isSearching() const { return !m_searchText.empty(); }

    // Borrows a users client, makes this screen its delegate and asks for the page of the cursor.
    void getUserInfoWithCursor(const std::string& cursor);

    // Filters the loaded rows with the text and shows the result (what typing into the bar does).
    void searchTextChanged(const std::string& text);
    void filterContentForSearchText(const std::string& text);
    // Whether the screen name or the name begins with the text, ignoring case and diacritics.
    static bool userMatchesSearchText(const QMBRUser& user, const std::string& text);

    // The user a row of the table shows (the search results while searching).
    std::shared_ptr<QMBRUser> userAtRow(int64_t row) const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // The themes whose lists of people stand on the dark linen.
    static bool isLinenTheme();
    // The view behind the table on lists that show the dark linen (null on the others).
    const std::shared_ptr<kit::PatternView>& backdrop() const { return m_backdrop; }

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44.0; }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void scrollViewDidScroll(kit::ScrollView&) override;

    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    // A failed page changes nothing but is told: paging stays on, so no further page is asked for.
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override {
        if (auto toasts = QMBRToastSink::shared()) toasts->showError("Error", client.failureText("The list of users could not be loaded."));
    }

protected:
    // What the list asks for; the following list's request by default.
    virtual void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor);
    virtual std::string listTitle() const { return "Following"; }
    virtual bool showsSearchBar() const { return true; }
    // Whether the table stands on a backdrop that shows the dark linen in the linen themes (7 and 8).
    virtual bool showsLinenInDarkThemes() const { return false; }
    // The rows' own background: white on most lists; the similar and suggested lists leave it clear.
    virtual std::optional<kit::Color> rowBackgroundColor() const { return kit::Color::whiteColor(); }
    // Opens the person's profile on this screen's navigation stack.
    virtual void openUser(const std::shared_ptr<QMBRUser>& user);
    // Appends a page the client delivered and takes its next cursor.
    void appendPage(const std::vector<std::shared_ptr<QMBRUser>>& users, const std::string& nextCursor);

private:
    void setupTableView();
    void buildLoadingView();

    std::string m_screenName;
    std::string m_currentCursor = "-1";
    std::vector<std::shared_ptr<QMBRUser>> m_users;
    std::vector<std::shared_ptr<QMBRUser>> m_filteredUsers;
    bool m_paging = true;
    int32_t m_currentPage = 1;
    std::shared_ptr<kit::View> m_loadingView;
    std::shared_ptr<kit::ActivityIndicatorView> m_spinner;
    std::shared_ptr<kit::TextField> m_searchBar;
    std::string m_searchText;
    std::shared_ptr<kit::PatternView> m_backdrop;
};

class QMBRUserListFollowersViewController : public QMBRUserListViewController {
public:
    static std::shared_ptr<QMBRUserListFollowersViewController> init() {
        return std::make_shared<QMBRUserListFollowersViewController>();
    }

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override;
    std::string listTitle() const override { return "Followers"; }
};
