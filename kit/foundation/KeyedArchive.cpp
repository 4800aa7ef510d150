#include "kit/foundation/KeyedArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/PropertyListWriter.h"

namespace kit {

namespace {

constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kArchiverName = "CorvanaKeyedArchive";
constexpr const char* kVersionKey = "$version";
constexpr const char* kRootKey = "$root";
constexpr const char* kClassKey = "$class";
// Stands for a nil element of a list, which a property list cannot hold.
constexpr const char* kNullKey = "$null";

// Keys starting with "$" belong to the format; a record's or dictionary's own such keys get one more "$".
std::string escapeKey(const std::string& key) { return !key.empty() && key[0] == '$' ? "$" + key : key; }

}  // namespace

// ---------------------------------------------------------------- registry

ArchiveRegistry& ArchiveRegistry::shared() {
    static ArchiveRegistry registry;
    return registry;
}

void ArchiveRegistry::add(const std::string& className, Factory make, std::type_index type,
                          std::function<Value(const std::shared_ptr<Archivable>&)> box,
                          std::function<std::shared_ptr<Archivable>(const Value&)> unbox) {
    std::unique_lock lock(m_lock);
    m_classes[className] = Entry{std::move(make), std::move(box)};
    m_unboxers[type] = std::move(unbox);
}

void ArchiveRegistry::registerFactory(const std::string& className, Factory factory) {
    std::unique_lock lock(m_lock);
    m_classes[className] = Entry{std::move(factory), nullptr};
}

bool ArchiveRegistry::isRegistered(const std::string& className) const {
    std::shared_lock lock(m_lock);
    return m_classes.count(className) != 0;
}

std::shared_ptr<Archivable> ArchiveRegistry::make(const std::string& className, const Decoder& decoder) const {
    Factory factory;
    {
        std::shared_lock lock(m_lock);
        auto it = m_classes.find(className);
        if (it == m_classes.end()) return nullptr;
        factory = it->second.make;
    }
    // Called without the lock: factories decode nested records, which come back here.
    return factory ? factory(decoder) : nullptr;
}

Value ArchiveRegistry::box(const std::shared_ptr<Archivable>& object) const {
    if (!object) return Value();
    {
        std::shared_lock lock(m_lock);
        auto it = m_classes.find(object->className());
        if (it != m_classes.end() && it->second.box) {
            Value v = it->second.box(object);
            if (!v.isNull()) return v;
        }
    }
    return Value::object(object);
}

std::shared_ptr<Archivable> ArchiveRegistry::unbox(const Value& value) const {
    if (!value.isObject()) return nullptr;
    if (auto a = value.getObject<Archivable>()) return a;
    std::shared_lock lock(m_lock);
    for (const auto& [type, unboxer] : m_unboxers) {
        if (auto a = unboxer(value)) return a;
    }
    return nullptr;
}

// ---------------------------------------------------------------- writing

struct ArchiveWriter {
    // A record's keys given to a coder of the depth below; where they go is the coder's business.
    static void encode(const Archivable& a, size_t depth, bool& failed) {
        Coder coder(depth + 1, failed);
        a.encodeWithCoder(coder);
    }

    static std::optional<Value> object(const Archivable& a, size_t depth, bool& failed) {
        if (failed) return std::nullopt;
        if (depth >= kMaxArchiveDepth) {
            failed = true;  // a cycle among records ends here too
            return std::nullopt;
        }
        Coder coder(depth + 1, failed);
        a.encodeWithCoder(coder);
        if (failed) return std::nullopt;
        coder.m_node[kClassKey] = a.className();
        return Value(std::move(coder.m_node));
    }

    // nullopt for null (written as absent) or on failure.
    static std::optional<Value> node(const Value& v, size_t depth, bool& failed) {
        if (failed) return std::nullopt;
        if (depth >= kMaxArchiveDepth) {
            failed = true;
            return std::nullopt;
        }
        switch (v.type()) {
        case Value::Type::Null: return std::nullopt;
        case Value::Type::Object: {
            auto a = ArchiveRegistry::shared().unbox(v);
            if (!a) {
                failed = true;  // a record of a kind that cannot be archived: refuse rather than drop it
                return std::nullopt;
            }
            return object(*a, depth, failed);
        }
        case Value::Type::Array: {
            Value::Array out;
            out.reserve(v.size());
            for (const auto& e : v.array()) {
                auto n = node(e, depth + 1, failed);
                if (failed) return std::nullopt;
                out.push_back(n ? std::move(*n) : Value(Value::Dictionary{{kNullKey, true}}));
            }
            return Value(std::move(out));
        }
        case Value::Type::Dictionary: {
            Value::Dictionary out;
            for (const auto& [k, e] : v.dictionary()) {
                auto n = node(e, depth + 1, failed);
                if (failed) return std::nullopt;
                if (n) out.emplace(escapeKey(k), std::move(*n));
            }
            return Value(std::move(out));
        }
        default: return v;
        }
    }
};

// The archive written straight to a binary property list, without a tree of Values: the records'
// keys are gathered into flat lists (strings and bytes copied into one arena), each record's sorted
// once it is complete, then laid out in the order PropertyList's writer lays out the tree
// archiveTreeWithRootObject makes, so the bytes are the same. Coders created here find the stream
// through a thread-local pointer, set while it runs.
class ArchiveStream {
public:
    ArchiveStream()
        : m_own(threadBuffers().busy ? std::make_unique<Buffers>() : nullptr),
          m_b(m_own ? *m_own : threadBuffers()) {
        m_b.busy = !m_own;
    }
    ~ArchiveStream() {
        if (m_own) return;
        if (m_b.nodes.capacity() > kKeptNodes) {
            m_b = Buffers();
            return;
        }
        m_b.arena.clear();
        m_b.nodes.clear();
        m_b.elements.clear();
        m_b.members.clear();
        m_b.elementStack.clear();
        m_b.memberStack.clear();
        m_b.out.clear();
        m_b.busy = false;
    }
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // The bytes; nullopt with `failed` set when a record cannot be archived, or without it when the
    // property list would exceed its limits.
    std::optional<std::vector<uint8_t>> archive(const Value& root) {
        Scope scope(this);
        auto node = value(root, 0);
        if (failed || tooLarge || !node) return std::nullopt;
        const size_t base = m_b.memberStack.size();
        put(kArchiverKey, leaf(Node::Kind::String, m_b.arena.copy(kArchiverName)));
        put(kVersionKey, integer(1));
        put(kRootKey, *node);
        const uint32_t top = closeDictionary(base);
        PropertyList::BinaryWriter& out = m_b.out;
        out.reserve(m_b.nodes.size() + m_b.members.size(), 0);
        if (!emit(out, top, 0)) return std::nullopt;
        return out.finish();
    }

    // The stream the current thread's coders write to; null outside archive().
    static ArchiveStream* current() { return t_current; }

    // Runs with the current stream cleared: a tree built meanwhile (from inside a record) must not
    // write into it.
    class Detached {
    public:
        Detached() : m_previous(t_current) { t_current = nullptr; }
        ~Detached() { t_current = m_previous; }
        Detached(const Detached&) = delete;
        Detached& operator=(const Detached&) = delete;

    private:
        ArchiveStream* m_previous;
    };

    bool failed = false;
    bool tooLarge = false;  // a string or data of 4 GB or more

    // ---- What the coders call ----
    std::optional<uint32_t> record(const Archivable& a, size_t depth) {
        if (failed) return std::nullopt;
        if (depth >= kMaxArchiveDepth) {
            failed = true;  // a cycle among records ends here too
            return std::nullopt;
        }
        const size_t base = m_b.memberStack.size();
        ArchiveWriter::encode(a, depth, failed);
        if (failed) return std::nullopt;
        put(kClassKey, leaf(Node::Kind::String, m_b.arena.copy(a.className())));
        return closeDictionary(base);
    }

    std::optional<uint32_t> value(const Value& v, size_t depth) {
        if (failed) return std::nullopt;
        if (depth >= kMaxArchiveDepth) {
            failed = true;
            return std::nullopt;
        }
        switch (v.type()) {
        case Value::Type::Null: return std::nullopt;
        case Value::Type::Object: {
            auto a = ArchiveRegistry::shared().unbox(v);
            if (!a) {
                failed = true;  // a record of a kind that cannot be archived: refuse rather than drop it
                return std::nullopt;
            }
            return record(*a, depth);
        }
        case Value::Type::Array: {
            const size_t base = m_b.elementStack.size();
            for (const auto& e : v.array()) {
                auto n = value(e, depth + 1);
                if (failed) return std::nullopt;
                m_b.elementStack.push_back(n ? *n : nullElement());
            }
            return closeArray(base);
        }
        case Value::Type::Dictionary: {
            const size_t base = m_b.memberStack.size();
            for (const auto& [k, e] : v.dictionary()) {
                auto n = value(e, depth + 1);
                if (failed) return std::nullopt;
                if (n) putEscaped(k, *n);
            }
            return closeDictionary(base);
        }
        case Value::Type::Bool: return flag(*v.getBool());
        case Value::Type::Int: return integer(*v.getInt());
        case Value::Type::Double: return real(Node::Kind::Double, *v.getDouble());
        case Value::Type::Date: return real(Node::Kind::Date, v.getDate()->timeIntervalSinceReferenceDate());
        case Value::Type::String: return leaf(Node::Kind::String, m_b.arena.copy(v.string()));
        case Value::Type::Data: return data(v.data());
        }
        return std::nullopt;
    }

    // The list under construction for a coder's encodeObjects: elements go on the shared stack.
    size_t openList() const { return m_b.elementStack.size(); }
    void listElement(uint32_t node) { m_b.elementStack.push_back(node); }
    uint32_t closeList(size_t base) { return closeArray(base); }

    void putEscaped(std::string_view key, uint32_t node) { put(m_b.arena.escaped(key), node); }
    uint32_t string(std::string_view s) { return leaf(Node::Kind::String, m_b.arena.copy(s)); }
    uint32_t data(std::span<const uint8_t> bytes) {
        return leaf(Node::Kind::Data, m_b.arena.copy({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
    }
    uint32_t flag(bool v) {
        Node n = node(Node::Kind::Bool);
        n.integer = v;
        return add(n);
    }
    uint32_t integer(int64_t v) {
        Node n = node(Node::Kind::Int);
        n.integer = v;
        return add(n);
    }
    uint32_t real(bool date, double v) { return real(date ? Node::Kind::Date : Node::Kind::Double, v); }

private:
    // 16 bytes: an archive of a few hundred rows has tens of thousands.
    struct Node {
        enum class Kind : uint8_t { Bool, Int, Double, Date, String, Data, Array, Dictionary };
        Kind kind = Kind::Bool;
        uint32_t count = 0;  // String and Data: bytes; Array and Dictionary: entries
        union {
            int64_t integer = 0;
            double real;
            const char* text;  // String and Data, in the arena
            uint64_t first;    // Array: in m_b.elements; Dictionary: in m_b.members
        };
        std::string_view view() const { return {text, count}; }
    };
    struct Member {
        std::string_view key;
        uint32_t node;
        uint32_t order;  // a key given twice keeps its last value
    };

    // Strings and bytes copied into large blocks, so that a record's many fields cost no allocation
    // each. Views stay valid for the stream's life.
    class Arena {
    public:
        std::string_view copy(std::string_view s) {
            if (s.empty()) return {};
            char* at = reserve(s.size());
            std::memcpy(at, s.data(), s.size());
            return {at, s.size()};
        }
        // A key as the archive stores it (see escapeKey).
        std::string_view escaped(std::string_view key) {
            if (key.empty() || key[0] != '$') return copy(key);
            char* at = reserve(key.size() + 1);
            at[0] = '$';
            std::memcpy(at + 1, key.data(), key.size());
            return {at, key.size() + 1};
        }

        // Forgets the contents and keeps the regular blocks for the next archive.
        void clear() {
            m_large.clear();
            m_next = 0;
            m_at = nullptr;
            m_left = 0;
        }

    private:
        static constexpr size_t kBlock = 64 * 1024;
        char* reserve(size_t n) {
            if (n > kBlock) {
                m_large.push_back(std::make_unique_for_overwrite<char[]>(n));
                return m_large.back().get();
            }
            if (n > m_left) {
                if (m_next == m_blocks.size()) m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
                m_at = m_blocks[m_next++].get();
                m_left = kBlock;
            }
            char* at = m_at;
            m_at += n;
            m_left -= n;
            return at;
        }
        std::vector<std::unique_ptr<char[]>> m_blocks;  // of kBlock bytes
        std::vector<std::unique_ptr<char[]>> m_large;   // one string or data each
        size_t m_next = 0;
        char* m_at = nullptr;
        size_t m_left = 0;
    };

    class Scope {
    public:
        explicit Scope(ArchiveStream* stream) : m_previous(t_current) { t_current = stream; }
        ~Scope() { t_current = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ArchiveStream* m_previous;
    };

    static Node node(Node::Kind kind) {
        Node n;
        n.kind = kind;
        return n;
    }
    uint32_t add(const Node& n) {
        m_b.nodes.push_back(n);
        return uint32_t(m_b.nodes.size() - 1);
    }
    uint32_t leaf(Node::Kind kind, std::string_view text) {
        if (text.size() > std::numeric_limits<uint32_t>::max()) {
            tooLarge = true;
            text = {};
        }
        Node n = node(kind);
        n.text = text.data();
        n.count = uint32_t(text.size());
        return add(n);
    }
    uint32_t real(Node::Kind kind, double v) {
        Node n = node(kind);
        n.real = v;
        return add(n);
    }
    void put(std::string_view key, uint32_t node) {
        m_b.memberStack.push_back(Member{key, node, uint32_t(m_b.memberStack.size())});
    }

    // A nil element of a list, which a property list cannot hold: {"$null": true}. One node serves
    // every such element; each is still written as its own objects.
    uint32_t nullElement() {
        if (!m_nullElement) {
            const size_t base = m_b.memberStack.size();
            put(kNullKey, flag(true));
            m_nullElement = closeDictionary(base);
        }
        return *m_nullElement;
    }

    uint32_t closeArray(size_t base) {
        Node n = node(Node::Kind::Array);
        n.first = m_b.elements.size();
        n.count = uint32_t(m_b.elementStack.size() - base);
        m_b.elements.insert(m_b.elements.end(), m_b.elementStack.begin() + std::ptrdiff_t(base), m_b.elementStack.end());
        m_b.elementStack.resize(base);
        return add(n);
    }

    // The pairs put since `base`, in key order, each key once with the value put last.
    uint32_t closeDictionary(size_t base) {
        const auto begin = m_b.memberStack.begin() + std::ptrdiff_t(base);
        std::sort(begin, m_b.memberStack.end(), [](const Member& a, const Member& b) {
            return a.key != b.key ? a.key < b.key : a.order < b.order;
        });
        Node n = node(Node::Kind::Dictionary);
        n.first = m_b.members.size();
        for (auto it = begin; it != m_b.memberStack.end(); ++it) {
            if (it + 1 != m_b.memberStack.end() && (it + 1)->key == it->key) continue;
            m_b.members.push_back(*it);
        }
        n.count = uint32_t(m_b.members.size() - n.first);
        m_b.memberStack.resize(base);
        return add(n);
    }

    // The objects in the writer's order: each node before its children, a dictionary's values each
    // followed by its key.
    std::optional<uint64_t> emit(PropertyList::BinaryWriter& out, uint32_t index, size_t depth) const {
        if (depth >= PropertyList::kMaxDepth || !out.hasRoom()) return std::nullopt;
        const Node& n = m_b.nodes[index];
        switch (n.kind) {
        case Node::Kind::Bool: return out.addBool(n.integer != 0);
        case Node::Kind::Int: return out.addInt(n.integer);
        case Node::Kind::Double: return out.addDouble(n.real);
        case Node::Kind::Date: return out.addDate(n.real);
        case Node::Kind::String: return out.addString(n.view());
        case Node::Kind::Data: return out.addData({reinterpret_cast<const uint8_t*>(n.text), n.count});
        case Node::Kind::Array: {
            const auto open = out.openArray();
            for (uint32_t i = 0; i < n.count; ++i) {
                auto r = emit(out, m_b.elements[n.first + i], depth + 1);
                if (!r) return std::nullopt;
                out.element(*r);
            }
            out.close(open);
            return open.index;
        }
        case Node::Kind::Dictionary: {
            const auto open = out.openDictionary();
            for (uint32_t i = 0; i < n.count; ++i) {
                const Member& m = m_b.members[n.first + i];
                auto r = emit(out, m.node, depth + 1);
                if (!r) return std::nullopt;
                out.pair(out.addString(m.key), *r);
            }
            out.close(open);
            return open.index;
        }
        }
        return std::nullopt;
    }

    static thread_local ArchiveStream* t_current;

    // What one archive builds, kept by each thread between archives, so that saving again reuses the
    // memory rather than faulting in fresh pages: a save's tens of thousands of objects take a few
    // megabytes. An archive made while another is being made on the thread gets its own.
    struct Buffers {
        Arena arena;
        std::vector<Node> nodes;
        std::vector<uint32_t> elements;
        std::vector<Member> members;
        std::vector<uint32_t> elementStack;
        std::vector<Member> memberStack;
        PropertyList::BinaryWriter out;
        bool busy = false;
    };
    // Past this many nodes the memory goes back after the archive rather than stay with the thread.
    static constexpr size_t kKeptNodes = 1 << 18;

    static Buffers& threadBuffers() {
        thread_local Buffers buffers;
        return buffers;
    }
    std::unique_ptr<Buffers> m_own;
    Buffers& m_b;
    std::optional<uint32_t> m_nullElement;
};

thread_local ArchiveStream* ArchiveStream::t_current = nullptr;

void Coder::put(const std::string& key, Value node) { m_node[escapeKey(key)] = std::move(node); }

void Coder::encodeObject(const std::shared_ptr<const Archivable>& object, const std::string& key) {
    if (!object) return;
    if (auto* stream = ArchiveStream::current()) {
        if (auto n = stream->record(*object, m_depth)) stream->putEscaped(key, *n);
        return;
    }
    if (auto n = ArchiveWriter::object(*object, m_depth, m_failed)) put(key, std::move(*n));
}

void Coder::encodeObjects(const std::vector<const Archivable*>& objects, const std::string& key) {
    if (auto* stream = ArchiveStream::current()) {
        const size_t base = stream->openList();
        for (const Archivable* o : objects) {
            if (!o) continue;
            auto n = stream->record(*o, m_depth);
            if (!n) return;
            stream->listElement(*n);
        }
        stream->putEscaped(key, stream->closeList(base));
        return;
    }
    Value::Array list;
    list.reserve(objects.size());
    for (const Archivable* o : objects) {
        if (!o) continue;
        auto n = ArchiveWriter::object(*o, m_depth, m_failed);
        if (!n) return;
        list.push_back(std::move(*n));
    }
    put(key, Value(std::move(list)));
}

void Coder::encodeString(std::optional<std::string_view> value, const std::string& key) {
    if (!value) return;
    if (auto* stream = ArchiveStream::current()) return stream->putEscaped(key, stream->string(*value));
    put(key, Value(*value));
}
void Coder::encodeDate(std::optional<kit::Date> value, const std::string& key) {
    if (!value) return;
    if (auto* stream = ArchiveStream::current()) {
        return stream->putEscaped(key, stream->real(true, value->timeIntervalSinceReferenceDate()));
    }
    put(key, Value(*value));
}
void Coder::encodeData(const Value::Data& value, const std::string& key) {
    if (auto* stream = ArchiveStream::current()) return stream->putEscaped(key, stream->data(value));
    put(key, Value(value));
}
void Coder::encodeValue(const Value& value, const std::string& key) {
    if (auto* stream = ArchiveStream::current()) {
        if (auto n = stream->value(value, m_depth)) stream->putEscaped(key, *n);
        return;
    }
    if (auto n = ArchiveWriter::node(value, m_depth, m_failed)) put(key, std::move(*n));
}
void Coder::encodeInt64(int64_t value, const std::string& key) { encodeInteger(value, key); }
void Coder::encodeInt32(int32_t value, const std::string& key) { encodeInteger(value, key); }
void Coder::encodeInteger(int64_t value, const std::string& key) {
    if (auto* stream = ArchiveStream::current()) return stream->putEscaped(key, stream->integer(value));
    put(key, Value(value));
}
void Coder::encodeBool(bool value, const std::string& key) {
    if (auto* stream = ArchiveStream::current()) return stream->putEscaped(key, stream->flag(value));
    put(key, Value(value));
}
void Coder::encodeDouble(double value, const std::string& key) {
    if (auto* stream = ArchiveStream::current()) return stream->putEscaped(key, stream->real(false, value));
    put(key, Value(value));
}

std::optional<Value> KeyedArchiver::archiveTreeWithRootObject(const Value& root) {
    ArchiveStream::Detached tree;
    bool failed = false;
    auto node = ArchiveWriter::node(root, 0, failed);
    if (failed || !node) return std::nullopt;
    // Built by insertion: a braced list would copy every entry, so the whole tree once more.
    Value::Dictionary top;
    top.emplace(kArchiverKey, kArchiverName);
    top.emplace(kVersionKey, 1);
    top.emplace(kRootKey, std::move(*node));
    return Value(std::move(top));
}

std::optional<std::vector<uint8_t>> KeyedArchiver::archivedDataWithRootObject(const Value& root) {
    return ArchiveStream().archive(root);
}

bool KeyedArchiver::archiveTree(const Value& tree, const std::string& path) {
    auto bytes = PropertyList::toBinary(tree);
    if (!bytes) {
        log::warning("archive", "cannot encode the archive for " + path);
        return false;
    }
    if (!paths::writeFileAtomically(path, *bytes)) {
        log::warning("archive", "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> KeyedArchiver::archivedDataWithRootObject(
    const std::shared_ptr<const Archivable>& root) {
    return archivedDataWithRootObject(Value::object(root));
}

bool KeyedArchiver::archiveRootObject(const Value& root, const std::string& path) {
    ArchiveStream stream;
    auto bytes = stream.archive(root);
    if (!bytes) {
        if (!stream.failed) log::warning("archive", "cannot encode the archive for " + path);
        return false;
    }
    if (!paths::writeFileAtomically(path, *bytes)) {
        log::warning("archive", "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool KeyedArchiver::archiveRootObject(const std::shared_ptr<const Archivable>& root, const std::string& path) {
    return archiveRootObject(Value::object(root), path);
}

// ---------------------------------------------------------------- reading

struct ArchiveReader {
    static std::shared_ptr<Archivable> object(const Value& node, size_t depth) {
        if (depth >= kMaxArchiveDepth || !node.isDictionary()) return nullptr;
        const Value& cls = node[kClassKey];
        if (!cls.isString()) return nullptr;
        Decoder decoder(node.dictionary(), depth + 1);
        return ArchiveRegistry::shared().make(cls.string(), decoder);
    }

    static std::vector<std::shared_ptr<Archivable>> objects(const Value& node, size_t depth) {
        std::vector<std::shared_ptr<Archivable>> out;
        if (!node.isArray() || depth >= kMaxArchiveDepth) return out;
        out.reserve(node.size());
        for (const auto& e : node.array()) {
            if (auto o = object(e, depth)) out.push_back(std::move(o));
        }
        return out;
    }

    static Value value(const Value& node, size_t depth) {
        if (depth >= kMaxArchiveDepth) return Value();
        if (node.isArray()) {
            Value::Array out;
            out.reserve(node.size());
            for (const auto& e : node.array()) out.push_back(value(e, depth + 1));
            return Value(std::move(out));
        }
        if (!node.isDictionary()) return node;
        if (node.contains(kClassKey)) return ArchiveRegistry::shared().box(object(node, depth));
        if (node.contains(kNullKey)) return Value();
        Value::Dictionary out;
        for (const auto& [k, e] : node.dictionary()) {
            if (!k.empty() && k[0] == '$') {
                if (k.size() < 2 || k[1] != '$') continue;  // the format's own keys
                out.emplace(k.substr(1), value(e, depth + 1));
            } else {
                out.emplace(k, value(e, depth + 1));
            }
        }
        return Value(std::move(out));
    }

    // The root node of an archive, or nullopt for anything that is not one of ours.
    static std::optional<Value> root(std::span<const uint8_t> bytes) {
        auto plist = PropertyList::fromBinary(bytes);
        if (!plist || !plist->isDictionary()) return std::nullopt;
        const Value& name = (*plist)[kArchiverKey];
        if (!name.isString() || name.string() != kArchiverName || !plist->contains(kRootKey)) return std::nullopt;
        return std::move(plist->mutableDictionary()[kRootKey]);
    }
};

// Records read straight from the file's bytes: no tree of the whole archive is built, and each record
// decodes only the keys its class asks for. Lists of records (the timelines, users, lists) take this
// road; anything read back as a plain Value takes the tree.
struct DocumentReader {
    static std::shared_ptr<Archivable> object(PropertyList::Document& doc, uint64_t ref, size_t depth) {
        if (depth >= kMaxArchiveDepth || !doc.charge() || !doc.isDictionary(ref)) return nullptr;
        auto clsRef = doc.find(ref, kClassKey);
        if (!clsRef) return nullptr;
        auto cls = doc.string(*clsRef);
        if (!cls) return nullptr;
        Decoder decoder(doc, ref, std::move(*cls), depth + 1);
        return ArchiveRegistry::shared().make(decoder.m_className, decoder);
    }

    static std::vector<std::shared_ptr<Archivable>> objects(PropertyList::Document& doc, uint64_t ref, size_t depth) {
        std::vector<std::shared_ptr<Archivable>> out;
        if (depth >= kMaxArchiveDepth || !doc.isArray(ref)) return out;
        const auto refs = doc.elements(ref);
        out.reserve(refs.size());
        for (uint64_t e : refs) {
            if (auto o = object(doc, e, depth)) out.push_back(std::move(o));
        }
        return out;
    }

    // The document and its root, or nothing for anything that is not one of our archives.
    static std::optional<std::pair<PropertyList::Document, uint64_t>> root(std::span<const uint8_t> bytes) {
        auto doc = PropertyList::Document::open(bytes);
        if (!doc || !doc->isDictionary(doc->root())) return std::nullopt;
        auto nameRef = doc->find(doc->root(), kArchiverKey);
        auto name = nameRef ? doc->value(*nameRef) : std::nullopt;
        if (!name || !name->isString() || name->string() != kArchiverName) return std::nullopt;
        auto rootRef = doc->find(doc->root(), kRootKey);
        if (!rootRef) return std::nullopt;
        const uint64_t r = *rootRef;
        return std::make_pair(std::move(*doc), r);
    }
};

const std::string& Decoder::className() const {
    static const std::string none;
    if (m_document) return m_className;
    auto it = m_node->find(kClassKey);
    return it == m_node->end() || !it->second.isString() ? none : it->second.string();
}

const Value* Decoder::find(const std::string& key) const {
    auto it = !key.empty() && key[0] == '$' ? m_node->find("$" + key) : m_node->find(key);
    return it == m_node->end() ? nullptr : &it->second;
}

std::optional<uint64_t> Decoder::findInDocument(const std::string& key) const {
    return m_document->find(m_record, !key.empty() && key[0] == '$' ? escapeKey(key) : key);
}

std::optional<Value> Decoder::leaf(const std::string& key) const {
    if (m_document) {
        auto ref = findInDocument(key);
        return ref ? m_document->value(*ref) : std::nullopt;
    }
    const Value* v = find(key);
    return v ? std::optional<Value>(*v) : std::nullopt;
}

bool Decoder::containsValueForKey(const std::string& key) const {
    return m_document ? findInDocument(key).has_value() : find(key) != nullptr;
}

std::shared_ptr<Archivable> Decoder::decodeObject(const std::string& key) const {
    if (m_document) {
        auto ref = findInDocument(key);
        return ref ? DocumentReader::object(*m_document, *ref, m_depth) : nullptr;
    }
    const Value* v = find(key);
    return v ? ArchiveReader::object(*v, m_depth) : nullptr;
}

std::vector<std::shared_ptr<Archivable>> Decoder::decodeObjects(const std::string& key) const {
    if (m_document) {
        auto ref = findInDocument(key);
        return ref ? DocumentReader::objects(*m_document, *ref, m_depth) : std::vector<std::shared_ptr<Archivable>>{};
    }
    const Value* v = find(key);
    return v ? ArchiveReader::objects(*v, m_depth) : std::vector<std::shared_ptr<Archivable>>{};
}

std::string Decoder::decodeString(const std::string& key) const { return decodeOptionalString(key).value_or(""); }

std::optional<std::string> Decoder::decodeOptionalString(const std::string& key) const {
    if (m_document) {
        auto ref = findInDocument(key);
        return ref ? m_document->string(*ref) : std::nullopt;
    }
    const Value* v = find(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

std::optional<kit::Date> Decoder::decodeDate(const std::string& key) const {
    auto v = leaf(key);
    return v ? v->getDate() : std::nullopt;
}

std::optional<Value::Data> Decoder::decodeData(const std::string& key) const {
    auto v = leaf(key);
    if (!v || !v->isData()) return std::nullopt;
    return v->data();
}

Value Decoder::decodeValue(const std::string& key) const {
    if (m_document) {
        // Plain values (dictionaries, lists, records inside them) come back as a tree.
        auto v = leaf(key);
        return v ? ArchiveReader::value(*v, m_depth) : Value();
    }
    const Value* v = find(key);
    return v ? ArchiveReader::value(*v, m_depth) : Value();
}

int64_t Decoder::decodeInt64(const std::string& key) const {
    if (m_document) {
        auto v = leaf(key);
        return v && v->isNumber() ? v->toInt() : 0;
    }
    const Value* v = find(key);
    return v && v->isNumber() ? v->toInt() : 0;
}

int32_t Decoder::decodeInt32(const std::string& key) const {
    int64_t v = decodeInt64(key);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
    return int32_t(v);
}

bool Decoder::decodeBool(const std::string& key) const {
    if (m_document) {
        auto v = leaf(key);
        return v && v->isNumber() ? v->toBool() : false;
    }
    const Value* v = find(key);
    return v && v->isNumber() ? v->toBool() : false;
}

double Decoder::decodeDouble(const std::string& key) const {
    if (m_document) {
        auto v = leaf(key);
        return v && v->isNumber() ? v->toDouble() : 0.0;
    }
    const Value* v = find(key);
    return v && v->isNumber() ? v->toDouble() : 0.0;
}

std::vector<uint8_t> KeyedUnarchiver::fileBytes(const std::string& path) {
    return paths::readFile(path).value_or(std::vector<uint8_t>{});
}

Value KeyedUnarchiver::unarchiveObjectWithData(std::span<const uint8_t> bytes) {
    auto root = ArchiveReader::root(bytes);
    return root ? ArchiveReader::value(*root, 0) : Value();
}

namespace {

// A missing file is the ordinary first launch; one that is there but unreadable is worth a line.
void logUnreadable(const std::string& path) {
    log::warning("archive", "cannot read " + path + ": not a readable archive");
}

}  // namespace

Value KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path) {
    const auto bytes = fileBytes(path);
    Value v = unarchiveObjectWithData(bytes);
    if (v.isNull() && !bytes.empty()) logUnreadable(path);
    return v;
}

std::shared_ptr<Archivable> KeyedUnarchiver::rootObjectFromFile(const std::string& path) {
    const auto bytes = fileBytes(path);
    auto root = DocumentReader::root(bytes);
    if (!root) {
        if (!bytes.empty()) logUnreadable(path);
        return nullptr;
    }
    return DocumentReader::object(root->first, root->second, 0);
}

std::vector<std::shared_ptr<Archivable>> KeyedUnarchiver::rootObjectsFromFile(const std::string& path) {
    const auto bytes = fileBytes(path);
    auto root = DocumentReader::root(bytes);
    if (!root) {
        if (!bytes.empty()) logUnreadable(path);
        return {};
    }
    return DocumentReader::objects(root->first, root->second, 0);
}

std::shared_ptr<Archivable> KeyedUnarchiver::rootObject(std::span<const uint8_t> bytes) {
    auto root = DocumentReader::root(bytes);
    return root ? DocumentReader::object(root->first, root->second, 0) : nullptr;
}

std::vector<std::shared_ptr<Archivable>> KeyedUnarchiver::rootObjects(std::span<const uint8_t> bytes) {
    auto root = DocumentReader::root(bytes);
    return root ? DocumentReader::objects(root->first, root->second, 0) : std::vector<std::shared_ptr<Archivable>>{};
}

}  // namespace kit
