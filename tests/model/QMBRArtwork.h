#pragma once
// The drawings behind the shared images and theme backgrounds under resources/images: every file
// there is drawn by this code. The artwork test checks the committed files against it and, with
// CORVANA_WRITE_ARTWORK=1 in the environment, writes them afresh.
#include <functional>
#include <string>
#include <vector>

#include "kit/graphics/Context.h"

namespace corvana::testing {

struct Artwork {
    std::string file;  // "tag_fav.png"
    int width = 0, height = 0;
    std::function<void(kit::Context&)> draw;
};

const std::vector<Artwork>& artworks();

}  // namespace corvana::testing
