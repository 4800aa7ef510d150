#include "kit/system/NetworkActivity.h"

#include <atomic>

namespace kit::networkActivity {

namespace {
std::atomic<bool> g_visible{false};
}

void setVisible(bool visible) { g_visible.store(visible); }
bool isVisible() { return g_visible.load(); }

}  // namespace kit::networkActivity
