#pragma once
// Links of the older photo-sharing services and of the short video-link host, which a tweet row
// shows as pictures: recognising them and turning a page link into its full-size or thumbnail
// image URL. Every host is a deployment setting ("legacyPhoto.<service>.<role>") with the
// service's real host as default.
#include <string>

namespace QMBRLegacyPhotoLinks {

// The lower-cased link contains "://" and a host (and path) of a legacy photo service.
bool isImage(const std::string& link);
// The picture behind a page link: full size for tiles, thumbnail for the small preview.
std::string convertImage(const std::string& link);
std::string convertImageThumb(const std::string& link);
// The deployment value of a service host ("twitpic.page" ...).
std::string host(const std::string& role);

}  // namespace QMBRLegacyPhotoLinks
