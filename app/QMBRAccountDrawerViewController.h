#pragma once
// The accounts drawer at the left of the window: the stored accounts (the current one checked)
// and, below them, "Add account" and "Settings". A tap switches to an account; a swipe deletes it.
#include <memory>

#include "app/QMBRAccountsListController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TableViewCell.h"

class QMBRUser;

// One account row: avatar, name, "@name" and, once the profile is known, follower figures and the
// verified and protected badges.
class QMBRAccountDrawerCell : public kit::TableViewCell {
public:
    explicit QMBRAccountDrawerCell(std::string reuseIdentifier);
    std::string className() const override { return "QMBRAccountDrawerCell"; }
    void updateByUserFull(const std::shared_ptr<QMBRUser>& user, bool isEven);
    const std::shared_ptr<QMBRUser>& user() const { return m_user; }
    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    // The badges at the right end of the row, hidden unless the account is verified or protected.
    const std::shared_ptr<kit::ImageView>& verified() const { return m_verified; }
    const std::shared_ptr<kit::ImageView>& protectedAccount() const { return m_protectedAccount; }
    // The texts the row shows, in drawing order (for tests and the accessibility label).
    std::vector<std::string> drawnTexts() const;
    void layoutSubviews() override;
    // The current account's row carries a checkmark in this colour.
    void setChecked(bool checked, kit::Color color);
    bool isChecked() const { return accessoryType() == kit::TableViewCellAccessoryType::Checkmark; }
    // White in the drawer; the accounts screen uses its theme's text colours.
    void setTextColors(kit::Color main, kit::Color figures);

private:
    class DrawnView;
    // The badges' frames for the drawn part's width; the lock steps left of the verified mark.
    void placeBadges();
    kit::Color m_mainColor = kit::Color::whiteColor();
    kit::Color m_figureColor = kit::Color::gray(0.8);
    std::shared_ptr<DrawnView> m_drawn;
    std::shared_ptr<kit::ImageView> m_iconView;
    std::shared_ptr<kit::ImageView> m_verified, m_protectedAccount;
    std::shared_ptr<QMBRUser> m_user;
    bool m_isEven = false;
};

class QMBRAccountDrawerViewController : public QMBRAccountsListController {
public:
    static constexpr const char* kActionCellIdentifier = "fuga3";
    static constexpr double kHeaderHeight = 58;

    static std::shared_ptr<QMBRAccountDrawerViewController> make() {
        return std::make_shared<QMBRAccountDrawerViewController>();
    }

    // The account-switch reset: the lists are read again.
    void resetAccounts() { getAccounts(); }
    // Refreshes every account's profile when online (a timeline screen opened the drawer).
    void reloadInfo() { refreshProfiles(); }
    void settingsButtonPushed();
    void switchAccount() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override { return p.section == 0; }
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath&) override;

protected:
    void accountsLoaded() override;
    void currentBannerArrived(const std::string& bannerUrl) override;
};
