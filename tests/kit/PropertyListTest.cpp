#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "kit/foundation/PropertyList.h"

using kit::Value;
namespace plist = kit::PropertyList;

namespace {

Value everyKind() {
    Value::Array manyStrings;
    for (int i = 0; i < 300; ++i) manyStrings.push_back("s" + std::to_string(i));  // two-byte object refs
    return Value::Dictionary{
        {"yes", true},
        {"no", false},
        {"ints", Value::Array{0, 255, 256, 65535, 65536, int64_t(0xFFFFFFFF), int64_t(0x100000000),
                              std::numeric_limits<int64_t>::max(), -1, -300, std::numeric_limits<int64_t>::min()}},
        {"doubles", Value::Array{0.0, 0.1, -2.5, 1e300, -1e-300}},
        {"empty", ""},
        {"ascii", "hello"},
        {"long", "a string well over fifteen characters long"},
        {"unicode", "h\u00e9llo \u65e5\u672c \U0001F600"},
        {"data", Value::Data{0x00, 0x01, 0xFF}},
        {"bigdata", Value::Data(40, 0xAB)},
        {"emptydata", Value::Data{}},
        {"dates", Value::Array{kit::Date(1'600'000'000.25), kit::Date::fromTimeIntervalSinceReferenceDate(-100.5),
                               kit::Date(0)}},
        {"nested", Value::Dictionary{{"list", Value::Array{Value::Array{}, Value::Dictionary{}, "x"}}}},
        {"$dollar key", 1},
        {"many", manyStrings},
    };
}

}  // namespace

TEST(PropertyList, RoundTripsEveryKind) {
    Value original = everyKind();
    auto bytes = plist::toBinary(original);
    ASSERT_TRUE(bytes);
    auto back = plist::fromBinary(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
    EXPECT_EQ((*back)["ints"].at(10).getInt(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ((*back)["dates"].at(1).getDate()->timeIntervalSinceReferenceDate(), -100.5);
}

// Files already written must keep reading the same, and a rewritten file must not churn: the writer's
// bytes for a fixed value (shared strings, a dictionary's values before their keys, a malformed
// sequence, two-byte references, a null left out) are pinned by their length and FNV-1a hash.
TEST(PropertyList, WritesTheSameBytesForTheSameValue) {
    Value::Array mixed;
    for (int i = 0; i < 300; ++i) {
        mixed.push_back(i % 3 == 0 ? Value("s" + std::to_string(i % 7)) : Value(int64_t(i) * 1000));
    }
    const Value value = Value::Dictionary{
        {"ints", Value::Array{0, 255, 256, 65535, 65536, int64_t(0xFFFFFFFF), int64_t(0x100000000), int64_t(-1)}},
        {"text", "plain"},
        {"again", "plain"},
        {"unicode", "h\xc3\xa9llo \xf0\x9f\x98\x80"},
        {"bad", std::string("a\xff" "b")},
        {"long", std::string(20, 'x')},
        {"empty", ""},
        {"yes", true},
        {"no", false},
        {"f", 1.5},
        {"when", Value(kit::Date(1767225600.25))},
        {"blob", Value::Data{0x00, 0x01, 0xFF}},
        {"bigdata", Value::Data(40, 0xAB)},
        {"nested", Value::Dictionary{{"plain", "text"}, {"list", Value::Array{Value::Array{}, Value::Dictionary{}, "plain"}}}},
        {"big", mixed},
        {"null", Value()},
    };
    const auto bytes = plist::toBinary(value);
    ASSERT_TRUE(bytes);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : *bytes) hash = (hash ^ b) * 0x100000001b3ull;
    EXPECT_EQ(bytes->size(), 2069u);
    EXPECT_EQ(hash, 0xc9d13eb08fd62304ull);
}

TEST(PropertyList, ManyObjectsUseWideReferences) {
    Value::Array a;
    for (int64_t i = 0; i < 70'000; ++i) a.push_back(i * 7);
    auto bytes = plist::toBinary(Value(a));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(plist::fromBinary(*bytes), Value(a));
}

TEST(PropertyList, ReadsAnotherWritersFile) {
    // Written by a different implementation: signed 8-byte ints, a pre-2001 date with a fraction,
    // UTF-16 text with a surrogate pair, data, a real and a list.
    const uint8_t bytes[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
        0x0a, 0x0b, 0x0c, 0x0f, 0x10, 0x11, 0x12, 0x53, 0x62, 0x69, 0x67, 0x54, 0x62, 0x6c, 0x6f, 0x62, 0x51, 0x66,
        0x54, 0x6c, 0x69, 0x73, 0x74, 0x53, 0x6e, 0x65, 0x67, 0x54, 0x74, 0x65, 0x78, 0x74, 0x54, 0x77, 0x68, 0x65,
        0x6e, 0x53, 0x79, 0x65, 0x73, 0x13, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43, 0x00, 0x01, 0xff,
        0x23, 0x3f, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa2, 0x0d, 0x0e, 0x10, 0x01, 0x53, 0x74, 0x77, 0x6f,
        0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb, 0x68, 0x00, 0x68, 0x00, 0xe9, 0x00, 0x6c, 0x00, 0x6c,
        0x00, 0x6f, 0x00, 0x20, 0xd8, 0x3d, 0xde, 0x00, 0x33, 0xc0, 0x59, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09,
        0x08, 0x19, 0x1d, 0x22, 0x24, 0x29, 0x2d, 0x32, 0x37, 0x3b, 0x44, 0x48, 0x51, 0x54, 0x56, 0x5a, 0x63, 0x74,
        0x7d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7e};
    auto v = plist::fromBinary(bytes);
    ASSERT_TRUE(v);
    Value expected = Value::Dictionary{
        {"neg", -5},
        {"big", int64_t(1) << 40},
        {"when", kit::Date::fromTimeIntervalSinceReferenceDate(-100.5)},
        {"text", "h\u00e9llo \U0001F600"},
        {"f", 1.5},
        {"yes", true},
        {"blob", Value::Data{0x00, 0x01, 0xFF}},
        {"list", Value::Array{1, "two"}},
    };
    EXPECT_EQ(*v, expected);
}

TEST(PropertyList, NullAndObjectsHaveNoForm) {
    Value v = Value::Dictionary{{"keep", 1}, {"null", Value()}, {"obj", Value::object(std::make_shared<int>(3))},
                                {"list", Value::Array{1, Value(), 2}}};
    auto back = plist::fromBinary(*plist::toBinary(v));
    EXPECT_EQ(back, Value(Value::Dictionary{{"keep", 1}, {"list", Value::Array{1, 2}}}));
    EXPECT_FALSE(plist::toBinary(Value()));
    EXPECT_FALSE(plist::toBinary(Value::object(std::make_shared<int>(3))));
}

TEST(PropertyList, RefusesAbsurdNestingBothWays) {
    Value deep = Value::Array{};
    for (int i = 0; i < 1000; ++i) {
        Value::Array wrap;
        wrap.push_back(std::move(deep));
        deep = Value(std::move(wrap));
    }
    EXPECT_FALSE(plist::toBinary(deep));

    // A hand-made file of 1000 nested one-element arrays: object i refers to object i + 1.
    const uint32_t n = 1001;
    std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < n; ++i) {
        offsets.push_back(uint32_t(b.size()));
        if (i + 1 < n) {
            b.insert(b.end(), {0xA1, uint8_t((i + 1) >> 8), uint8_t(i + 1)});
        } else {
            b.push_back(0xA0);
        }
    }
    uint32_t table = uint32_t(b.size());
    for (uint32_t o : offsets) b.insert(b.end(), {uint8_t(o >> 8), uint8_t(o)});
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 2, 2});
    for (uint64_t field : {uint64_t(n), uint64_t(0), uint64_t(table)}) {
        for (int k = 7; k >= 0; --k) b.push_back(uint8_t(field >> (8 * k)));
    }
    EXPECT_FALSE(plist::fromBinary(b));
    // The same file with the chain cut to 100 levels is fine, so the refusal is about depth alone.
    b[8 + 3 * 99 + 1] = 0x03;
    b[8 + 3 * 99 + 2] = 0xE8;  // object 99 now points at the empty array, object 1000
    EXPECT_TRUE(plist::fromBinary(b));
}

TEST(PropertyList, HostileBytesGiveNothing) {
    // A list that contains itself, and a chain of lists each referring twice to the next (2^40 expansions).
    auto file = [](std::vector<std::vector<uint8_t>> objects) {
        std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint8_t> offsets;
        for (auto& o : objects) {
            offsets.push_back(uint8_t(b.size()));
            b.insert(b.end(), o.begin(), o.end());
        }
        uint8_t table = uint8_t(b.size());
        b.insert(b.end(), offsets.begin(), offsets.end());
        b.insert(b.end(), {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, uint8_t(objects.size()), 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0, table});
        return b;
    };
    std::vector<std::vector<uint8_t>> doubling;
    for (uint8_t i = 0; i < 40; ++i) doubling.push_back({0xA2, uint8_t(i + 1), uint8_t(i + 1)});
    doubling.push_back({0x10, 0x07});

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    const Case cases[] = {
        {"empty", {}},
        {"magic only", {'b', 'p', 'l', 'i', 's', 't', '0', '0'}},
        {"xml", std::vector<uint8_t>(xml.begin(), xml.end())},
        {"self-containing list", file({{0xA1, 0x00}})},
        {"reference past the end", file({{0xA1, 0x05}})},
        {"non-string key", file({{0xD1, 0x01, 0x01}, {0x10, 0x01}})},
        {"exponential sharing", file(doubling)},
        {"length beyond the file", file({{0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
    };
    for (const auto& c : cases) EXPECT_FALSE(plist::fromBinary(c.bytes)) << c.name;
}

TEST(PropertyList, EveryTruncationAndByteFlipIsSurvived) {
    auto bytes = *plist::toBinary(everyKind());
    for (size_t len = 0; len < bytes.size(); ++len) {
        EXPECT_FALSE(plist::fromBinary(std::span(bytes.data(), len))) << "prefix " << len;
    }
    // Corruption anywhere may or may not be detected, but must never read out of bounds (the sanitizers
    // watch) nor hang.
    uint32_t seed = 12345;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto copy = bytes;
        seed = seed * 1103515245 + 12345;
        copy[i] ^= uint8_t(1 + (seed >> 16) % 255);
        (void)plist::fromBinary(copy);
    }
}

TEST(PropertyList, SharedReferencesDecodeWithinABudget) {
    // Lists of 14 references to the next list, `levels` deep, ending in one 4 KB data object: the file
    // stays about 4.2 KB while the decoded copies number 14^levels.
    auto sharedData = [](int levels) {
        std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint16_t> offsets;
        for (int i = 0; i < levels; ++i) {
            offsets.push_back(uint16_t(b.size()));
            b.push_back(0xAE);
            b.insert(b.end(), 14, uint8_t(i + 1));
        }
        offsets.push_back(uint16_t(b.size()));
        b.insert(b.end(), {0x4F, 0x11, 0x10, 0x00});
        b.insert(b.end(), 4096, 0x5A);
        uint16_t table = uint16_t(b.size());
        for (uint16_t o : offsets) b.insert(b.end(), {uint8_t(o >> 8), uint8_t(o)});
        b.insert(b.end(), {0, 0, 0, 0, 0, 0, 2, 1});
        for (uint64_t field : {uint64_t(offsets.size()), uint64_t(0), uint64_t(table)}) {
            for (int k = 7; k >= 0; --k) b.push_back(uint8_t(field >> (8 * k)));
        }
        return b;
    };

    // 196 copies (800 KB) are ordinary sharing and read in full.
    auto small = plist::fromBinary(sharedData(2));
    ASSERT_TRUE(small);
    ASSERT_EQ(small->array().size(), 14u);
    ASSERT_EQ(small->array()[13].array().size(), 14u);
    EXPECT_EQ(small->array()[13].array()[13].data(), Value::Data(4096, 0x5A));

    // 38416 copies would be 157 MB from a 4.2 KB file: refused, not expanded.
    auto hostile = sharedData(4);
    EXPECT_LT(hostile.size(), 4500u);
    EXPECT_FALSE(plist::fromBinary(hostile));
}
