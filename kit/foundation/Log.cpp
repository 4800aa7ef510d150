/*
 * Formats log entries, masks values that follow secret-sounding names, and appends the lines to a
 * file rotated by size. write() drops entries below the minimum level, builds the whole line
 * without holding the lock, then takes it to open the file if needed, rotate if the line would not
 * fit, and write. The file stays open between entries. Functions ending in Locked expect the
 * caller to hold State::lock, which is not recursive, so nothing called under it may log.
 */
#include "kit/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Singletons.h"

namespace kit::log {

namespace {

constexpr uint64_t kDefaultMaxBytes = 1 << 20;
constexpr unsigned kDefaultKeptFiles = 3;

// An fd of -1 means no file is open; path is then empty and size 0. The size is counted here so
// that write() need not ask the system before each entry.
struct State {
    std::mutex lock;
    int fd = -1;
    std::string path;      // of the open file
    uint64_t size = 0;     // bytes in the open file
    uint64_t maxBytes = kDefaultMaxBytes;
    unsigned keptFiles = kDefaultKeptFiles;
    Level minimum = Level::Debug;
};

void closeLocked(State& s) {
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.path.clear();
    s.size = 0;
}

void restoreDefaultsLocked(State& s) {
    closeLocked(s);
    s.maxBytes = kDefaultMaxBytes;
    s.keptFiles = kDefaultKeptFiles;
    s.minimum = Level::Debug;
}

State& state() {
    // Leaked: entries may be written during static destruction.
    static State* s = [] {
        auto* created = new State;
        kit::singletons::registerReset("kit::log", [created] {
            std::lock_guard guard(created->lock);
            restoreDefaultsLocked(*created);
        });
        return created;
    }();
    return *s;
}

std::string logPath() { return paths::library() + "/Logs/corvana.log"; }

// Does nothing when a file is already open, so write() can call it for each entry. A failure
// leaves the state closed, and the next entry tries again.
bool openLocked(State& s) {
    if (s.fd >= 0) return true;
    const std::string p = logPath();
    if (!paths::createDirectories(p.substr(0, p.rfind('/')))) return false;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    // The file may hold entries from an earlier run; they count towards the limit.
    s.size = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    s.fd = fd;
    s.path = p;
    return true;
}

void rotateLocked(State& s) {
    // Copied first, because closeLocked() clears s.path.
    const std::string base = s.path;
    closeLocked(s);
    if (s.keptFiles == 0) {
        ::unlink(base.c_str());
        return;
    }
    ::unlink((base + "." + std::to_string(s.keptFiles)).c_str());
    // Goes from the oldest to the newest so that no rename overwrites a file still to be moved.
    // With keptFiles 3, ".3" has been deleted, then ".2" becomes ".3" and ".1" becomes ".2", which
    // frees ".1" for the current file.
    for (unsigned i = s.keptFiles; i-- > 1;) {
        ::rename((base + "." + std::to_string(i)).c_str(), (base + "." + std::to_string(i + 1)).c_str());
    }
    ::rename(base.c_str(), (base + ".1").c_str());
}

const char* levelName(Level level) {
    switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warning: return "WARNING";
    case Level::Error: return "ERROR";
    }
    return "?";
}

std::string timestamp() {
    const double now = Clock::current().now();
    const auto seconds = static_cast<time_t>(now);
    // The fraction of the second: 12.25 gives 250. It is negative for times before 1970, and the
    // clamp below then prints 000.
    const int millis = static_cast<int>((now - double(seconds)) * 1000);
    std::tm tm {};
    gmtime_r(&seconds, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, std::clamp(millis, 0, 999));
    return buf;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// Matches anywhere in the name and in any case, so "oauth_token" and "X-Auth-Token" both count.
bool isSecretName(std::string_view name) {
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"token", "secret", "password", "passwd", "signature", "verifier", "authorization"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

// The prefix must be given in lower case, since only the characters of s are lowered.
bool startsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
    if (at + prefix.size() > s.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != prefix[i]) return false;
    }
    return true;
}

// Length of a separator between a name and its value at `at` ("=", ":", ">", "%3D", "%3A"), or 0.
size_t separatorAt(std::string_view s, size_t at) {
    if (at >= s.size()) return 0;
    if (s[at] == '=' || s[at] == ':' || s[at] == '>') return 1;
    if (startsWithNoCase(s, at, "%3d") || startsWithNoCase(s, at, "%3a")) return 3;
    return 0;
}

// Length of a quote at `at` (', ", %22, %27), or 0.
size_t quoteAt(std::string_view s, size_t at) {
    if (at >= s.size()) return 0;
    if (s[at] == '"' || s[at] == '\'') return 1;
    if (startsWithNoCase(s, at, "%22") || startsWithNoCase(s, at, "%27")) return 3;
    return 0;
}

// True where a value stops, at a plain or percent-encoded delimiter. The caller must keep at below
// s.size(), as s[at] is read unchecked.
bool endsValue(std::string_view s, size_t at) {
    const char c = s[at];
    if (c == '&' || c == '"' || c == '\'' || c == ',' || c == '<' || c == ';' || c == '}' || c == ']' ||
        std::isspace(static_cast<unsigned char>(c))) {
        return true;
    }
    return startsWithNoCase(s, at, "%26") || startsWithNoCase(s, at, "%22") || startsWithNoCase(s, at, "%27") ||
           startsWithNoCase(s, at, "%2c") || startsWithNoCase(s, at, "%20");
}

}  // namespace

// Copies the text through, one name at a time, and replaces what follows a secret name and a
// separator. "oauth_token=abc&x=1" becomes "oauth_token=***&x=1", and "<token>abc</token>" becomes
// "<token>***</token>".
std::string masked(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (!isNameChar(s[i])) {
            out += s[i++];
            continue;
        }
        size_t nameEnd = i;
        while (nameEnd < s.size() && isNameChar(s[nameEnd])) ++nameEnd;
        out.append(s.substr(i, nameEnd - i));
        const bool secret = isSecretName(s.substr(i, nameEnd - i));
        i = nameEnd;
        if (!secret) continue;
        // name ["'] [spaces] separator [spaces] ["'] value
        size_t p = i + quoteAt(s, i);
        while (p < s.size() && s[p] == ' ') ++p;
        const size_t sep = separatorAt(s, p);
        // Without a separator the name is just a word in a sentence. i still points right after
        // the name, so the skipped quote and spaces are copied by the next rounds.
        if (sep == 0) continue;
        p += sep;
        while (p < s.size() && s[p] == ' ') ++p;
        p += quoteAt(s, p);
        size_t end = p;
        while (end < s.size() && !endsValue(s, end)) ++end;
        // An empty value gets no stars; the separator is copied as ordinary text.
        if (end == p) continue;
        out.append(s.substr(i, p - i));
        out += "***";
        i = end;
    }
    return out;
}

void write(Level level, std::string_view area, std::string_view message) {
    State& s = state();
    {
        std::lock_guard guard(s.lock);
        // The lock is released after this check, so formatting does not hold up other threads.
        // Lines can therefore reach the file in a slightly different order than their timestamps.
        if (level < s.minimum) return;
    }
    std::string line = timestamp();
    line += ' ';
    line += levelName(level);
    line += ' ';
    line += area;
    line += ": ";
    // Masking comes before newlines are escaped, because a real newline ends a value while the
    // characters "\n" would not: the text of the next line would be masked along with it.
    for (char c : masked(message)) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    line += '\n';

    std::lock_guard guard(s.lock);
    if (!openLocked(s)) return;
    // With a limit of 100, a file of 80 bytes takes a 20-byte line, but one of 90 is rotated
    // first. An empty file is never rotated, so a line longer than the limit is still written,
    // alone.
    if (s.size > 0 && s.size + line.size() > s.maxBytes) {
        rotateLocked(s);
        if (!openLocked(s)) return;
    }
    size_t done = 0;
    while (done < line.size()) {
        // May write only part of the line; the loop goes on from there, still under the lock, so
        // no other thread's entry lands in between.
        ssize_t n = ::write(s.fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            closeLocked(s);  // reopened (perhaps under a new home) on the next entry
            return;
        }
        done += size_t(n);
    }
    s.size += line.size();
}

void setMinimumLevel(Level level) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.minimum = level;
}

Level minimumLevel() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.minimum;
}

// Worked out from the home folder at the time of the call. A file already open under an earlier
// home keeps being written until it is closed.
std::string path() { return logPath(); }

// Takes effect at the next entry. With keptFiles 0, a full file is deleted instead of renamed.
void setRotation(uint64_t maxBytes, unsigned keptFiles) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.maxBytes = maxBytes;
    s.keptFiles = keptFiles;
}

void reset() {
    State& s = state();
    std::lock_guard guard(s.lock);
    restoreDefaultsLocked(s);
}

}  // namespace kit::log
