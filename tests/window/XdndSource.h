#pragma once
// A drag source on the X display: a small window of the test's own that drags files to another
// window over the XDND protocol, as a file manager does. It enters the target, moves over a point,
// drops once the target accepts, hands the file list over the selection when asked, and waits
// for the target to finish.
#include <string>
#include <vector>

namespace corvana::testing {

// Drags `paths` onto X window `target` of `display` at (x, y) in the target's coordinates. Empty
// when the target took the drop; otherwise which step failed.
std::string dragFilesOnto(const std::string& display, unsigned long target, int x, int y,
                          const std::vector<std::string>& paths, double seconds = 20);

}  // namespace corvana::testing
