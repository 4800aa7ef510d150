#pragma once
// The compose screen's accounts chooser: every stored account, a checkmark on each one the tweet
// will go out from. Ticking appends the account to the screen's sending accounts, unticking removes
// it; with one left the screen shows that account, with none the user is told to pick one.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

class QMBRTweetPostViewController;
class QMBRUser;

class QMBRComposeAccountsViewController final : public kit::TableViewController {
public:
    static std::shared_ptr<QMBRComposeAccountsViewController> make(std::weak_ptr<QMBRTweetPostViewController> screen);

    // Reads every stored account, oldest first.
    void setupUserAccounts();
    const std::vector<std::shared_ptr<QMBRUser>>& accounts() const { return m_accounts; }
    const std::vector<std::string>& accountIds() const { return m_accountIds; }

    void viewDidLoad() override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44; }
    std::optional<double> tableViewHeightForHeaderInSection(kit::TableView&, int64_t) override { return 64; }
    std::shared_ptr<kit::View> tableViewViewForHeaderInSection(kit::TableView&, int64_t) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override;

private:
    std::weak_ptr<QMBRTweetPostViewController> m_screen;
    std::vector<std::shared_ptr<QMBRUser>> m_accounts;
    std::vector<std::string> m_accountIds;
};
