#pragma once
// The accounts screen: a table of the stored accounts with the current one checked. As the root of
// the Profiles section (profile mode) a tap opens the account's profile; otherwise a tap switches
// to the account. Swipe actions delete, and activate or view the profile.
#include <functional>
#include <memory>
#include <string>

#include "app/QMBRAccountsListController.h"

class QMBRAccountViewController : public QMBRAccountsListController {
public:
    static constexpr uint32_t kActionBlue = 0x4EABF3;

    static std::shared_ptr<QMBRAccountViewController> make() { return std::make_shared<QMBRAccountViewController>(); }

    bool isProfileMode() const { return m_profileMode; }
    void setIsProfileMode(bool on) { m_profileMode = on; }

    // Where an account's profile screen comes from (the people screens install theirs).
    using ProfileScreenFactory = std::function<std::shared_ptr<kit::ViewController>(const std::string& screenName)>;
    static void setProfileScreenFactory(ProfileScreenFactory factory);
    void showProfileAtRow(size_t row);
    void switchAccount() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override {
        return static_cast<int64_t>(m_rows.size());
    }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::vector<kit::TableViewRowAction> tableViewEditActionsForRowAtIndexPath(kit::TableView&,
                                                                               const kit::IndexPath&) override;

private:
    bool m_profileMode = false;
};
