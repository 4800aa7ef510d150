/*
 * Checks that records survive the trip through a keyed archive and that damaged, forged or
 * oversized archives are turned away or read with defaults. Pet, Person and Fork are registered
 * before each test, so that the unarchiver can find a decoder from the class name stored in a
 * record. Forger writes chosen values under another class name, which lets a test hand a real
 * decoder input that its own encoder would never write. Where even that is not enough, a test
 * builds the property list tree or the raw bytes by hand and feeds them to the unarchiver.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "tests/support/TempHome.h"

using kit::Value;

namespace {

// Decodes through a constructor taking a Decoder, while Person uses a static initWithCoder;
// registering both covers the two forms.
struct Pet final : kit::Archivable {
    std::string name;
    Pet() = default;
    explicit Pet(const kit::Decoder& d) : name(d.decodeString("name")) {}
    std::string className() const override { return "Pet"; }
    void encodeWithCoder(kit::Coder& c) const override { c.encodeString(name, "name"); }
};

// Has a field for each kind of value the coder handles. The optional fields let a test tell a
// missing value from an empty or zero one.
struct Person final : kit::Archivable {
    std::optional<std::string> name;
    int32_t age = 0;
    int64_t id = 0;
    bool verified = false;
    double score = 0;
    std::optional<kit::Date> born;
    std::optional<Value::Data> avatar;
    std::shared_ptr<Person> best;
    std::vector<std::shared_ptr<Pet>> pets;
    Value extra;

    // The keys and kinds here must match those in encodeWithCoder: a key that differs does not
    // fail, it reads as nil, zero or an empty list.
    static std::shared_ptr<Person> initWithCoder(const kit::Decoder& d) {
        auto p = std::make_shared<Person>();
        p->name = d.decodeOptionalString("name");
        p->age = d.decodeInt32("age");
        p->id = d.decodeInt64("id");
        p->verified = d.decodeBool("verified");
        p->score = d.decodeDouble("score");
        p->born = d.decodeDate("born");
        p->avatar = d.decodeData("avatar");
        // Decoding best comes back into this function for the next Person, so a chain of best
        // links nests one level deeper for each record. The depth test relies on this.
        p->best = d.decodeObject<Person>("best");
        p->pets = d.decodeArray<Pet>("pets");
        p->extra = d.decodeValue("extra");
        return p;
    }
    std::string className() const override { return "Person"; }
    void encodeWithCoder(kit::Coder& c) const override {
        c.encodeString(name, "name");
        c.encodeInt32(age, "age");
        c.encodeInt64(id, "id");
        c.encodeBool(verified, "verified");
        c.encodeDouble(score, "score");
        c.encodeDate(born, "born");
        // encodeData takes the bytes themselves and not an optional, so an unset avatar leaves its
        // key out of the archive.
        if (avatar) c.encodeData(*avatar, "avatar");
        c.encodeObject(best, "best");
        c.encodeArray(pets, "pets");
        c.encodeValue(extra, "extra");
    }
};

// Writes whatever values it is given under the name of another class, to forge archives.
struct Forger final : kit::Archivable {
    // The class name stored in the archive, and so the class whose decoder will read the values.
    std::string as;
    Value::Dictionary values;
    std::string className() const override { return as; }
    void encodeWithCoder(kit::Coder& c) const override {
        // The coder takes the value first and the key second, the reverse of the dictionary's
        // pairs.
        for (const auto& [k, v] : values) c.encodeValue(v, k);
    }
};

// Two references to records of its own kind.
struct Fork final : kit::Archivable {
    // Counts decoded records over the whole process, so a test must set it to 0 before it decodes.
    static inline int made = 0;
    std::shared_ptr<Fork> a, b;
    // Both references are decoded before the count goes up, so a record is counted after the ones
    // below it.
    explicit Fork(const kit::Decoder& d) : a(d.decodeObject<Fork>("a")), b(d.decodeObject<Fork>("b")) { ++made; }
    std::string className() const override { return "Fork"; }
    // Writes nothing, because the one test that uses Fork lays out its bytes by hand.
    void encodeWithCoder(kit::Coder&) const override {}
};

std::shared_ptr<Pet> pet(std::string name) {
    auto p = std::make_shared<Pet>();
    p->name = std::move(name);
    return p;
}

// Builds a Person with each field set, used as the common input of the tests. The id lies far
// outside the int32 range, and 2.75 and the half second in born are exact in binary, so they can
// be compared for equality. The inner Person has an empty name but no born, to keep "empty" and
// "nil" apart.
std::shared_ptr<Person> sample() {
    auto p = std::make_shared<Person>();
    p->name = "Ada";
    p->age = -42;
    p->id = -9'000'000'000'000'000'000;
    p->verified = true;
    p->score = 2.75;
    p->born = kit::Date(1'500'000'000.5);
    p->avatar = Value::Data{1, 2, 3};
    p->best = std::make_shared<Person>();
    p->best->name = "";
    p->best->pets = {pet("Rex")};
    p->pets = {pet("Tom"), pet("Felix")};
    // The "$weird" key starts with the same sign as the archive's own "$class" and "$root", so it
    // must not be confused with them. The null in the list must keep its place, and the Pet shows
    // that a record inside a plain value is archived as a record.
    p->extra = Value::Dictionary{{"$weird", 1}, {"list", Value::Array{1, Value(), "x"}}, {"pet", Value::object(pet("Nested"))}};
    return p;
}

class KeyedArchive : public ::testing::Test {
protected:
    // Runs before each test, so the shared registry meets the same three names again and again and
    // has to accept that. Forger and Wrapper are left out because they are only ever written.
    void SetUp() override {
        kit::ArchiveRegistry::shared().registerClass<Pet>("Pet");
        kit::ArchiveRegistry::shared().registerClass<Person>("Person");
        kit::ArchiveRegistry::shared().registerClass<Fork>("Fork");
    }
    corvana::testing::TempHome home;
};

}  // namespace

TEST_F(KeyedArchive, NestedRecordsListsAndValuesRoundTrip) {
    auto original = sample();
    auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(original);
    ASSERT_TRUE(bytes);
    auto p = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(*bytes);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Ada");
    EXPECT_EQ(p->age, -42);
    // Compared with the original because the number needs all of an int64; cut to 32 bits it would
    // differ.
    EXPECT_EQ(p->id, original->id);
    EXPECT_TRUE(p->verified);
    EXPECT_EQ(p->score, 2.75);
    EXPECT_EQ(p->born, original->born);
    EXPECT_EQ(p->avatar, original->avatar);
    ASSERT_TRUE(p->best);
    EXPECT_EQ(p->best->name, "");  // a stored empty string is not nil
    EXPECT_FALSE(p->best->born);   // nil stays nil
    ASSERT_EQ(p->best->pets.size(), 1u);
    EXPECT_EQ(p->best->pets[0]->name, "Rex");
    ASSERT_EQ(p->pets.size(), 2u);
    EXPECT_EQ(p->pets[1]->name, "Felix");
    EXPECT_EQ(p->extra["$weird"], Value(1));
    EXPECT_EQ(p->extra["list"], Value(Value::Array{1, Value(), "x"}));
    // The record comes back as a Pet object inside the value and not as a dictionary of its
    // fields.
    auto nested = p->extra["pet"].getObject<Pet>();
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->name, "Nested");
}

// The archiver writes records straight to bytes; the tree archiveTreeWithRootObject gives another
// thread must make the very same file, or a save would rewrite files that did not change.
TEST_F(KeyedArchive, BytesAreThoseOfTheTreeWritten) {
    // Fills this record with the cases where two writers could part ways: an unset name, a null in
    // a list of records, text outside ASCII and outside the 16-bit range, a null under a key of
    // "$" signs, and empty data. "Tom" appears both as a pet's name and as a plain value, so
    // repeated strings must be treated alike too.
    auto again = sample();
    again->name.reset();
    again->pets = {pet("Tom"), nullptr, pet("h\u00e9llo \U0001F600")};
    again->extra = Value::Array{Value(), Value::Dictionary{{"$$", Value()}, {"k", "Tom"}}, Value::Data{}};
    const std::vector<std::shared_ptr<Person>> rows = {sample(), again, std::make_shared<Person>()};
    // The first root is a list of records and the second holds no record at all, so both kinds of
    // root are compared.
    const Value roots[] = {Value(Value::Array{Value::object(rows[0]), Value::object(rows[1]), Value::object(rows[2])}),
                           Value(Value::Array{1, Value(), "x", Value::Dictionary{{"$k", Value::Array{}}}})};
    for (const auto& root : roots) {
        const auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(root);
        const auto tree = kit::KeyedArchiver::archiveTreeWithRootObject(root);
        ASSERT_TRUE(bytes && tree);
        EXPECT_EQ(*bytes, *kit::PropertyList::toBinary(*tree));
    }
}

// A record that stores another archive inside itself: the inner archive is made while the outer one
// is being made on the same thread, and neither may disturb the other.
TEST_F(KeyedArchive, AnArchiveMadeInsideAnotherLeavesItWhole) {
    // Its encoder starts a second archiver between two fields of the first. Field "a" is written
    // before the inner archive and "c" after it, so state shared between the two would spoil one
    // side or the other.
    struct Wrapper final : kit::Archivable {
        std::shared_ptr<Pet> inner = pet("Inner");
        std::string className() const override { return "Wrapper"; }
        void encodeWithCoder(kit::Coder& c) const override {
            c.encodeString("before", "a");
            c.encodeData(*kit::KeyedArchiver::archivedDataWithRootObject(inner), "b");
            c.encodeObject(inner, "c");
        }
    };
    // Wrapper is not registered, so it is passed as a pointer to Archivable, whose className and
    // encodeWithCoder are enough for writing it.
    const auto root = Value::object(std::shared_ptr<const kit::Archivable>(std::make_shared<Wrapper>()));
    const auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(root);
    const auto tree = kit::KeyedArchiver::archiveTreeWithRootObject(root);
    ASSERT_TRUE(bytes && tree);
    // Making the tree runs the same encoder, inner archive included, so both ways of writing are
    // checked for interference.
    EXPECT_EQ(*bytes, *kit::PropertyList::toBinary(*tree));
    const auto stored = *kit::PropertyList::fromBinary(*bytes);
    // The fields of the root record lie directly under "$root", so the inner archive can be taken
    // out and read without a decoder for Wrapper.
    const auto inner = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Pet>(stored["$root"]["b"].data());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->name, "Inner");
}

TEST_F(KeyedArchive, ListOfRecordsThroughAFile) {
    std::vector<std::shared_ptr<Person>> timeline;
    for (int i = 0; i < 251; ++i) {
        auto p = sample();
        // The age marks the position in the list, so the checks on items 250 and 7 also show that
        // the order is kept.
        p->age = i;
        timeline.push_back(p);
    }
    std::string path = kit::paths::caches() + "/timeline.plist";
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(timeline, path));
    auto back = kit::KeyedUnarchiver::unarchiveArrayWithFile<Person>(path);
    ASSERT_EQ(back.size(), 251u);
    EXPECT_EQ(back[250]->age, 250);
    EXPECT_EQ(back[250]->pets[0]->name, "Tom");
    // The same file read as a plain value gives the records as Values of their kind.
    Value v = kit::KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_EQ(v.size(), 251u);
    EXPECT_EQ(v.at(7).getObject<Person>()->age, 7);
}

TEST_F(KeyedArchive, MissingKeysReadNilZeroNo) {
    // With no values to write, the archive holds a record that has only its class name, and
    // Person's decoder finds none of its keys.
    auto empty = std::make_shared<Forger>();
    empty->as = "Person";
    auto p = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(*kit::KeyedArchiver::archivedDataWithRootObject(empty));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->name);
    EXPECT_EQ(p->age, 0);
    EXPECT_FALSE(p->verified);
    EXPECT_FALSE(p->born);
    EXPECT_FALSE(p->best);
    EXPECT_TRUE(p->pets.empty());
    EXPECT_TRUE(p->extra.isNull());
}

TEST_F(KeyedArchive, WrongKindUnderAKeyReadsAsDefault) {
    auto forged = std::make_shared<Forger>();
    forged->as = "Person";
    // Each key gets a value of a kind its field does not accept. Text is not parsed, so "37" does
    // not become 37 and "YES" does not become true, and a date is not taken for its number of
    // seconds.
    forged->values = {{"name", 42},          {"age", "37"},          {"id", Value::Array{1}},
                      {"verified", "YES"},   {"score", kit::Date(5)}, {"born", "yesterday"},
                      {"avatar", "bytes"},   {"best", Value::object(pet("not a person"))},
                      {"pets", Value::Array{Value::object(pet("ok")), "stray", Value::object(sample())}}};
    auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(forged);
    ASSERT_TRUE(bytes);
    auto p = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(*bytes);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->name);
    EXPECT_EQ(p->age, 0);
    EXPECT_EQ(p->id, 0);
    EXPECT_FALSE(p->verified);
    EXPECT_EQ(p->score, 0);
    EXPECT_FALSE(p->born);
    EXPECT_FALSE(p->avatar);
    EXPECT_FALSE(p->best);
    ASSERT_EQ(p->pets.size(), 1u);  // only the Pet of the list is a Pet
    EXPECT_EQ(p->pets[0]->name, "ok");
    // Numbers do convert among themselves, as the platform's do.
    forged->values = {{"age", true}, {"verified", 2}, {"score", 3}, {"id", 1.9}, {"name", Value::Array{}}};
    p = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(*kit::KeyedArchiver::archivedDataWithRootObject(forged));
    // True counts as the number 1.
    EXPECT_EQ(p->age, 1);
    EXPECT_TRUE(p->verified);
    EXPECT_EQ(p->score, 3.0);
    // The fraction is cut off: 1.9 becomes 1 and not 2.
    EXPECT_EQ(p->id, 1);
    // An int64 outside the int32 range is no int32.
    forged->values = {{"age", int64_t(1) << 40}};
    p = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(*kit::KeyedArchiver::archivedDataWithRootObject(forged));
    EXPECT_EQ(p->age, 0);
}

TEST_F(KeyedArchive, UnknownClassesDecodeToNothing) {
    // Writing does not need the class to be known; only reading looks for the name, finds no
    // decoder and gives nothing.
    auto stranger = std::make_shared<Forger>();
    stranger->as = "NoSuchClass";
    EXPECT_FALSE(kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(
        *kit::KeyedArchiver::archivedDataWithRootObject(stranger)));
    auto p = sample();
    auto wrapper = std::make_shared<Forger>();
    wrapper->as = "Person";
    // The unknown record sits in a field of a known one. Only that field is lost, and the age
    // beside it still reads as 5.
    wrapper->values = {{"best", Value::object(std::shared_ptr<kit::Archivable>(stranger))}, {"age", 5}};
    auto back = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(
        *kit::KeyedArchiver::archivedDataWithRootObject(wrapper));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->best);
    EXPECT_EQ(back->age, 5);
    // A root of the wrong class is not taken for the asked one.
    EXPECT_FALSE(kit::KeyedUnarchiver::unarchiveRootObjectWithData<Pet>(*kit::KeyedArchiver::archivedDataWithRootObject(p)));
}

TEST_F(KeyedArchive, DamagedOrForeignFilesGiveNothing) {
    auto bytes = *kit::KeyedArchiver::archivedDataWithRootObject(sample());
    // Tries each proper prefix, from no bytes at all to one byte short of the whole file, and
    // prints the length at which one was accepted.
    for (size_t len = 0; len < bytes.size(); ++len) {
        EXPECT_FALSE(kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(std::span(bytes.data(), len))) << len;
    }
    std::string text = "not an archive at all";
    // A well-formed property list with a usable "$root" but no "$archiver" entry. The forged file
    // in the nesting test has that entry and is read, so its absence is what turns this one away.
    auto foreignPlist = *kit::PropertyList::toBinary(Value::Dictionary{{"$root", Value::Dictionary{{"$class", "Person"}}}});
    const std::vector<uint8_t> cases[] = {
        {}, std::vector<uint8_t>(text.begin(), text.end()), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, foreignPlist};
    for (const auto& c : cases) {
        // Failure shows in three forms, depending on the call: a null pointer, a null value or an
        // empty list.
        EXPECT_FALSE(kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(c));
        EXPECT_TRUE(kit::KeyedUnarchiver::unarchiveObjectWithData(c).isNull());
        EXPECT_TRUE(kit::KeyedUnarchiver::unarchiveArrayWithData<Person>(c).empty());
    }
    EXPECT_FALSE(kit::KeyedUnarchiver::unarchiveRootObjectWithFile<Person>(home.path() + "/missing.plist"));
}

// The two directions treat the limit differently. Writing gives no archive at all, since a
// shortened one would lose data unnoticed, while reading keeps the records down to the limit and
// drops the rest.
TEST_F(KeyedArchive, AbsurdNestingIsRefused) {
    // Writing: a chain deeper than the limit, and a record that contains itself.
    auto head = std::make_shared<Person>();
    auto cur = head;
    // The right side runs first: the new record is hung on the current one, then cur moves on to
    // it. Counting head, the chain has kMaxArchiveDepth + 6 records.
    for (size_t i = 0; i < kit::kMaxArchiveDepth + 5; ++i) cur = cur->best = std::make_shared<Person>();
    EXPECT_FALSE(kit::KeyedArchiver::archivedDataWithRootObject(head));
    auto loop = std::make_shared<Person>();
    loop->best = loop;
    EXPECT_FALSE(kit::KeyedArchiver::archivedDataWithRootObject(loop));
    // Breaks the cycle of shared pointers, which would otherwise keep the record alive for good.
    loop->best.reset();

    // Reading: a forged file nested past the limit decodes, cut off at the limit.
    Value node = Value::Dictionary{{"$class", "Person"}};
    // Builds from the inside out: each pass wraps the node so far as the best of a new record,
    // which gives kMaxArchiveDepth + 51 records in the end.
    for (size_t i = 0; i < kit::kMaxArchiveDepth + 50; ++i) node = Value::Dictionary{{"$class", "Person"}, {"best", node}};
    auto forged = *kit::PropertyList::toBinary(Value::Dictionary{{"$archiver", "CorvanaKeyedArchive"}, {"$root", node}});
    auto p = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Person>(forged);
    ASSERT_TRUE(p);
    size_t depth = 0;
    // The count includes the root, so the limit is the number of records on the chain and not the
    // number of links between them.
    for (auto q = p; q; q = q->best) ++depth;
    EXPECT_EQ(depth, kit::kMaxArchiveDepth);
}

TEST_F(KeyedArchive, SharedRecordsCannotMultiplyTheWork) {
    // A forged file of 40 levels in which each record refers twice to the next one: following every
    // reference would make 2^40 records out of a file of 48 objects.
    std::vector<std::vector<uint8_t>> objects;
    // Returns the index of the new object, by which other objects refer to it. One byte is enough
    // for the 48 objects here.
    auto add = [&](std::vector<uint8_t> o) {
        objects.push_back(std::move(o));
        return uint8_t(objects.size() - 1);
    };
    // Encodes an ASCII string. Below 15 characters the length sits in the marker byte, so "$class"
    // starts with 0x56; the 19 characters of "CorvanaKeyedArchive" need the long form 0x5F 0x10
    // 0x13.
    auto str = [&](const std::string& s) {
        std::vector<uint8_t> o = s.size() < 15 ? std::vector<uint8_t>{uint8_t(0x50 | s.size())}
                                               : std::vector<uint8_t>{0x5F, 0x10, uint8_t(s.size())};
        o.insert(o.end(), s.begin(), s.end());
        return add(o);
    };
    const uint8_t archiver = str("$archiver"), name = str("CorvanaKeyedArchive"), rootKey = str("$root");
    const uint8_t cls = str("$class"), fork = str("Fork"), a = str("a"), b = str("b");
    constexpr int kLevels = 40;
    // The seven strings took indices 0 to 6, so the records take 7 to 46 and the top dictionary
    // 47.
    const uint8_t first = uint8_t(objects.size());
    for (int i = 0; i < kLevels; ++i) {
        // Names an object that is added only in the next pass, so nothing else may be added inside
        // this loop.
        const uint8_t next = uint8_t(first + i + 1);
        // A dictionary lists all its keys before its values: 0xD3 has three pairs, "$class" to
        // "Fork" and both "a" and "b" to the same next record. The last level has only its class,
        // which ends the chain.
        add(i + 1 < kLevels ? std::vector<uint8_t>{0xD3, cls, a, b, fork, next, next} : std::vector<uint8_t>{0xD1, cls, fork});
    }
    const uint8_t top = add({0xD2, archiver, rootKey, name, first});
    std::vector<uint8_t> file{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint16_t> offsets;
    for (const auto& o : objects) {
        // Taken before the object is appended, so it is where the object starts.
        offsets.push_back(uint16_t(file.size()));
        file.insert(file.end(), o.begin(), o.end());
    }
    const uint64_t table = file.size();
    // Offsets are written high byte first. They need two bytes because the objects run past byte
    // 255: the table itself starts at 343.
    for (uint16_t off : offsets) file.insert(file.end(), {uint8_t(off >> 8), uint8_t(off)});
    // The last two bytes give the sizes used above: two bytes for an offset and one for a
    // reference.
    file.insert(file.end(), {0, 0, 0, 0, 0, 0, 2, 1});
    // Completes the trailer with three 8-byte numbers, high byte first: 48 objects, top object 47
    // and table start 343. A reader finds everything else from these, so their order matters.
    for (uint64_t v : {uint64_t(objects.size()), uint64_t(top), table})
        for (int shift = 56; shift >= 0; shift -= 8) file.push_back(uint8_t(v >> shift));

    Fork::made = 0;
    auto root = kit::KeyedUnarchiver::unarchiveRootObjectWithData<Fork>(file);
    ASSERT_TRUE(root);
    // Shows that references are followed at all; without it, a reader that ignored them would pass
    // the bound below.
    EXPECT_TRUE(root->a);
    // Allows at most one decoded record for each object in the file, 48 in place of about 2^40.
    EXPECT_LE(Fork::made, int(objects.size()));
}

TEST_F(KeyedArchive, UnregisteredRecordsInValuesAreNotSilentlyDropped) {
    // Has neither a className nor an encodeWithCoder, so there is no way to write it.
    struct Loose {};
    Value root = Value::Array{1, Value::object(std::make_shared<Loose>())};
    EXPECT_FALSE(kit::KeyedArchiver::archivedDataWithRootObject(root));
    // The whole archive is refused, not just the one element, and the failed save must leave no
    // file behind.
    EXPECT_FALSE(kit::KeyedArchiver::archiveRootObject(root, home.path() + "/x.plist"));
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/x.plist"));
}
