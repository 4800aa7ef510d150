#pragma once
// Damaged files kept as evidence: a file the app cannot read (a defaults file, a database, an archive)
// is renamed beside itself with a fixed suffix before the app starts that store afresh, so the user's
// data is never silently overwritten. A file damaged again does not replace the copy kept the time
// before: the copies are numbered, and only the oldest beyond a few are given up. Each move leaves a
// line in the app's log and is remembered until the app collects the list to tell the user once.
// Safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::setaside {

inline constexpr const char* kSuffix = ".unreadable";
// How many damaged copies of one file are kept: enough to compare, not a disk filled by a file that
// is damaged at every launch.
inline constexpr int kKeptCopies = 5;

// Whether the user hears of the move: a cache the app refills on its own needs only the log line.
enum class Notice { TellUser, LogOnly };

// Renames `path` to `path` + kSuffix, or when that is taken to the next free `path`~N + kSuffix (N from
// 2 up), never over an earlier copy; then removes the lowest-numbered copies beyond kKeptCopies (the
// plain name counts as 1). Logs why and, with TellUser, remembers it. The new path, or nullopt when
// nothing was moved (no such file, or the rename failed: also logged).
std::optional<std::string> moveAside(const std::string& path, std::string_view why, Notice notice = Notice::TellUser);

// The file a copy named by moveAside was moved from (`path` for `path`~N + kSuffix); the name itself
// when it is not such a copy.
std::string originalPath(const std::string& aside);

// The files moved aside since the last call, in the order they were moved; the list is then empty.
std::vector<std::string> takeMovedFiles();

}  // namespace kit::setaside
