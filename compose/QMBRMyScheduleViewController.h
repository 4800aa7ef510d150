#pragma once
// The tweets waiting at the scheduling service, reloaded on every appearance; a swipe deletes one at
// the service, and the row comes back with an alert when the service did not delete it.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

class QMBRSchedule;
class QMBRErrorViewController;

class QMBRMyScheduleViewController : public kit::TableViewController {
public:
    QMBRMyScheduleViewController();

    void getSchedule();
    // Deletes the entry of a row; false when it cannot start (no connection: alert, row kept).
    bool deleteRow(int64_t row);

    const std::vector<std::shared_ptr<QMBRSchedule>>& statuses() const { return m_statuses; }
    bool isLoading() const { return m_loading; }
    bool showsEmptyState() const { return m_showsEmptyState; }
    // The empty-state screen laid over the table while the list is empty, else null.
    std::shared_ptr<QMBRErrorViewController> emptyState() const { return m_emptyState; }
    // Deletes in flight, so a caller can wait for them.
    int pendingDeletes() const { return m_pendingDeletes; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return int64_t(m_statuses.size()); }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath& p) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) override;

private:
    class Listener;
    void listLoaded(std::vector<std::shared_ptr<QMBRSchedule>> list);
    void listFailed();
    void deleteFailed(const std::shared_ptr<QMBRSchedule>& entry, size_t index);
    void showAlert(const std::string& title, const std::string& message, const std::string& button);
    void updateEmptyState();

    std::vector<std::shared_ptr<QMBRSchedule>> m_statuses;
    bool m_loading = false;
    bool m_showsEmptyState = false;
    std::shared_ptr<QMBRErrorViewController> m_emptyState;
    int m_pendingDeletes = 0;
};
