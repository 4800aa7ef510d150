#pragma once
// The unread rows of the home, mentions and direct-message inbox screens in one list ("Unread Tweets"),
// gathered anew at every appearance; its check-mark button marks them all read at their sources.
// Main thread only.
#include <memory>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRUnreadsViewController : public QMBRTimelineViewController {
public:
    static std::shared_ptr<QMBRUnreadsViewController> init();

    void setFriendsViewController(std::weak_ptr<CorvanaTimelineSection> s) { m_friends = std::move(s); }
    void setReplysViewController(std::weak_ptr<CorvanaTimelineSection> s) { m_replys = std::move(s); }
    void setInboxViewController(std::weak_ptr<CorvanaTimelineSection> s) { m_inbox = std::move(s); }

    // A new memory-only timeline holding the sources' unread rows (a row in two sources once).
    void gatherUnread();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void setupNavigationBar() override;
    bool doReadTrack() override { return false; }
    void clearButton() override;

private:
    std::weak_ptr<CorvanaTimelineSection> m_friends, m_replys, m_inbox;
};
