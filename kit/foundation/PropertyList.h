#pragma once
// kit::Value to and from binary property lists ("bplist00", the format of the defaults, archive and keychain
// files). Own codec rather than libplist 2.2: that version's writer repeats the first date it ever wrote
// in a process for every later date, and its reader recurses without bound on hostile input.
// Dates are stored as seconds since 2001-01-01, as the format defines. Null and object-kind values have no
// property-list form: inside arrays and dictionaries they are left out, and as the root nothing is written.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit::PropertyList {

// Deeper nesting than this is refused both ways, so hostile files cannot exhaust the stack.
inline constexpr size_t kMaxDepth = 512;

std::optional<std::vector<uint8_t>> toBinary(const Value& root);
// nullopt for anything but a well-formed binary property list within the limits above, and for one
// whose shared references would decode to more than 64 MB or 16 times its own size, whichever is larger.
std::optional<Value> fromBinary(std::span<const uint8_t> bytes);

std::optional<Value> readFile(const std::string& path);
// Atomic replace (temporary file and rename), created with `mode`.
bool writeFile(const std::string& path, const Value& root, unsigned mode = 0600);

}  // namespace kit::PropertyList
