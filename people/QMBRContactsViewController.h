#pragma once
// The contacts picker: choose a Twitter user from the signed-in account's following list, its
// followers, or a user search, and hand it back to compose or to the message list as text ("@name",
// or the bare name for a direct message), or pick several for a Follow Friday tweet. Without a screen
// (beginCaching) it is the loader that fills the per-account contacts archive which compose's
// autocomplete and the search completion read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "net/QMBRTwitterUserClient.h"

class QMBRUser;
namespace kit {
class BarButtonItem;
class TextField;
}  // namespace kit

// Who receives the picked text. Compose takes the first form, the message list the second.
class QMBRContactsViewControllerDelegate {
public:
    virtual ~QMBRContactsViewControllerDelegate() = default;
    // An empty text means nothing was picked.
    virtual void contactViewControllerDidDisappearIsDM(const std::string& text, bool isDM) {
        (void)text;
        (void)isDM;
    }
    virtual void contactViewControllerDidDisappearUserIdIsDM(const std::string& text, const std::string& userId,
                                                             bool isDM) {
        (void)text;
        (void)userId;
        (void)isDM;
    }
};

class QMBRContactsViewController : public kit::TableViewController, public QMBRTwitterUserClientDelegate {
public:
    enum DisplayType : int32_t { Following = 0, Followers = 1, Search = 2 };
    static constexpr int64_t kDefaultContactPages = 6;

    QMBRContactsViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}
    static std::shared_ptr<QMBRContactsViewController> init() { return std::make_shared<QMBRContactsViewController>(); }

    // "contacts.plist" for the account "1", else "<accountId>-contacts.plist", in the timeline cache.
    static std::string archivePathForAccount(const std::string& accountId);
    // The archive of the current account (empty when missing or unreadable).
    static std::vector<std::shared_ptr<QMBRUser>> contactsOfCurrentAccount();

    // ---- Set by the opener ----
    int32_t displayType() const { return m_displayType; }
    void setDisplayType(int32_t t) { m_displayType = t; }
    bool isModal() const { return m_isModal; }
    void setIsModal(bool v) { m_isModal = v; }
    bool isFF() const { return m_isFF; }
    void setIsFF(bool v) { m_isFF = v; }
    bool dmMode() const { return m_dmMode; }
    void setDmMode(bool v) { m_dmMode = v; }
    const std::string& searchKeyword() const { return m_searchKeyword; }
    void setSearchKeyword(std::string k) { m_searchKeyword = std::move(k); }
    void setPostViewController(std::weak_ptr<QMBRContactsViewControllerDelegate> d) { m_post = std::move(d); }
    void setDmViewController(std::weak_ptr<QMBRContactsViewControllerDelegate> d) { m_dm = std::move(d); }

    // ---- State ----
    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    const std::vector<std::shared_ptr<QMBRUser>>& filteredUsers() const { return m_filteredUsers; }
    const std::shared_ptr<kit::TextField>& searchBar() const { return m_searchBar; }
    const std::string& currentCursor() const { return m_currentCursor; }
    bool paging() const { return m_paging; }
    int32_t loadAgain() const { return m_loadAgain; }
    bool ffMode() const { return m_ffMode; }
    bool isHidden() const { return m_isHidden; }
    const std::shared_ptr<kit::BarButtonItem>& ffButton() const { return m_ffButton; }
    // Whether the "#FF" item is on the bar: only where the answer can be a tweet.
    bool offersFollowFriday() const;

    // ---- Operations ----
    void beginCaching();
    // Stops the page request under way, if any: the chain of pages ends there, reporting nothing.
    void cancelLoading();
    // Whether a page request of this picker is under way.
    bool isLoading() const;
    void getUserInfoWithCursor(const std::string& cursor);
    void reloadContacts();
    void ffAction();
    void doneButtonPushed();
    void loadArchive();
    void saveArchive() const;
    // The local filter: rows whose screen name or name begins with the text (case and accents ignored).
    void filterContentForSearchText(const std::string& text);
    // Picks the user of a row (of the filter's results while filtering).
    void pickRow(int64_t row, bool fromFilter);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void scrollViewDidScroll(kit::ScrollView&) override;

    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override;

private:
    void send(const std::string& text, const std::string& userId, bool isDM);
    void close();
    void showSpinner(bool spinning);
    // The "#FF" item becomes "Done" (or back), with the prompt and the dimmed search bar.
    void showFollowFridaySelection(bool on);
    std::shared_ptr<QMBRContactsViewController> self();
    bool filtering() const { return !m_filterText.empty(); }

    int32_t m_displayType = Following;
    bool m_isModal = true, m_isFF = false, m_dmMode = false, m_isHidden = false;
    std::string m_searchKeyword, m_screenName;
    std::string m_currentCursor = "-1";
    std::vector<std::shared_ptr<QMBRUser>> m_users, m_filteredUsers;
    std::string m_filterText;
    std::weak_ptr<QMBRContactsViewControllerDelegate> m_post, m_dm;
    bool m_paging = true, m_ffMode = false;
    int32_t m_loadAgain = 1;
    int32_t m_switchIndex = 0;
    std::shared_ptr<kit::BarButtonItem> m_ffButton, m_refreshButton, m_reloadingButton;
    std::shared_ptr<kit::TextField> m_searchBar;
    std::shared_ptr<kit::View> m_loadingView;
    // The client of the page request under way (it holds this picker until it answers).
    std::weak_ptr<QMBRTwitterUserClient> m_client;
};
