#pragma once
// What the accounts drawer and the accounts screen share: the stored accounts read row by row from
// the accounts table, their profiles refreshed from Twitter, switching the current account, adding
// one through the sign-in and deleting one. The two screens differ in looks and in what a tap does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/ui/TableViewController.h"
#include "model/QMBRAccountsTable.h"

class QMBRUser;
class QMBRSignInFlow;
class windowOverlay;

class QMBRAccountsListController : public kit::TableViewController {
public:
    static constexpr const char* kAccountCellIdentifier = "fuga";
    static constexpr double kSwitchDelay = 0.1;
    static constexpr double kAddDelay = 0.5;

    QMBRAccountsListController();
    ~QMBRAccountsListController() override;

    // Row i of every list belongs to the same account, in ascending row id.
    const std::vector<QMBRAccountsTable::Row>& rows() const { return m_rows; }
    // The user shown for each row (built from the row, replaced by a refreshed profile).
    const std::vector<std::shared_ptr<QMBRUser>>& accountScreenNames() const { return m_users; }

    // Re-reads the lists and reloads the table.
    void getAccounts();
    // Asks Twitter for every stored account's profile when online.
    void refreshProfiles();
    void getUserInfo(const std::string& screenName);
    // A profile arrived: stored in the account's row and shown.
    void userInfoArrived(const std::vector<std::shared_ptr<QMBRUser>>& users);

    // The first half of a switch: refused while timelines load; otherwise the defaults name the
    // row's account and switchAccount() follows a moment later.
    void switchToAccountAtRow(size_t row);
    virtual void switchAccount();
    // Refused for the current account and while offline; otherwise unregisters it at the push
    // server and deletes its row, drafts and hashtags.
    void deleteAccountAtRow(size_t row);
    // Starts the sign-in for another account.
    void addButtonPushed();
    // Alerts when offline; the caller goes on either way.
    static void checkNetwork();
    static bool isOnline();

    bool isCurrentAccountRow(size_t row) const;
    const std::shared_ptr<windowOverlay>& overlay() const { return m_overlay; }
    const std::shared_ptr<QMBRSignInFlow>& signInFlow() const { return m_signIn; }

    void viewDidLoad() override;

protected:
    // Called after getAccounts read the rows (the drawer shows the current banner from them).
    virtual void accountsLoaded() {}
    // The profile of the current account arrived with this banner.
    virtual void currentBannerArrived(const std::string& bannerUrl) { (void)bannerUrl; }
    // The controller that presents the sign-in page.
    virtual std::shared_ptr<kit::ViewController> signInPresenter();
    void showOverlay(const std::string& text, bool spinner);
    void hideOverlay();
    kit::TableView& table() { return *tableView(); }

    std::vector<QMBRAccountsTable::Row> m_rows;
    std::vector<std::shared_ptr<QMBRUser>> m_users;

private:
    class UserClientDelegate;
    std::shared_ptr<UserClientDelegate> m_clientDelegate;
    std::shared_ptr<windowOverlay> m_overlay;
    std::shared_ptr<QMBRSignInFlow> m_signIn;
    kit::Token m_pending;
};
