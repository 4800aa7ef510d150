/*
 * Checks how a value of changing type tells missing from zero, converts between numbers, truth and
 * text, and holds shared objects.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Value.h"

using kit::Value;

TEST(Value, AbsentKeyIsNullButStoredZeroIsPresent) {
    Value d = Value::Dictionary{{"zero", 0}, {"no", false}, {"empty", ""}};
    EXPECT_TRUE(d["missing"].isNull());
    EXPECT_FALSE(d.contains("missing"));
    for (const char* k : {"zero", "no", "empty"}) {
        EXPECT_TRUE(d.contains(k)) << k;
        EXPECT_FALSE(d[k].isNull()) << k;
    }
    EXPECT_EQ(d["no"].getBool(), false);
    EXPECT_EQ(d["zero"].getInt(), 0);
    // The get functions do not convert: a number asked for as text gives an empty optional, where
    // toString() would give "0".
    EXPECT_FALSE(d["zero"].getString().has_value());
}

TEST(Value, LenientConversions) {
    // Expected results of toInt(), toBool() and toString(). Text that is no number counts as 0 yet
    // can be true, as "yes" shows, and numbers too large stop at INT64_MAX.
    struct Case { Value v; int64_t i; bool b; std::string s; };
    const Case cases[] = {
        {Value("42"), 42, true, "42"},
        {Value("yes"), 0, true, "yes"},
        {Value("0"), 0, false, "0"},
        {Value(3.9), 3, true, "3.8999999999999999"},
        {Value(true), 1, true, "1"},
        {Value("99999999999999999999"), INT64_MAX, true, "99999999999999999999"},
        {Value(1e300), INT64_MAX, true, "1.0000000000000001e+300"},
        {Value(), 0, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.toInt(), c.i) << c.s;
        EXPECT_EQ(c.v.toBool(), c.b) << c.s;
        EXPECT_EQ(c.v.toString(), c.s);
    }
}

TEST(Value, ObjectsKeepIdentityAndType) {
    struct Rec { int x = 7; };
    auto r = std::make_shared<Rec>();
    Value v = Value::object(r);
    EXPECT_EQ(v.getObject<Rec>(), r);
    // Asking for another type gives null, not a cast pointer.
    EXPECT_EQ(v.getObject<int>(), nullptr);
    EXPECT_EQ(v.objectPointer(), r.get());
    EXPECT_TRUE(Value::object(std::shared_ptr<Rec>()).isNull());
}
