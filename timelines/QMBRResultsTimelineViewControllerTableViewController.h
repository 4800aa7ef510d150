#pragma once
// The table over a timeline screen that lists the rows matching the text typed into its search bar.
// It draws them with the tweet row, sizes them by the screen's height rule and opens the tweet detail
// of a tapped row on the screen's navigation stack. Requests its rows send to their owner are either
// answered here (leaving full screen), passed to the screen when harmless (opening links, profiles),
// or ignored (anything that edits the screen's rows by index, such as adding a gap).
#include <memory>
#include <unordered_map>
#include <vector>

#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/ui/TableViewController.h"

class QMBRStatus;
class QMBRTimelineViewController;

class QMBRResultsTimelineViewControllerTableViewController : public kit::TableViewController,
                                                             public QMBRStatusAltCellRoot {
public:
    QMBRResultsTimelineViewControllerTableViewController();

    std::vector<std::shared_ptr<QMBRStatus>> matchingResultsArray() const { return m_matching; }
    void setMatchingResultsArray(std::vector<std::shared_ptr<QMBRStatus>> rows) { m_matching = std::move(rows); }
    std::shared_ptr<QMBRTimelineViewController> parentViewControllers() const { return m_parent.lock(); }
    void setParentViewControllers(std::weak_ptr<QMBRTimelineViewController> p) { m_parent = std::move(p); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return int64_t(m_matching.size()); }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    double cellHeightForIndexContainsMedia(int32_t index, bool containsMedia) const;

    // Tweet row root.
    void goToStatus(const std::shared_ptr<QMBRMessage>& message) override;
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                               kit::View* imageView) override;
    void normalScreenTimeline() override;
    // The matches are shown over the searched list: what a row opens goes on that list's stack.
    std::shared_ptr<kit::ViewController> statusCellScreen() override;
    void goToUser(const std::shared_ptr<QMBRMessage>& message) override;

private:
    void applyAppearance();
    std::vector<std::shared_ptr<QMBRStatus>> m_matching;
    // Heights of rows already measured for this table at the width they were measured at: each
    // keystroke asks for every match's height, and most matches were matches a keystroke ago.
    struct Measured {
        std::weak_ptr<QMBRStatus> row;
        double height = 0;
    };
    std::unordered_map<const QMBRStatus*, Measured> m_heights;
    double m_heightsWidth = -1;
    std::weak_ptr<QMBRTimelineViewController> m_parent;
};
