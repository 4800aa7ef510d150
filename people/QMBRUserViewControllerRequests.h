#pragma once
// What the profile screen asked each borrowed users client for, so a reply or a failure is read as
// the answer to that request: only a failed profile load closes the screen, a failed action says
// what failed and leaves it open.
#include <string>

class QMBRTwitterUserClient;
class QMBRUserViewController;
struct QMBRProfileMediaItem;
namespace kit {
class ImageView;
}

namespace profileRequests {

enum class Purpose { None, Profile, Relationship, Follow, Unfollow, Block, Unblock, Spam, Retweets, FollowRequests };

void mark(const QMBRTwitterUserClient& client, Purpose purpose);
// The purpose of the client's request, forgotten from then on (None when it was not marked).
Purpose take(const QMBRTwitterUserClient& client);
// The error toast of a failed action.
// Tells the user an action failed, with the service's reason where it gave one.
void reportFailure(Purpose purpose, const std::string& screenName, const QMBRTwitterUserClient& client);
// What a tap on a media-grid item opens: the system for the video site's short links, the player
// for videos and GIFs, else the image viewer.
void openMediaItem(QMBRUserViewController& screen, const QMBRProfileMediaItem& item, kit::ImageView& imageView);

}  // namespace profileRequests
