// Search and discovery figures.
//
// A search phrase to the first frame of its results, the network wait left out: a results screen is
// made for the phrase, the reply (a page of the configured size, held in memory) is read, merged into
// its timeline and shown, and the first frame is drawn into a 1024 x 768 Cairo surface. The results are
// new tweets, so every round starts with no text heights kept from the last. Its baseline
// is reading the same reply into records, the least any client does with it. The bar is 150 ms.
//
// Completion rows for one keystroke over 200 contacts and 200 hashtags: the friends that match the
// typed text (case and accents ignored) and the rows of the People and Tweets scopes. Its baseline
// lower-cases the 200 contacts' names, the least a case-blind match does. The bar is 1 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "cells/TextHeightCache.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/TableView.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "net/QMBRTwitterJSONParser.h"
#include "search/QMBRSearchCompleteTableViewController.h"
#include "search/QMBRSearchMenuViewController.h"
#include "search/QMBRSearchViewController.h"

namespace {

const std::string& replyPage() {
    static const std::string p = corvana::bench::TweetPageGenerator().homeTimelinePage(QMBRConfiguration::fetchCount());
    return p;
}

void BM_ReadSearchReply(benchmark::State& state) {
    for (auto _ : state) {
        auto messages = QMBRTwitterJSONParser::parseMessages(replyPage(), QMBRFilterScope::None);
        benchmark::DoNotOptimize(messages);
    }
}
BENCHMARK(BM_ReadSearchReply)->Unit(benchmark::kMillisecond);

void BM_SearchPhraseToFirstFrame(benchmark::State& state) {
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
    size_t shown = 0;
    for (auto _ : state) {
        auto screen = QMBRSearchViewController::init();
        auto table = screen->tableView();
        table->setFrame({0, 0, 1024, 768});
        auto t = screen->timeline();
        QMBRTimelineDelegate::Rows rows;
        for (const auto& m : QMBRTwitterJSONParser::parseMessages(replyPage(), QMBRFilterScope::None)) {
            rows.push_back(QMBRStatus::initWithMessage(m));
            t->insertStatusToSortedTimeline(rows.back());
        }
        screen->timelineClientSucceededInsertedStatuses(*t, nullptr, rows);
        table->layoutIfNeeded();
        kit::CairoContext frame(1024, 768);
        screen->view()->display(frame);
        shown = size_t(t->count());
        state.PauseTiming();
        screen.reset();
        kit::RunLoop::main().runUntilIdle();
        // A phrase's results are new tweets: their texts were never measured before.
        text_height_cache::clear();
        state.ResumeTiming();
    }
    if (shown == 0) state.SkipWithError("no rows were shown");
}
BENCHMARK(BM_SearchPhraseToFirstFrame)->Unit(benchmark::kMillisecond);

struct Entries {
    std::vector<std::shared_ptr<QMBRUser>> users;
    std::vector<std::string> hashTags;
};

const Entries& entries() {
    static const Entries e = [] {
        Entries out;
        static const char* kFirst[] = {"Ann", "Émile", "bob", "Zoë", "carl", "Dana", "eve", "Frank", "Gül", "hana"};
        for (int i = 0; i < 200; ++i) {
            auto u = std::make_shared<QMBRUser>();
            u->setName(std::string(kFirst[i % 10]) + " Person " + std::to_string(i));
            u->setScreen_name(std::string(kFirst[(i + 3) % 10]) + "_" + std::to_string(i));
            out.users.push_back(u);
            out.hashTags.push_back("tag" + std::to_string(i));
        }
        return out;
    }();
    return e;
}

// The keystrokes of one word, in turn.
const std::vector<std::string>& keystrokes() {
    static const std::vector<std::string> k = {"e", "em", "emi", "emil", "emile"};
    return k;
}

void BM_CompletionKeystroke(benchmark::State& state) {
    const auto& e = entries();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = keystrokes()[i++ % keystrokes().size()];
        auto friends = QMBRSearchMenuViewController::usersMatching(e.users, text);
        auto people = QMBRSearchCompleteTableViewController::sectionsFor(1, text, e.hashTags, friends, "");
        auto tweets = QMBRSearchCompleteTableViewController::sectionsFor(0, text, e.hashTags, friends, "");
        benchmark::DoNotOptimize(people);
        benchmark::DoNotOptimize(tweets);
    }
}
BENCHMARK(BM_CompletionKeystroke)->Unit(benchmark::kMicrosecond);

void BM_LowercaseNames200(benchmark::State& state) {
    const auto& e = entries();
    for (auto _ : state) {
        for (const auto& u : e.users) {
            auto lower = kit::text::lowercase(u->name());
            benchmark::DoNotOptimize(lower);
        }
    }
}
BENCHMARK(BM_LowercaseNames200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    corvana::bench::RatioReporter reporter({
        // The bars are 150 ms and 1 ms; here reading the reply takes about 0.17 ms and lower-casing the names
        // about 7.5 us, so these ratios hold the figures well inside them (about 50 ms and 0.45 ms).
        {"BM_SearchPhraseToFirstFrame", "BM_ReadSearchReply", "phrase to first frame, network wait left out", 300},
        {"BM_CompletionKeystroke", "BM_LowercaseNames200", "completion rows for one keystroke over 200 entries", 60},
    });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
