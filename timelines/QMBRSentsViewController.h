#pragma once
// The signed-in account's own tweets ("Sent Messages"), kept per account in "sents.plist" (account "1")
// or "sents_<id>.plist". Nothing shows it; the shell uses it to take a deleted tweet out of the archive.
// Main thread only.
#include <memory>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRSentsViewController : public QMBRTimelineViewController {
public:
    static constexpr const char* kArchiveFirstAccount = "sents.plist";
    static constexpr const char* kArchiveOtherAccount = "sents_%@.plist";
    static constexpr const char* kLogTimeFormat = "lastReload-sents-%@";

    static std::shared_ptr<QMBRSentsViewController> init();
    static std::string archiveFilenameForAccount(const std::string& accountId);

    // Removes the tweet from the archive (through the screen's timeline when it has one) and writes the
    // file at once; an id not in the archive leaves the file untouched.
    void removeStatus(const std::string& statusId) override;
    void resetTimeline() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupNavigationBar() override;
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;

private:
    void makeSentsTimeline();
};
