#pragma once
// Tweets kept aside as muted ("Muted Tweets"), in "muted_<account id>.plist" for every account. Rows come
// in through addStatus; it loads nothing. Main thread only.
#include <memory>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRMutedTweetsViewController : public QMBRTimelineViewController {
public:
    static constexpr const char* kArchiveFormat = "muted_%@.plist";

    static std::shared_ptr<QMBRMutedTweetsViewController> inite();
    static std::string archiveFilenameForAccount(const std::string& accountId);

    // Sorts the row in and writes the archive at once, with or without the screen's own timeline.
    void addStatus(const std::shared_ptr<QMBRStatus>& row);
    void removeStatus(const std::string& statusId) override;
    void resetTimeline() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void makeMutedTimeline();
};
