// Reading a 200-tweet home-timeline page: kit::Json against simdjson's own DOM, in the same run.
// Two pairs: a walk of every value, and a reader-style pass that looks fields up by name.
// The summary prints kit's time as a ratio of the raw baseline, run apart and in turns within each
// iteration; the bars (at most 1.5) are on the ratios in turns, which a busy machine moves least.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "kit/foundation/Json.h"

namespace {

constexpr double kJsonBar = 1.5;

const std::string& page() {
    static const std::string p = corvana::bench::TweetPageGenerator().homeTimelinePage();
    return p;
}

// ---- a walk of every value ----

uint64_t walkRaw(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
    case T::OBJECT: {
        uint64_t h = 1;
        for (auto field : simdjson::dom::object(e)) h = h * 31 + field.key.size() + walkRaw(field.value);
        return h;
    }
    case T::ARRAY: {
        uint64_t h = 2;
        for (auto v : simdjson::dom::array(e)) h = h * 37 + walkRaw(v);
        return h;
    }
    case T::STRING: return std::string_view(e).size() * 7 + 3;
    case T::INT64: return uint64_t(int64_t(e));
    case T::UINT64: return uint64_t(e);
    case T::DOUBLE: return uint64_t(double(e) * 1000);
    case T::BOOL: return bool(e) ? 5 : 6;
    case T::NULL_VALUE: return 11;
    }
    return 0;
}

uint64_t walkKit(kit::JsonValue v) {
    using T = kit::JsonType;
    switch (v.type()) {
    case T::Object: {
        uint64_t h = 1;
        for (const kit::JsonMember& m : v.members()) h = h * 31 + m.key.size() + walkKit(m.value);
        return h;
    }
    case T::Array: {
        uint64_t h = 2;
        for (kit::JsonValue e : v.elements()) h = h * 37 + walkKit(e);
        return h;
    }
    case T::String: return v.getString()->size() * 7 + 3;
    case T::Int: return uint64_t(*v.getInt64());
    case T::UInt: return *v.getUInt64();
    case T::Double: return uint64_t(*v.getDouble() * 1000);
    case T::Bool: return *v.getBool() ? 5 : 6;
    case T::Null: return 11;
    case T::Absent: return 0;
    }
    return 0;
}

// ---- a reader-style pass: the fields a tweet reader takes, by name ----

const char* const kTweetStrings[] = {"created_at", "id_str", "full_text", "source", "in_reply_to_status_id_str",
                                     "in_reply_to_screen_name", "lang"};
const char* const kUserStrings[] = {"id_str", "name", "screen_name", "location", "description", "url",
                                    "profile_image_url_https", "profile_banner_url", "created_at"};
const char* const kUserCounts[] = {"followers_count", "friends_count", "statuses_count", "favourites_count"};
const char* const kUserFlags[] = {"protected", "verified", "following"};

uint64_t readRawTweet(simdjson::dom::element t, int depth);

uint64_t readRawEntities(simdjson::dom::element entities) {
    uint64_t h = 0;
    for (const char* list : {"hashtags", "user_mentions", "urls", "media"}) {
        simdjson::dom::array items;
        if (entities[list].get(items)) continue;
        for (auto item : items) {
            std::string_view s;
            if (!item["expanded_url"].get(s) || !item["screen_name"].get(s) || !item["text"].get(s)) h += s.size();
            simdjson::dom::array indices;
            if (!item["indices"].get(indices)) {
                for (auto i : indices) h += uint64_t(int64_t(i));
            }
            simdjson::dom::array variants;
            if (!item["video_info"]["variants"].get(variants)) {
                for (auto v : variants) {
                    int64_t bitrate = 0;
                    if (!v["bitrate"].get(bitrate)) h += uint64_t(bitrate);
                    if (!v["url"].get(s)) h += s.size();
                }
            }
        }
    }
    return h;
}

uint64_t readRawTweet(simdjson::dom::element t, int depth) {
    uint64_t h = 0;
    std::string_view s;
    for (const char* k : kTweetStrings) {
        if (!t[k].get(s)) h += s.size();
    }
    int64_t id = 0;
    if (!t["id"].get(id)) h += uint64_t(id);
    for (const char* k : {"retweet_count", "favorite_count"}) {
        int64_t n = 0;
        if (!t[k].get(n)) h += uint64_t(n);
    }
    bool b = false;
    if (!t["favorited"].get(b)) h += b;
    simdjson::dom::element user;
    if (!t["user"].get(user)) {
        for (const char* k : kUserStrings) {
            if (!user[k].get(s)) h += s.size();
        }
        for (const char* k : kUserCounts) {
            int64_t n = 0;
            if (!user[k].get(n)) h += uint64_t(n);
        }
        for (const char* k : kUserFlags) {
            if (!user[k].get(b)) h += b;
        }
    }
    simdjson::dom::element e;
    if (!t["entities"].get(e)) h += readRawEntities(e);
    if (!t["extended_entities"].get(e)) h += readRawEntities(e);
    simdjson::dom::array coordinates;
    if (!t["coordinates"]["coordinates"].get(coordinates)) {
        for (auto c : coordinates) h += uint64_t(double(c) * 1000);
    }
    if (!t["place"]["full_name"].get(s)) h += s.size();
    if (depth == 0) {
        if (!t["retweeted_status"].get(e)) h += readRawTweet(e, 1);
        if (!t["quoted_status"].get(e)) h += readRawTweet(e, 1);
    }
    return h;
}

uint64_t readKitEntities(kit::JsonValue entities) {
    uint64_t h = 0;
    for (const char* list : {"hashtags", "user_mentions", "urls", "media"}) {
        for (kit::JsonValue item : entities[list].elements()) {
            for (const char* k : {"expanded_url", "screen_name", "text"}) {
                if (auto s = item[k].getString()) {
                    h += s->size();
                    break;
                }
            }
            for (kit::JsonValue i : item["indices"].elements()) h += uint64_t(i.getInt64OrDefault());
            for (kit::JsonValue v : item["video_info"]["variants"].elements()) {
                h += uint64_t(v["bitrate"].getInt64OrDefault());
                h += v["url"].getStringOrDefault().size();
            }
        }
    }
    return h;
}

uint64_t readKitTweet(kit::JsonValue t, int depth) {
    uint64_t h = 0;
    for (const char* k : kTweetStrings) h += t[k].getStringOrDefault().size();
    h += uint64_t(t["id"].getInt64OrDefault());
    for (const char* k : {"retweet_count", "favorite_count"}) h += uint64_t(t[k].getInt64OrDefault());
    h += t["favorited"].getBoolOrDefault();
    kit::JsonValue user = t["user"];
    if (user.isObject()) {
        for (const char* k : kUserStrings) h += user[k].getStringOrDefault().size();
        for (const char* k : kUserCounts) h += uint64_t(user[k].getInt64OrDefault());
        for (const char* k : kUserFlags) h += user[k].getBoolOrDefault();
    }
    h += readKitEntities(t["entities"]);
    h += readKitEntities(t["extended_entities"]);
    for (kit::JsonValue c : t["coordinates"]["coordinates"].elements()) h += uint64_t(c.getDoubleOrDefault() * 1000);
    h += t["place"]["full_name"].getStringOrDefault().size();
    if (depth == 0) {
        if (kit::JsonValue rt = t["retweeted_status"]; rt.isObject()) h += readKitTweet(rt, 1);
        if (kit::JsonValue q = t["quoted_status"]; q.isObject()) h += readKitTweet(q, 1);
    }
    return h;
}

// ---- the benchmarks ----

void BM_SimdjsonDom_ParseWalkAll(benchmark::State& state) {
    simdjson::padded_string text(page());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(walkRaw(root));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
}

void BM_KitJson_ParseWalkAll(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = kit::Json::parse(page());
        if (!doc) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(walkKit(doc->root()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
}

void BM_SimdjsonDom_ParseReadTweets(benchmark::State& state) {
    simdjson::padded_string text(page());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::array tweets;
        if (parser.parse(text).get(tweets)) state.SkipWithError("parse failed");
        uint64_t h = 0;
        for (auto t : tweets) h += readRawTweet(t, 0);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
}

void BM_KitJson_ParseReadTweets(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = kit::Json::parse(page());
        if (!doc) state.SkipWithError("parse failed");
        uint64_t h = 0;
        for (kit::JsonValue t : doc->root().elements()) h += readKitTweet(t, 0);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
}

// Each pair's two readings in turns within each iteration: the ratios that carry the bars. Either
// every value walked, or the tweets read field by field.
void kitInTurnWithSimdjson(benchmark::State& state, bool readTweets) {
    simdjson::padded_string text(page());
    simdjson::dom::parser parser;
    corvana::bench::inTurns(
        state,
        [&] {
            auto doc = kit::Json::parse(page());
            if (!doc) return state.SkipWithError("parse failed");
            uint64_t h = 0;
            if (readTweets)
                for (kit::JsonValue t : doc->root().elements()) h += readKitTweet(t, 0);
            else
                h = walkKit(doc->root());
            benchmark::DoNotOptimize(h);
        },
        [&] {
            simdjson::dom::element root;
            if (parser.parse(text).get(root)) return state.SkipWithError("parse failed");
            uint64_t h = 0;
            if (readTweets)
                for (auto t : simdjson::dom::array(root)) h += readRawTweet(t, 0);
            else
                h = walkRaw(root);
            benchmark::DoNotOptimize(h);
        });
}

void BM_KitJson_ParseWalkAllInTurn(benchmark::State& state) { kitInTurnWithSimdjson(state, false); }
void BM_KitJson_ParseReadTweetsInTurn(benchmark::State& state) { kitInTurnWithSimdjson(state, true); }

BENCHMARK(BM_SimdjsonDom_ParseWalkAll);
BENCHMARK(BM_KitJson_ParseWalkAll);
BENCHMARK(BM_SimdjsonDom_ParseReadTweets);
BENCHMARK(BM_KitJson_ParseReadTweets);
BENCHMARK(BM_KitJson_ParseWalkAllInTurn);
BENCHMARK(BM_KitJson_ParseReadTweetsInTurn);

// Both readers must see the same page the same way, or the comparison means nothing.
bool readersAgree() {
    simdjson::padded_string text(page());
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    auto doc = kit::Json::parse(page());
    if (parser.parse(text).get(root) || !doc) return false;
    uint64_t raw = 0, kit = 0;
    for (auto t : simdjson::dom::array(root)) raw += readRawTweet(t, 0);
    for (kit::JsonValue t : doc->root().elements()) kit += readKitTweet(t, 0);
    return walkRaw(root) == walkKit(doc->root()) && raw == kit;
}

}  // namespace

int main(int argc, char** argv) {
    if (!readersAgree()) {
        std::fprintf(stderr, "bench_json: kit and simdjson disagree about the page\n");
        return 1;
    }
    std::printf("page: %zu bytes\n", page().size());
    // Run apart, the pairs are printed; the bars are on the ratios measured in turns.
    corvana::bench::RatioReporter reporter(
        {
            {"BM_KitJson_ParseWalkAll", "BM_SimdjsonDom_ParseWalkAll", "(run apart)", 0},
            {"BM_KitJson_ParseReadTweets", "BM_SimdjsonDom_ParseReadTweets", "(run apart)", 0},
        },
        [](const corvana::bench::RatioReporter& r) {
            for (const auto& [name, label] : {std::pair{"BM_KitJson_ParseWalkAllInTurn", "kit::Json parse and walk / simdjson's, in turns"},
                                              std::pair{"BM_KitJson_ParseReadTweetsInTurn",
                                                        "kit::Json parse and tweet reading / simdjson's, in turns"}}) {
                if (const double ratio = r.counter(name, "ratio"); ratio > 0)
                    r.check(label, ratio, kJsonBar);
                else
                    std::printf("%s: not measured in this run\n", name);
            }
        });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
