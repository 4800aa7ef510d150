#pragma once
// Liked tweets: the signed-in account's (the Likes section, kept in a per-account archive) or another
// user's (opened from a profile, kept in memory only). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "timelines/QMBRTimelineViewController.h"

class QMBRFavoriteViewController : public QMBRTimelineViewController {
public:
    static constexpr const char* kArchiveFirstAccount = "favorites.plist";
    static constexpr const char* kArchiveOtherAccount = "favorites_%@.plist";
    static constexpr const char* kLogTimeFormat = "lastReload-fav-%@";

    // No screen name: the account's own likes.
    static std::shared_ptr<QMBRFavoriteViewController> initWithScreenName(const std::optional<std::string>& screenName);
    static std::string archiveFilenameForAccount(const std::string& accountId);

    const std::optional<std::string>& screenName() const { return m_screenName; }
    // The name the requests use: the user's, or the signed-in account's.
    const std::string& screenNameInternal() const { return m_screenNameInternal; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupNavigationBar() override;

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;

    // A like taken back elsewhere: the row goes and the archive is written at once. Before the screen
    // has its timeline (the section never shown), the archive file alone loses the row. An id that is
    // not listed changes and writes nothing.
    void removeStatus(const std::string& statusId) override;
    // The account changed: the archive of the account now in use, when the screen has a timeline.
    void resetTimeline() override;

private:
    void makeLikesTimeline();
    void updateNames();

    std::optional<std::string> m_screenName;
    std::string m_screenNameInternal;
};
