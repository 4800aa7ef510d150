#pragma once
// The environment the app sets for GTK before it starts it: what GTK would otherwise set up or wait
// for at every launch although the app never uses it. A variable the user set is left as it is.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvana::launchenv {

using Lookup = std::function<std::optional<std::string>(const std::string&)>;

// The variables to set, in order, given how the environment reads now (`lookup`), the runtime folder
// (XDG_RUNTIME_DIR or GLib's stand-in for it) and whether a path exists.
std::vector<std::pair<std::string, std::string>> settings(const Lookup& lookup, const std::string& runtimeDir,
                                                          const std::function<bool(const std::string&)>& exists);

}  // namespace corvana::launchenv
