#pragma once
// What a tweet row asks of the list screen that owns it. Every tweet list implements this; the row
// holds it weakly, since the screen owns the table that owns the row.
#include <cstdint>
#include <memory>
#include <string>

class QMBRMessage;
class QMBRStatusAltCell;
namespace kit {
class View;
class ViewController;
}  // namespace kit

// What a row's menu asks the compose screen to open with.
struct QMBRStatusAltCellCompose {
    enum class Kind {
        Text,                // the compose text as given (quotes, a posted link)
        Reply,               // createReplyPost with `text` and `message`
        DirectMessage,       // createDMPost to the screen name in `text`, replying to `message`
        RetweetWithComment,  // createRetweetWithCommentPost with `statusId` and `message`, opened with `link`
    };
    Kind kind = Kind::Text;
    std::string text;
    std::shared_ptr<QMBRMessage> message;
    std::string statusId;
    std::string link;
    bool autoPopulateReplyMetadata = true;
    bool withBuffer = false;
    // Opened over the section container rather than the owning screen.
    bool overSectionContainer = false;
};

// The screen hooks below that have a body are the row actions every tweet list shares: a screen
// answers statusCellScreen() and gets them, and overrides one only where it has a reason to act
// otherwise (the detail composes through its own routes, the Messages list replies in its threads).
class QMBRStatusAltCellRoot {
public:
    virtual ~QMBRStatusAltCellRoot() = default;
    // The screen the row is listed on: what the shared actions present from and push on. Null while
    // the screen is gone, when the actions do nothing.
    virtual std::shared_ptr<kit::ViewController> statusCellScreen() = 0;
    // Opens a tweet's detail (the quoted tweet of a row).
    virtual void goToStatus(const std::shared_ptr<QMBRMessage>& message) = 0;
    // Opens a link of a message; imageView is the media tile that was tapped, if any.
    virtual void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                                       kit::View* imageView) = 0;
    // Leaves full-screen mode before the screen presents something.
    virtual void normalScreenTimeline() = 0;
    // Optional: the row got the VoiceOver focus.
    virtual void voiceOverFocusedIndex(int32_t index) { (void)index; }
    // The share sheet of the row's tweet (its long press, "Share"): the shown tweet's text and first
    // link, and its first picture once that has been fetched, anchored at the row.
    virtual void statusCellMenuShare(QMBRStatusAltCell& cell);

    // The row's menus. Screens that do not offer an action leave it empty: a gap needs a timeline, and
    // the error bar belongs to the timeline screens.
    virtual void goToUser(const std::shared_ptr<QMBRMessage>& message) { (void)message; }
    // Pushes the people who retweeted the tweet.
    virtual void goToRetweeted(const std::string& statusId);
    virtual void addTimelineGap(const std::shared_ptr<QMBRMessage>& message) { (void)message; }
    virtual void showErrorBar(const std::string& text) { (void)text; }
    // Pushes the conversation screen for the message on the screen's navigation stack.
    virtual void statusCellViewConversation(const std::shared_ptr<QMBRMessage>& message);
    // Opens compose as asked (the screen has been returned to normal first).
    virtual void statusCellCompose(const QMBRStatusAltCellCompose& request);
    // Opens the direct-message thread with a user.
    virtual void statusCellOpenDMConversation(const std::string& screenName, int64_t userId);
    // Presents the share sheet for a single link, anchored at the row.
    virtual void statusCellShareLink(QMBRStatusAltCell& cell, const std::string& link);
    // The controller the row's action sheets are presented from; null means the top controller of
    // the row's window.
    virtual std::shared_ptr<kit::ViewController> statusCellPresenter() { return nullptr; }
};
