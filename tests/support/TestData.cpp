/*
 * Joins test data paths onto folders fixed at build time and reads files whole, byte for byte.
 */
#include "tests/support/TestData.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvana::testing {

namespace build {  // written by the build: the checkout's folders
extern const char* const kFixtures;
extern const char* const kSourceResources;
}  // namespace build

std::string fixturePath(const std::string& relative) {
    return std::string(build::kFixtures) + "/" + relative;
}

std::string sourceResourcesDir() { return build::kSourceResources; }

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file still gives an empty string; nullopt means that the file could not be opened.
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> readFixture(const std::string& relative) { return readFile(fixturePath(relative)); }

std::string sharedDataDir() {
    namespace fs = std::filesystem;
    // A non-empty variable decides alone: if it names no directory the result is empty, without
    // trying the default below.
    if (const char* env = std::getenv("CORVANA_SHARED_DATA"); env && *env) {
        return fs::is_directory(env) ? std::string(env) : std::string();
    }
    // Two levels up from the resources folder: /w/app/resources gives /w/shared/data.
    fs::path p = fs::path(build::kSourceResources) / ".." / ".." / "shared" / "data";
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return {};
    return fs::weakly_canonical(p, ec).string();
}

}  // namespace corvana::testing
