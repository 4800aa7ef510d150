#pragma once
// What the full-screen image viewer is opened with: the picture, the signature header protected media
// need, the alternative text, and the preview the viewer grows out of.
#include <memory>
#include <string>

#include "kit/graphics/Geometry.h"

namespace kit {
class Image;
class View;
}  // namespace kit

struct KWEImageInfo {
    std::string imageURL;
    std::string oauthHeader;
    std::string altText;
    kit::Rect referenceRect;
    std::weak_ptr<kit::View> referenceView;
    int32_t referenceContentMode = 0;
    double referenceCornerRadius = 0;
    std::shared_ptr<kit::Image> placeholderImage;
};
