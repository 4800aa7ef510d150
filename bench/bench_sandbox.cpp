// The sandbox server's figures: a signed 200-tweet home page, and 1,000 requests from 8 parallel
// clients without an error, each against the bare HTTP round trip of the same bytes.
//
// The page is answered on a server thread while the measuring thread waits, so its figure is the
// CPU time of the whole process (client and server) for one request, median of the iterations,
// against the same for the bare round trip; the wall time is printed beside it.
#include <httplib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "bench/BenchSupport.h"
#include "tools/sandbox/OAuth.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace {

constexpr int kClients = 8;
// How many bare round trips of the same bytes the signed home page may cost (see main).
constexpr double kPageBar = 5.0;
constexpr int kRequests = 1000;

struct World {
    World() {
        sandbox::Options options;
        options.log = false;
        // Every iteration signs in as the same users; their windows must not run out.
        options.rateLimitScale = 1000;
        server = std::make_unique<sandbox::Sandbox>(options);
        if (!server->start()) std::abort();
        for (int i = 0; i < kClients; ++i) tokens.push_back(sandbox::issueAccessToken(*server, 1001 + i));
        // The bare reference: the same page's bytes from a server that does nothing else.
        httplib::Client c("127.0.0.1", server->port());
        page = c.Get(homePath().c_str(), {{"Authorization", authorization(0, "/1.1/statuses/home_timeline.json")}})->body;
        raw.Get(".*", [this](const httplib::Request&, httplib::Response& res) { res.set_content(page, "application/json"); });
        raw.set_tcp_nodelay(true);  // as the sandbox does
        rawPort = raw.bind_to_any_port("127.0.0.1");
        rawThread = std::thread([this] { raw.listen_after_bind(); });
        while (!raw.is_running()) std::this_thread::yield();
    }
    ~World() {
        raw.stop();
        rawThread.join();
        server->stop();
    }
    static std::string homePath() { return "/1.1/statuses/home_timeline.json?count=200&tweet_mode=extended"; }
    std::string authorization(int client, const std::string& path, const sandbox::oauth::Params& params = {
                                                                       {"count", "200"}, {"tweet_mode", "extended"}}) {
        const auto& t = tokens[static_cast<size_t>(client)];
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return sandbox::oauth::authorizationHeader(
            "GET", server->base() + path, params, "sandbox-consumer-key", "sandbox-consumer-secret", t.key, t.secret,
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()),
            std::to_string(++nonce));
    }

    std::unique_ptr<sandbox::Sandbox> server;
    std::vector<sandbox::Token> tokens;
    std::string page;
    httplib::Server raw;
    int rawPort = 0;
    std::thread rawThread;
    std::atomic<int64_t> nonce{0};
};

World& world() {
    static World w;
    return w;
}

// Per-request times of the page benchmarks, by benchmark: process CPU and wall, in seconds.
struct Timings {
    std::vector<double> cpu, wall;
};
std::map<std::string, Timings>& timings() {
    static std::map<std::string, Timings> t;
    return t;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One signed GET of the home page against `port`, timed; false when it failed.
bool timedPage(World& w, httplib::Client& c, Timings& into, bool sandboxed) {
    const auto header = w.authorization(0, "/1.1/statuses/home_timeline.json");
    const double cpu = processCpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    auto r = c.Get(World::homePath().c_str(), {{"Authorization", header}});
    into.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
    into.cpu.push_back(processCpuSeconds() - cpu);
    benchmark::DoNotOptimize(r);
    return r && r->status == 200 && (!sandboxed || r->body.size() >= 100000);
}

void page(benchmark::State& state, bool sandboxed) {
    World& w = world();
    httplib::Client c("127.0.0.1", sandboxed ? w.server->port() : w.rawPort);
    c.set_keep_alive(true);
    Timings& t = timings()[sandboxed ? "BM_SandboxHomePage200Signed" : "BM_RawRoundTripSameBytes"];
    for (auto _ : state) {
        if (!timedPage(w, c, t, sandboxed)) {
            state.SkipWithError(sandboxed ? "the home page failed" : "the raw page failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(w.page.size());
}
void BM_SandboxHomePage200Signed(benchmark::State& state) { page(state, true); }
void BM_RawRoundTripSameBytes(benchmark::State& state) { page(state, false); }
BENCHMARK(BM_SandboxHomePage200Signed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRoundTripSameBytes)->Unit(benchmark::kMillisecond);

// 1,000 requests of several kinds, 125 from each of 8 clients (each its own user); any status but
// 200 is an error.
void parallel(benchmark::State& state, bool sandboxed) {
    World& w = world();
    int64_t errors = 0;
    for (auto _ : state) {
        std::atomic<int64_t> failed{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", sandboxed ? w.server->port() : w.rawPort);
                c.set_keep_alive(true);
                const std::vector<std::pair<std::string, sandbox::oauth::Params>> kinds = {
                    {"/1.1/statuses/home_timeline.json", {{"count", "50"}, {"tweet_mode", "extended"}}},
                    {"/1.1/statuses/mentions_timeline.json", {{"count", "20"}}},
                    {"/1.1/users/show.json", {{"screen_name", "bob"}}},
                    {"/1.1/statuses/user_timeline.json", {{"screen_name", "carol"}, {"count", "20"}}},
                    {"/1.1/friends/ids.json", {}},
                };
                for (int n = 0; n < kRequests / kClients; ++n) {
                    const auto& [path, params] = kinds[static_cast<size_t>(n) % kinds.size()];
                    std::string target = path;
                    for (size_t p = 0; p < params.size(); ++p) {
                        target += (p ? "&" : "?") + params[p].first + "=" + sandbox::oauth::encode(params[p].second);
                    }
                    auto r = c.Get(target.c_str(), {{"Authorization", w.authorization(i, path, params)}});
                    if (!r || r->status != 200) ++failed;
                }
            });
        }
        for (auto& t : clients) t.join();
        errors += failed.load();
    }
    state.counters["errors"] = static_cast<double>(errors);
    if (errors) state.SkipWithError("some requests failed");
}
void BM_Sandbox1000RequestsFrom8Clients(benchmark::State& state) { parallel(state, true); }
void BM_Raw1000RequestsFrom8Clients(benchmark::State& state) { parallel(state, false); }
BENCHMARK(BM_Sandbox1000RequestsFrom8Clients)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Raw1000RequestsFrom8Clients)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    corvana::bench::RatioReporter reporter(
        {{"BM_Sandbox1000RequestsFrom8Clients/iterations:3/real_time", "BM_Raw1000RequestsFrom8Clients/iterations:3/real_time",
          "(1,000 requests from 8 clients)"}},
        [](const corvana::bench::RatioReporter& r) {
            const Timings& page = timings()["BM_SandboxHomePage200Signed"];
            const Timings& raw = timings()["BM_RawRoundTripSameBytes"];
            if (page.cpu.empty() || raw.cpu.empty()) return;
            const double pageCpu = median(page.cpu), rawCpu = median(raw.cpu);
            std::printf("home page: %.2f ms CPU, %.2f ms wall; bare round trip of its bytes: %.2f ms CPU, %.2f ms wall\n",
                        pageCpu * 1e3, median(page.wall) * 1e3, rawCpu * 1e3, median(raw.wall) * 1e3);
            // The bar is 5 ms for the page where the figures were first taken: there the bare round
            // trip of the same bytes took about 1 ms of CPU (the page itself 2.3 ms).
            char note[64];
            std::snprintf(note, sizeof note, " (signed 200-tweet page, %.2f ms)", pageCpu * 1e3);
            r.check("home page CPU / bare round trip CPU", rawCpu > 0 ? pageCpu / rawCpu : 1e9, kPageBar, note);
        });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
