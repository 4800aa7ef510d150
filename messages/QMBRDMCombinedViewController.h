#pragma once
// The Messages section: one row per conversation partner, built from the received and sent
// direct-message timelines (the partner's newest received message is the row), opening a partner's
// thread, deleting a whole conversation, marking everything read and refreshing both timelines. It
// carries the section's unread badge, which the received timeline computes. Made once at launch and
// kept for the run. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "timelines/QMBRTimelineViewController.h"

class QMBRDMInboxViewController;
class QMBRDMSentViewController;
class QMBRDMThreadViewController;
class QMBRDirectMessageViewController;

class QMBRDMCombinedViewController : public QMBRBarGestureTimeline<CorvanaBarGestureScreen::Role::SectionTimeline> {
public:
    static constexpr const char* kDmsRefreshed = "dmsRefreshed";
    static constexpr double kRefreshRequestAge = 30;
    static constexpr double kHeaderHeight = 36;

    static std::shared_ptr<QMBRDMCombinedViewController> init(const std::shared_ptr<QMBRDMInboxViewController>& inbox,
                                                              const std::shared_ptr<QMBRDMSentViewController>& sent);
    QMBRDMCombinedViewController() : QMBRBarGestureTimeline(kit::TableViewStyle::Grouped) {}

    std::shared_ptr<QMBRDMInboxViewController> inboxViewController() const { return m_inbox.lock(); }
    std::shared_ptr<QMBRDMSentViewController> sentViewController() const { return m_sent.lock(); }
    const std::vector<std::shared_ptr<QMBRStatus>>& convoArray() const { return m_convoArray; }
    const std::vector<std::string>& usersArray() const { return m_usersArray; }
    const std::vector<std::shared_ptr<QMBRStatus>>& sentArray() const { return m_sentArray; }
    bool isLoaded() const { return m_isLoaded; }
    bool refreshRequested() const { return m_refreshRequested; }
    void setRefreshRequested(bool v) { m_refreshRequested = v; }
    bool refreshCache() const { return m_refreshCache; }
    void setRefreshCache(bool v) { m_refreshCache = v; }
    double lastRefresh() const { return m_lastRefresh; }

    // ---- Conversations ----
    void insertStatuses() override;
    void resetTimeline() override;
    void pulldownRefresh() override;
    void hideReloadButton() override;
    void clearButton() override;
    bool isDMCombinedScreen() const override { return true; }
    // The received timeline's count on the section's side-bar entry and tab bar items.
    void applySectionBadge(int32_t count);
    // The received timeline recounts and the list shows its count.
    void copyBadge();
    void showBadgeInSectionEntries() override { copyBadge(); }

    // ---- Opening threads ----
    void openConversation(const std::string& screenName, int64_t userId);
    // A row's reply (its button or Ctrl-R) answers in the partner's thread.
    void statusCellOpenDMConversation(const std::string& screenName, int64_t userId) override {
        openConversation(screenName, userId);
    }
    // A new message: the contacts picker chooses the partner.
    void postButton();
    // The picker's answer: "" is a cancelled pick; one leading "@" is dropped; a non-number id is 0.
    void contactViewControllerDidDisappear(const std::string& screenName, const std::string& userId);

    // ---- Deleting a conversation ----
    void deleteDMThread(const kit::IndexPath& indexPath) override;
    // "Yes" in the confirmation: one destroy request per loaded message of the conversation; each row
    // goes when its request succeeded, failures are reported and keep their rows.
    void deleteThreadAtRow(int32_t row);
    size_t pendingDeletes() const { return m_pendingDeletes; }
    // The keyboard's "Delete Thread": asks about the keyboard-selected conversation.
    void menuDeleteThread();

    // Ctrl-N new message, Ctrl-F search, Ctrl-Down / Ctrl-Up next and previous conversation,
    // Ctrl-R reply, Ctrl-D delete the selected conversation.
    std::vector<kit::KeyCommand> keyCommands() override;

    // ---- Screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void setupNavigationBar() override;
    void actionButtonAction();
    // "View by folder": the folder view pushed above the list; the timelines refresh when the list
    // shows again.
    std::shared_ptr<QMBRDirectMessageViewController> viewByFolder();
    bool doReadTrack() override { return false; }
    void updateFooterView() override;
    // Search covers every received message, not only the conversations' newest rows.
    void filterContentForSearchText(const std::string& text) override;
    // One row per partner from both timelines: there is no next page of conversations to ask for.
    void autopagerize() override {}

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool rowHeightsFollowRows() const override { return false; }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForHeaderInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::View> tableViewViewForHeaderInSection(kit::TableView& table, int64_t section) override;

private:
    struct DeleteRun;
    std::shared_ptr<QMBRDMCombinedViewController> me() {
        return std::static_pointer_cast<QMBRDMCombinedViewController>(shared_from_this());
    }
    void makeScratchTimeline();
    void appendAllRows();
    void deleteFinished(const std::shared_ptr<DeleteRun>& run);

    std::weak_ptr<QMBRDMInboxViewController> m_inbox;
    std::weak_ptr<QMBRDMSentViewController> m_sent;
    std::vector<std::shared_ptr<QMBRStatus>> m_convoArray;
    std::vector<std::string> m_usersArray;
    std::vector<std::shared_ptr<QMBRStatus>> m_sentArray;
    std::vector<std::string> m_sentUsersArray;
    bool m_isLoaded = false;
    bool m_refreshRequested = false;
    bool m_refreshCache = false;
    double m_lastRefresh = 0;
    size_t m_pendingDeletes = 0;
    std::unordered_set<const QMBRStatus*> m_scratchRows;  // rows the scratch timeline holds
};
