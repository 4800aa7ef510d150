#pragma once
// The home folder and its sandbox layout: Documents/, Library/Caches/, Library/Preferences/, tmp/.
// The home is $CORVANA_HOME, else $XDG_DATA_HOME/corvana, else ~/.local/share/corvana.
// Every folder is created on demand; paths carry no trailing separator.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kit::paths {

std::string home();
std::string documents();
std::string library();
std::string caches();
std::string preferences();
std::string temporary();

// Forgets the home folder so the next call reads the environment again (tests change CORVANA_HOME).
void reset();

// Creates a folder and its parents; true when it exists afterwards.
bool createDirectories(const std::string& path, mode_t mode = 0755);

// Writes a whole file so that readers see either the old or the new contents, never a mix:
// a temporary file beside the target (created with `mode` from the start), flushed, then renamed.
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes, mode_t mode = 0644);
std::optional<std::vector<uint8_t>> readFile(const std::string& path);

}  // namespace kit::paths
