#include "tests/support/TestData.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvana::testing {

std::string fixturePath(const std::string& relative) {
    return std::string(CORVANA_FIXTURES) + "/" + relative;
}

std::string sourceResourcesDir() { return CORVANA_SOURCE_RESOURCES; }

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> readFixture(const std::string& relative) { return readFile(fixturePath(relative)); }

std::string sharedDataDir() {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("CORVANA_SHARED_DATA"); env && *env) {
        return fs::is_directory(env) ? std::string(env) : std::string();
    }
    fs::path p = fs::path(CORVANA_SOURCE_RESOURCES) / ".." / ".." / "shared" / "data";
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return {};
    return fs::weakly_canonical(p, ec).string();
}

}  // namespace corvana::testing
