#pragma once
// What the application delegate asks of the section screens it forwards to. The timeline screens
// implement these; the delegate holds them without ownership (the section containers own them).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class ViewController;
}

class QMBRTimeline;
class QMBRFilter;

// A section screen that owns a timeline with an automatic refresh (home, mentions, message inbox).
class CorvanaTimelineSection {
public:
    virtual ~CorvanaTimelineSection() = default;
    virtual std::shared_ptr<QMBRTimeline> timeline() const = 0;
    // Starts a refresh as a pull-down would.
    virtual void refreshByPullDown() {}
    // The user's own tweet has just been sent and the screen's newer rows are being asked for: when
    // the list is at its top, the rows that come next show there rather than above it, out of view.
    virtual void showNextNewRowsAtTop() {}

    // --- What the delegate's lifecycle handlers, account switch and read-position sync ask. Screens
    // that have nothing to do for one of them keep the empty default.
    // The name the saved reading position is kept under (the screen's class name); empty keeps none.
    virtual std::string positionName() const { return {}; }
    // The id of the row at the scroll position, or nullopt when no tweet row is there.
    virtual std::optional<std::string> statusIdAtScrollPosition() const { return std::nullopt; }
    // Row removals announced by other screens and by the stream.
    virtual void removeStatus(const std::string& /*statusId*/) {}
    virtual void removeStatusesForUser(const std::string& /*screenName*/) {}
    virtual void removeTweetsMatchingFilter(const std::shared_ptr<QMBRFilter>& /*filter*/) {}
    // Screens that show rows of other screens (stacked timeline, conversation list) rebuild them.
    virtual void insertStatuses() {}
    // ... and hear when a load of those screens has ended, whatever came of it, so a spinner of
    // their own can stop.
    virtual void linkedLoadEnded() {}
    // Empties the screen for another account and loads that account's archive.
    virtual void resetTimeline() {}
    // A page request of the screen is running.
    virtual bool isTimelineActive() const { return false; }
    // Theme change: the rows are made anew and the table reloaded; the search bar takes the colours.
    virtual void setResetCells(bool /*reset*/) {}
    virtual void reloadTable() {}
    virtual void setSearchBarColor() {}
    // Remote read position: the screen scrolls to or marks the timeline's remoteSyncId.
    virtual void setSyncUpdated(bool /*updated*/) {}
    virtual void setSyncCheckCount(int32_t /*count*/) {}
    virtual void setHasScrolledToMarker(bool /*scrolled*/) {}
    virtual void checkSyncStatus() {}
    // Local saved position: scroll to it / store the current one.
    virtual void checkSavedPosition() {}
    virtual void updateLocalPosition() {}
};

// The home screen: the target of the changes other screens make to muffles, colours and sign-in.
class CorvanaHomeScreen : public virtual CorvanaTimelineSection {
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

// What the bar gestures of the section containers ask of the screen on top of a section.
class CorvanaBarGestureScreen {
public:
    enum class Role {
        // Home, Mentions and Messages: scrolled to the top and marked read by a double tap, and
        // asked for their mark-as-read sheet by a long press. They also answer CorvanaTimelineSection.
        SectionTimeline,
        // A list timeline or search results: a double tap only scrolls them to the top.
        ScrollToTopOnly,
    };
    virtual ~CorvanaBarGestureScreen() = default;
    virtual Role barGestureRole() const = 0;
    virtual void scrollToTop() = 0;
    // Shows the screen's mark-as-read sheet in its own view.
    virtual void askMarkAsRead(kit::ViewController& sender) { (void)sender; }
};
