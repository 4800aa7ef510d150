// Section items: the icons rendered from a source shape, unselected in light grey and selected in
// the texture, once per source.
#include "services/VRSideBarItem.h"

#include <gtest/gtest.h>

#include "kit/graphics/CairoContext.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/Screen.h"
#include "tests/support/TempHome.h"

namespace {

// A 20 x 20 source whose left half is ink (half-transparent red) and right half empty.
std::shared_ptr<kit::Image> halfInkSource() {
    kit::CairoContext c(20, 20);
    // Alpha 128 of 255 is about half, which lets the tests tell whether partial coverage survives
    // the rendering.
    c.fillRect(kit::Rect(0, 0, 10, 20), kit::Color::rgb8(255, 0, 0, 128));
    return c.makeImage();
}

class VRSideBarItemTest : public ::testing::Test {
protected:
    // The device information is shared by the whole process, so it is reset both before and after
    // each test.
    void SetUp() override { kit::DeviceInfo::current().reset(); }
    void TearDown() override { kit::DeviceInfo::current().reset(); }
    corvana::testing::TempHome home;
};

TEST_F(VRSideBarItemTest, UnselectedIconIsTheShapeInLightGrey) {
    VRSideBarItem item;
    item.setImage(halfInkSource());
    auto icon = item.unSelectedImage();
    ASSERT_TRUE(icon);
    const double scale = kit::Screen::mainScreen().scale();
    EXPECT_EQ(icon->size(), kit::Size(20, 20));
    EXPECT_EQ(icon->pixelWidth(), static_cast<int>(20 * scale));
    // Sample points in pixels: x 4 lies in the inked half and x 15 in the empty one. At a scale of
    // 2 they become 8 and 30, with y at 20.
    const int inkX = static_cast<int>(4 * scale), emptyX = static_cast<int>(15 * scale), y = static_cast<int>(10 * scale);
    const uint32_t ink = icon->pixelAt(inkX, y);
    // Light grey, keeping the source's partial coverage.
    EXPECT_NEAR(int(ink >> 24), 128, 2);
    // The grey of 170 is read without the alpha multiplied in; otherwise it would be about 170 *
    // 128 / 255 = 85.
    EXPECT_NEAR(int((ink >> 16) & 0xFF), 170, 2);
    EXPECT_EQ((ink >> 16) & 0xFF, ink & 0xFF);
    EXPECT_EQ(icon->pixelAt(emptyX, y) >> 24, 0u);
    // Each source feeds only its own icon, so setting the normal image leaves the selected one
    // empty.
    EXPECT_FALSE(item.selectedImage());
}

TEST_F(VRSideBarItemTest, SelectedIconIsTheShapeFilledWithTheTexture) {
    VRSideBarItem item;
    auto source = halfInkSource();
    item.setImageSelected(source);
    auto icon = item.selectedImage();
    ASSERT_TRUE(icon);
    const double scale = kit::Screen::mainScreen().scale();
    auto texture = VRSideBarItem::artworkNamed("selected-image-background");
    ASSERT_TRUE(texture);
    // The texture's own colour at the matching point (texture 30 px drawn centred on 20 pt).
    const int px = static_cast<int>(4 * scale), py = static_cast<int>(10 * scale);
    const uint32_t pixel = icon->pixelAt(px, py);
    // The texture overhangs the icon by (30 - 20) / 2 = 5 on each side, so point (4, 10) shows
    // texture pixel (9, 15).
    const uint32_t expected = texture->pixelAt(4 + 5, 10 + 5);
    EXPECT_NEAR(int(pixel >> 24), 128, 2);
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), int((expected >> 16) & 0xFF), 3);
    EXPECT_NEAR(int(pixel & 0xFF), int(expected & 0xFF), 3);
    EXPECT_EQ(icon->pixelAt(static_cast<int>(15 * scale), py) >> 24, 0u);
}

TEST_F(VRSideBarItemTest, SettingTheSameSourceRendersNothingNew) {
    VRSideBarItem item;
    auto source = halfInkSource();
    item.setImage(source);
    item.setImageSelected(source);
    auto unselected = item.unSelectedImage(), selected = item.selectedImage();
    item.setImage(source);
    item.setImageSelected(source);
    // These compare pointers: the same source must keep the very same icon object.
    EXPECT_EQ(item.unSelectedImage(), unselected);
    EXPECT_EQ(item.selectedImage(), selected);
    // The new source has the same pixels but is another object, and that is enough to render
    // again.
    item.setImage(halfInkSource());
    EXPECT_NE(item.unSelectedImage(), unselected);
    item.setImage(nullptr);
    EXPECT_FALSE(item.unSelectedImage());
}

TEST_F(VRSideBarItemTest, ColumnArtworkIsAlwaysAvailable) {
    for (const char* name : {"rough_diagonal", "tabbar-glow", "selected-image-background", "default-tabbar-icon"}) {
        auto image = VRSideBarItem::artworkNamed(name);
        ASSERT_TRUE(image) << name;
        // A second lookup must return the same object, since the side bar tests recognise drawn
        // artwork by its pointer.
        EXPECT_EQ(VRSideBarItem::artworkNamed(name), image) << name;
    }
    EXPECT_FALSE(VRSideBarItem::artworkNamed("no-such-artwork"));
}

}  // namespace
