#pragma once
// imageNamed: an image of the application's resources by file name ("tag_fav.png", or "729-top-list"
// with ".png" implied), looked up in the resources' images folder first, then at their top level.
// Like the platform's, loaded images are cached and shared: the same file gives the same object.
#include <memory>
#include <string>

#include "kit/graphics/Image.h"

namespace kit {

// Null when no such resource exists or it does not decode.
std::shared_ptr<Image> imageNamed(const std::string& name);
// Empties the cache (tests that swap the resources folder).
void clearImageNamedCache();

}  // namespace kit
