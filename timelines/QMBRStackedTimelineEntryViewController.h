#pragma once
// One author's rows picked from the home timeline, opened from a stack of the stacked timeline. The rows
// are a snapshot taken when the view loads; it loads nothing, and a tap opens the tweet. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "timelines/QMBRTimelineViewController.h"

class QMBRStackedTimelineViewController;

class QMBRStackedTimelineEntryViewController : public QMBRTimelineViewController {
public:
    // The author and the home screen; an empty name gives a bare screen.
    static std::shared_ptr<QMBRStackedTimelineEntryViewController> initWithScreenNameAndTimeline(
        const std::string& screenName, std::shared_ptr<QMBRTimelineViewController> home);

    const std::string& passedUser() const { return m_passedUser; }
    const std::vector<std::shared_ptr<QMBRStatus>>& convoArray() const { return m_convo; }
    void setStackedTimelineViewController(std::weak_ptr<QMBRStackedTimelineViewController> s) {
        m_stacked = std::move(s);
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupNavigationBar() override;
    // An entry shows the stacked screen's rows; that screen resets them on an account switch.
    void resetTimeline() override {}
    void updateFooterView() override;

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool rowHeightsFollowRows() const override { return false; }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    std::string m_passedUser;
    std::shared_ptr<QMBRTimelineViewController> m_friends;
    std::weak_ptr<QMBRStackedTimelineViewController> m_stacked;
    std::vector<std::shared_ptr<QMBRStatus>> m_convo;
};
