#pragma once
// kit::Value to and from binary property lists ("bplist00", the format of the defaults, archive and keychain
// files). Own codec rather than libplist 2.2: that version's writer repeats the first date it ever wrote
// in a process for every later date, and its reader recurses without bound on hostile input.
// Dates are stored as seconds since 2001-01-01, as the format defines. Null and object-kind values have no
// property-list form: inside arrays and dictionaries they are left out, and as the root nothing is written.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
// A binary property list read in place: containers are walked and dictionary keys looked up without
// building values, and only the values asked for are decoded. Archives of many records read this way
// at a fraction of the cost of a full tree. Objects are named by their index in the file. The same
// limits as fromBinary hold across everything one document decodes. The bytes must outlive it.
class Document {
public:
    static std::optional<Document> open(std::span<const uint8_t> bytes);
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    uint64_t root() const;
    bool isDictionary(uint64_t ref) const;
    bool isArray(uint64_t ref) const;
    // An array's elements; empty for anything else.
    std::vector<uint64_t> elements(uint64_t array) const;
    // The value under an ASCII key of a dictionary; nothing when absent or not a dictionary.
    std::optional<uint64_t> find(uint64_t dictionary, std::string_view key);
    // A string object's text; nullopt for anything else.
    std::optional<std::string> string(uint64_t ref);
    // The object decoded in full; nullopt when malformed or over the limits.
    std::optional<Value> value(uint64_t ref);
    // Counts one object visited without decoding it; false once the limits are reached or more objects
    // have been visited than the file holds.
    bool charge();

private:
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Atomic replace (temporary file and rename), created with `mode`.
bool writeFile(const std::string& path, const Value& root, unsigned mode = 0600);

}  // namespace kit::PropertyList
