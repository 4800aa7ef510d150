#include "model/UIImageUtils.h"

#include <numbers>

#include "kit/graphics/BitmapContext.h"

namespace UIImageUtils {

namespace {

using kit::ImageOrientation;

std::shared_ptr<kit::Image> redraw(const kit::Image& image, kit::Size bounds) {
    const double W = image.pixelWidth(), H = image.pixelHeight();
    if (W <= 0 || H <= 0) return nullptr;
    const double S = bounds.width / W;
    const double pi = std::numbers::pi;
    const ImageOrientation o = image.orientation();
    const bool swapped = o == ImageOrientation::Left || o == ImageOrientation::Right ||
                         o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
    if (swapped) std::swap(bounds.width, bounds.height);

    kit::BitmapContext context(bounds.width, bounds.height);
    // The steps below are written for an image context whose origin is the top left with y growing
    // downwards; set that up over the y-up bitmap first.
    context.translate(0, context.pixelHeight());
    context.scale(1, -1);

    // Every quarter-turned orientation, mirrored or not, needs the same flip and shift here: taking the
    // mirrored ones through the upright branch would draw them off the canvas and leave a blank photo.
    if (swapped) {
        context.scale(-S, S);
        context.translate(-H, 0);
    } else {
        context.scale(S, -S);
        context.translate(0, -H);
    }
    switch (o) {
    case ImageOrientation::Up: break;
    case ImageOrientation::Down:
        context.translate(W, H);
        context.rotate(pi);
        break;
    case ImageOrientation::Left:
        context.translate(0, W);
        context.rotate(3 * pi / 2);
        break;
    case ImageOrientation::Right:
        context.translate(H, 0);
        context.rotate(pi / 2);
        break;
    case ImageOrientation::UpMirrored:
        context.translate(W, 0);
        context.scale(-1, 1);
        break;
    case ImageOrientation::DownMirrored:
        context.translate(0, H);
        context.scale(1, -1);
        break;
    // A mirrored quarter turn is the other quarter turn plus a flip: left-mirrored (stored transposed)
    // is undone by flipping the right turn, and right-mirrored by flipping the left turn.
    case ImageOrientation::LeftMirrored:
        context.scale(-1, 1);
        context.rotate(pi / 2);
        break;
    case ImageOrientation::RightMirrored:
        context.translate(H, W);
        context.scale(-1, 1);
        context.rotate(3 * pi / 2);
        break;
    }
    context.drawImage(image, kit::Rect(0, 0, W, H));
    return context.makeImage();
}

kit::Size fit(double W, double H, double maxWidth, double maxHeight) {
    if (W <= maxWidth && H <= maxHeight) return {W, H};
    const double ratio = W / H;
    if (ratio > 1) return {maxWidth, maxWidth / ratio};
    return {maxHeight * ratio, maxHeight};
}

}  // namespace

std::shared_ptr<kit::Image> scaleAndRotateImage(const kit::Image& image, double maxSide) {
    return redraw(image, fit(image.pixelWidth(), image.pixelHeight(), maxSide, maxSide));
}

std::shared_ptr<kit::Image> scale(const kit::Image& image, kit::Size maxSize) {
    return redraw(image, fit(image.pixelWidth(), image.pixelHeight(), maxSize.width, maxSize.height));
}

}  // namespace UIImageUtils
