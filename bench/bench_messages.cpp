// The conversation list: rebuilding the conversations from 2,000 direct messages (1,500 received from
// 60 partners, 500 sent), as after every load, with the list already shown (so the rows are also
// gathered into its own timeline for the badge and mark-as-read). The baseline from the same run is
// sorting the 2,000 rows by their numeric ids, the least any ordering of the messages costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMInboxViewController.h"
#include "messages/QMBRDMSentViewController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"

namespace {

constexpr int kReceived = 1500;
constexpr int kSent = 500;
constexpr int kPartners = 60;

std::shared_ptr<QMBRMessage> dm(int64_t id, const std::string& from, const std::string& to) {
    auto m = QMBRMessage::init();
    m->setStatusId(std::to_string(id));
    m->setScreenName(from);
    m->setName(from);
    m->setScreenNameRecipient(to);
    m->setText("message " + std::to_string(id) + " about nothing in particular");
    m->setReplyType(1);
    m->setTimestamp(kit::Date(1767225600.0 + double(id)));
    return m;
}

std::vector<std::shared_ptr<QMBRMessage>> messages(bool received) {
    std::vector<std::shared_ptr<QMBRMessage>> out;
    const int n = received ? kReceived : kSent;
    for (int i = 0; i < n; ++i) {
        const int64_t id = 1000000000000LL + (received ? 2 * i : 2 * i + 1) * 997;
        const std::string partner = "partner" + std::to_string((i * 7) % kPartners);
        out.push_back(received ? dm(id, partner, "me") : dm(id, "me", partner));
    }
    std::reverse(out.begin(), out.end());  // newest first, as pages arrive
    return out;
}

void BM_ConversationList2000(benchmark::State& state) {
    QMBRAccount::sharedInstance().setScreenName("me");
    kit::UserDefaults::standardUserDefaults().setBool(true, "tlTracker");
    auto inbox = QMBRDMInboxViewController::init();
    auto sent = QMBRDMSentViewController::init();
    inbox->timeline()->mergePage(messages(true));
    sent->timeline()->mergePage(messages(false));
    kit::RunLoop::main().runUntilIdle();
    auto list = QMBRDMCombinedViewController::init(inbox, sent);
    list->view();
    list->viewWillAppear(false);  // shown once: rebuilds also gather the rows into its own timeline
    for (auto _ : state) {
        list->insertStatuses();
        benchmark::DoNotOptimize(list->convoArray().size());
    }
    if (list->convoArray().size() != size_t(kPartners)) state.SkipWithError("wrong number of conversations");
    kit::RunLoop::main().runUntilIdle();
}
BENCHMARK(BM_ConversationList2000)->Unit(benchmark::kMillisecond);

void BM_SortRows2000(benchmark::State& state) {
    std::vector<std::shared_ptr<QMBRStatus>> rows;
    for (const auto& m : messages(true)) rows.push_back(QMBRStatus::initWithMessage(m));
    for (const auto& m : messages(false)) rows.push_back(QMBRStatus::initWithMessage(m));
    for (auto _ : state) {
        auto copy = rows;
        std::sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) {
            return kit::compareDecimal(a->message()->statusId(), b->message()->statusId()) > 0;
        });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortRows2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    corvana::bench::RatioReporter reporter({
        // The bar is 10 ms on this machine, where the sort takes about 0.85 ms of CPU.
        {"BM_ConversationList2000", "BM_SortRows2000", "conversations from 2,000 messages", 10},
    });
    int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    kit::dispatch::waitUntilIdle();
    kit::RunLoop::main().runUntilIdle();
    return status;
}
