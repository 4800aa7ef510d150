/*
 * Checks how images are encoded, decoded, masked, tinted, counted and drawn, by comparing pixels
 * as 0xAARRGGBB words. Several tests start from markedImage, whose one red corner on blue gives
 * away a flip or a turn. withExifOrientation splices a hand-built segment into encoded JPEG bytes,
 * so orientations need no image files, and near absorbs what lossy coding, rounding and scaling
 * change. The masking and tinting tests build their expected image one pixel at a time and compare
 * it exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/components/ImageTinting.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Image.h"

using kit::Image;
using kit::ImageOrientation;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// Both sides must be at least 1, since the marker goes to (0, 0) whatever the size.
std::shared_ptr<Image> markedImage(int w, int h) {
    auto img = Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->setPixel(x, y, kBlue);
    img->setPixel(0, 0, kRed);  // top-left marker
    return img;
}

// Inserts an EXIF block holding just the orientation tag right after the JPEG's SOI marker.
std::vector<uint8_t> withExifOrientation(std::vector<uint8_t> jpeg, uint16_t orientation, bool bigEndian) {
    std::vector<uint8_t> tiff;
    // Writes in the chosen byte order: 0x0112 becomes 01 12 when big-endian and 12 01 otherwise.
    // u32 sends its high half first only when big-endian, so that its four bytes follow the same
    // order.
    auto u16 = [&](uint16_t v) {
        if (bigEndian) { tiff.push_back(uint8_t(v >> 8)); tiff.push_back(uint8_t(v)); }
        else { tiff.push_back(uint8_t(v)); tiff.push_back(uint8_t(v >> 8)); }
    };
    auto u32 = [&](uint32_t v) { if (bigEndian) { u16(uint16_t(v >> 16)); u16(uint16_t(v)); } else { u16(uint16_t(v)); u16(uint16_t(v >> 16)); } };
    // TIFF names its byte order with two equal letters, MM or II, which read the same either way.
    tiff.push_back(bigEndian ? 'M' : 'I');
    tiff.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    // Offset of the first directory from the start of the TIFF data: 2 + 2 + 4 bytes precede it,
    // so it follows at once.
    u32(8);
    u16(1);                 // one entry
    // Tag, type SHORT, count 1, then the value. A short value fills the first two bytes of its
    // four-byte field in both byte orders, so it is written as a u16 plus padding; a u32 would put
    // it in the wrong half when big-endian.
    u16(0x0112); u16(3); u32(1); u16(orientation); u16(0);
    // No further directory follows.
    u32(0);
    std::vector<uint8_t> seg = {0xFF, 0xE1};
    // The segment length counts its own 2 bytes and the 6 of the Exif header, but not the marker.
    // The TIFF part is 8 + 2 + 12 + 4 = 26 bytes, so this is 34. JPEG stores it big-endian
    // whatever order the TIFF part uses.
    size_t len = 2 + 6 + tiff.size();
    seg.push_back(uint8_t(len >> 8));
    seg.push_back(uint8_t(len));
    // The explicit length keeps the two NUL bytes, at which a plain C string would end.
    for (char c : std::string("Exif\0\0", 6)) seg.push_back(uint8_t(c));
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
    return jpeg;
}

// Compares alpha, red, green and blue separately; a difference of exactly the tolerance still
// passes.
bool near(uint32_t a, uint32_t b, int tolerance = 40) {
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

}  // namespace

TEST(Image, PngRoundTripKeepsPixelsAndAlpha) {
    auto img = markedImage(5, 3);
    img->setPixel(4, 2, 0x80FFFFFF);
    auto back = Image::decode(img->pngData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 5);
    EXPECT_EQ(back->pixelHeight(), 3);
    EXPECT_EQ(back->pixelAt(0, 0), kRed);
    EXPECT_EQ(back->pixelAt(1, 0), kBlue);
    // The half-clear pixel may come back slightly rounded; the opaque ones above must match
    // exactly.
    EXPECT_TRUE(near(back->pixelAt(4, 2), 0x80FFFFFF, 2));
}

// Cutting out by a mask gives each pixel exactly what reading it, multiplying its alpha by the
// mask's and setting it again gives, colours of half-clear pixels included.
TEST(Image, MultiplyAlphaMatchesSettingEachPixel) {
    // The column picks the colour and the row the mask, so all 36 pairs are met. Some masks have
    // colour bits set, which must not matter: only their alpha counts.
    const uint32_t colours[] = {0xFFFF0000, 0x80336699, 0x01FFFFFF, 0x00000000, 0xC0102030, 0xFF00FF00};
    const uint32_t masks[] = {0xFF000000, 0x80000000, 0x00000000, 0x7FFFFFFF, 0x01000000, 0xFE123456};
    constexpr int w = 6, h = 6;
    auto cut = Image::blank(w, h), expected = Image::blank(w, h), mask = Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            cut->setPixel(x, y, colours[x]);
            expected->setPixel(x, y, colours[x]);
            mask->setPixel(x, y, masks[y]);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Starts from the stored pixel rather than from colours[x], so whatever storing a
            // half-clear colour loses is lost on both sides.
            const uint32_t p = expected->pixelAt(x, y);
            // Adding 127 rounds to the nearest: alpha 128 under mask 128 gives (16384 + 127) / 255
            // = 64. Alpha 1 under mask 127 gives 254 / 255 = 0, and the pixel is then cleared,
            // colour included.
            const uint32_t a = ((p >> 24) * (mask->pixelAt(x, y) >> 24) + 127) / 255;
            expected->setPixel(x, y, a == 0 ? 0 : (a << 24) | (p & 0xFFFFFFu));
        }
    cut->multiplyAlpha(*mask);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(cut->pixelAt(x, y), expected->pixelAt(x, y)) << x << "," << y;
    // A mask of another size changes nothing.
    auto before = cut->pixelAt(0, 0);
    cut->multiplyAlpha(*Image::blank(2, 2));
    EXPECT_EQ(cut->pixelAt(0, 0), before);
}

// Tinting gives each pixel what reading its alpha and setting the tint's colour with the tint's
// share of that alpha gives, for both tints (the template's and the components').
TEST(Image, TintsMatchSettingEachPixel) {
    // 16 x 16 pixels give each alpha from 0 to 255 exactly once.
    constexpr int w = 16, h = 16;
    auto source = Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) source->setPixel(x, y, (uint32_t(y * 16 + x) << 24) | 0x00336699u);
    // A scale other than 1 shows whether both tints carry it over.
    source->setScale(2);
    for (const kit::Color tint : {kit::Color::rgb8(255, 0, 0), kit::Color::rgb8(10, 200, 30, 128), kit::Color::rgb8(0, 0, 0, 3),
                             kit::Color::rgb8(255, 255, 255, 0)}) {
        const uint32_t rgb = tint.argb() & 0xFFFFFFu;
        auto expectedTemplate = Image::blank(w, h), expectedTinted = Image::blank(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t a = source->pixelAt(x, y) >> 24;
                // The template tint cuts the fraction off while the component tint below rounds.
                // With source alpha 43 and tint alpha 3, 129 / 255 is 0 here, but lround makes
                // 0.506 into 1, so the two need separate expected images.
                if (const uint32_t t = a * (tint.argb() >> 24) / 255) expectedTemplate->setPixel(x, y, (t << 24) | rgb);
                if (a) expectedTinted->setPixel(x, y, (uint32_t(std::lround(a * tint.alpha())) << 24) | rgb);
            }
        auto templated = source->templateTinted(tint);
        auto tinted = kit::tintedImage(source, tint);
        ASSERT_TRUE(templated && tinted);
        EXPECT_EQ(templated->scale(), 2);
        EXPECT_EQ(tinted->scale(), 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(templated->pixelAt(x, y), expectedTemplate->pixelAt(x, y)) << x << "," << y;
                ASSERT_EQ(tinted->pixelAt(x, y), expectedTinted->pixelAt(x, y)) << x << "," << y;
            }
    }
}

TEST(Image, JpegRoundTripAndExifOrientationInBothByteOrders) {
    // Wider than high, so that a quarter turn shows in size().
    auto img = markedImage(16, 8);
    auto jpeg = img->jpegData(0.9);
    auto plain = Image::decode(jpeg);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->orientation(), ImageOrientation::Up);
    EXPECT_TRUE(near(plain->pixelAt(8, 4), kBlue));

    struct Case { uint16_t exif; ImageOrientation expected; };
    // 9 lies outside EXIF's range of 1 to 8 and must count as upright.
    const Case cases[] = {{3, ImageOrientation::Down}, {6, ImageOrientation::Right}, {8, ImageOrientation::Left},
                          {2, ImageOrientation::UpMirrored}, {5, ImageOrientation::LeftMirrored}, {9, ImageOrientation::Up}};
    for (bool bigEndian : {false, true}) {
        for (const auto& c : cases) {
            auto decoded = Image::decode(withExifOrientation(jpeg, c.exif, bigEndian));
            ASSERT_TRUE(decoded) << c.exif;
            EXPECT_EQ(decoded->orientation(), c.expected) << c.exif << " big-endian " << bigEndian;
        }
    }
    auto right = Image::decode(withExifOrientation(jpeg, 6, false));
    EXPECT_EQ(right->size().width, 8);  // turned: the stored 16x8 shows as 8x16
    EXPECT_EQ(right->size().height, 16);
}

TEST(Image, BrokenBytesDecodeToNothing) {
    auto jpeg = markedImage(16, 16)->jpegData(0.8);
    auto png = markedImage(16, 16)->pngData();
    // The cut PNG and JPEG still start with a valid signature, so a decoder handing back a partly
    // filled image would fail here.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {0x89, 'P', 'N', 'G'},
        std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
        std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20),
        std::vector<uint8_t>{'<', 'h', 't', 'm', 'l', '>'},
    };
    for (const auto& bytes : bad) EXPECT_EQ(Image::decode(bytes), nullptr) << bytes.size();
}

TEST(Image, LiveCountsFollowImagesWhereverTheyAreMadeAndDropped) {
    // The counters are shared by all images, so the test compares with their values at the start
    // instead of with zero.
    const int64_t images = Image::liveCount();
    const size_t bytes = Image::liveBytes();
    {
        auto a = Image::blank(10, 4);
        // The marked image is a temporary that dies at the end of this statement, which leaves
        // only a and b counted.
        auto b = Image::decode(markedImage(3, 3)->pngData());
        ASSERT_TRUE(a && b);
        EXPECT_EQ(Image::liveCount(), images + 2);
        // At least 160 + 36 bytes at four per pixel; the lower bound leaves room for padded rows.
        EXPECT_GE(Image::liveBytes(), bytes + 10 * 4 * 4 + 3 * 3 * 4);
        // A decode that fails leaves nothing counted.
        EXPECT_EQ(Image::decode(std::vector<uint8_t>{0x89, 'P', 'N', 'G'}), nullptr);
        EXPECT_EQ(Image::liveCount(), images + 2);
    }
    EXPECT_EQ(Image::liveCount(), images);
    EXPECT_EQ(Image::liveBytes(), bytes);
}

TEST(BitmapContext, DrawsImagesUprightInAYUpSpace) {
    auto img = markedImage(4, 2);
    // The 4 x 2 image is drawn at twice its size, so smoothing may mix colours at the edges, hence
    // the wide tolerance below.
    kit::BitmapContext ctx(8, 4);
    ctx.drawImage(*img, kit::Rect(0, 0, 8, 4));
    auto out = ctx.makeImage();
    EXPECT_TRUE(near(out->pixelAt(0, 0), kRed, 60));   // the top-left marker stays top-left
    EXPECT_TRUE(near(out->pixelAt(7, 3), kBlue, 60));

    // Flipping the space vertically puts the marker at the bottom left.
    kit::BitmapContext flipped(4, 2);
    // Together the two calls map y to 2 - y, which turns the rectangle over onto itself. The scale
    // alone would move it to between -2 and 0, outside the bitmap.
    flipped.translate(0, 2);
    flipped.scale(1, -1);
    flipped.drawImage(*img, kit::Rect(0, 0, 4, 2));
    auto f = flipped.makeImage();
    EXPECT_EQ(f->pixelAt(0, 1), kRed);
    EXPECT_EQ(f->pixelAt(0, 0), kBlue);
}
