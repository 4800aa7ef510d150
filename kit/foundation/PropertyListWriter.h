#pragma once
// The binary property-list writer's object table, for writers that walk something other than a Value
// tree (the keyed archiver writes records straight into it). Objects are numbered in the order they
// are added, which is the order they are written: a container is added before its children, and a
// dictionary lists its keys, then its values, in the order its pairs were given. Strings are written
// once and shared, so the strings given must stay alive while objects are added. Leaves are encoded
// as they come; containers wait for the reference width, which only the final count decides.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kit::PropertyList {

class BinaryWriter {
public:
    // A container being filled: its own number, and where its references start on the shared stack.
    struct Open {
        uint64_t index;
        size_t base;
    };

    // Empties the table for another file, keeping its memory.
    void clear();
    // Room for about this many objects and strings, when the caller knows.
    void reserve(size_t objects, size_t strings);
    // False once the table holds as many objects as a file may: the write must be given up.
    bool hasRoom() const;

    uint64_t addString(std::string_view s);
    uint64_t addBool(bool v);
    uint64_t addInt(int64_t v);
    uint64_t addDouble(double v);
    // Seconds since 2001-01-01.
    uint64_t addDate(double sinceReferenceDate);
    uint64_t addData(std::span<const uint8_t> bytes);

    // Children are added between open and close; a child's own container is closed before the next
    // reference of its parent is given.
    Open openArray() { return open(kArray); }
    Open openDictionary() { return open(kDictionary); }
    void element(uint64_t ref) { m_stack.push_back(uint32_t(ref)); }
    void pair(uint64_t key, uint64_t value) {
        m_stack.push_back(uint32_t(key));
        m_stack.push_back(uint32_t(value));
    }
    void close(Open container);

    size_t stringCount() const { return m_stringCount; }

    // The file, with the first object added as its root; nothing when a leaf was too large to write.
    std::optional<std::vector<uint8_t>> finish() const;

private:
    static constexpr uint8_t kArray = 1, kDictionary = 2;
    // A leaf's encoded bytes in m_leaves, or a container's references in m_refs (a dictionary's
    // keys, then its values).
    struct Obj {
        uint64_t start = 0;
        uint32_t count = 0;
        uint8_t container = 0;
    };
    Open open(uint8_t kind);
    uint64_t leaf(size_t start);

    std::vector<Obj> m_objects;
    std::vector<uint8_t> m_leaves;
    std::vector<uint32_t> m_refs;  // object numbers stay below the limit, far under 2^32
    std::vector<uint32_t> m_stack;
    // The strings written so far, by hash: open addressing in a power-of-two table kept at most half
    // full, so that finding a string costs no allocation and rarely a second probe.
    struct Slot {
        const char* data = nullptr;  // of the string as given
        uint32_t size = 0;
        uint32_t object = kEmpty;
    };
    static constexpr uint32_t kEmpty = UINT32_MAX;
    void rehashStrings(size_t slots);
    std::vector<Slot> m_strings;
    size_t m_stringCount = 0;
    bool m_tooLarge = false;  // a leaf of 4 GB or more
};

}  // namespace kit::PropertyList
