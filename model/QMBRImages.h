/*
 * Holds one image pointer per role in an array indexed by the Role enum, with a named accessor for
 * each role on top of image(). The private constructor fills the array, so whoever gets the object
 * from sharedInstance finds loading already done. Accessors return references into that array,
 * which ties them to the life of the shared object.
 */
#pragma once
// The shared badge and icon images: loaded once from the application's resources and handed, the
// same objects, to every tweet row and to the tweet detail. A missing resource leaves its role empty.
#include <array>
#include <memory>
#include <string>

#include "kit/graphics/Image.h"

// Only sharedInstance can create one, as the constructor is private.
class QMBRImages {
public:
    // The values count up from 0 and serve as indexes into both the name table and m_images.
    // RoleCount must stay last, since it sizes both arrays and ends the loading loop.
    enum Role {
        StarHighlightedCutout, PhotoCutout, GeoLocationCutout, VerifiedCutout, ReTweetIcon, IconReply,
        UnreadDark, UnreadLight, StarHilighted, PhotoTweet, ReTweetCutout, IconChat, IconConversation,
        IconURL, IconSafari, IconUser, IconHash, IconGeo, IconList, IconReTweet, IconWhoReTweet, FsqCutout,
        ConvoCutout, DefaultIcon, RoleCount
    };
    // The resource each role loads.
    static const char* imageName(Role role);

    // Created on first use, loading every image. Main thread only.
    static QMBRImages& sharedInstance();
    // Destroys the shared set, so references from sharedInstance or the accessors must not be used
    // afterwards. A copied shared_ptr keeps its image alive.
    static void resetInstance();

    // Looks up every role again and replaces its pointer; holders of a copied pointer keep the
    // earlier image.
    void loadImages();
    // The index is not checked: role must be a real role, below RoleCount.
    const std::shared_ptr<kit::Image>& image(Role role) const { return m_images[role]; }

    // These return the stored pointer by reference; copy it to keep an image beyond a reset.
    const std::shared_ptr<kit::Image>& starHighlightedCutout() const { return image(StarHighlightedCutout); }
    const std::shared_ptr<kit::Image>& photoCutout() const { return image(PhotoCutout); }
    const std::shared_ptr<kit::Image>& geoLocationCutout() const { return image(GeoLocationCutout); }
    const std::shared_ptr<kit::Image>& verifiedCutout() const { return image(VerifiedCutout); }
    const std::shared_ptr<kit::Image>& reTweetIcon() const { return image(ReTweetIcon); }
    const std::shared_ptr<kit::Image>& iconReply() const { return image(IconReply); }
    const std::shared_ptr<kit::Image>& unreadDark() const { return image(UnreadDark); }
    const std::shared_ptr<kit::Image>& unreadLight() const { return image(UnreadLight); }
    const std::shared_ptr<kit::Image>& starHilighted() const { return image(StarHilighted); }
    const std::shared_ptr<kit::Image>& photoTweet() const { return image(PhotoTweet); }
    const std::shared_ptr<kit::Image>& reTweetCutout() const { return image(ReTweetCutout); }
    const std::shared_ptr<kit::Image>& iconChat() const { return image(IconChat); }
    const std::shared_ptr<kit::Image>& iconConversation() const { return image(IconConversation); }
    const std::shared_ptr<kit::Image>& iconURL() const { return image(IconURL); }
    const std::shared_ptr<kit::Image>& iconSafari() const { return image(IconSafari); }
    const std::shared_ptr<kit::Image>& iconUser() const { return image(IconUser); }
    const std::shared_ptr<kit::Image>& iconHash() const { return image(IconHash); }
    const std::shared_ptr<kit::Image>& iconGeo() const { return image(IconGeo); }
    const std::shared_ptr<kit::Image>& iconList() const { return image(IconList); }
    const std::shared_ptr<kit::Image>& iconReTweet() const { return image(IconReTweet); }
    const std::shared_ptr<kit::Image>& iconWhoReTweet() const { return image(IconWhoReTweet); }
    const std::shared_ptr<kit::Image>& fsqCutout() const { return image(FsqCutout); }
    const std::shared_ptr<kit::Image>& convoCutout() const { return image(ConvoCutout); }
    const std::shared_ptr<kit::Image>& defaultIcon() const { return image(DefaultIcon); }

private:
    QMBRImages() { loadImages(); }
    std::array<std::shared_ptr<kit::Image>, RoleCount> m_images;
};
