#pragma once
// "Push Notifications": registration with the system and the push server, the events that cause a
// push, how it is presented, and diagnostics. Every setting changed on the screen goes to the push
// server at once; one changed while a request is out goes again after its reply when it differs
// from what was sent.
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "net/QMBRExternalServicesClient.h"
#include "settings/UICTableViewController.h"

namespace kit {
class ProgressOverlay;
class BarButtonItem;
}  // namespace kit

class QMBRPushViewController : public UICTableViewController, public QMBRExternalServicesClientDelegate {
public:
    QMBRPushViewController();

    const std::string& returnDate() const { return m_returnDate; }
    bool isBusy() const { return m_busy; }
    // The push settings as they are sent, to tell whether they changed while a request was out.
    static std::string pushSettingsSnapshot();

    void setupPrototypes() override;
    void setupNavButtons() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    void doneButtonPushed() override;
    void syncSettings();
    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override;
    void externalServicesClientFailed(QMBRExternalServicesClient& client) override;

protected:
    bool setsRowAccessories() const override { return false; }
    bool reloadsSettingsOnDisappear() const override { return false; }

private:
    std::shared_ptr<QMBRPushViewController> self();
    std::shared_ptr<QMBRExternalServicesClient> client();
    void sendPreferences();
    void endBusy();
    void alert(const std::string& title, const std::string& message);

    std::shared_ptr<kit::ProgressOverlay> m_overlay;
    std::string m_returnDate;
    std::shared_ptr<kit::BarButtonItem> m_doneButton, m_refreshingButton;
    kit::Token m_observer, m_overlayHide;
    bool m_busy = false;
    bool m_preferencesOut = false;
    std::string m_sentSnapshot;
    std::string m_snapshotOnLeave;
};
