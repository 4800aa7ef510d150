#pragma once
// The drawings behind the shared images and theme backgrounds under resources/images, and the
// default avatar beside them: every such file is drawn by this code. The artwork test checks the committed files against it and, with
// CORVANA_WRITE_ARTWORK=1 in the environment, writes them afresh.
#include <functional>
#include <string>
#include <vector>

#include "kit/graphics/Context.h"

namespace corvana::testing {

struct Artwork {
    std::string file;              // "tag_fav.png"
    std::string folder = "images";  // under resources/ ("" for resources/ itself)
    int width = 0, height = 0;
    std::function<void(kit::Context&)> draw;
};

const std::vector<Artwork>& artworks();

}  // namespace corvana::testing
