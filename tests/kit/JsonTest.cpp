/*
 * Pins down how kit::Json reads text into a document, how JsonValue moves through it, how it is
 * copied to a Value tree and how a tree is written back. parseOk serves the tests that expect
 * valid input, and the values it leads to are read while their document is held in a variable.
 * Other tests split an array so that one broken element does not cost the rest. At the end a
 * generated page is walked through both simdjson and JsonValue, and the two hashes must agree.
 */
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cmath>
#include <limits>

#include "bench/TweetPageGenerator.h"
#include "kit/foundation/Json.h"

using kit::Json;
using kit::JsonType;
using kit::JsonValue;
using kit::Value;

namespace {

kit::JsonDocument parseOk(std::string_view text, kit::JsonParseOptions options = {}) {
    auto doc = Json::parse(text, options);
    EXPECT_TRUE(doc.has_value()) << text << ": " << (doc ? "" : doc.error().message);
    // The failure is already recorded, so a null document is returned in place of the missing one.
    // Lookups in it give absent values, and the calling test runs on without touching an empty
    // result.
    if (!doc) return std::move(*Json::parse("null"));
    return std::move(*doc);
}

}  // namespace

TEST(JsonRead, AbsentAndNullAreDifferent) {
    auto doc = parseOk(R"({"in_reply_to_status_id_str":null,"zero":0,"empty":"","list":[1],"obj":{}})");
    JsonValue root = doc.root();

    JsonValue null = root["in_reply_to_status_id_str"];
    EXPECT_EQ(null.type(), JsonType::Null);
    EXPECT_FALSE(null.isAbsent());
    EXPECT_TRUE(null.isAbsentOrNull());
    EXPECT_TRUE(root.contains("in_reply_to_status_id_str"));

    // A missing key gives a value of type Absent instead of an error, which is why the lookups
    // below can be chained without checks.
    JsonValue missing = root["quoted_status"];
    EXPECT_EQ(missing.type(), JsonType::Absent);
    EXPECT_FALSE(missing.isNull());
    EXPECT_TRUE(missing.isAbsentOrNull());
    EXPECT_FALSE(root.contains("quoted_status"));

    // Present zero-like values are neither.
    for (const char* key : {"zero", "empty", "obj"}) EXPECT_FALSE(root[key].isAbsentOrNull()) << key;

    // Walking past the end of the structure stays absent rather than failing.
    EXPECT_TRUE(root["missing"]["deeper"].at(3).isAbsent());
    // Null, arrays and numbers behave alike when asked for a key or index they cannot have: the
    // answer is absent.
    EXPECT_TRUE(null["x"].isAbsent());
    EXPECT_TRUE(root["list"].at(1).isAbsent());
    EXPECT_TRUE(root["list"]["key"].isAbsent());
    EXPECT_TRUE(root["zero"].at(0).isAbsent());
    EXPECT_EQ(root["list"].at(0).getInt64(), 1);

    // The fallback applies to absent and null, not to present values.
    EXPECT_EQ(missing.getInt64OrDefault(-1), -1);
    EXPECT_EQ(null.getInt64OrDefault(-1), -1);
    EXPECT_EQ(root["zero"].getInt64OrDefault(-1), 0);
    EXPECT_EQ(null.getStringOrDefault("nil"), "nil");
    EXPECT_EQ(root["empty"].getStringOrDefault("nil"), "");
}

TEST(JsonRead, IntegersAreExactAndBigIdsKeepTheirDigits) {
    // An empty optional means the exact getter must refuse the number instead of rounding or
    // wrapping it.
    struct Case {
        const char* literal;
        JsonType type;
        std::optional<int64_t> int64;
        std::optional<uint64_t> uint64;
    };
    // The rows sit on both sides of each limit: 2^63 - 1 is still Int, 2^63 becomes UInt, and 2^64
    // fits neither and becomes Double. A non-negative Int answers both integer getters, a negative
    // one only getInt64. A Double answers neither, even when its literal is a whole number.
    const Case cases[] = {
        {"9223372036854775807", JsonType::Int, INT64_MAX, uint64_t(INT64_MAX)},
        {"-9223372036854775808", JsonType::Int, INT64_MIN, std::nullopt},
        {"9223372036854775808", JsonType::UInt, std::nullopt, uint64_t(INT64_MAX) + 1},
        {"18446744073709551615", JsonType::UInt, std::nullopt, UINT64_MAX},
        {"18446744073709551616", JsonType::Double, std::nullopt, std::nullopt},
        {"-9223372036854775809", JsonType::Double, std::nullopt, std::nullopt},
        {"123456789012345678901234567890", JsonType::Double, std::nullopt, std::nullopt},
        {"1050118621198921728", JsonType::Int, 1050118621198921728, 1050118621198921728u},
        {"-0", JsonType::Int, 0, 0u},
        {"1.50", JsonType::Double, std::nullopt, std::nullopt},
        {"2.5E-3", JsonType::Double, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Strings with quotes, commas and brackets before the number make sure the original
        // text is found by structure, not by a naive search.
        std::string text = std::string(R"({"s":"a\",[]{}:1","n":[true,null,-1.5e3,{"k":[]}],"id":)") + c.literal +
                           R"(,"after":"x"})";
        auto doc = parseOk(text);
        JsonValue v = doc["id"];
        EXPECT_EQ(v.type(), c.type) << c.literal;
        EXPECT_EQ(v.getInt64(), c.int64) << c.literal;
        EXPECT_EQ(v.getUInt64(), c.uint64) << c.literal;
        EXPECT_TRUE(v.getDouble().has_value()) << c.literal;
        // The integer reading of -0 has no sign left, so its text is 0. The other literals must
        // come back character for character, including 2.5E-3 and the 30 digits that a double
        // could not hold.
        const std::string expectedText = std::string(c.literal) == "-0" ? "0" : c.literal;
        EXPECT_EQ(v.numberAsText(), expectedText);
        EXPECT_EQ(doc["after"].getStringOrDefault(), "x") << c.literal;
    }
    auto doc = parseOk(R"({"big":123456789012345678901234567890,"s":"x"})");
    // Neighbouring doubles near 1.2e29 lie 2^44, about 1.8e13, apart, so the tolerance covers a
    // few dozen steps.
    EXPECT_NEAR(*doc["big"].getDouble(), 1.2345678901234568e29, 1e15);
    EXPECT_EQ(doc["big"].toValue().getDouble(), doc["big"].getDouble());
    // A value that is not a number has empty number text.
    EXPECT_EQ(doc["s"].numberAsText(), "");

    // Numbers beyond what a double holds are still errors.
    EXPECT_FALSE(Json::parse("[1e400]").has_value());
}

TEST(JsonRead, MembersComeInDocumentOrder) {
    auto doc = parseOk(R"({"zeta":1,"alpha":2,"mid":{"b":1,"a":2},"alpha":3})");
    std::vector<std::string> keys;
    for (const kit::JsonMember& m : doc.root().members()) keys.emplace_back(m.key);
    // Iteration shows both members named alpha, and size() counts both.
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid", "alpha"}));
    EXPECT_EQ(doc.root().size(), 4u);
    // Lookup and the tree copy agree on a duplicate key: the first one.
    EXPECT_EQ(doc["alpha"].getInt64(), 2);
    EXPECT_EQ(doc.root().toValue()["alpha"].getInt(), 2);

    std::vector<int64_t> values;
    auto array = parseOk("[5,4,[3],2]");
    for (JsonValue v : array.root().elements()) values.push_back(v.getInt64OrDefault(-1));
    // The nested [3] is no integer, so it shows up as -1 in its own place and is not flattened or
    // skipped.
    EXPECT_EQ(values, (std::vector<int64_t>{5, 4, -1, 2}));

    // Iterating a non-container, or an empty one, yields nothing.
    auto scalar = parseOk("42");
    EXPECT_TRUE(scalar.root().members().empty());
    EXPECT_TRUE(scalar.root().elements().empty());
    auto empty = parseOk("{}");
    EXPECT_TRUE(empty.root().members().empty());
    EXPECT_EQ(scalar.root().getInt64(), 42);
}

TEST(JsonRead, UnicodeEscapesBecomeUtf8) {
    // Raw literals hand the escapes to the parser undecoded, so it is the parser and not the
    // compiler that turns them into characters.
    auto doc = parseOk(R"({"e":"caf\u00e9","cjk":"\u4e2d\u6587","emoji":"\ud83d\ude00!","raw":"日本 😀",)"
                       R"("nul":"a\u0000b","esc":"\"\\\/\b\f\n\r\t","k\u00e9y":1})");
    EXPECT_EQ(doc["e"].getString(), "café");
    EXPECT_EQ(doc["cjk"].getString(), "中文");
    // The two escapes form one surrogate pair, U+1F600, which takes four bytes in UTF-8.
    EXPECT_EQ(doc["emoji"].getString(), "\xF0\x9F\x98\x80!");
    EXPECT_EQ(doc["raw"].getString(), "日本 😀");
    // The length is given because the literal would otherwise end at its NUL, and the text after
    // the NUL must survive.
    EXPECT_EQ(doc["nul"].getString(), std::string_view("a\0b", 3));
    EXPECT_EQ(doc["esc"].getString(), "\"\\/\b\f\n\r\t");
    // Keys are compared after unescaping.
    EXPECT_EQ(doc["kéy"].getInt64(), 1);
}

TEST(JsonRead, LoneSurrogatesAreRepairedOrIsolated) {
    // The middle tweet's text was cut inside an emoji's surrogate pair.
    const std::string page = R"([{"id_str":"3","text":"ok \ud83d\ude00"},)"
                             R"({"id_str":"2","text":"cut \ud83d","name":"\udc00x"},)"
                             R"({"id_str":"1","text":"literal \\ud83d stays"}])";

    // By default the whole page reads, with U+FFFD for each lone half.
    auto repaired = parseOk(page);
    ASSERT_EQ(repaired.root().size(), 3u);
    EXPECT_EQ(repaired.root().at(0)["text"].getString(), "ok \xF0\x9F\x98\x80");
    // U+FFFD takes three bytes in UTF-8: EF BF BD.
    EXPECT_EQ(repaired.root().at(1)["text"].getString(), "cut \xEF\xBF\xBD");
    EXPECT_EQ(repaired.root().at(1)["name"].getString(), "\xEF\xBF\xBDx");
    // Here the JSON holds an escaped backslash followed by ordinary letters, not a surrogate
    // escape, so the repair must leave it alone.
    EXPECT_EQ(repaired.root().at(2)["text"].getString(), "literal \\ud83d stays");

    // Without repair the page fails as a whole, and reading element by element loses only the bad one.
    kit::JsonParseOptions strict{.repairLoneSurrogates = false};
    auto whole = Json::parse(page, strict);
    ASSERT_FALSE(whole.has_value());
    EXPECT_NE(whole.error().message.find("string"), std::string::npos) << whole.error().message;
    // Each element is parsed by itself and carries its own result. The outer result only says that
    // the text could be split, so callers have to check every element before using it.
    auto elements = Json::parseArrayElements(page, strict);
    ASSERT_TRUE(elements.has_value());
    ASSERT_EQ(elements->size(), 3u);
    EXPECT_EQ((*elements)[0]->root()["id_str"].getString(), "3");
    EXPECT_FALSE((*elements)[1].has_value());
    EXPECT_EQ((*elements)[2]->root()["id_str"].getString(), "1");

    std::string text = page;
    EXPECT_EQ(Json::repairLoneSurrogates(text), 2u);
    EXPECT_EQ(text.size(), page.size());
}

TEST(JsonRead, SplittingRespectsStringsAndNesting) {
    // The first element holds brackets and an escaped quote inside a string, none of which may end
    // it or change the depth. The parts are views without the surrounding spaces, so the text they
    // came from must outlive them; here it is a literal.
    auto parts = Json::splitTopLevelArray(R"( [ {"a":"],[{\"}"} , [1,[2]] ,"x,y", 3 ] )");
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(*parts, (std::vector<std::string_view>{R"({"a":"],[{\"}"})", "[1,[2]]", R"("x,y")", "3"}));
    EXPECT_EQ(Json::splitTopLevelArray("[]")->size(), 0u);
    // An object is refused even though it contains an array, and so is empty text, while an empty
    // array is valid and has no parts.
    EXPECT_FALSE(Json::splitTopLevelArray(R"({"a":[1]})").has_value());
    EXPECT_FALSE(Json::parseArrayElements("").has_value());

    // A page cut short keeps its complete elements.
    auto elements = Json::parseArrayElements(R"([{"id":1},{"id":2},{"id":3,"text":"half)");
    ASSERT_TRUE(elements.has_value());
    // The cut element still counts as the third, holding an error, so a caller can tell that
    // something was lost.
    ASSERT_EQ(elements->size(), 3u);
    EXPECT_EQ((*elements)[1]->root()["id"].getInt64(), 2);
    EXPECT_FALSE((*elements)[2].has_value());
}

TEST(JsonRead, InvalidOrTruncatedInputIsAnError) {
    // Five thousand open brackets must give an error like any other bad input, not exhaust the
    // stack.
    const std::string deep(5000, '[');
    const std::string cases[] = {
        "",
        "   ",
        "[1,",
        R"({"a":)",
        R"({"a":1)",
        R"({"a" 1})",
        R"({a:1})",
        "[1]x",
        R"(["abc)",
        "nul",
        "[01]",
        "[1,]",
        "\"\\x\"",
        std::string("[\"\xff\"]"),
        deep,
    };
    for (const std::string& text : cases) {
        auto doc = Json::parse(text);
        // Only the first 20 characters are shown, which keeps the deeply nested case from flooding
        // the output.
        ASSERT_FALSE(doc.has_value()) << text.substr(0, 20);
        EXPECT_TRUE(doc.error().message.starts_with("invalid JSON: ")) << doc.error().message;
    }
}

TEST(JsonRead, LenientGetters) {
    auto doc = parseOk(R"([12, "1050118621198921728", " -42abc", "abc", 3.99, -1e30, true, false,
                          18446744073709551615, null, [1], "yes", "0"])");
    JsonValue a = doc.root();
    struct Case {
        size_t index;
        int64_t asInt;
        bool asBool;
        double asDouble;
    };
    // Strings give the number they start with, after spaces: " -42abc" is -42 and "abc" is 0.
    // Fractions are cut towards zero, so 3.99 is 3, and numbers out of range stop at the nearest
    // limit: -1e30 gives INT64_MIN and 2^64 - 1 gives INT64_MAX. The string "yes" is true as a
    // bool although it is 0 as a number.
    const Case cases[] = {
        {0, 12, true, 12.0},
        {1, 1050118621198921728, true, 1.0501186211989217e18},
        {2, -42, true, -42.0},
        {3, 0, false, 0.0},
        {4, 3, true, 3.99},
        {5, INT64_MIN, true, -1e30},
        {6, 1, true, 1.0},
        {7, 0, false, 0.0},
        {8, INT64_MAX, true, 1.8446744073709552e19},
        {9, -7, true, -7.0},  // null: the fallbacks
        {10, -7, true, -7.0},
        {11, 0, true, 0.0},
        {12, 0, false, 0.0},
    };
    for (const Case& c : cases) {
        JsonValue v = a.at(c.index);
        // The fallbacks -7 and true differ from what a failed conversion gives, 0 and false. So
        // "abc" shows as converted, while null and the array show as having taken the fallback.
        EXPECT_EQ(v.getInt64OrDefault(-7), c.asInt) << c.index;
        EXPECT_EQ(v.getBoolOrDefault(true), c.asBool) << c.index;
        EXPECT_DOUBLE_EQ(v.getDoubleOrDefault(-7.0), c.asDouble) << c.index;
    }
    EXPECT_FALSE(a.at(1).getInt64().has_value());  // exact reads do not convert
    EXPECT_FALSE(a.at(0).getString().has_value());
}

TEST(JsonDocument, ValuesStayValidAcrossMovesAndOtherParses) {
    auto first = parseOk(R"({"who":"first","n":[1,2,3]})");
    // Taken before the document is moved and read afterwards, so moving a document must leave the
    // data its values refer to where it is.
    JsonValue who = first["who"];
    kit::JsonDocument moved = std::move(first);
    {
        // Other documents come and go (and recycle their buffers) while this one lives.
        auto second = parseOk(R"({"who":"second"})");
        EXPECT_EQ(second["who"].getString(), "second");
    }
    // Parsed after the second document is gone, so it may get that one's buffers; the first
    // document's data must not be among them.
    auto third = parseOk(R"({"who":"third","n":[9]})");
    EXPECT_EQ(who.getString(), "first");
    EXPECT_EQ(moved["n"].size(), 3u);
    EXPECT_EQ(third["n"].size(), 1u);

    // This replaces the first document's contents, so who is read only before this point.
    moved = std::move(third);
    EXPECT_EQ(moved["who"].getString(), "third");
}

TEST(JsonWrite, CompactEscapedAndUnicodeKept) {
    Value v = Value::Dictionary{
        {"text", Value("say \"hi\"\\ \n\t\x01 café 😀 / end")},
        {"id", Value(int64_t(INT64_MAX))},
        {"neg", Value(int64_t(INT64_MIN))},
        {"ratio", Value(0.1)},
        {"list", Value(Value::Array{Value(1), Value(true), Value(), Value("")})},
    };
    auto out = Json::write(v);
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_EQ(*out,
              R"({"id":9223372036854775807,"list":[1,true,null,""],"neg":-9223372036854775808,"ratio":0.1,)"
              R"("text":"say \"hi\"\\ \n\t\u0001 café 😀 / end"})");

    // Invalid UTF-8 is replaced rather than written out broken.
    EXPECT_EQ(Json::write(Value("a\xff")), std::string("\"a\xEF\xBF\xBD\""));

    // None of these has a JSON form. The date sits inside an array, so the writer has to pass an
    // error up from a nested value and not only check the outermost one.
    for (const Value& bad : {Value(Value::Data{1, 2}), Value(std::nan("")), Value(INFINITY),
                             Value(Value::Array{Value(kit::Date(0))}), Value::object(std::make_shared<int>(1))}) {
        auto r = Json::write(bad);
        ASSERT_FALSE(r.has_value());
        EXPECT_FALSE(r.error().message.empty());
    }
}

TEST(JsonWrite, RoundTripsThroughTheReader) {
    // The values are ones that a careless writer would change: the integer limits, very small and
    // very large doubles, control characters, and U+2028, which JSON allows unescaped.
    Value v = Value::Dictionary{
        {"ints", Value(Value::Array{Value(0), Value(-1), Value(int64_t(INT64_MIN)), Value(int64_t(INT64_MAX))})},
        {"doubles", Value(Value::Array{Value(0.1), Value(-2.5e-300), Value(1e300), Value(3.0)})},
        {"strings", Value(Value::Array{Value(""), Value("\"\\/\b\f\n\r\t\x1f"), Value("中文 🇯🇵 \xE2\x80\xA8")})},
        {"nested", Value(Value::Dictionary{{"null", Value()}, {"t", Value(true)}, {"f", Value(false)}, {"e", Value(Value::Dictionary{})}})},
    };
    auto text = Json::write(v);
    ASSERT_TRUE(text.has_value());
    auto doc = parseOk(*text);
    EXPECT_EQ(doc.root().toValue(), v);
    // Written as a bare 3 it would be read back as an Int.
    EXPECT_TRUE(doc["doubles"].at(3).isDouble()) << "3.0 must stay a double";
}

namespace {

// The same full walk, once through simdjson's own DOM and once through kit::JsonValue.
uint64_t walkRaw(simdjson::dom::element e) {
    // Folds the document into one number. Multiplying before adding makes the order of members
    // count, and the different seeds keep an empty object (1) apart from an empty array (2). For
    // example [true] gives 2 * 37 + 5 = 79, and {"a":null} gives 31 + 1 + 11 = 43.
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
        uint64_t h = 1;
        // Keys enter by length only, as strings do below, so two texts of equal length hash alike;
        // the checks further down compare some strings themselves.
        for (auto field : simdjson::dom::object(e)) h = h * 31 + field.key.size() + walkRaw(field.value);
        return h;
    }
    case simdjson::dom::element_type::ARRAY: {
        uint64_t h = 2;
        for (auto v : simdjson::dom::array(e)) h = h * 37 + walkRaw(v);
        return h;
    }
    case simdjson::dom::element_type::STRING: return std::string_view(e).size() * 7 + 3;
    case simdjson::dom::element_type::INT64: return uint64_t(int64_t(e));
    case simdjson::dom::element_type::UINT64: return uint64_t(e);
    case simdjson::dom::element_type::DOUBLE: return uint64_t(double(e) * 1000);
    case simdjson::dom::element_type::BOOL: return bool(e) ? 5 : 6;
    case simdjson::dom::element_type::NULL_VALUE: return 11;
    }
    return 0;
}

// Has to use the same seeds, factors and leaf values as walkRaw; a change to one without the other
// makes the comparison fail although both readers agree.
uint64_t walkKit(JsonValue v) {
    switch (v.type()) {
    case JsonType::Object: {
        uint64_t h = 1;
        for (const kit::JsonMember& m : v.members()) h = h * 31 + m.key.size() + walkKit(m.value);
        return h;
    }
    case JsonType::Array: {
        uint64_t h = 2;
        for (JsonValue e : v.elements()) h = h * 37 + walkKit(e);
        return h;
    }
    // The optionals are read without a check because the type has just been tested.
    case JsonType::String: return v.getString()->size() * 7 + 3;
    case JsonType::Int: return uint64_t(*v.getInt64());
    case JsonType::UInt: return *v.getUInt64();
    case JsonType::Double: return uint64_t(*v.getDouble() * 1000);
    case JsonType::Bool: return *v.getBool() ? 5 : 6;
    case JsonType::Null: return 11;
    // Members and elements that exist are not absent, so simdjson's walk has no counterpart to
    // this case.
    case JsonType::Absent: return 0;
    }
    return 0;
}

}  // namespace

TEST(JsonRead, GeneratedTimelinePageReadsLikeSimdjson) {
    const std::string page = corvana::bench::TweetPageGenerator().homeTimelinePage();
    // Two separate generators must give the same page, or figures measured on it could not be
    // compared between runs.
    EXPECT_EQ(page, corvana::bench::TweetPageGenerator().homeTimelinePage()) << "generator must be deterministic";

    // The element refers to memory owned by the parser, so the parser has to stay alive until the
    // walk is done.
    simdjson::dom::parser parser;
    simdjson::dom::element raw;
    ASSERT_EQ(parser.parse(page).get(raw), simdjson::SUCCESS);
    auto doc = parseOk(page);
    EXPECT_EQ(walkKit(doc.root()), walkRaw(raw));

    // The page has the shape the benchmarks rely on.
    ASSERT_EQ(doc.root().size(), 200u);
    int retweets = 0, quotes = 0, videos = 0, placed = 0;
    for (JsonValue t : doc.root().elements()) {
        // A retweet carries its content in the wrapped status, so quotes, places and media are
        // looked up there; any other tweet is its own status.
        const JsonValue status = t["retweeted_status"].isObject() ? t["retweeted_status"] : t;
        // The bool adds 0 or 1.
        retweets += t.contains("retweeted_status");
        quotes += status["quoted_status"].isObject();
        placed += status["place"].isObject();
        // Without media the lookups give an absent value, whose elements() is empty, so the loop
        // simply does not run.
        for (JsonValue m : status["extended_entities"]["media"].elements()) videos += m["type"].getStringOrDefault() == "video";
        // The number and its string form must name the same id, which would fail if large ids lost
        // digits on the way through a double.
        EXPECT_EQ(std::to_string(*t["id"].getInt64()), t["id_str"].getString());
        EXPECT_EQ(t["user"]["id_str"].getString(), t["user"]["id"].numberAsText());
        EXPECT_EQ(status["display_text_range"].size(), 2u);
    }
    // These are lower bounds, not exact counts, so the generator's mix may shift a little without
    // breaking the test.
    EXPECT_GT(retweets, 20);
    EXPECT_GT(quotes, 10);
    EXPECT_GT(videos, 5);
    EXPECT_GT(placed, 10);

    // The tree copy writes and reads back to the same tree.
    Value tree = doc.root().toValue();
    auto written = Json::write(tree);
    ASSERT_TRUE(written.has_value());
    auto reread = parseOk(*written);
    // Trees are compared and not texts, because the writer sorts the keys and its output need not
    // match the page.
    EXPECT_EQ(reread.root().toValue(), tree);
}
