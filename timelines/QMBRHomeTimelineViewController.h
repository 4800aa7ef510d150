#pragma once
// The screen of the Home section: the signed-in account's home timeline, with the account's avatar as
// the left bar button (tap: accounts drawer, long press: the "Timeline" menu), the top kept in view
// while the user stream is live, the newest home tweet told to the maker's server and the remote read
// marker moved when the user scrolls. Made once at launch and kept for the whole run. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "cells/QMBRMenu.h"
#include "services/CorvanaHomeScreen.h"
#include "timelines/QMBRTimelineViewController.h"

namespace kit {
class ImageView;
class BarButtonItem;
class AlertController;
}

class QMBRUser;  // namespace kit
class QMBRSignInPresenter;

namespace kit {
class IntroView;
class StyledButton;
}  // namespace kit

class QMBRHomeTimelineViewController : public QMBRBarGestureTimeline<CorvanaBarGestureScreen::Role::SectionTimeline>,
                                       public CorvanaHomeScreen {
public:
    static constexpr const char* kArchiveFirstAccount = "friends_timeline.plist";
    static constexpr const char* kArchiveOtherAccount = "friends_timeline_%@.plist";
    static constexpr const char* kLogTimeFormat = "lastReload-Friends-%@";
    static constexpr double kAvatarSize = 32;
    static constexpr double kLongPressDuration = 0.8;
    static constexpr double kPresentDelay = 0.5;

    // The screen with its timeline made and its archive loaded.
    static std::shared_ptr<QMBRHomeTimelineViewController> init();

    // The archive file of an account (QMBRCurrentAccount::rowIdText() names the current one).
    static std::string archiveFilenameForAccount(const std::string& accountId);

    // ---- CorvanaTimelineSection / CorvanaHomeScreen ----
    std::shared_ptr<QMBRTimeline> timeline() const override { return QMBRTimelineViewController::timeline(); }
    void resetTimeline() override;
    void toggleNinjaMode(bool on) override { QMBRTimelineViewController::toggleNinjaMode(on); }
    void setupTitleView() override;
    // The Home entry of the side bar shows the unread count and glows.
    void sectionBadgeChanged(int32_t count) override;
    void updateMuffles() override { QMBRTimelineViewController::updateMuffles(); }
    void updateColorCategories() override { QMBRTimelineViewController::updateColorCategories(); }
    // After a sign-in the account's row in the accounts table is refreshed from its profile (picture,
    // banner, counts, name), and the avatar button shows the new picture once it is downloaded.
    void signInFinished() override;
    // The profile answer: the row with the returned screen name takes its values.
    void accountProfileArrived(const std::vector<std::shared_ptr<QMBRUser>>& users);

    // ---- Intro pages (while no account is signed in) ----
    static constexpr double kIntroFadeDuration = 0.3;
    // The support account offered on the follow page, from the deployment ("corvana.supportScreenName").
    static std::string supportScreenName();
    // Covers the screen with the four intro pages; `signedIn` is always false where the screen calls it.
    void showIntroWizard(bool signedIn);
    // Shows the pages when the screen is on screen and no sign-in is under way or done.
    void showIntroWizardIfNeeded();
    const std::shared_ptr<kit::IntroView>& intro() const { return m_intro; }
    bool firstAccount() const { return m_firstAccount; }
    const std::shared_ptr<kit::StyledButton>& introButton() const { return m_introButton; }
    void signInButtonPressed();
    void pushButtonPressed();
    void followButtonPressed();
    void finishedButtonPressed();
    void introPageAppeared(int32_t index);
    void introDidFinish();
    std::vector<kit::KeyCommand> keyCommands() override;

    // ---- Lifecycle ----
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void setupNavigationBar() override;

    // ---- Timeline hooks ----
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;
    void timelineClientEnd(QMBRTimeline& timeline, const Client& client) override;

    // ---- Avatar button and menu ----
    std::shared_ptr<kit::BarButtonItem> clearButtonItem();
    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    void accountButtonPushed();
    // The "Timeline" menu behind a long press on the avatar.
    std::shared_ptr<kit::AlertController> photoButtonPushed();
    // The entry titles the menu offers now, in order, the cancel entry last.
    static std::vector<std::string> timelineMenuTitles();
    // The entries the menu offers now (with everyEntry, every entry it offers in any state), each
    // with what choosing it does to `screen` (nothing once the screen is gone).
    static QMBRMenu timelineMenu(std::weak_ptr<QMBRHomeTimelineViewController> screen, bool everyEntry = false);
    // Runs the entry with this title, as a tap on it would, whether or not the menu offers it now.
    void timelineMenuChose(const std::string& title);

    // ---- Remote read position ----
    bool implementsUpdateSyncAndDisplay() const override { return true; }
    void updateSyncAndDisplay() override;
    // Tells the maker's server the newest home tweet.
    void updatePush();
    // The stacked timeline, rebuilt from these rows after every batch.
    void setStackedTimelineViewController(std::weak_ptr<CorvanaTimelineSection> stacked) { m_stacked = std::move(stacked); }

private:
    void applyTimelineSettings(bool fromReset);
    void loadIconImage();

    class ProfileClientDelegate;
    class IntroDelegate;
    void setIntroStep(const std::string& title, void (QMBRHomeTimelineViewController::*action)(), int32_t limit);
    std::shared_ptr<ProfileClientDelegate> m_profileDelegate;
    std::shared_ptr<IntroDelegate> m_introDelegate;
    std::shared_ptr<kit::IntroView> m_intro;
    std::shared_ptr<kit::StyledButton> m_introButton;
    std::shared_ptr<QMBRSignInPresenter> m_introSignIn;
    std::shared_ptr<kit::AlertController> m_followAlert;
    kit::Token m_introCheck;
    bool m_firstAccount = false;
    std::shared_ptr<kit::ImageView> m_iconView;
    kit::Token m_iconObserver;
    kit::Token m_presentCall;
    std::shared_ptr<kit::AlertController> m_menu;
    std::weak_ptr<CorvanaTimelineSection> m_stacked;
};
