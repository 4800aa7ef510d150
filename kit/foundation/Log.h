#pragma once
// The application's own log: one line per entry in Library/Logs/corvana.log under the home folder,
// rotated by size so that it never holds more than a few files. Storage and network failures, which
// end their operations quietly for the user, leave a line here for whoever reads the log later.
//
// Callers must never pass secrets (tokens, token secrets, passwords, signatures, keys): write what
// failed and why, not the credentials involved. As a backstop, every message is masked: the value
// of any parameter whose name mentions a token, secret, password, signature, verifier or
// authorization is replaced by "***" in form, header, JSON, XML and percent-encoded shapes.
//
// Safe to call from any thread; entries from different threads never interleave within a line.
#include <cstdint>
#include <string>
#include <string_view>

namespace kit::log {

enum class Level { Debug, Info, Warning, Error };

// Writes one entry when level is at or above the minimum level. `area` names the part that writes
// ("database", "archive", "http"); newlines in message are written as "\n" so an entry is one line.
void write(Level level, std::string_view area, std::string_view message);
inline void debug(std::string_view area, std::string_view message) { write(Level::Debug, area, message); }
inline void info(std::string_view area, std::string_view message) { write(Level::Info, area, message); }
inline void warning(std::string_view area, std::string_view message) { write(Level::Warning, area, message); }
inline void error(std::string_view area, std::string_view message) { write(Level::Error, area, message); }

// Entries below this level are dropped (default Debug: failures are rare and worth keeping).
void setMinimumLevel(Level level);
Level minimumLevel();

// The current log file, and the rotated ones beside it: corvana.log.1 is the newest of those.
std::string path();
// When the file would grow past maxBytes, it becomes corvana.log.1 (older ones move up by one) and
// a new file starts; at most keptFiles rotated files are kept. Defaults: 1 MB, 3 files.
void setRotation(uint64_t maxBytes, unsigned keptFiles);

// The message with secret-looking values replaced by "***" (what write() stores).
std::string masked(std::string_view message);

// Closes the file and restores the defaults, so the next entry opens the file under the current home.
void reset();

}  // namespace kit::log
