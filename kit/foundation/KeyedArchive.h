#pragma once
// Keyed archiving of records: the timeline, user, theme and list files.
//
// A record implements Archivable and registers a decoding factory under its class name. An archive holds
// one root (a record, a list of records, or a plain property-list value that may contain records) and is
// stored as a binary property list: every record becomes a dictionary carrying "$class" and its keys.
// Reading is forgiving in the platform's manner: a missing key reads nil/0/NO, a value of the wrong kind
// reads as the default, and an unknown class, a truncated, corrupt or foreign file, or absurd nesting
// decodes to nothing rather than failing loudly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Value.h"

namespace kit {

class Coder;
class Decoder;

class Archivable {
public:
    virtual ~Archivable() = default;
    // The name the class registered under; written as "$class".
    virtual std::string className() const = 0;
    virtual void encodeWithCoder(Coder& coder) const = 0;
};

// Class name -> decoding factory. Registration normally happens once at start-up; lookups may come from
// any thread (archives are written and read in the background).
class ArchiveRegistry {
public:
    using Factory = std::function<std::shared_ptr<Archivable>(const Decoder&)>;

    static ArchiveRegistry& shared();

    // T is made with `static std::shared_ptr<T> T::initWithCoder(const kit::Decoder&)` when it has one,
    // else with a constructor taking `const kit::Decoder&`. Records of T held in a kit::Value
    // (Value::object(shared_ptr<T>)) can then be archived, and decode back to the same kind of Value.
    template <class T>
    void registerClass(const std::string& className) {
        static_assert(std::is_base_of_v<Archivable, T>);
        Factory make;
        if constexpr (requires(const Decoder& d) { T::initWithCoder(d); }) {
            make = [](const Decoder& d) -> std::shared_ptr<Archivable> { return T::initWithCoder(d); };
        } else {
            make = [](const Decoder& d) -> std::shared_ptr<Archivable> { return std::make_shared<T>(d); };
        }
        add(className, std::move(make), typeid(T),
            [](const std::shared_ptr<Archivable>& a) { return Value::object(std::dynamic_pointer_cast<T>(a)); },
            [](const Value& v) -> std::shared_ptr<Archivable> { return v.getObject<T>(); });
    }
    // A factory alone: such records travel in Values as Value::object<Archivable>.
    void registerFactory(const std::string& className, Factory factory);
    bool isRegistered(const std::string& className) const;

    // Null for an unknown class or when the factory gives nothing.
    std::shared_ptr<Archivable> make(const std::string& className, const Decoder& decoder) const;
    // A record as a Value of its registered kind, and back (null when the Value holds no record).
    Value box(const std::shared_ptr<Archivable>& object) const;
    std::shared_ptr<Archivable> unbox(const Value& value) const;

private:
    struct Entry {
        Factory make;
        std::function<Value(const std::shared_ptr<Archivable>&)> box;
    };
    void add(const std::string& className, Factory make, std::type_index type,
             std::function<Value(const std::shared_ptr<Archivable>&)> box,
             std::function<std::shared_ptr<Archivable>(const Value&)> unbox);

    mutable std::shared_mutex m_lock;
    std::unordered_map<std::string, Entry> m_classes;
    std::unordered_map<std::type_index, std::function<std::shared_ptr<Archivable>(const Value&)>> m_unboxers;
};

// Records deeper than this (a record inside a record ...) are refused when writing and read as nil.
inline constexpr size_t kMaxArchiveDepth = 200;

// Collects one record's keys. An absent value (null record, nullopt) writes nothing, so it reads back nil.
class Coder {
public:
    void encodeObject(const std::shared_ptr<const Archivable>& object, const std::string& key);
    void encodeString(std::optional<std::string_view> value, const std::string& key);
    void encodeDate(std::optional<kit::Date> value, const std::string& key);
    void encodeData(const Value::Data& value, const std::string& key);
    template <class T>
    void encodeArray(const std::vector<std::shared_ptr<T>>& objects, const std::string& key) {
        std::vector<const Archivable*> raw;
        raw.reserve(objects.size());
        for (const auto& o : objects) raw.push_back(o.get());
        encodeObjects(raw, key);
    }
    void encodeArray(const Value::Array& values, const std::string& key) { encodeValue(Value(values), key); }
    // Any property-list value; records inside it must be registered kinds. Null writes nothing.
    void encodeValue(const Value& value, const std::string& key);
    void encodeInt64(int64_t value, const std::string& key);
    void encodeInt32(int32_t value, const std::string& key);
    void encodeInteger(int64_t value, const std::string& key);
    void encodeBool(bool value, const std::string& key);
    void encodeDouble(double value, const std::string& key);

private:
    friend class KeyedArchiver;
    friend struct ArchiveWriter;
    Coder(size_t depth, bool& failed) : m_depth(depth), m_failed(failed) {}
    void encodeObjects(const std::vector<const Archivable*>& objects, const std::string& key);
    void put(const std::string& key, Value node);

    Value::Dictionary m_node;
    size_t m_depth;
    bool& m_failed;
};

// Reads one record's keys.
class Decoder {
public:
    const std::string& className() const;
    bool containsValueForKey(const std::string& key) const;

    // The record under the key; null when absent, of an unknown class, or (typed form) of another class.
    std::shared_ptr<Archivable> decodeObject(const std::string& key) const;
    template <class T>
    std::shared_ptr<T> decodeObject(const std::string& key) const {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }
    // "" when absent or not a string; the optional form tells absent apart.
    std::string decodeString(const std::string& key) const;
    std::optional<std::string> decodeOptionalString(const std::string& key) const;
    std::optional<kit::Date> decodeDate(const std::string& key) const;
    std::optional<Value::Data> decodeData(const std::string& key) const;
    // The records of the list that are of class T (others are left out); empty when absent.
    template <class T>
    std::vector<std::shared_ptr<T>> decodeArray(const std::string& key) const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : decodeObjects(key)) {
            if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
        }
        return out;
    }
    // Any value; records inside come back as Values of their registered kind. Null when absent.
    Value decodeValue(const std::string& key) const;
    // Numbers (including booleans) convert among themselves; absent or any other kind reads 0 / NO.
    // A number outside the int32 range reads 0 from decodeInt32.
    int64_t decodeInt64(const std::string& key) const;
    int32_t decodeInt32(const std::string& key) const;
    int64_t decodeInteger(const std::string& key) const { return decodeInt64(key); }
    bool decodeBool(const std::string& key) const;
    double decodeDouble(const std::string& key) const;

private:
    friend struct ArchiveReader;
    friend struct DocumentReader;
    Decoder(const Value::Dictionary& node, size_t depth) : m_node(&node), m_depth(depth) {}
    // A record read in place from its file (see PropertyList::Document).
    Decoder(PropertyList::Document& document, uint64_t record, std::string className, size_t depth)
        : m_document(&document), m_record(record), m_className(std::move(className)), m_depth(depth) {}
    const Value* find(const std::string& key) const;
    std::optional<uint64_t> findInDocument(const std::string& key) const;
    // The value under the key decoded on its own, for the scalar and string readers.
    std::optional<Value> leaf(const std::string& key) const;
    std::vector<std::shared_ptr<Archivable>> decodeObjects(const std::string& key) const;

    const Value::Dictionary* m_node = nullptr;
    PropertyList::Document* m_document = nullptr;
    uint64_t m_record = 0;
    std::string m_className;
    size_t m_depth;
};

class KeyedArchiver {
public:
    // nullopt when the root has nothing to write or holds an unregistered record or absurd nesting.
    static std::optional<std::vector<uint8_t>> archivedDataWithRootObject(const Value& root);
    static std::optional<std::vector<uint8_t>> archivedDataWithRootObject(const std::shared_ptr<const Archivable>& root);
    template <class T>
    static std::optional<std::vector<uint8_t>> archivedDataWithRootObject(const std::vector<std::shared_ptr<T>>& root) {
        return archivedDataWithRootObject(listValue(root));
    }
    // archiveRootObject in two steps, so that records are encoded on the thread they belong to and the
    // file is made and written on another: the archive as a tree of plain values (no object references
    // left, safe to hand to another thread), then that tree written as the file.
    static std::optional<Value> archiveTreeWithRootObject(const Value& root);
    template <class T>
    static std::optional<Value> archiveTreeWithRootObject(const std::vector<std::shared_ptr<T>>& root) {
        return archiveTreeWithRootObject(listValue(root));
    }
    static bool archiveTree(const Value& tree, const std::string& path);
    // Replaces the file atomically; false when nothing was written.
    static bool archiveRootObject(const Value& root, const std::string& path);
    static bool archiveRootObject(const std::shared_ptr<const Archivable>& root, const std::string& path);
    template <class T>
    static bool archiveRootObject(const std::vector<std::shared_ptr<T>>& root, const std::string& path) {
        return archiveRootObject(listValue(root), path);
    }

private:
    template <class T>
    static Value listValue(const std::vector<std::shared_ptr<T>>& list) {
        Value::Array a;
        a.reserve(list.size());
        for (const auto& o : list) {
            if (o) a.push_back(Value::object(std::shared_ptr<const Archivable>(o)));
        }
        return Value(std::move(a));
    }
};

class KeyedUnarchiver {
public:
    // The root as a Value (records as Values of their registered kind); null when nothing could be read.
    static Value unarchiveObjectWithData(std::span<const uint8_t> bytes);
    static Value unarchiveObjectWithFile(const std::string& path);

    // The root record when it is of class T, else null.
    template <class T>
    static std::shared_ptr<T> unarchiveRootObjectWithData(std::span<const uint8_t> bytes) {
        return std::dynamic_pointer_cast<T>(rootObject(bytes));
    }
    template <class T>
    static std::shared_ptr<T> unarchiveRootObjectWithFile(const std::string& path) {
        return std::dynamic_pointer_cast<T>(rootObjectFromFile(path));
    }
    // The records of class T in a root list; empty when the root is not a list or nothing could be read.
    template <class T>
    static std::vector<std::shared_ptr<T>> unarchiveArrayWithData(std::span<const uint8_t> bytes) {
        return only<T>(rootObjects(bytes));
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> unarchiveArrayWithFile(const std::string& path) {
        return only<T>(rootObjectsFromFile(path));
    }

private:
    static std::vector<uint8_t> fileBytes(const std::string& path);
    static std::shared_ptr<Archivable> rootObject(std::span<const uint8_t> bytes);
    static std::vector<std::shared_ptr<Archivable>> rootObjects(std::span<const uint8_t> bytes);
    // As above from a file; a file that exists but cannot be read as an archive is logged.
    static std::shared_ptr<Archivable> rootObjectFromFile(const std::string& path);
    static std::vector<std::shared_ptr<Archivable>> rootObjectsFromFile(const std::string& path);
    template <class T>
    static std::vector<std::shared_ptr<T>> only(std::vector<std::shared_ptr<Archivable>> all) {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(all.size());
        for (auto& o : all) {
            if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
        }
        return out;
    }
};

}  // namespace kit
