#pragma once
// The Lists section's screen: the current account's Twitter lists in three segments (owned,
// subscribed, added to), paged by cursor, each segment remembered in an archive per account so the
// last known lists show at once. Opens a list's timeline, creates lists and deletes owned ones.
//
// Each page request carries the segment and a generation; a reply for an earlier segment or an
// earlier first page is dropped, and a switch starts the new segment from its first page.
#include <cstdint>
#include <memory>
#include <string>

#include "services/CorvanaHomeScreen.h"
#include "people/QMBRListPagedViewController.h"

namespace kit {
class SegmentedControl;
class BarButtonItem;
}  // namespace kit

// A section screen too, so that the application delegate resets it on an account switch; it has no
// timeline of its own.
class QMBRListMineViewController : public QMBRListPagedViewController, public virtual CorvanaTimelineSection {
public:
    enum Segment : int32_t { MyLists = 0, Subscribed = 1, AddedTo = 2 };
    static constexpr const char* kArchiveFormat = "%@-lists-%d.plist";

    static std::shared_ptr<QMBRListMineViewController> initWithStyle();

    // The archive of a segment for an account: "<accountId>-lists-<segment>.plist" in the timeline cache.
    static std::string archivePathForSegment(const std::string& accountId, int32_t segment);

    const std::string& screenName() const { return m_screenName; }
    bool subs() const { return m_subs; }
    bool mentions() const { return m_mentions; }
    Segment selectedSegment() const;
    const std::shared_ptr<kit::SegmentedControl>& buttonBarSegmentedControl() const { return m_segments; }
    const std::shared_ptr<kit::BarButtonItem>& saveButton() const { return m_saveButton; }

    // The account changed: the screen starts over at "My Lists" of the new account, at once when it
    // is on screen, else at its next appearance.
    void resetTimeline() override;
    bool resetPending() const { return m_resetTL; }
    std::shared_ptr<QMBRTimeline> timeline() const override { return nullptr; }
    void reloadTable() override;
    // A list was created: the selected segment starts again from its first page.
    void listCreateViewControllerDidDisappear();
    void togglePickers();
    // Opens the create form (in a popover from the add button).
    void actionButtonAction();
    void getListInfoWithCursor(const std::string& cursor) override;

    // ---- Lifecycle and table ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath&) override;

private:
    void loadArchive(int32_t segment);
    void saveArchive(int32_t segment) const;
    void pageArrived(QMBRTwitterListClient& client, int32_t segment);
    void deleteFailed(const std::shared_ptr<QMBRList>& list, size_t index, uint64_t generation);
    // A new first page of the selected segment: the cursor starts over, replies to older requests
    // are dropped.
    void restartSegment();
    void applyTheme();
    void performReset();
    std::shared_ptr<QMBRListMineViewController> self();

    std::string m_screenName;
    bool m_subs = false, m_mentions = false, m_resetTL = false;
    uint64_t m_generation = 0;
    std::shared_ptr<kit::SegmentedControl> m_segments;
    std::shared_ptr<kit::BarButtonItem> m_saveButton;
};
