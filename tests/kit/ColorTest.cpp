/*
 * Checks how a colour converts between hex text, components and packed ARGB, when two colours
 * count as equal, and what survives an archive. Three notions of sameness are kept apart:
 * equality, which includes the colour space; looksLike(), which compares the painted result; and
 * being the shared clear colour, which equal components do not give.
 */
#include <gtest/gtest.h>

#include "kit/foundation/KeyedArchive.h"
#include "kit/graphics/ColorCoding.h"

using kit::Color;

TEST(Color, HexForms) {
    // Eight-digit text puts alpha last while the packed value puts it first, so #1DA1F280 becomes
    // 0x801DA1F2. Three digits are doubled, and the leading # may be left out; a wrong length, a
    // non-hex digit or a second # gives no colour.
    struct Case {
        const char* hex;
        std::optional<uint32_t> argb;
    } cases[] = {
        {"#1DA1F2", 0xFF1DA1F2u}, {"1da1f2", 0xFF1DA1F2u}, {"#fff", 0xFFFFFFFFu},   {"#1DA1F280", 0x801DA1F2u},
        {"", std::nullopt},       {"#12345", std::nullopt}, {"#GG0000", std::nullopt}, {"##123456", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        auto color = Color::fromHex(c.hex);
        // Stops the test when only one side has a value, so the dereference of c.argb below is
        // never reached empty.
        ASSERT_EQ(color.has_value(), c.argb.has_value());
        if (color) {
            EXPECT_EQ(color->argb(), *c.argb);
        }
    }
    // An opaque colour is written without its alpha digits; the next check shows them appended
    // once alpha is below full.
    EXPECT_EQ(Color::fromHex("#1DA1F2")->hexString(), "#1DA1F2");
    EXPECT_EQ(Color::fromARGB(0x801DA1F2u).hexString(), "#1DA1F280");
}

TEST(Color, EightBitComponentsAreSinglePrecisionQuotients) {
    Color c = Color::rgb8(131, 152, 187);
    // Compared exactly on purpose: the division happens in float and is only then widened, and a
    // tolerance would hide the difference.
    EXPECT_EQ(c.red(), static_cast<double>(131.0f / 255.0f));
    EXPECT_NE(c.red(), 131.0 / 255.0);  // the float quotient differs from the double one
    EXPECT_EQ(c.blue(), static_cast<double>(187.0f / 255.0f));
    EXPECT_EQ(c.alpha(), 1.0);
    EXPECT_EQ(Color::gray8(42).space(), Color::Space::Gray);
    EXPECT_EQ(Color::gray8(42).numberOfComponents(), 2);
    EXPECT_EQ(c.numberOfComponents(), 4);
    // Out-of-range components are clamped rather than wrapped.
    EXPECT_EQ(Color::rgb(1.5, -0.2, 0.5).argb(), 0xFFFF0080u);
}

TEST(Color, NamedColoursAndTheSharedClearColour) {
    EXPECT_EQ(Color::whiteColor(), Color::gray(1));
    EXPECT_EQ(Color::blackColor().argb(), 0xFF000000u);
    EXPECT_EQ(Color::lightGrayColor().argb(), 0xFFAAAAAAu);
    EXPECT_EQ(Color::darkGrayColor().argb(), 0xFF555555u);
    EXPECT_EQ(Color::groupTableViewBackgroundColor().argb(), 0xFFEFEFF4u);

    // Only clearColor() and its copies are the shared clear colour; equal components are not enough.
    Color clear = Color::clearColor();
    Color copy = clear;
    EXPECT_TRUE(copy.isSharedClear());
    EXPECT_FALSE(Color::gray(0, 0).isSharedClear());
    // Equality ignores the shared mark, so code that needs to know about it must ask
    // isSharedClear().
    EXPECT_EQ(Color::gray(0, 0), clear);
    EXPECT_FALSE(clear.withAlpha(0).isSharedClear());
    EXPECT_FALSE(clear.toRGB().isSharedClear());
    // Equality compares the space too; looksLike compares what is painted.
    EXPECT_NE(Color::gray(1), Color::rgb(1, 1, 1));
    EXPECT_TRUE(Color::gray(1).looksLike(Color::rgb(1, 1, 1)));
}

namespace {

// Carries optional colours through the archiver. The keys in the decoding constructor must match
// those in encodeWithCoder(), or a colour would not be found again.
class ColorHolder final : public kit::Archivable {
public:
    ColorHolder() = default;
    explicit ColorHolder(const kit::Decoder& d) : a(kit::decodeColor(d, "a")), b(kit::decodeColor(d, "b")), c(kit::decodeColor(d, "c")), missing(kit::decodeColor(d, "missing")) {}
    std::string className() const override { return "ColorHolder"; }
    void encodeWithCoder(kit::Coder& coder) const override {
        kit::encodeColor(coder, a, "a");
        kit::encodeColor(coder, b, "b");
        kit::encodeColor(coder, c, "c");
        kit::encodeColor(coder, missing, "missing");
    }
    std::optional<Color> a, b, c, missing;
};

}  // namespace

TEST(ColorCoding, ArchiveRoundTripKeepsSpaceComponentsAndClearIdentity) {
    auto& registry = kit::ArchiveRegistry::shared();
    // The registry is shared by the whole process, so the check keeps a repeated run of this test
    // from registering the class twice.
    if (!registry.isRegistered("ColorHolder")) registry.registerClass<ColorHolder>("ColorHolder");
    auto holder = std::make_shared<ColorHolder>();
    holder->a = Color::rgb(0.2, 0.4, 0.6, 0.8);
    holder->b = Color::gray8(42);
    holder->c = Color::clearColor();
    auto data = kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(holder));
    ASSERT_TRUE(data);
    auto back = kit::KeyedUnarchiver::unarchiveRootObjectWithData<ColorHolder>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->a, holder->a);
    EXPECT_EQ(back->b, holder->b);
    EXPECT_EQ(back->b->space(), Color::Space::Gray);
    ASSERT_TRUE(back->c);
    // Comparing with holder->c would not be enough, as a plain gray(0, 0) equals the clear colour
    // too; decoding has to bring back the shared mark itself.
    EXPECT_TRUE(back->c->isSharedClear());
    // Never set before encoding, so it must come back empty and not as some default colour.
    EXPECT_FALSE(back->missing);
}
