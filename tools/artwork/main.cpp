// Draws the section icons and the application icon and makes the app's sounds into the resources
// folder, or checks that the committed files are what the drawings and the sounds make.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

// A picture for people to look at: the section icons four times their size, tinted the way the
// light and the dark themes show them, above the application icon at its sizes.
bool writeSheet(const std::string& path) {
    const auto& all = corvana::artwork::drawings();
    const double cell = 150;
    kit::CairoContext sheet(cell * 9, cell * 2 + 280);
    const kit::Color backgrounds[] = {kit::Color::rgb8(246, 247, 249), kit::Color::rgb8(46, 48, 52)};
    const kit::Color inks[] = {kit::Color::darkGrayColor(), kit::Color::whiteColor()};
    for (int row = 0; row < 2; ++row) {
        sheet.fillRect(kit::Rect(0, row * cell, cell * 9, cell), backgrounds[row]);
        int column = 0;
        for (const auto& d : all) {
            if (d.width != 30) continue;
            kit::CairoContext big(d.width * 4, d.height * 4);
            big.scale(4, 4);
            d.draw(big);
            auto icon = kit::tintedImage(big.makeImage(), inks[row]);
            sheet.drawImage(icon, kit::Rect(column * cell + 15, row * cell + 15, 120, 120));
            ++column;
        }
    }
    sheet.fillRect(kit::Rect(0, cell * 2, cell * 9, 280), kit::Color::rgb8(220, 222, 226));
    double x = 12;
    for (const auto& d : all) {
        if (d.width == 30) continue;
        kit::CairoContext icon(d.width, d.height);
        d.draw(icon);
        sheet.drawImage(icon.makeImage(), kit::Rect(x, cell * 2 + 12, d.width, d.height));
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
