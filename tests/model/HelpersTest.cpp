/*
 * Checks the model's text, pattern and image helpers, mostly with tables of input and expected
 * output. The coders are run in both directions where the result can be reversed, and separately
 * on malformed or doubly encoded input. The image tests build photos whose stored pixels are
 * turned or mirrored in advance, pass them through the scaling helpers and look at the corners of
 * the result. storedPoint() is the base of those tests: cameraPhoto() paints through it and
 * expectUprightCorners() checks that the helper undid it.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "kit/graphics/Image.h"
#include "model/NSStringUtils.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "model/UIImageUtils.h"
#include "model/XELRegex.h"

using kit::ImageOrientation;

TEST(NSStringUtils, HtmlEntitiesBothWays) {
    struct Case {
        std::string plain, escaped;
    } roundTrips[] = {
        {"a < b > c & \"d\"", "a &lt; b &gt; c &amp; &quot;d&quot;"},
        {"it's", "it's"},
        {"", ""},
        {"ü🐦&", "ü🐦&amp;"},
    };
    for (const auto& c : roundTrips) {
        EXPECT_EQ(NSStringUtils::escapeHTML(c.plain), c.escaped);
        EXPECT_EQ(NSStringUtils::unescapeHTML(c.escaped), c.plain);
    }
    // These go one way only. Just the four entities that escaping produces are undone, and only
    // with their semicolon, so "&lt&gt;" keeps its first half.
    struct Unescape {
        std::string in, out;
    } unescapes[] = {
        {"&amp;lt;", "&lt;"},          // one level only
        {"AT&T & more", "AT&T & more"},  // ampersands starting no entity stay
        {"&#39;&apos;&nbsp;", "&#39;&apos;&nbsp;"},
        {"&lt&gt;", "&lt>"},
        {"&", "&"},
        {"&quot;&quot;", "\"\""},
        {"tail&amp", "tail&amp"},
    };
    for (const auto& c : unescapes) EXPECT_EQ(NSStringUtils::unescapeHTML(c.in), c.out) << c.in;
}

TEST(NSStringUtils, StrippingRemovesEveryTagAndKeepsText) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"<p>Hello <b>bold <i>and</i></b> world</p>", "Hello bold and world"},
        {"<<b>a>x", "a>x"},  // the first "<" opens the tag
        {"no tags", "no tags"},
        {"a <> b", "a <> b"},
        {"1 < 2 and 3 > 2", "1  2"},
        {"<a href=\"x\">link</a> 🐦", "link 🐦"},
    };
    // Everything from "<" to the next ">" goes, whether or not it is a real tag: "1 < 2 and 3 > 2"
    // loses its middle and keeps the two spaces around it. An empty "<>" stays.
    for (const auto& c : cases) EXPECT_EQ(NSStringUtils::stringByStrippingHTML(c.in), c.out) << c.in;
}

TEST(NSStringUtils, PercentAndBase64Coding) {
    // Letters, digits, "_" and "-" pass through. "." and "~" are escaped here, unlike in
    // encodeHTTP below, and "ü" becomes its two UTF-8 bytes.
    EXPECT_EQ(NSStringUtils::encodeAsURIComponent("aZ09_-.~ /?&=%ü"), "aZ09_-%2E%7E%20%2F%3F%26%3D%25%C3%BC");
    EXPECT_EQ(NSStringUtils::encodeAsURIComponent(""), "");

    // Inputs of one, two and three bytes cover both padding lengths and none.
    struct Case {
        std::string plain, encoded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"user:pässword", "dXNlcjpww6Rzc3dvcmQ="}};
    for (const auto& c : cases) {
        EXPECT_EQ(NSStringUtils::base64encode(c.plain), c.encoded);
        EXPECT_EQ(NSStringUtils::base64decode(c.encoded), c.plain);
    }
    // Encoding stops at the first zero byte, so the five bytes count as "ab".
    EXPECT_EQ(NSStringUtils::base64encode(std::string("ab\0cd", 5)), NSStringUtils::base64encode("ab"));
    // Lenient decoding: line breaks and stray characters are skipped, "=" ends the data, and a
    // missing pad still yields the bytes present.
    struct Lenient {
        // Each character carries six bits. "Zm8" has 18, enough for two bytes, while a single "Z"
        // cannot fill one and yields nothing.
        std::string in, out;
    } lenient[] = {{"Zm9v\r\nYmFy", "foobar"}, {"Zm 9v*", "foo"}, {"Zg==Zm9v", "f"}, {"Zm8", "fo"}, {"Z", ""},
                   {"!!!", ""}};
    for (const auto& c : lenient) EXPECT_EQ(NSStringUtils::base64decode(c.in), c.out) << c.in;
}

TEST(NSStringUtils, ComposedCharacterSubstringsNeverSplitACharacter) {
    const std::string text = "a👍🏽e\u0301🇫🇷z";  // a, thumbs up with skin tone, e + accent, flag, z
    struct Case {
        // Location and length count whole visible characters, neither bytes nor UTF-16 units. The
        // text has five, so the flag is at 3 and location 5 is already past the end.
        size_t location, length;
        std::string out;
    } cases[] = {
        {0, 1, "a"}, {1, 1, "👍🏽"}, {2, 1, "e\u0301"}, {3, 1, "🇫🇷"}, {1, 3, "👍🏽e\u0301🇫🇷"},
        {4, 5, "z"},  // cut at the end
        {5, 1, ""},   {0, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringUtils::substringWithRangeOfComposedCharacterSequences(text, {c.location, c.length}), c.out)
            << c.location << "," << c.length;
}

TEST(NSStringUtils, LocalizedStringReadsTheInfoDictionary) {
    EXPECT_EQ(NSStringUtils::localizedString("CFBundleDisplayName"), "Corvana");
    // A missing key gives no value instead of the key itself.
    EXPECT_FALSE(NSStringUtils::localizedString("NoSuchKey"));
}

TEST(XELRegex, SubMatchesOfPosixExtendedPatterns) {
    struct Case {
        std::string text, pattern;
        bool matches;
        std::vector<std::string> groups;
    } cases[] = {
        {"<mediaurl>http://x.example/abc</mediaurl>", "<mediaurl>(.*)</mediaurl>", true, {"http://x.example/abc"}},
        {"id=42", "(x=)?id=([0-9]+)", true, {"", "42"}},  // a group that took no part gives ""
        {"line1\nline2", "line1.line2", true, {}},          // "." matches a newline
        {"ABC", "abc", false, {}},                          // case-sensitive
        {"abc", "(unbalanced", false, {}},                  // does not compile
        {"abc", "x", false, {}},
        {"key: välue", "key: (.+)", true, {"välue"}},
    };
    for (const auto& c : cases) {
        // The entry put in beforehand shows that groups are appended and that a failed match
        // leaves the vector untouched.
        std::vector<std::string> got = {"kept"};
        EXPECT_EQ(XELRegex::matches(c.text, c.pattern, &got), c.matches) << c.pattern;
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.groups.begin(), c.groups.end());
        EXPECT_EQ(got, expected) << c.pattern;
        // The groups argument may be left out; the answer must be the same.
        EXPECT_EQ(XELRegex::matches(c.text, c.pattern), c.matches);
    }
}

TEST(QMBRXMLHTTPEncoder, EntityAndPercentCoding) {
    // Only one level is undone: "&amp;lt;" ends as "&lt;", not "<".
    EXPECT_EQ(QMBRXMLHTTPEncoder::decodeXML("&lt;a&gt; &amp;amp; &amp;lt;"), "<a> &amp; &lt;");

    struct Encode {
        std::string in, out;
    } encodes[] = {
        {"a b&c", "a%20b%26c"},
        {"!*'();:@&=+$,/?%#[]<>", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%3C%3E"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"é\"{}|\\^`", "%C3%A9%22%7B%7D%7C%5C%5E%60"},
    };
    for (const auto& c : encodes) {
        EXPECT_EQ(QMBRXMLHTTPEncoder::encodeHTTP(c.in), c.out);
        EXPECT_EQ(QMBRXMLHTTPEncoder::decodeHTTP(c.out), c.in);
    }
    // "%252B" first becomes "%2B" and then "+", but the second step covers only & + and ?, so
    // "%252F" stops at "%2F". A plain "+" is not turned into a space. Broken escapes and invalid
    // UTF-8 give no value.
    struct Decode {
        std::string in;
        std::optional<std::string> out;
    } decodes[] = {
        {"a%2526b%252Bc%253Fd", "a&b+c?d"},  // encoded twice: the inner escapes of & + ? are undone too
        {"a+b", "a+b"},
        {"%E2%9C%93", "✓"},
        {"%zz", std::nullopt},
        {"%4", std::nullopt},
        {"%FF", std::nullopt},  // not UTF-8
        {"%252F", "%2F"},       // other doubly encoded characters keep their inner escape
    };
    for (const auto& c : decodes) EXPECT_EQ(QMBRXMLHTTPEncoder::decodeHTTP(c.in), c.out) << c.in;
}

namespace {

// Alpha is in the top byte, so shifting a pixel right by 24 leaves its opacity.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Stored pixel of the upright point (ux, uy) for a photo stored as sw x sh with that orientation.
std::pair<int, int> storedPoint(ImageOrientation o, int sw, int sh, int ux, int uy) {
    // For a photo stored as 1008 x 756, the upright corner (0, 0) lies at (1007, 0) for Left and
    // at (0, 755) for Right. In the four swapping cases ux runs along the stored height, so it
    // must stay below sh.
    switch (o) {
    case ImageOrientation::Up: return {ux, uy};
    case ImageOrientation::Down: return {sw - 1 - ux, sh - 1 - uy};
    case ImageOrientation::Left: return {sw - 1 - uy, ux};
    case ImageOrientation::Right: return {uy, sh - 1 - ux};
    case ImageOrientation::UpMirrored: return {sw - 1 - ux, uy};
    case ImageOrientation::DownMirrored: return {ux, sh - 1 - uy};
    case ImageOrientation::LeftMirrored: return {uy, ux};
    case ImageOrientation::RightMirrored: return {sw - 1 - uy, sh - 1 - ux};
    }
    return {ux, uy};
}

// These four include a quarter turn, so upright width and height are the stored ones exchanged.
bool swaps(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
           o == ImageOrientation::RightMirrored;
}

// A photo as the camera stored it: upright it shows a red block in its top-left corner and a
// green block in its top-right corner; the rest is transparent.
std::shared_ptr<kit::Image> cameraPhoto(ImageOrientation o, int sw, int sh, int block) {
    auto stored = kit::Image::blank(sw, sh);
    // The green block is placed from the upright right edge, which is the stored height when the
    // sides swap.
    const int uw = swaps(o) ? sh : sw;
    for (int uy = 0; uy < block; ++uy) {
        for (int ux = 0; ux < block; ++ux) {
            auto [rx, ry] = storedPoint(o, sw, sh, ux, uy);
            stored->setPixel(rx, ry, kRed);
            auto [gx, gy] = storedPoint(o, sw, sh, uw - 1 - ux, uy);
            stored->setPixel(gx, gy, kGreen);
        }
    }
    // The pixels stay where they were painted; only the orientation label is added, as a camera
    // does.
    return kit::Image::fromSurface(stored->surface(), o);
}

// Each of the four channels may differ by up to 40, because scaling blends neighbouring pixels.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 40) return false;
    return true;
}

// Red on the left and green on the right tell all eight orientations apart, since any remaining
// turn or mirroring would move at least one of them. The inset keeps the samples off edges blurred
// by scaling, so it must be smaller than the scaled block.
void expectUprightCorners(const kit::Image& img, int inset) {
    const int w = img.pixelWidth(), h = img.pixelHeight();
    EXPECT_EQ(img.orientation(), ImageOrientation::Up);
    EXPECT_TRUE(near(img.pixelAt(inset, inset), kRed)) << std::hex << img.pixelAt(inset, inset);
    EXPECT_TRUE(near(img.pixelAt(w - 1 - inset, inset), kGreen)) << std::hex << img.pixelAt(w - 1 - inset, inset);
    EXPECT_EQ(img.pixelAt(inset, h - 1 - inset) >> 24, 0u);
    EXPECT_EQ(img.pixelAt(w - 1 - inset, h - 1 - inset) >> 24, 0u);
    EXPECT_EQ(img.pixelAt(w / 2, h / 2) >> 24, 0u);
}

const ImageOrientation kAllOrientations[] = {
    ImageOrientation::Up,         ImageOrientation::Down,         ImageOrientation::Left,
    ImageOrientation::Right,      ImageOrientation::UpMirrored,   ImageOrientation::DownMirrored,
    ImageOrientation::LeftMirrored, ImageOrientation::RightMirrored};

}  // namespace

TEST(UIImageUtils, CameraPhotoInEveryOrientationComesOutUprightWithinTheSide) {
    for (ImageOrientation o : kAllOrientations) {
        SCOPED_TRACE(int(o));
        // A 4032 x 3024 camera photo's shape and scale factor at a sixteenth of the pixels, which the
        // sanitizers would otherwise spend half a minute walking.
        auto photo = cameraPhoto(o, 1008, 756, 40);
        // The limit applies to the longer side: 756 * 512 / 1008 = 384. The 40-pixel block shrinks
        // to about 20, so an inset of 5 is well inside it.
        auto out = UIImageUtils::scaleAndRotateImage(*photo, 512);
        ASSERT_TRUE(out);
        if (swaps(o)) {
            EXPECT_EQ(out->pixelWidth(), 384);
            EXPECT_EQ(out->pixelHeight(), 512);
        } else {
            EXPECT_EQ(out->pixelWidth(), 512);
            EXPECT_EQ(out->pixelHeight(), 384);
        }
        expectUprightCorners(*out, 5);
    }
}

TEST(UIImageUtils, SmallPhotoKeepsItsSizeAndOnlyTurnsUpright) {
    for (ImageOrientation o : kAllOrientations) {
        SCOPED_TRACE(int(o));
        auto photo = cameraPhoto(o, 40, 30, 6);
        // Both sides are far below 2048, and the photo must not be enlarged to reach it.
        auto out = UIImageUtils::scaleAndRotateImage(*photo, 2048);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixelWidth(), swaps(o) ? 30 : 40);
        EXPECT_EQ(out->pixelHeight(), swaps(o) ? 40 : 30);
        expectUprightCorners(*out, 1);
    }
}

TEST(UIImageUtils, ScaleFitsABoundingSize) {
    auto wide = cameraPhoto(ImageOrientation::Up, 400, 200, 20);
    // The width decides: 100 / 400 is a quarter, giving 100 x 50 and a block of 5 pixels.
    auto out = UIImageUtils::scale(*wide, {100, 100});
    EXPECT_EQ(out->pixelWidth(), 100);
    EXPECT_EQ(out->pixelHeight(), 50);
    expectUprightCorners(*out, 1);

    auto tall = cameraPhoto(ImageOrientation::Right, 400, 200, 20);  // upright 200 x 400
    // The box applies to the upright size, so the height decides here and 200 x 400 becomes 50 x
    // 100.
    out = UIImageUtils::scale(*tall, {100, 100});
    EXPECT_EQ(out->pixelWidth(), 50);
    EXPECT_EQ(out->pixelHeight(), 100);
    expectUprightCorners(*out, 1);
}
