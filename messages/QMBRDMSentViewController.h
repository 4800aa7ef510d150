#pragma once
// The sent direct messages: the timeline that owns them and their per-account archive, made once at
// launch and never shown. After a load that inserted rows the conversation list rebuilds and
// "DMRefreshed" is posted. Main thread only.
#include <memory>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRDMCombinedViewController;

class QMBRDMSentViewController : public QMBRTimelineViewController {
public:
    static constexpr const char* kArchiveFirstAccount = "direct_message_sent.plist";
    static constexpr const char* kArchiveOtherAccount = "dm_sent_%@.plist";

    static std::shared_ptr<QMBRDMSentViewController> init();
    static std::string archiveFilenameForAccount(const std::string& accountId);
    const std::string& inboxFileName() const { return m_inboxFileName; }

    void setCombinedViewController(std::weak_ptr<QMBRDMCombinedViewController> c) { m_combined = std::move(c); }

    void resetTimeline() override;
    void setupNavigationBar() override;

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;

private:
    void makeSentTimeline();

    std::string m_inboxFileName;
    std::weak_ptr<QMBRDMCombinedViewController> m_combined;
    bool m_loadingArchive = false;
};
