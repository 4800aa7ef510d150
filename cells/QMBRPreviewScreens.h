#pragma once
// What the press previews of the timelines and of the tweet detail share: the screens they preview,
// made through the screen factory by the subsystems that own them, and showing the preview the user
// chose for real.
//
// Preview kinds (each screen made in its preview form):
//   "profile.preview" the profile of "message"'s author, or of "screen_name" when there is no message;
//   "detail.preview"  a tweet's detail: the detail's own parameters ("message", "tweet_id",
//                     "rt_screen_name", "rt_tweet_id", "came_from_search");
//   "page.preview"    the page at "url", in the reader when the user reads pages that way;
//   "video.preview"   the player of "url", repeating.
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
