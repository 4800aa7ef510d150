/*
 * Compares the stored image files with the drawing code that makes them, and checks how the image
 * table finds and shares them. The drawings come from artworks(), are rendered into a Cairo
 * context and compared pixel by pixel with the file. The other tests go through QMBRImages and
 * kit::imageNamed, which each hold on to images. Both are therefore cleared before a test that
 * needs fresh loading, and again after the resource folder was redirected.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "kit/foundation/Bundle.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/ImageNamed.h"
#include "model/QMBRImages.h"
#include "tests/model/QMBRArtwork.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using corvana::testing::artworks;

namespace {

// Draws into a new context of the artwork's own size, so nothing from an earlier drawing shows
// through.
std::shared_ptr<kit::Image> render(const corvana::testing::Artwork& art) {
    kit::CairoContext ctx(art.width, art.height);
    art.draw(ctx);
    return ctx.makeImage();
}

// Returns the largest difference in any of the four 8-bit channels, alpha included. For 0xFF102030
// and 0xFF132031 the channels differ by 0, 3, 0 and 1, so the result is 3. The casts to int come
// before the subtraction because unsigned values would wrap around.
int channelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return worst;
}

}  // namespace

// The committed images are exactly what the drawing code makes (within antialiasing noise), so an
// image is changed by changing its drawing; CORVANA_WRITE_ARTWORK=1 rewrites the files.
TEST(QMBRImagesArtwork, ResourceFilesAreTheGeneratedDrawings) {
    const fs::path resources = kit::Bundle::mainBundle().resourcePath();
    // The variable just has to be present; its value is not looked at.
    const bool write = std::getenv("CORVANA_WRITE_ARTWORK") != nullptr;
    for (const auto& art : artworks()) {
        SCOPED_TRACE(art.file);
        auto drawn = render(art);
        ASSERT_TRUE(drawn);
        const fs::path folder = art.folder.empty() ? resources : resources / art.folder;
        const fs::path path = folder / art.file;
        // Writing does not skip the comparison: the new file is read back and checked like a
        // committed one.
        if (write) {
            fs::create_directories(folder);
            kit::CairoContext ctx(art.width, art.height);
            art.draw(ctx);
            ASSERT_TRUE(ctx.writePNG(path.string()));
        }
        auto stored = kit::Image::contentsOfFile(path.string());
        ASSERT_TRUE(stored) << "missing " << path;
        ASSERT_EQ(stored->pixelWidth(), art.width);
        ASSERT_EQ(stored->pixelHeight(), art.height);
        int worst = 0, opaque = 0;
        for (int y = 0; y < art.height; ++y)
            for (int x = 0; x < art.width; ++x) {
                worst = std::max(worst, channelDistance(stored->pixelAt(x, y), drawn->pixelAt(x, y)));
                opaque += (drawn->pixelAt(x, y) >> 24) > 0;
            }
        EXPECT_LE(worst, 3);
        // Guards against a blank drawing that matches an equally blank file. For 16x16 pixels, 256
        // / 10 is 25, so at least 26 have to show something.
        EXPECT_GT(opaque, art.width * art.height / 10) << "the drawing left the image nearly empty";
    }
}

TEST(QMBRImages, EveryRoleLoadsItsResourceAndSharesOneObject) {
    // Both stores are emptied, so the images are loaded from their files here and not left over
    // from an earlier test.
    kit::clearImageNamedCache();
    QMBRImages::resetInstance();
    auto& images = QMBRImages::sharedInstance();
    for (int r = 0; r < QMBRImages::RoleCount; ++r) {
        auto role = static_cast<QMBRImages::Role>(r);
        EXPECT_TRUE(images.image(role)) << QMBRImages::imageName(role);
    }
    // Roles naming the same file hold the same image object, and a second holder shares it too.
    EXPECT_EQ(images.starHighlightedCutout(), images.starHilighted());
    EXPECT_EQ(images.iconURL(), images.iconSafari());
    EXPECT_NE(images.iconURL(), images.iconUser());
    EXPECT_EQ(&QMBRImages::sharedInstance(), &images);
    EXPECT_EQ(kit::imageNamed("verified.png"), images.verifiedCutout());
    EXPECT_EQ(images.verifiedCutout()->pixelWidth(), 16);
    // "729-top-list" has no extension and still finds its PNG.
    EXPECT_EQ(kit::imageNamed("729-top-list"), images.iconList());
    QMBRImages::resetInstance();
}

TEST(QMBRImages, MissingResourcesLeaveTheirRolesEmpty) {
    corvana::testing::TempHome home;
    const fs::path empty = fs::path(home.path()) / "resources";
    fs::create_directories(empty / "images");
    kit::CairoContext ctx(4, 4);
    ctx.fillRect(kit::Rect(0, 0, 4, 4), kit::Color::redColor());
    // This is the single image in the folder, so one role can load while the others find nothing.
    ASSERT_TRUE(ctx.writePNG((empty / "images" / "geo.png").string()));
    ::setenv("CORVANA_RESOURCES", empty.c_str(), 1);
    // Comes after the variable is set. Images kept from the real folder would otherwise still
    // answer for the missing ones.
    kit::clearImageNamedCache();
    QMBRImages::resetInstance();
    auto& images = QMBRImages::sharedInstance();
    EXPECT_FALSE(images.verifiedCutout());
    EXPECT_FALSE(images.defaultIcon());
    ASSERT_TRUE(images.iconGeo());
    EXPECT_EQ(images.iconGeo()->pixelAt(1, 1), 0xFFFF0000u);
    ::unsetenv("CORVANA_RESOURCES");
    // Drops the red test picture, so later tests load from the real resources again.
    kit::clearImageNamedCache();
    QMBRImages::resetInstance();
}
