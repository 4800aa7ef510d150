#pragma once
// The received direct messages: the timeline that owns them and their per-account archive, made once
// at launch and never shown. It loads pages of received messages, counts the unread ones for the
// Messages section's badge, tells the conversation list to rebuild after new rows, announces loads
// with "DMRefreshed" and keeps the direct-message push registration current. Main thread only.
#include <memory>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRDMCombinedViewController;

class QMBRDMInboxViewController : public QMBRTimelineViewController {
public:
    static constexpr const char* kArchiveFirstAccount = "direct_message.plist";
    static constexpr const char* kArchiveOtherAccount = "direct_message_%@.plist";
    static constexpr const char* kDMRefreshed = "DMRefreshed";

    static std::shared_ptr<QMBRDMInboxViewController> init();
    static std::string archiveFilenameForAccount(const std::string& accountId);
    const std::string& inboxFileName() const { return m_inboxFileName; }

    void setCombinedViewController(std::weak_ptr<QMBRDMCombinedViewController> c) { m_combined = std::move(c); }
    std::shared_ptr<QMBRDMCombinedViewController> combinedViewController() const { return m_combined.lock(); }

    void resetTimeline() override;
    void updatePush();
    void allRead();
    void hideReloadButton() override;
    void setupNavigationBar() override;
    // The Messages section's badge lives on the conversation list's items.
    void sectionBadgeChanged(int32_t count) override;

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;
    void timelineClientFailed(QMBRTimeline& timeline, const Client& client) override;
    void timelineClientFailedWithError(QMBRTimeline& timeline, const Client& client,
                                       const std::string& error) override;
    // The conversation list's refresh ends with this timeline's load, whatever became of it.
    void timelineClientEnd(QMBRTimeline& timeline, const Client& client) override;

private:
    void makeInboxTimeline();

    std::string m_inboxFileName;
    std::weak_ptr<QMBRDMCombinedViewController> m_combined;
    bool m_loadingArchive = false;
};
