#pragma once
// What the application delegate asks of the section screens it forwards to. The timeline screens
// implement these; the delegate holds them without ownership (the section containers own them).
#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class ViewController;
}

class QMBRTimeline;

// A section screen that owns a timeline with an automatic refresh (home, mentions, message inbox).
class CorvanaTimelineSection {
public:
    virtual ~CorvanaTimelineSection() = default;
    virtual std::shared_ptr<QMBRTimeline> timeline() const = 0;
    // Starts a refresh as a pull-down would.
    virtual void refreshByPullDown() {}
};

// The home screen: the target of the changes other screens make to muffles, colours and sign-in.
class CorvanaHomeScreen : public CorvanaTimelineSection {
public:
    virtual void toggleNinjaMode(bool on) = 0;
    virtual void setupTitleView() = 0;
    virtual void updateMuffles() = 0;
    virtual void updateColorCategories() = 0;
    virtual void signInFinished() = 0;
};

// The container that holds the accounts drawer at its left side.
class CorvanaDrawerContainer {
public:
    virtual ~CorvanaDrawerContainer() = default;
    virtual bool isLeftDrawerOpen() const = 0;
    virtual void openLeftDrawer(bool animated) = 0;
    virtual void closeLeftDrawer(bool animated) = 0;
};

// The shared direct-message thread screen, as the delegate opens it on a conversation.
class CorvanaDMThreadScreen {
public:
    virtual ~CorvanaDMThreadScreen() = default;
    virtual std::shared_ptr<kit::ViewController> viewController() = 0;
    virtual void setPassedUser(const std::string& screenName) = 0;
    virtual void setPassedUserId(int64_t userId) = 0;
    // The inbox, sent and conversation-list screens the thread reads and updates.
    virtual void setMessageScreens(const std::shared_ptr<kit::ViewController>& inbox,
                                   const std::shared_ptr<kit::ViewController>& sent,
                                   const std::shared_ptr<kit::ViewController>& conversations) = 0;
};
