#pragma once
// What the press previews of the timelines and of the tweet detail share: an author's profile as a
// preview, and showing the preview the user chose for real.
#include <memory>
#include <string>

namespace kit {
class NavigationController;
class ViewController;
}  // namespace kit
class QMBRMessage;

namespace QMBRPreviewScreens {

inline constexpr double kProfilePreviewHeight = 350;

// The profile of `message`'s author, or of `passedName` when there is no message, in its preview form.
std::shared_ptr<kit::ViewController> profilePreview(std::shared_ptr<QMBRMessage> message, std::string passedName = {});

// Shows a chosen preview on `nav`: a player is presented; a detail, profile, browser or reader
// leaves its preview form and is pushed. Anything else is dropped (false).
bool commit(kit::NavigationController& nav, const std::shared_ptr<kit::ViewController>& controller);

}  // namespace QMBRPreviewScreens
