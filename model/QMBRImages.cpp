/*
 * Ties each image role to a resource name, loads the images, and owns the one shared set. The set
 * sits in a function-local pointer, so it appears on the first sharedInstance call, and after a
 * reset the next call builds and loads a new one.
 */
#include "model/QMBRImages.h"

#include "kit/graphics/ImageNamed.h"
#include "kit/foundation/Singletons.h"

namespace {

std::unique_ptr<QMBRImages>& slot() {
    static std::unique_ptr<QMBRImages> images;
    return images;
}

}  // namespace

const char* QMBRImages::imageName(Role role) {
    // Indexed by Role, so the order must match the enum exactly; a name put in the wrong place
    // shifts the roles after it. Two roles may share a file, as IconURL and IconSafari do.
    static const std::array<const char*, RoleCount> names = {
        "tag_fav.png",        // StarHighlightedCutout
        "photo_cutout.png",   // PhotoCutout
        "compose_pin.png",    // GeoLocationCutout
        "verified.png",       // VerifiedCutout
        "retweet_icon.png",   // ReTweetIcon
        "sm_reply.png",       // IconReply
        "new-dark.png",       // UnreadDark
        "new-light.png",      // UnreadLight
        "tag_fav.png",        // StarHilighted
        "message-photo.png",  // PhotoTweet
        "retweet_cutout.png", // ReTweetCutout
        "icons_03.png",       // IconChat
        "icons_06.png",       // IconConversation
        "icons_02.png",       // IconURL
        "icons_02.png",       // IconSafari
        "icons_01.png",       // IconUser
        "find.png",           // IconHash
        "geo.png",            // IconGeo
        "729-top-list",       // IconList
        "retweet.png",        // IconReTweet
        "whoretweet.png",     // IconWhoReTweet
        "fsqsm.png",          // FsqCutout
        "isconvo.png",        // ConvoCutout
        "default_icon.png",   // DefaultIcon
    };
    // RoleCount itself and values outside the enum give an empty name, not null.
    return role >= 0 && role < RoleCount ? names[role] : "";
}

QMBRImages& QMBRImages::sharedInstance() {
    auto& s = slot();
    if (!s) {
        s.reset(new QMBRImages());
        kit::singletons::registerReset("QMBRImages", &QMBRImages::resetInstance);
    }
    return *s;
}

void QMBRImages::resetInstance() { slot().reset(); }

void QMBRImages::loadImages() {
    for (int r = 0; r < RoleCount; ++r) m_images[r] = kit::imageNamed(imageName(static_cast<Role>(r)));
}
