// kit knows nothing of the system built on it: no file under kit/ includes a header from another folder
// of the project (model/, net/, cells/, tests/ ...), in either include form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "tests/support/TestData.h"

namespace fs = std::filesystem;

TEST(KitLayering, NoKitFileIncludesAFolderOfTheSystem) {
    const fs::path root = fs::path(corvana::testing::sourceResourcesDir()).parent_path();
    ASSERT_TRUE(fs::is_directory(root / "kit")) << root;
    // Read from the disk and not listed here, so a new folder is covered as soon as it exists.
    std::set<std::string> projectFolders;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name != "kit" && !name.starts_with(".")) projectFolders.insert(name);
    }
    // Guards against a wrong root, where the set would lack the real folders and the test would
    // pass without checking anything.
    ASSERT_TRUE(projectFolders.contains("net") && projectFolders.contains("model"));

    // Captures the first folder of the included path, in quotes or angle brackets. A system header
    // such as <sys/stat.h> gives "sys" and passes as long as the project has no folder of that
    // name; an include without a slash does not match.
    const std::regex include(R"(^\s*#\s*include\s*["<]([^/">]+)/)");
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "kit")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc")) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (std::regex_search(line, m, include) && projectFolders.contains(m[1].str())) {
                ADD_FAILURE() << fs::relative(entry.path(), root).string() << ":" << number << " includes "
                              << m[1].str() << "/";
            }
        }
    }
    // A scan that found no source file proves nothing, so it counts as a failure.
    EXPECT_GT(files, 0u);
}
