#include "kit/foundation/PropertyList.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyListWriter.h"

namespace kit::PropertyList {

namespace {

// Expanded nodes a file may describe. Objects can be shared by reference, so a small hostile file
// could otherwise expand into billions of values; a timeline archive is well under 100k.
constexpr uint64_t kMaxNodes = 1'000'000;

// Shared references also let a few kilobytes of data and strings expand into gigabytes, since each
// use is a copy. The decoded payload may reach this much, or kBudgetFactor times the file's size when
// that is larger (a file without sharing decodes to about its own size).
constexpr uint64_t kMinDecodedBudget = 64ull << 20;
constexpr uint64_t kBudgetFactor = 16;
// What a node costs besides its payload, so that millions of shared small values count too.
constexpr uint64_t kNodeCost = 8;

// ---------------------------------------------------------------- UTF-8 / UTF-16

// Decodes one code point; invalid or truncated sequences yield U+FFFD and consume one byte.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// ---------------------------------------------------------------- writer

uint8_t bytesFor(uint64_t n) {
    if (n <= 0xFF) return 1;
    if (n <= 0xFFFF) return 2;
    if (n <= 0xFFFFFFFFull) return 4;
    return 8;
}

void putBE(std::vector<uint8_t>& out, uint64_t v, unsigned size) {
    const size_t at = out.size();
    out.resize(at + size);
    for (unsigned i = 0; i < size; ++i) out[at + i] = uint8_t(v >> (8 * (size - 1 - i)));
}

void putInt(std::vector<uint8_t>& out, int64_t v) {
    // Unsigned 1, 2 and 4-byte forms for small values; the 8-byte form is signed.
    if (v >= 0 && v <= 0xFF) {
        out.push_back(0x10);
        putBE(out, uint64_t(v), 1);
    } else if (v >= 0 && v <= 0xFFFF) {
        out.push_back(0x11);
        putBE(out, uint64_t(v), 2);
    } else if (v >= 0 && v <= 0xFFFFFFFFll) {
        out.push_back(0x12);
        putBE(out, uint64_t(v), 4);
    } else {
        out.push_back(0x13);
        putBE(out, uint64_t(v), 8);
    }
}

void putHeader(std::vector<uint8_t>& out, uint8_t kind, uint64_t count) {
    if (count < 15) {
        out.push_back(uint8_t(kind | count));
    } else {
        out.push_back(uint8_t(kind | 0x0F));
        putInt(out, int64_t(count));
    }
}

void putDouble(std::vector<uint8_t>& out, uint8_t marker, double d) {
    out.push_back(marker);
    putBE(out, std::bit_cast<uint64_t>(d), 8);
}

void putString(std::vector<uint8_t>& out, std::string_view s) {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        putHeader(out, 0x50, s.size());
        out.insert(out.end(), s.begin(), s.end());
        return;
    }
    std::vector<uint16_t> units;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = nextCodePoint(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(uint16_t(0xD800 | (cp >> 10)));
            units.push_back(uint16_t(0xDC00 | (cp & 0x3FF)));
        } else {
            units.push_back(uint16_t(cp));
        }
    }
    putHeader(out, 0x60, units.size());
    for (uint16_t u : units) putBE(out, u, 2);
}

}  // namespace

bool BinaryWriter::hasRoom() const { return m_objects.size() < kMaxNodes && !m_tooLarge; }

uint64_t BinaryWriter::leaf(size_t start) {
    const size_t size = m_leaves.size() - start;
    if (size > std::numeric_limits<uint32_t>::max()) m_tooLarge = true;
    m_objects.push_back(Obj{start, uint32_t(size), 0});
    return m_objects.size() - 1;
}

namespace {

// FNV-1a, folded: strings here are short keys and texts, and the table only needs a good spread.
uint64_t hashOf(std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

}  // namespace

void BinaryWriter::reserve(size_t objects, size_t strings) {
    m_objects.reserve(objects);
    m_refs.reserve(objects);
    m_leaves.reserve(objects * 8);
    size_t slots = 64;
    while (slots < strings * 2) slots *= 2;
    if (slots > m_strings.size()) rehashStrings(slots);
}

void BinaryWriter::clear() {
    m_objects.clear();
    m_leaves.clear();
    m_refs.clear();
    m_stack.clear();
    std::fill(m_strings.begin(), m_strings.end(), Slot{});
    m_stringCount = 0;
    m_tooLarge = false;
}

void BinaryWriter::rehashStrings(size_t slots) {
    std::vector<Slot> old = std::move(m_strings);
    m_strings.assign(slots, Slot{});
    for (const Slot& slot : old) {
        if (slot.object == kEmpty) continue;
        size_t i = hashOf({slot.data, slot.size}) & (slots - 1);
        while (m_strings[i].object != kEmpty) i = (i + 1) & (slots - 1);
        m_strings[i] = slot;
    }
}

uint64_t BinaryWriter::addString(std::string_view s) {
    if ((m_stringCount + 1) * 2 > m_strings.size()) rehashStrings(std::max<size_t>(m_strings.size() * 2, 64));
    const size_t mask = m_strings.size() - 1;
    size_t i = hashOf(s) & mask;
    for (; m_strings[i].object != kEmpty; i = (i + 1) & mask) {
        const Slot& slot = m_strings[i];
        if (slot.size != s.size()) continue;
        if (s.empty() || std::memcmp(slot.data, s.data(), s.size()) == 0) return slot.object;
    }
    const size_t start = m_leaves.size();
    putString(m_leaves, s);
    const uint64_t object = leaf(start);
    m_strings[i] = Slot{s.data(), uint32_t(s.size()), uint32_t(object)};
    ++m_stringCount;
    return object;
}

uint64_t BinaryWriter::addBool(bool v) {
    m_leaves.push_back(v ? 0x09 : 0x08);
    return leaf(m_leaves.size() - 1);
}

uint64_t BinaryWriter::addInt(int64_t v) {
    const size_t start = m_leaves.size();
    putInt(m_leaves, v);
    return leaf(start);
}

uint64_t BinaryWriter::addDouble(double v) {
    const size_t start = m_leaves.size();
    putDouble(m_leaves, 0x23, v);
    return leaf(start);
}

uint64_t BinaryWriter::addDate(double sinceReferenceDate) {
    const size_t start = m_leaves.size();
    putDouble(m_leaves, 0x33, sinceReferenceDate);
    return leaf(start);
}

uint64_t BinaryWriter::addData(std::span<const uint8_t> bytes) {
    const size_t start = m_leaves.size();
    putHeader(m_leaves, 0x40, bytes.size());
    m_leaves.insert(m_leaves.end(), bytes.begin(), bytes.end());
    return leaf(start);
}

BinaryWriter::Open BinaryWriter::open(uint8_t kind) {
    m_objects.push_back(Obj{0, 0, kind});
    return Open{m_objects.size() - 1, m_stack.size()};
}

// The references gather on a stack shared by every level: a child's list is moved out before its
// parent's next reference is pushed, so each list stays in one piece.
void BinaryWriter::close(Open container) {
    Obj& obj = m_objects[container.index];
    obj.start = m_refs.size();
    obj.count = uint32_t(m_stack.size() - container.base);
    if (obj.container == kDictionary) {
        for (size_t i = container.base; i < m_stack.size(); i += 2) m_refs.push_back(m_stack[i]);
        for (size_t i = container.base + 1; i < m_stack.size(); i += 2) m_refs.push_back(m_stack[i]);
    } else {
        m_refs.insert(m_refs.end(), m_stack.begin() + std::ptrdiff_t(container.base), m_stack.end());
    }
    m_stack.resize(container.base);
}

std::optional<std::vector<uint8_t>> BinaryWriter::finish() const {
    if (m_tooLarge) return std::nullopt;
    const uint8_t refSize = bytesFor(m_objects.size() - 1);
    size_t size = 8 + m_leaves.size() + 32;
    for (const auto& obj : m_objects) {
        if (obj.container) size += 10 + obj.count * refSize;
    }
    std::vector<uint8_t> out;
    out.reserve(size + m_objects.size() * bytesFor(size));
    out.insert(out.end(), {'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    std::vector<uint64_t> offsets;
    offsets.reserve(m_objects.size());
    for (const auto& obj : m_objects) {
        offsets.push_back(out.size());
        if (!obj.container) {
            out.insert(out.end(), m_leaves.begin() + std::ptrdiff_t(obj.start),
                       m_leaves.begin() + std::ptrdiff_t(obj.start + obj.count));
            continue;
        }
        const bool dictionary = obj.container == kDictionary;
        putHeader(out, dictionary ? 0xD0 : 0xA0, dictionary ? obj.count / 2 : obj.count);
        const uint32_t* refs = m_refs.data() + obj.start;
        for (uint64_t i = 0; i < obj.count; ++i) putBE(out, refs[i], refSize);
    }
    const uint64_t tableOffset = out.size();
    const uint8_t offsetSize = bytesFor(tableOffset);
    for (uint64_t off : offsets) putBE(out, off, offsetSize);
    out.insert(out.end(), 6, 0);
    out.push_back(offsetSize);
    out.push_back(refSize);
    putBE(out, m_objects.size(), 8);
    putBE(out, 0, 8);  // the root is always the first object
    putBE(out, tableOffset, 8);
    return out;
}

namespace {

// A Value tree into the table: each value before its children, a dictionary's pairs in key order.
class Writer {
public:
    std::optional<std::vector<uint8_t>> write(const Value& root) {
        if (!encodable(root)) return std::nullopt;
        if (!add(root, 0)) return std::nullopt;
        return m_out.finish();
    }

private:
    static bool encodable(const Value& v) { return !v.isNull() && !v.isObject(); }

    std::optional<uint64_t> add(const Value& v, size_t depth) {
        if (depth >= kMaxDepth || !m_out.hasRoom()) return std::nullopt;
        switch (v.type()) {
        case Value::Type::String: return m_out.addString(v.string());
        case Value::Type::Bool: return m_out.addBool(*v.getBool());
        case Value::Type::Int: return m_out.addInt(*v.getInt());
        case Value::Type::Double: return m_out.addDouble(*v.getDouble());
        case Value::Type::Date: return m_out.addDate(v.getDate()->timeIntervalSinceReferenceDate());
        case Value::Type::Data: return m_out.addData(v.data());
        case Value::Type::Array: {
            const auto open = m_out.openArray();
            for (const auto& e : v.array()) {
                if (!encodable(e)) continue;
                auto r = add(e, depth + 1);
                if (!r) return std::nullopt;
                m_out.element(*r);
            }
            m_out.close(open);
            return open.index;
        }
        case Value::Type::Dictionary: {
            const auto open = m_out.openDictionary();
            for (const auto& [k, e] : v.dictionary()) {
                if (!encodable(e)) continue;
                auto r = add(e, depth + 1);
                if (!r) return std::nullopt;
                m_out.pair(m_out.addString(k), *r);
            }
            m_out.close(open);
            return open.index;
        }
        default: return std::nullopt;  // null and objects are left out before they get here
        }
    }

    BinaryWriter m_out;
};

// ---------------------------------------------------------------- reader

class Reader {
public:
    explicit Reader(std::span<const uint8_t> b)
        : m_b(b), m_budget(std::max<uint64_t>(kMinDecodedBudget, uint64_t(b.size()) * kBudgetFactor)) {}

    std::optional<Value> read() {
        if (!open()) return std::nullopt;
        return object(m_top, 0);
    }

    // Reads the trailer and the offset table's place; false for anything but a binary property list.
    bool open() {
        if (m_b.size() < 8 + 32 || std::memcmp(m_b.data(), "bplist00", 8) != 0) return false;
        size_t t = m_b.size() - 32;
        m_offsetSize = m_b[t + 6];
        m_refSize = m_b[t + 7];
        uint64_t count = be(t + 8, 8), top = be(t + 16, 8), table = be(t + 24, 8);
        if (!validSize(m_offsetSize) || !validSize(m_refSize)) return false;
        if (count == 0 || top >= count || table < 8 || table > t) return false;
        if (count > (t - table) / m_offsetSize) return false;
        m_count = count;
        m_table = table;
        m_top = top;
        // Objects live between the header and the offset table.
        m_objectsEnd = table;
        return true;
    }

    uint64_t top() const { return m_top; }
    uint64_t count() const { return m_count; }

    // One more node visited without being decoded here; false once the limits are reached.
    bool charge(uint64_t payload = 0) { return ++m_nodes <= kMaxNodes && spend(kNodeCost + payload); }

    // An array's or dictionary's entries in place: the first reference's position and the count
    // (a dictionary's keys come first, then as many values). Nothing for other kinds.
    struct Container {
        uint64_t refs = 0;
        uint64_t count = 0;
        bool dictionary = false;
    };
    std::optional<Container> container(uint64_t index) const {
        if (index >= m_count) return std::nullopt;
        uint64_t pos = be(m_table + index * m_offsetSize, m_offsetSize);
        if (pos < 8 || !fits(pos, 1)) return std::nullopt;
        uint8_t marker = m_b[pos++];
        const uint8_t kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return std::nullopt;
        auto n = length(marker, pos);
        const uint64_t perEntry = kind == 0xD ? 2 * uint64_t(m_refSize) : m_refSize;
        if (!n || *n > m_objectsEnd || !fits(pos, *n * perEntry)) return std::nullopt;
        return Container{pos, *n, kind == 0xD};
    }
    uint64_t ref(uint64_t pos, uint64_t i) const { return be(pos + i * m_refSize, m_refSize); }

    // The bytes of a one-byte string that is all ASCII (the form every key takes), else nothing.
    std::optional<std::string_view> asciiString(uint64_t index) const {
        if (index >= m_count) return std::nullopt;
        uint64_t pos = be(m_table + index * m_offsetSize, m_offsetSize);
        if (pos < 8 || !fits(pos, 1)) return std::nullopt;
        uint8_t marker = m_b[pos++];
        if ((marker >> 4) != 0x5) return std::nullopt;
        auto n = length(marker, pos);
        if (!n || !fits(pos, *n)) return std::nullopt;
        std::string_view s(reinterpret_cast<const char*>(m_b.data() + pos), size_t(*n));
        unsigned char high = 0;
        for (char c : s) high |= static_cast<unsigned char>(c);
        if (high >= 0x80) return std::nullopt;
        return s;
    }

private:
    static bool validSize(uint8_t s) { return s == 1 || s == 2 || s == 4 || s == 8; }

    uint64_t be(size_t pos, size_t size) const {
        uint64_t v = 0;
        for (size_t i = 0; i < size; ++i) v = (v << 8) | m_b[pos + i];
        return v;
    }

    // True when [pos, pos + len) lies in the object area.
    bool fits(uint64_t pos, uint64_t len) const { return pos <= m_objectsEnd && len <= m_objectsEnd - pos; }

    // Reads a length: the low nibble, or an integer object after it.
    std::optional<uint64_t> length(uint8_t marker, uint64_t& pos) const {
        uint64_t n = marker & 0x0F;
        if (n != 0x0F) return n;
        if (!fits(pos, 1)) return std::nullopt;
        uint8_t intMarker = m_b[pos];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return std::nullopt;
        uint64_t size = uint64_t(1) << (intMarker & 0x0F);
        if (!fits(pos + 1, size)) return std::nullopt;
        n = be(pos + 1, size);
        pos += 1 + size;
        return n;
    }

    // Charges decoded bytes against the budget; false once it is spent.
    bool spend(uint64_t bytes) {
        if (bytes > m_budget) return false;
        m_budget -= bytes;
        return true;
    }

public:
    // The object decoded in full, counted against the limits.
    std::optional<Value> object(uint64_t index, size_t depth) {
        if (index >= m_count || depth >= kMaxDepth || ++m_nodes > kMaxNodes) return std::nullopt;
        if (!spend(kNodeCost)) return std::nullopt;
        uint64_t pos = be(m_table + index * m_offsetSize, m_offsetSize);
        if (pos < 8 || !fits(pos, 1)) return std::nullopt;
        uint8_t marker = m_b[pos++];
        uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08) return Value(false);
            if (marker == 0x09) return Value(true);
            if (marker == 0x00) return Value();
            return std::nullopt;
        case 0x1: {
            if (low > 4) return std::nullopt;
            uint64_t size = uint64_t(1) << low;
            if (!fits(pos, size)) return std::nullopt;
            // 16-byte integers keep their value in the low 8 bytes; 8-byte ones are signed.
            uint64_t v = size == 16 ? be(pos + 8, 8) : be(pos, size);
            return Value(static_cast<int64_t>(v));
        }
        case 0x2: {
            if (low != 2 && low != 3) return std::nullopt;
            if (!fits(pos, uint64_t(1) << low)) return std::nullopt;
            if (low == 2) return Value(double(std::bit_cast<float>(uint32_t(be(pos, 4)))));
            return Value(std::bit_cast<double>(be(pos, 8)));
        }
        case 0x3: {
            if (marker != 0x33 || !fits(pos, 8)) return std::nullopt;
            double t = std::bit_cast<double>(be(pos, 8));
            if (!std::isfinite(t)) return std::nullopt;
            return Value(kit::Date::fromTimeIntervalSinceReferenceDate(t));
        }
        case 0x4: {
            auto n = length(marker, pos);
            if (!n || !fits(pos, *n) || !spend(*n)) return std::nullopt;
            return Value(Value::Data(m_b.begin() + pos, m_b.begin() + pos + *n));
        }
        case 0x5: {
            auto n = length(marker, pos);
            // Latin-1 above 0x7F takes two bytes in UTF-8.
            if (!n || !fits(pos, *n) || !spend(*n * 2)) return std::nullopt;
            // Single-byte strings are ASCII in practice (copied as they are); anything above reads as Latin-1.
            const auto bytes = m_b.subspan(size_t(pos), size_t(*n));
            if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; })) {
                return Value(std::string(bytes.begin(), bytes.end()));
            }
            std::string s;
            s.reserve(*n);
            for (uint64_t i = 0; i < *n; ++i) appendUtf8(s, m_b[pos + i]);
            return Value(std::move(s));
        }
        case 0x6: {
            auto n = length(marker, pos);
            if (!n || *n > m_objectsEnd || !fits(pos, *n * 2) || !spend(*n * 3)) return std::nullopt;
            return Value(utf16(pos, *n));
        }
        case 0x8: {
            if (!fits(pos, uint64_t(low) + 1)) return std::nullopt;
            return Value(static_cast<int64_t>(be(pos, size_t(low) + 1 > 8 ? 8 : size_t(low) + 1)));
        }
        case 0xA:
        case 0xC: {
            auto n = length(marker, pos);
            if (!n || *n > m_objectsEnd || !fits(pos, *n * m_refSize)) return std::nullopt;
            Value::Array arr;
            arr.reserve(*n);
            for (uint64_t i = 0; i < *n; ++i) {
                auto e = object(be(pos + i * m_refSize, m_refSize), depth + 1);
                if (!e) return std::nullopt;
                arr.push_back(std::move(*e));
            }
            return Value(std::move(arr));
        }
        case 0xD: {
            auto n = length(marker, pos);
            if (!n || *n > m_objectsEnd || !fits(pos, *n * 2 * m_refSize)) return std::nullopt;
            Value::Dictionary dict;
            for (uint64_t i = 0; i < *n; ++i) {
                auto k = object(be(pos + i * m_refSize, m_refSize), depth + 1);
                if (!k || !k->isString()) return std::nullopt;
                auto v = object(be(pos + (*n + i) * m_refSize, m_refSize), depth + 1);
                if (!v) return std::nullopt;
                dict.emplace(k->string(), std::move(*v));
            }
            return Value(std::move(dict));
        }
        default: return std::nullopt;
        }
    }

private:
    std::string utf16(uint64_t pos, uint64_t n) const {
        std::string s;
        s.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
            char32_t u = char32_t(be(pos + 2 * i, 2));
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
                char32_t lo = char32_t(be(pos + 2 * (i + 1), 2));
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    appendUtf8(s, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                    ++i;
                    continue;
                }
            }
            appendUtf8(s, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
        }
        return s;
    }

    std::span<const uint8_t> m_b;
    uint8_t m_offsetSize = 0;
    uint8_t m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_table = 0;
    uint64_t m_top = 0;
    uint64_t m_objectsEnd = 0;
    uint64_t m_nodes = 0;
    uint64_t m_budget = 0;
};

}  // namespace

std::optional<std::vector<uint8_t>> toBinary(const Value& root) { return Writer().write(root); }

std::optional<Value> fromBinary(std::span<const uint8_t> bytes) { return Reader(bytes).read(); }

// ---------------------------------------------------------------- documents

struct Document::Impl {
    explicit Impl(std::span<const uint8_t> bytes) : reader(bytes) {}
    Reader reader;
    // Keys are shared objects in practice, so each key object's text is found once (a view into the
    // file's bytes); lookups then compare lengths first and rarely bytes.
    std::vector<std::string_view> keyTexts;
    std::vector<uint8_t> keyState;  // 0: not read yet, 1: ASCII text, 2: anything else
    uint64_t visits = 0;
    uint64_t lastDictionary = UINT64_MAX;
    std::vector<std::string_view> lastKeys;
    std::vector<uint64_t> lastValues;

    std::string_view keyText(uint64_t index) {
        if (index >= keyState.size()) return {};
        if (keyState[index] == 0) {
            auto text = reader.asciiString(index);
            keyState[index] = text ? 1 : 2;
            if (text) keyTexts[index] = *text;
        }
        return keyState[index] == 1 ? keyTexts[index] : std::string_view{};
    }
};

Document::Document(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::optional<Document> Document::open(std::span<const uint8_t> bytes) {
    auto impl = std::make_unique<Impl>(bytes);
    if (!impl->reader.open()) return std::nullopt;
    impl->keyTexts.resize(size_t(impl->reader.count()));
    impl->keyState.assign(size_t(impl->reader.count()), 0);
    return Document(std::move(impl));
}

uint64_t Document::root() const { return m_impl->reader.top(); }

bool Document::isDictionary(uint64_t ref) const {
    auto c = m_impl->reader.container(ref);
    return c && c->dictionary;
}

bool Document::isArray(uint64_t ref) const {
    auto c = m_impl->reader.container(ref);
    return c && !c->dictionary;
}

std::vector<uint64_t> Document::elements(uint64_t array) const {
    std::vector<uint64_t> out;
    auto c = m_impl->reader.container(array);
    if (!c || c->dictionary) return out;
    out.reserve(size_t(c->count));
    for (uint64_t i = 0; i < c->count; ++i) out.push_back(m_impl->reader.ref(c->refs, i));
    return out;
}

std::optional<uint64_t> Document::find(uint64_t dictionary, std::string_view key) {
    Impl& d = *m_impl;
    // A record's keys are looked up one after another, so the last dictionary's keys and value
    // references are kept. A key that is not an ASCII string matches nothing.
    if (dictionary != d.lastDictionary) {
        d.lastDictionary = UINT64_MAX;
        d.lastKeys.clear();
        d.lastValues.clear();
        auto c = d.reader.container(dictionary);
        if (!c || !c->dictionary) return std::nullopt;
        d.lastKeys.reserve(size_t(c->count));
        d.lastValues.reserve(size_t(c->count));
        for (uint64_t i = 0; i < c->count; ++i) {
            d.lastKeys.push_back(d.keyText(d.reader.ref(c->refs, i)));
            d.lastValues.push_back(d.reader.ref(c->refs, c->count + i));
        }
        d.lastDictionary = dictionary;
    }
    for (size_t i = 0; i < d.lastKeys.size(); ++i) {
        const std::string_view k = d.lastKeys[i];
        if (k.size() == key.size() && k.data() && std::memcmp(k.data(), key.data(), k.size()) == 0) return d.lastValues[i];
    }
    return std::nullopt;
}

std::optional<std::string> Document::string(uint64_t ref) {
    if (auto ascii = m_impl->reader.asciiString(ref)) {
        if (!m_impl->reader.charge(ascii->size())) return std::nullopt;
        return std::string(*ascii);
    }
    auto v = value(ref);
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

std::optional<Value> Document::value(uint64_t ref) { return m_impl->reader.object(ref, 0); }

bool Document::charge() {
    // Our writer never shares a container, so a file that makes one object be visited more often than it
    // has objects is forged to multiply the work (each level referring twice to the next one).
    return ++m_impl->visits <= m_impl->reader.count() && m_impl->reader.charge();
}

std::optional<Value> readFile(const std::string& path) {
    auto bytes = paths::readFile(path);
    if (!bytes) return std::nullopt;
    return fromBinary(*bytes);
}

bool writeFile(const std::string& path, const Value& root, unsigned mode) {
    auto bytes = toBinary(root);
    return bytes && paths::writeFileAtomically(path, *bytes, mode_t(mode));
}

}  // namespace kit::PropertyList
