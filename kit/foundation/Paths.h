#pragma once
// The home folder and its sandbox layout: Documents/, Library/Caches/, Library/Preferences/, tmp/.
// The home is $CORVANA_HOME, else $XDG_DATA_HOME/corvana, else ~/.local/share/corvana.
// Every folder is created on demand; paths carry no trailing separator.
// Everything under the home is private to the user (timelines, messages, the database, secrets):
// folders are made 0700 and files 0600 unless a caller asks otherwise, and a home folder found open
// to others is closed to them when first resolved.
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

// The home folder, created if needed, or why it cannot be used (missing and not creatable, not a
// folder, not writable). The app checks this once at launch; home() itself never fails.
std::optional<std::string> homeError();

// Forgets the home folder so the next call reads the environment again (tests change CORVANA_HOME).
void reset();

// Creates a folder and its parents; true when it exists afterwards.
bool createDirectories(const std::string& path, mode_t mode = 0700);

// Writes a whole file so that readers see either the old or the new contents, never a mix:
// a temporary file beside the target (created with `mode` from the start), flushed, then renamed.
// This is the one way files under the home are written, so they are private by default.
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes, mode_t mode = 0600);
std::optional<std::vector<uint8_t>> readFile(const std::string& path);

}  // namespace kit::paths
