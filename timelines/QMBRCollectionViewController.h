#pragma once
// The entries of a Twitter collection ("Custom Timeline"), opened from a link whose path names a
// collection. Loaded once when the view loads: no pull-to-refresh, no paging, kept in memory in the
// collection's own order. Main thread only.
#include <memory>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRCollectionViewController : public QMBRTimelineViewController {
public:
    static constexpr const char* kTitle = "Custom Timeline";

    static std::shared_ptr<QMBRCollectionViewController> init();

    const std::string& timelineId() const { return m_timelineId; }
    void setTimelineId(std::string id) { m_timelineId = std::move(id); }
    // Asks for up to 200 entries of the collection; nothing for an empty id.
    void loadCollection(const std::string& collectionId);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupTableView() override;

private:
    std::string m_timelineId;
};
