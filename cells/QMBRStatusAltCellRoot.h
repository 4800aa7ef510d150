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
}

class QMBRStatusAltCellRoot {
public:
    virtual ~QMBRStatusAltCellRoot() = default;
    // Opens a tweet's detail (the quoted tweet of a row).
    virtual void goToStatus(const std::shared_ptr<QMBRMessage>& message) = 0;
    // Opens a link of a message; imageView is the media tile that was tapped, if any.
    virtual void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                                       kit::View* imageView) = 0;
    // Leaves full-screen mode before the screen presents something.
    virtual void normalScreenTimeline() = 0;
    // Optional: the row got the VoiceOver focus.
    virtual void voiceOverFocusedIndex(int32_t index) { (void)index; }
    // The row was held (0.8 s); the screen shows the row's share menu.
    virtual void statusCellMenuShare(QMBRStatusAltCell& cell) = 0;
};
