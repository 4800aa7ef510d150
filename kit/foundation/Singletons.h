#pragma once
// One register of the process-wide objects' resets. Each singleton registers how to reset itself when
// it is first created; resetAll() then returns every one that exists to its first state, which is what
// a test's fresh home needs (tests/support/TempHome calls it), without a list of classes to keep.
#include <functional>
#include <string>
#include <vector>

namespace kit::singletons {

// Registers (or replaces, for the same name) the reset of one singleton. Safe from any thread.
void registerReset(const std::string& name, std::function<void()> reset);
// Runs every registered reset, the most recently registered first (later singletons may use earlier
// ones). A reset may register again (a singleton dropped and made anew); that is kept for the next call.
void resetAll();
// Names registered so far, in registration order.
std::vector<std::string> registeredNames();

}  // namespace kit::singletons
