#pragma once
// What the desktop hands the app besides keys and pointer: files dropped on the window and a picture
// pasted from the clipboard. A screen that takes them registers while it is on screen; the newest
// registration answers, and dropping its token ends it. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "kit/foundation/Token.h"

namespace kit::transfer {

// Each returns whether it took what it was handed.
using FilesHandler = std::function<bool(const std::vector<std::string>& paths)>;
using ImageHandler = std::function<bool(const std::string& bytes, const std::string& mimeType)>;

[[nodiscard]] Token acceptFiles(FilesHandler handler);
[[nodiscard]] Token acceptImages(ImageHandler handler);

// Whether a screen takes them now (the host asks before it reads the clipboard as a picture).
bool acceptsFiles();
bool acceptsImages();

// Hands them to the newest registration; false when there is none or it refused them.
bool dropFiles(const std::vector<std::string>& paths);
bool pasteImage(const std::string& bytes, const std::string& mimeType);

}  // namespace kit::transfer
