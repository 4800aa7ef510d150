#pragma once
// The folder view: received or sent direct messages as one timeline of rows, switched with an
// "Inbox" / "Sent" control in a toolbar above the table, with a reload button that turns into a
// spinner while a page loads. Opened from the conversation list's Options menu; each folder reads
// and writes the same archive as the run's received or sent timeline, in rows of its own. A load
// here marks the conversation list to rebuild when it is next shown. Main thread only.
#include <memory>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRDMCombinedViewController;
namespace kit {
class Button;
class SegmentedControl;
}  // namespace kit

class QMBRDirectMessageViewController : public QMBRTimelineViewController {
public:
    static constexpr double kToolbarHeight = 44;

    static std::shared_ptr<QMBRDirectMessageViewController> init(std::weak_ptr<QMBRDMCombinedViewController> list);

    bool inbox() const { return m_inbox; }
    const std::string& inboxFileName() const { return m_inboxFileName; }
    const std::string& sentFileName() const { return m_sentFileName; }
    const std::shared_ptr<kit::SegmentedControl>& buttonBarSegmentedControl() const { return m_switch; }
    const std::shared_ptr<kit::Button>& reloadButtonView() const { return m_reload; }
    // The toolbar shows the spinner instead of the reload button while a page loads.
    bool showsSpinner() const { return m_spinning; }

    void viewDidLoad() override;
    void setupNavigationBar() override;
    void didReceiveMemoryWarning() override { resetTimeline(); }
    void resetTimeline() override;
    // The switch's action: the other folder's timeline, and its first page.
    void toggleFolder();
    // The reload button: cancels a running load, else asks for the newest page.
    void reloadButton() override;

    // A swiped message row offers "Delete" for that one message in place of the thread deletion.
    kit::TableViewRowAction directMessageDeleteAction() override;
    // Deletes the row's message at the service; only then it leaves this folder and the run's
    // received and sent timelines, whose archives are written. A failure is reported and keeps it.
    void deleteMessageAtRow(int32_t row);
    size_t pendingDeletes() const { return m_pendingDeletes; }

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;
    void timelineClientFailed(QMBRTimeline& timeline, const Client& client) override;
    void timelineClientFailedWithError(QMBRTimeline& timeline, const Client& client,
                                       const std::string& error) override;

private:
    void makeFolderTimeline(bool sent, bool switched);
    void showSpinner(bool spinning);
    void requestFolderPage(QMBRTimeline& t, int32_t page, const std::string& sinceId, const std::string& maxId);

    std::weak_ptr<QMBRDMCombinedViewController> m_list;
    std::string m_inboxFileName, m_sentFileName;
    bool m_inbox = true;
    bool m_spinning = false;
    bool m_loadingArchive = false;
    size_t m_pendingDeletes = 0;
    std::shared_ptr<kit::View> m_toolbar;
    std::shared_ptr<kit::SegmentedControl> m_switch;
    std::shared_ptr<kit::Button> m_reload;
};
