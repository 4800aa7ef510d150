#pragma once
// The Retweets section: the signed-in account's tweets that others retweeted. Every appearance shows the
// archive first and asks for the newest page again; a tap on a row opens the people who retweeted that
// tweet, never the tweet itself. Made once at launch. Main thread only.
#include <memory>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRReTweetViewController : public QMBRTimelineViewController {
public:
    static constexpr const char* kFirstArchiveFormat = "retweets_others_%@.plist";
    static constexpr const char* kArchiveFormat = "retweets_yours_%@.plist";
    static constexpr const char* kTitle = "My Tweets, Retweeted";

    static std::shared_ptr<QMBRReTweetViewController> init();

    const std::string& currentUserId() const { return m_currentUserId; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Reads the account's archive into a new timeline and asks for page 1.
    void getTL();

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;

private:
    void applySettings(const std::shared_ptr<QMBRTimeline>& t);

    std::string m_currentUserId;
};
