/*
 * Answers a lookup from three layers in turn, process overrides, then the environment, then the
 * parsed file, and the first one that has the key wins. The file is read on the first lookup that
 * gets past the other two and is kept until reload. One mutex guards both maps, and values leave
 * as copies, so callers hold nothing that a reset could change. The first lookup or override also
 * registers a reset that empties both.
 */
#include "kit/foundation/Deployment.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include "kit/foundation/Paths.h"
#include "kit/foundation/Singletons.h"

namespace kit::deployment {
namespace {

std::mutex g_lock;
std::optional<std::map<std::string, std::string>> g_file;
std::map<std::string, std::string> g_overrides;

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Keys are matched without regard to case: "twitter.consumerkey" in the file sets twitter.consumerKey.
std::string folded(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Call with g_lock held. The map is created before the file is opened, so a missing file is
// remembered as empty until reload. A repeated key keeps its last value.
const std::map<std::string, std::string>& fileValues() {
    if (!g_file) {
        g_file.emplace();
        std::ifstream in(configPath());
        std::string line;
        while (std::getline(in, line)) {
            std::string t = trim(line);
            if (t.empty() || t[0] == '#') continue;
            // Only the first "=" splits, so "a=b=c" sets a to "b=c".
            size_t eq = t.find('=');
            if (eq == std::string::npos) continue;
            std::string key = trim(t.substr(0, eq));
            if (!key.empty()) (*g_file)[folded(key)] = trim(t.substr(eq + 1));
        }
    }
    return *g_file;
}

std::string environmentName(const std::string& key) {
    std::string name = "CORVANA_";
    for (char c : key) name += (c == '.' || c == '-') ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The callback takes g_lock itself, so it must not run while that lock is held.
void registerReset() {
    static const bool registered = (singletons::registerReset("kit::deployment", [] {
                                        clearOverrides();
                                        reload();
                                    }),
                                    true);
    (void)registered;
}

std::optional<std::string> lookup(const std::string& key) {
    registerReset();
    std::lock_guard lock(g_lock);
    if (auto it = g_overrides.find(folded(key)); it != g_overrides.end()) return it->second;
    // A variable set to an empty string still counts as set and hides the file's value.
    if (const char* env = std::getenv(environmentName(key).c_str())) return std::string(env);
    const auto& values = fileValues();
    if (auto it = values.find(folded(key)); it != values.end()) return it->second;
    return std::nullopt;
}

}  // namespace

std::string configPath() { return paths::home() + "/deployment.conf"; }

std::string value(const std::string& key, const std::string& fallback) { return lookup(key).value_or(fallback); }

bool has(const std::string& key) { return lookup(key).has_value(); }

void setOverride(const std::string& key, const std::string& value) {
    registerReset();
    std::lock_guard lock(g_lock);
    g_overrides[folded(key)] = value;
}

void clearOverrides() {
    std::lock_guard lock(g_lock);
    g_overrides.clear();
}

void reload() {
    std::lock_guard lock(g_lock);
    g_file.reset();
}

}  // namespace kit::deployment
