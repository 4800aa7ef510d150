#pragma once
// The screen of the Mentions section: the tweets that mention the signed-in account. Like the home
// screen it carries the account's avatar as its left button (tap: accounts drawer, long press: the
// "Timeline" menu), keeps the top in view while the stream is live, and never tints rows with user
// colours. After every batch it refreshes the push registration, and when rows arrive while the
// status bar is hidden it says so in a toast. Made once at launch and kept for the run. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "cells/QMBRMenu.h"
#include "timelines/QMBRTimelineViewController.h"

namespace kit {
class AlertController;
class BarButtonItem;
class ImageView;
}  // namespace kit

class QMBRMentionsViewController : public QMBRBarGestureTimeline<CorvanaBarGestureScreen::Role::SectionTimeline> {
public:
    static constexpr const char* kArchiveFirstAccount = "replies.plist";
    static constexpr const char* kArchiveOtherAccount = "replies_%@.plist";
    static constexpr const char* kLogTimeFormat = "lastReload-Mentions-%@";
    static constexpr const char* kToastTitle = "New mentions";
    static constexpr double kAvatarSize = 32;
    static constexpr double kLongPressDuration = 0.8;
    static constexpr double kPresentDelay = 0.5;

    // The screen with its timeline made over the account's archive.
    static std::shared_ptr<QMBRMentionsViewController> init();
    static std::string archiveFilenameForAccount(const std::string& accountId);
    // The toast's detail for a number of new rows.
    static std::string newMentionsDetail(size_t count);

    void resetTimeline() override;
    void didReceiveMemoryWarning() override;
    void viewWillAppear(bool animated) override;
    void setupNavigationBar() override;
    void sectionBadgeChanged(int32_t count) override;

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;

    // Tells the push server the newest mention, when a device token is stored and a push setting is on.
    // True when the update was sent.
    bool updatePush();
    // Marks every row read and saves the archive in the background.
    void allRead();

    // ---- Avatar button and its menu ----
    std::shared_ptr<kit::BarButtonItem> clearButtonItem();
    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    void accountButtonPushed();
    std::shared_ptr<kit::AlertController> photoButtonPushed();
    // The entry titles the menu offers, in order, the cancel entry last.
    static std::vector<std::string> timelineMenuTitles();
    // The entries, each with what choosing it does to `screen` (nothing once the screen is gone).
    static QMBRMenu timelineMenu(std::weak_ptr<QMBRMentionsViewController> screen);
    // Runs the menu entry with this title, as a tap on it would.
    void timelineMenuChose(const std::string& title);

private:
    void applyTimelineSettings();

    std::shared_ptr<kit::ImageView> m_iconView;
    kit::Token m_iconObserver;
    kit::Token m_presentCall;
    std::shared_ptr<kit::AlertController> m_menu;
};
