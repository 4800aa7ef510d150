#pragma once
// The property-list value: what user defaults, keyed archives and notification userInfo hold.
// An object kind carries a shared pointer to any record, so records can travel in userInfo.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include "kit/foundation/Date.h"

namespace kit {

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Data, Date, Array, Dictionary, Object };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;
    using Data = std::vector<uint8_t>;
    struct Object {
        std::shared_ptr<void> ptr;
        std::type_index type = typeid(void);
        bool operator==(const Object& o) const { return ptr == o.ptr; }
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_v(b) {}
    Value(int v) : m_v(int64_t(v)) {}
    Value(unsigned v) : m_v(int64_t(v)) {}
    Value(long v) : m_v(int64_t(v)) {}
    Value(long long v) : m_v(int64_t(v)) {}
    Value(unsigned long v) : m_v(int64_t(v)) {}
    Value(unsigned long long v) : m_v(int64_t(v)) {}
    Value(double d) : m_v(d) {}
    Value(float d) : m_v(double(d)) {}
    Value(const char* s) : m_v(std::string(s ? s : "")) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(std::string_view s) : m_v(std::string(s)) {}
    Value(Data d) : m_v(std::move(d)) {}
    Value(kit::Date d) : m_v(d) {}
    Value(Array a) : m_v(std::move(a)) {}
    Value(Dictionary d) : m_v(std::move(d)) {}

    template <class T>
    static Value object(std::shared_ptr<T> p) {
        Value v;
        if (p) v.m_v = Object{std::const_pointer_cast<void>(std::static_pointer_cast<const void>(p)), typeid(T)};
        return v;
    }

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble() || isBool(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isObject() const { return type() == Type::Object; }

    // Exact-kind reads: nullopt when the value holds another kind.
    std::optional<bool> getBool() const;
    std::optional<int64_t> getInt() const;
    std::optional<double> getDouble() const;
    std::optional<std::string> getString() const;
    std::optional<kit::Date> getDate() const;

    // Lenient reads in the manner of the platform's number and string objects:
    // numbers convert among themselves, a numeric string reads as its number, anything else 0/false/"".
    bool toBool() const;
    int64_t toInt() const;
    double toDouble() const;
    std::string toString() const;

    // References into the held container; empty statics when the kind differs.
    const std::string& string() const;
    const Data& data() const;
    const Array& array() const;
    const Dictionary& dictionary() const;
    Array& mutableArray();            // converts a non-array into an empty array first
    Dictionary& mutableDictionary();  // converts a non-dictionary into an empty dictionary first

    // Dictionary access; a missing key reads as null.
    const Value& operator[](const std::string& key) const;
    bool contains(const std::string& key) const;
    // Array access; out of range reads as null.
    const Value& at(size_t i) const;
    size_t size() const;  // elements of an array or dictionary, else 0

    template <class T>
    std::shared_ptr<T> getObject() const {
        auto* o = std::get_if<Object>(&m_v);
        if (!o || o->type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(o->ptr);
    }
    // Identity of a held object, for matching a notification's sender.
    const void* objectPointer() const;

    bool operator==(const Value& o) const { return m_v == o.m_v; }

    static const Value& null();

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, kit::Date, Array, Dictionary, Object> m_v;
};

}  // namespace kit
