#pragma once
// Where tests find their data: hand-made fixtures in tests/fixtures and the shared data
// folder (CORVANA_SHARED_DATA, else ../shared/data beside the project).
#include <optional>
#include <string>

namespace corvana::testing {

std::string fixturePath(const std::string& relative);
std::optional<std::string> readFixture(const std::string& relative);
// Empty when the shared data folder is absent; tests that need it skip with a message.
std::string sharedDataDir();
std::optional<std::string> readFile(const std::string& path);
// The resources folder of the source tree, where the main bundle looks by default.
std::string sourceResourcesDir();

}  // namespace corvana::testing
