#pragma once
// One conversation's direct messages as ordinary tweet rows, newest first, over the rows of the
// received and sent timelines, with pull-to-refresh, read tracking, the section badge and a reply
// button that prepares a direct message to the partner. Rebuilt on "DMRefreshed" while shown. The
// chat-bubble thread serves conversations in the app; this screen is for whoever opens it. Main
// thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Token.h"
#include "timelines/QMBRTimelineViewController.h"

class QMBRDMInboxViewController;
class QMBRDMSentViewController;

class QMBRDMConversationViewController : public QMBRTimelineViewController {
public:
    static constexpr double kThemeExtra = 35;

    static std::shared_ptr<QMBRDMConversationViewController> init(std::string passedUser,
                                                                  std::weak_ptr<QMBRDMInboxViewController> inbox,
                                                                  std::weak_ptr<QMBRDMSentViewController> sent);

    const std::string& passedUser() const { return m_passedUser; }
    const std::vector<std::shared_ptr<QMBRStatus>>& convoArray() const { return m_convoArray; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void setupNavigationBar() override;
    void pulldownRefresh() override;
    // "DMRefreshed": the rows again from both timelines.
    void hideReloadButton() override;
    void resetTimeline() override;
    bool doReadTrack() override;
    // A conversation keeps its messages: it has no clear button.
    void clearButton() override {}
    // Prepares a direct message to the partner and opens the composer.
    void postButton();

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool rowHeightsFollowRows() const override { return false; }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    void rebuild();

    std::string m_passedUser;
    std::weak_ptr<QMBRDMInboxViewController> m_inbox;
    std::weak_ptr<QMBRDMSentViewController> m_sent;
    std::vector<std::shared_ptr<QMBRStatus>> m_convoArray;
    kit::Token m_refreshObserver;
};
