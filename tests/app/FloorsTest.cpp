// The source folders stand on floors, each built on the ones below it and knowing nothing of those
// above: kit (the platform layer), model (records), net (clients and readers), services (the screen
// route table and what screens ask of the app), cells (rows and shared screen pieces), the screens,
// and app on top. No file includes a header from a floor above its own, in either include form, and
// no two folders of one floor include each other both ways. Nothing built into the program includes
// the tests, tools or benchmarks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "tests/support/TestData.h"

namespace fs = std::filesystem;

namespace {

const std::map<std::string, int>& floorsOfFolders() {
    static const std::map<std::string, int> floors{
        {"kit", 0},       {"model", 1},   {"net", 2},     {"services", 3}, {"cells", 4},
        {"timelines", 5}, {"detail", 5},  {"compose", 5}, {"people", 5},   {"messages", 5},
        {"search", 5},    {"browser", 5}, {"settings", 5}, {"app", 6},
    };
    return floors;
}

}  // namespace

TEST(Floors, NoFileIncludesAFloorAboveItsOwnAndNoFloorHasALoop) {
    const fs::path root = fs::path(corvana::testing::sourceResourcesDir()).parent_path();
    ASSERT_TRUE(fs::is_directory(root / "kit")) << root;
    const auto& floors = floorsOfFolders();
    std::set<std::string> projectFolders;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.starts_with(".") || name == "build") continue;
        // Only folders with sources stand on floors: a test run by hand from here leaves pictures.
        bool sources = false;
        for (const auto& file : fs::recursive_directory_iterator(entry.path())) {
            const auto ext = file.path().extension();
            if (ext == ".h" || ext == ".cpp") {
                sources = true;
                break;
            }
        }
        if (sources) projectFolders.insert(name);
    }
    // A source folder missing from the table would escape the check.
    for (const auto& name : {"tests", "tools", "bench", "resources", "cmake"}) projectFolders.erase(name);
    for (const auto& name : projectFolders) EXPECT_TRUE(floors.contains(name)) << name << "/ stands on no floor";

    const std::regex include(R"(^\s*#\s*include\s*["<]([^/">]+)/)");
    std::set<std::pair<std::string, std::string>> sideways;  // (from, to) on one floor
    size_t files = 0;
    for (const auto& [folder, floor] : floors) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc")) continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string target = m[1].str();
                const std::string where = fs::relative(entry.path(), root).string() + ":" + std::to_string(number);
                const auto to = floors.find(target);
                if (to == floors.end()) {
                    if (fs::is_directory(root / target) && !target.starts_with("."))
                        ADD_FAILURE() << where << " includes " << target << "/, which the program is not built from";
                    continue;
                }
                if (to->second > floor) ADD_FAILURE() << where << " includes " << target << "/, a floor above " << folder << "/";
                if (to->second == floor && target != folder) sideways.insert({folder, target});
            }
        }
    }
    for (const auto& [from, to] : sideways)
        if (from < to && sideways.contains({to, from})) ADD_FAILURE() << from << "/ and " << to << "/ include each other";
    EXPECT_GT(files, 500u);
}
