// Random damage to the tweet fixtures (fixed seed, bounded rounds): the reader must neither crash nor
// hand out a record whose texts or link ranges are broken.
#include <gtest/gtest.h>

#include <random>

#include "kit/foundation/Text.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTwitterJSONParser.h"
#include "tests/net/ReaderTestSupport.h"

using readertest::fixture;

namespace {

class TweetReaderFuzz : public readertest::ReaderTest {};

const char* const kReplacements[] = {
    "null", "-1", "0", "1e308", "-9223372036854775809", "18446744073709551616", "123456789012345678901234567890",
    "\"\"", "\"\\ud83d\"", "\"\\u0000\"", "[]", "{}", "[9007199254740993,-5]", "true", "\"&amp;&lt;\"", "[[[[[[]]]]]]",
};

// One random edit: a value replaced, a byte changed, a span dropped or repeated, or the text cut short.
std::string mutate(std::string s, std::mt19937& rng) {
    if (s.empty()) return s;
    auto pos = [&] { return std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng); };
    switch (rng() % 6) {
    case 0:
    case 1: {  // replace the value after a random ':' (through the next ',' or '}')
        size_t colon = s.find(':', pos());
        if (colon == std::string::npos) break;
        size_t end = s.find_first_of(",}", colon + 1);
        if (end == std::string::npos) break;
        s.replace(colon + 1, end - colon - 1, kReplacements[rng() % std::size(kReplacements)]);
        break;
    }
    case 2: s[pos()] = char(rng() % 256); break;
    case 3: {
        size_t at = pos();
        s.erase(at, std::min<size_t>(rng() % 40, s.size() - at));
        break;
    }
    case 4: {
        size_t at = pos();
        s.insert(at, s.substr(at, rng() % 60));
        break;
    }
    default: s.resize(pos()); break;
    }
    return s;
}

void expectSound(const QMBRMessage& m, int depth = 0) {
    ASSERT_LE(depth, 3);
    for (const std::string& t : {m.text(), m.textDisplay(), m.textOriginal(), m.textOriginalDisplay(), m.screenName()})
        EXPECT_TRUE(kit::text::isValidUtf8(t));
    for (const auto& link : m.links()) {
        ASSERT_TRUE(link.parent);
        EXPECT_LE(link.range.end(), kit::utf16::length(*link.parent));
    }
    if (auto rt = m.rt()) expectSound(*rt, depth + 1);
    if (auto qt = m.qt()) expectSound(*qt, depth + 1);
}

TEST_F(TweetReaderFuzz, DamagedRepliesNeverCrashOrYieldBrokenRecords) {
    const std::vector<std::string> seeds = {
        fixture("plain.json"),       fixture("extended_reply.json"), fixture("retweet_of_quote.json"),
        fixture("photos_alt.json"),  fixture("video.json"),          fixture("geo_place.json"),
        fixture("direct_message.json"), fixture("emoji_entities.json"), fixture("withheld_nulls.json")};
    std::mt19937 rng(20240611);
    size_t records = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string json = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) json = mutate(std::move(json), rng);
        if (auto m = QMBRTwitterJSONParser::parseMessage(json, QMBRFilterScope::HomeTimeline, false)) {
            ++records;
            expectSound(*m);
        }
        if (round % 10 == 0) {
            const std::string page = "[" + json + "," + seeds[rng() % seeds.size()] + "]";
            for (const auto& m : QMBRTwitterJSONParser::parseMessages(page, QMBRFilterScope::HomeTimeline))
                expectSound(*m);
        }
        if (HasFatalFailure()) return;
    }
    // Most damage leaves a readable object: the run must have exercised the reader, not only the parser.
    EXPECT_GT(records, 500u);
}

}  // namespace
