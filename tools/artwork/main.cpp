// Draws the section icons and the application icon and makes the app's sounds into the resources
// folder, or checks that the committed files are what the drawings and the sounds make.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/graphics/CairoContext.h"
#include "kit/components/ImageTinting.h"
#include "kit/graphics/Image.h"
#include "tools/artwork/Artwork.h"
#include "tools/artwork/Sounds.h"

namespace {

// Pixel-wise: PNG encoders may differ in bytes for the same picture.
bool samePixels(const std::filesystem::path& file, const kit::CairoContext& drawn) {
    auto image = kit::Image::contentsOfFile(file.string());
    if (!image) return false;
    const auto fresh = drawn.makeImage();
    if (image->pixelWidth() != fresh->pixelWidth() || image->pixelHeight() != fresh->pixelHeight()) return false;
    for (int y = 0; y < fresh->pixelHeight(); ++y)
        for (int x = 0; x < fresh->pixelWidth(); ++x)
            if (image->pixelAt(x, y) != fresh->pixelAt(x, y)) return false;
    return true;
}

// A picture for people to look at: each 30-point icon on a light band and a dark one, tinted the way
// the light and the dark themes show them, drawn four times its size and then as its file shows on a
// screen at scale 2 and at scale 1, nine to a row; below them the application icon at its sizes.
bool writeSheet(const std::string& path) {
    const auto& all = corvana::artwork::drawings();
    std::vector<const corvana::artwork::Drawing*> icons;
    for (const auto& d : all)
        if (d.width == 30) icons.push_back(&d);
    const double cellWidth = 240, band = 140;
    const int perRow = 9;
    const int rows = int((icons.size() + perRow - 1) / perRow);
    const double iconsHeight = rows * 2 * band;
    kit::CairoContext sheet(cellWidth * perRow, iconsHeight + 280);
    const kit::Color backgrounds[] = {kit::Color::rgb8(246, 247, 249), kit::Color::rgb8(46, 48, 52)};
    const kit::Color inks[] = {kit::Color::darkGrayColor(), kit::Color::whiteColor()};
    for (size_t i = 0; i < icons.size(); ++i) {
        const auto& d = *icons[i];
        const double x = (i % perRow) * cellWidth;
        kit::CairoContext big(d.width * 4, d.height * 4);
        big.scale(4, 4);
        d.draw(big);
        kit::CairoContext file(d.width, d.height);
        d.draw(file);
        for (int shade = 0; shade < 2; ++shade) {
            const double y = double((i / perRow) * 2 + shade) * band;
            if (i % perRow == 0) sheet.fillRect(kit::Rect(0, y, cellWidth * perRow, band), backgrounds[shade]);
            sheet.drawImage(kit::tintedImage(big.makeImage(), inks[shade]), kit::Rect(x + 10, y + 10, 120, 120));
            auto small = kit::tintedImage(file.makeImage(), inks[shade]);
            sheet.drawImage(small, kit::Rect(x + 140, y + 10, 60, 60));
            sheet.drawImage(small, kit::Rect(x + 205, y + 10, 30, 30));
        }
    }
    sheet.fillRect(kit::Rect(0, iconsHeight, cellWidth * perRow, 280), kit::Color::rgb8(220, 222, 226));
    double x = 12;
    for (const auto& d : all) {
        if (d.path.find("icons/hicolor/") != 0) continue;
        kit::CairoContext icon(d.width, d.height);
        d.draw(icon);
        sheet.drawImage(icon.makeImage(), kit::Rect(x, iconsHeight + 12, d.width, d.height));
        x += d.width + 24;
    }
    return sheet.writePNG(path);
}

// Sample-wise, a step either way allowed: another maths library may round a sine differently.
bool sameSamples(const std::filesystem::path& file, const std::vector<int16_t>& made) {
    std::ifstream in(file, std::ios::binary);
    const auto stored = corvana::artwork::aiffSamples(std::string(std::istreambuf_iterator<char>(in), {}));
    if (!stored || stored->size() != made.size()) return false;
    for (size_t i = 0; i < made.size(); ++i)
        if (std::abs(int((*stored)[i]) - int(made[i])) > 1) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "sheet") == 0) return writeSheet(argv[2]) ? 0 : 1;
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
        std::fprintf(stderr, "usage: %s write|check <resources folder> | sheet <file.png>\n", argv[0]);
        return 2;
    }
    const bool write = std::strcmp(argv[1], "write") == 0;
    const std::filesystem::path root = argv[2];
    int failures = 0;
    for (const auto& d : corvana::artwork::drawings()) {
        kit::CairoContext canvas(d.width, d.height);
        d.draw(canvas);
        const auto file = root / d.path;
        if (write) {
            std::filesystem::create_directories(file.parent_path());
            if (!canvas.writePNG(file.string())) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                ++failures;
            }
        } else if (!samePixels(file, canvas)) {
            std::fprintf(stderr, "%s is missing or differs from its drawing; run corvana-artwork write\n",
                         file.c_str());
            ++failures;
        }
    }
    for (const auto& sound : corvana::artwork::sounds()) {
        const auto samples = sound.make();
        const auto file = root / sound.path;
        if (write) {
            std::filesystem::create_directories(file.parent_path());
            std::ofstream out(file, std::ios::binary);
            out << corvana::artwork::aiff(samples);
            if (!out.flush()) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                ++failures;
            }
        } else if (!sameSamples(file, samples)) {
            std::fprintf(stderr, "%s is missing or differs from what it is made of; run corvana-artwork write\n",
                         file.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
