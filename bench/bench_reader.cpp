// Reading a 200-tweet home-timeline page into messages with 20 active mute rules, against a raw simdjson
// parse of the same page in the same run. The summary prints messages per second, the reader's time as a
// ratio of the raw parse from the two benchmarks run apart, and the same ratio measured with the two in
// turns, which holds steady on a loaded machine and carries the bar (the goal is 3).
//
// BM_Reader_RulesPerTweet reads the rules from the database for every tweet instead of once per page, to
// show what that would cost.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterJSONParser.h"

namespace {

// The reader's CPU time over the raw parse's, measured in turns: the bar, and what we aim for.
constexpr double kReaderBar = 5.5;
constexpr double kReaderGoal = 3;

const std::string& page() {
    static const std::string p = corvana::bench::TweetPageGenerator().homeTimelinePage();
    return p;
}

// A throw-away home with the database and 20 rules that rarely match the generated page, so nearly every
// tweet is tested against all of them.
class RulesHome {
public:
    RulesHome() {
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        QMBRCurrentAccount::setRowId(1);
        defaults.setBool(true, "useFilter");
        QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
        QMBRDatabase::checkFilterTableExists();
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        if (!db) std::abort();
        struct Rule {
            const char* title;
            const char* user;
            const char* appsource;
            int wholeword, casesensitive, regex, position;
        } rules[] = {
            {"crypto giveaway", "", "", 0, 0, 0, 0}, {"spoilers", "", "", 0, 0, 0, 0},
            {"election", "", "", 0, 0, 0, 0},        {"Black Friday", "", "", 0, 1, 0, 0},
            {"unboxing", "", "", 0, 0, 0, 0},        {"#ad", "", "", 0, 0, 0, 0},
            {"sponsored", "", "", 0, 0, 0, 1},       {"follow back", "", "", 0, 0, 0, 2},
            {"nft", "", "", 1, 0, 0, 0},             {"cat", "", "", 1, 0, 0, 0},
            {"gm", "", "", 1, 0, 0, 1},              {"^RT ", "", "", 0, 0, 1, 0},
            {"(?:win|free) (?:iphone|ipad)", "", "", 0, 0, 1, 0},
            {"", "spam_account", "", 0, 0, 0, 0},    {"", "bot_9000", "", 0, 0, 0, 0},
            {"", "someone_else", "", 0, 0, 0, 0},    {"", "", "Buffer", 0, 0, 0, 0},
            {"", "", "dlvr.it", 0, 0, 0, 0},         {"", "", "IFTTT", 0, 0, 0, 0},
            {"weather update", "", "", 0, 0, 0, 0},
        };
        for (const auto& r : rules) {
            auto st = db->prepare(
                "INSERT INTO globalfilter (accountid, title, user, appsource, searchposition, wholeword, "
                "casesensitive, regex) VALUES ('1', ?, ?, ?, ?, ?, ?, ?)");
            if (!st) std::abort();
            st->bind(1, r.title).bind(2, r.user).bind(3, r.appsource).bind(4, r.position);
            st->bind(5, r.wholeword).bind(6, r.casesensitive).bind(7, r.regex);
            if (!st->run()) std::abort();
        }
    }

private:
    corvana::bench::BenchHome m_home;
};

void BM_SimdjsonDom_Parse(benchmark::State& state) {
    simdjson::padded_string text(page());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}

void BM_Reader_Page(benchmark::State& state) {
    size_t read = 0;
    for (auto _ : state) {
        auto messages = QMBRTwitterJSONParser::parseMessages(page(), QMBRFilterScope::HomeTimeline);
        read = messages.size();
        benchmark::DoNotOptimize(messages);
    }
    state.counters["messages"] = double(read);
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The raw parse and the reader in turns within each iteration, each on the thread's CPU clock: both
// see the same moments of the machine's load, so their ratio holds when neighbours come and go between
// two separately run benchmarks. The messages are dropped inside the reader's share, as in
// BM_Reader_Page.
void BM_Reader_PageInTurnWithRawParse(benchmark::State& state) {
    simdjson::padded_string text(page());
    simdjson::dom::parser parser;
    double raw = 0, reader = 0;
    for (auto _ : state) {
        const double t0 = threadCpuSeconds();
        simdjson::dom::element root;
        if (parser.parse(text).get(root)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
        const double t1 = threadCpuSeconds();
        {
            auto messages = QMBRTwitterJSONParser::parseMessages(page(), QMBRFilterScope::HomeTimeline);
            benchmark::DoNotOptimize(messages);
        }
        const double t2 = threadCpuSeconds();
        raw += t1 - t0;
        reader += t2 - t1;
    }
    if (raw > 0) state.counters["ratio"] = reader / raw;
}

void BM_Reader_RulesPerTweet(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = kit::Json::parse(page());
        if (!doc) state.SkipWithError("parse failed");
        size_t n = 0;
        for (kit::JsonValue t : doc->root().elements())
            n += QMBRTwitterJSONParser::parseMessage(t, QMBRFilterScope::HomeTimeline, false, false) != nullptr;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}

BENCHMARK(BM_SimdjsonDom_Parse);
BENCHMARK(BM_Reader_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_RulesPerTweet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_PageInTurnWithRawParse)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
    RulesHome home;
    // The rules must be live, or the figure would leave out the matching.
    if (QMBRTwitterClient::getFilterArray(false).size() != 20) {
        std::fprintf(stderr, "bench_reader: the mute rules were not stored\n");
        return 1;
    }
    std::printf("page: %zu bytes, 200 tweets, 20 active mute rules\n", page().size());
    corvana::bench::RatioReporter reporter({}, [](const corvana::bench::RatioReporter& r) {
        double raw = r.seconds("BM_SimdjsonDom_Parse");
        for (const char* name : {"BM_Reader_Page", "BM_Reader_RulesPerTweet"}) {
            double t = r.seconds(name);
            if (raw <= 0 || t <= 0) continue;
            std::printf("%s: %.0f messages/s\n", name, 200.0 / t);
            std::printf("%s: %.2f x the raw parse (run apart)\n", name, t / raw);
        }
        // The bar is on the ratio measured in turns (see BM_Reader_PageInTurnWithRawParse): run apart,
        // the two see different moments of a busy machine and their ratio swings between runs.
        const double inTurn = r.counter("BM_Reader_PageInTurnWithRawParse", "ratio");
        if (inTurn > 0) {
            char goal[64];
            std::snprintf(goal, sizeof goal, " (goal %.3g)", kReaderGoal);
            r.check("BM_Reader_Page in turn with the raw parse", inTurn, kReaderBar, goal);
        } else {
            std::printf("BM_Reader_PageInTurnWithRawParse: not measured in this run\n");
        }
    });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
