#pragma once
// "Push Sleep Time": a quiet period in which the push server sends nothing. Kept in the user
// defaults and the current account's row; "Sync" sends it to the push server, which takes the
// times in UTC.
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Date.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/DatePicker.h"
#include "net/QMBRExternalServicesClient.h"
#include "settings/UICTableViewController.h"

namespace kit {
class ProgressOverlay;
}

class QMBRPushSleepViewController : public UICTableViewController, public QMBRExternalServicesClientDelegate {
public:
    QMBRPushSleepViewController();

    // "yyyy-MM-dd HH:mm:00 Z" in the device's zone, as the accounts row keeps a time; empty for none.
    static std::string rowTime(const std::optional<kit::Date>& date);

    void setupPrototypes() override;
    void setupNavButtons() override;
    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override { return section == 0 ? 1 : 2; }
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void doneButtonPushed() override;
    // The time picker's "Done": mode 0 the start, 1 the end.
    void pickerViewControllerDidDisappear(kit::Date date, int32_t mode);
    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override;
    void externalServicesClientFailed(QMBRExternalServicesClient& client) override;

protected:
    bool setsRowAccessories() const override { return false; }

private:
    void hideOverlaySoon();
    void alert(const std::string& message);
    std::shared_ptr<kit::ProgressOverlay> m_overlay;
    kit::Token m_overlayHide;
};

// "Set time": picks the start or the end of the quiet period.
class QMBRPushSleepSelectViewController : public kit::ViewController {
public:
    void setMyViewController(std::weak_ptr<QMBRPushSleepViewController> v) { m_myViewController = std::move(v); }
    void setMode(int32_t mode) { m_mode = mode; }
    void setDate(std::optional<kit::Date> date) { m_date = date; }
    const std::shared_ptr<kit::DatePicker>& datePickerView() const { return m_datePickerView; }

    void viewDidLoad() override;
    void scheduleButtonPushed();
    void cancelButtonPushed();

private:
    std::weak_ptr<QMBRPushSleepViewController> m_myViewController;
    std::shared_ptr<kit::DatePicker> m_datePickerView;
    int32_t m_mode = 0;
    std::optional<kit::Date> m_date;
};
