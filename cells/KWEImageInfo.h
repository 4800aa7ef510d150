#pragma once
// What the caller knows of an image before the full-screen viewer opens: filled from the tapped
// thumbnail, and handed to the viewer by whichever screen the thumbnail was on.
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/View.h"

namespace kit {
class Image;
}  // namespace kit

struct KWEImageInfo {
    std::shared_ptr<kit::Image> image;             // a ready image: nothing is downloaded
    std::shared_ptr<kit::Image> placeholderImage;  // shown until the full image arrives
    std::string imageURL;
    std::string canonicalImageURL;  // only decides whether the bytes are a GIF
    std::string altText;
    std::optional<std::string> oauthHeader;  // the download's "Authorization" (protected media)
    std::string title;
    kit::Rect referenceRect;                     // the thumbnail's frame in referenceView
    std::shared_ptr<kit::View> referenceView;
    kit::ContentMode referenceContentMode = kit::ContentMode::ScaleToFill;
    double referenceCornerRadius = 0;
    kit::Value userInfo = kit::Value(kit::Value::Dictionary{});

    // The title, else the alt text; empty when both are.
    std::string displayableTitleAltTextSummary() const;
    // The title in curly quotes, then the alt text under a rule when it differs.
    std::string combinedTitleAndAltText() const;
    kit::Point referenceRectCenter() const { return referenceRect.center(); }
    std::string description() const;
};
