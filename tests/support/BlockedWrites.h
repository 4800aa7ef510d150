#pragma once
// Makes a file impossible to replace, even for root (tests often run as root, where a read-only
// folder stops nothing): a folder now stands at the path, so the atomic rename onto it fails.
#include <filesystem>
#include <string>

namespace corvana::testing {

inline void blockWrites(const std::string& path) {
    std::filesystem::remove(path);
    std::filesystem::create_directories(std::filesystem::path(path) / "occupied");
}

}  // namespace corvana::testing
