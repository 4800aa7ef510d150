#pragma once
// The edits the built-in photo editor makes to a queued photo, applied in a fixed order to an
// upright copy of it: quarter turns, then the crop, then brightness and colour.
#include <memory>

#include "kit/graphics/Image.h"

struct QMBRPhotoEdits {
    enum class Crop { Original, Square, ThreeByTwo, SixteenByNine };

    int quarterTurns = 0;  // clockwise, 0 to 3
    Crop crop = Crop::Original;
    double brightness = 0;  // added to each channel, as a share of full scale: -0.5 to 0.5
    double saturation = 1;  // 0 black and white, 1 unchanged

    bool isIdentity() const { return quarterTurns == 0 && crop == Crop::Original && brightness == 0 && saturation == 1; }
    void rotate(int quarterTurnsClockwise) { quarterTurns = ((quarterTurns + quarterTurnsClockwise) % 4 + 4) % 4; }
    void changeBrightness(double step);

    // The photo with the edits made: a new image (orientation up), or null for an empty photo.
    std::shared_ptr<kit::Image> apply(const kit::Image& photo) const;
    // The centred part of a width x height picture that the crop keeps: x, y from the top left.
    struct Region {
        int x, y, width, height;
        bool operator==(const Region&) const = default;
    };
    static Region cropRegion(Crop crop, int width, int height);
};
