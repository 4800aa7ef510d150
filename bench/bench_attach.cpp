// The compose attachments' figures: a 5 MB video sent to the sandbox the way the compose screen
// sends it (INIT, one APPEND, FINALIZE, STATUS until processed) against one plain POST of the same
// bytes to a server that only reads them, as the sending thread's CPU time; and one autocomplete
// keystroke over 2,000 known users.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "bench/BenchSupport.h"
#include "compose/QMBRComposeAutocomplete.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "model/QMBRUser.h"
#include "tools/sandbox/OAuth.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace {

constexpr size_t kVideoBytes = 5 * 1024 * 1024;
constexpr double kUploadBar = 1.3;
constexpr double kKeystrokeBarMs = 1.0;

struct World {
    World() {
        sandbox::Options options;
        options.log = false;
        options.rateLimitScale = 1000;
        server = std::make_unique<sandbox::Sandbox>(options);
        if (!server->start()) std::abort();
        token = sandbox::issueAccessToken(*server, 1001);
        video.resize(kVideoBytes);
        std::mt19937 random(7);
        for (auto& c : video) c = char(random());
        raw.Post(".*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("{\"size\":" + std::to_string(req.body.size()) + "}", "application/json");
        });
        raw.set_payload_max_length(64 * 1024 * 1024);
        raw.set_tcp_nodelay(true);
        rawPort = raw.bind_to_any_port("127.0.0.1");
        rawThread = std::thread([this] { raw.listen_after_bind(); });
        while (!raw.is_running()) std::this_thread::yield();
    }
    ~World() {
        raw.stop();
        rawThread.join();
        server->stop();
    }
    std::string authorization(const char* method, const std::string& path, const sandbox::oauth::Params& params) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return sandbox::oauth::authorizationHeader(method, server->base() + path, params, "sandbox-consumer-key",
                                                   "sandbox-consumer-secret", token.key, token.secret,
                                                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()),
                                                   std::to_string(++nonce));
    }

    std::unique_ptr<sandbox::Sandbox> server;
    sandbox::Token token;
    std::string video;
    httplib::Server raw;
    int rawPort = 0;
    std::thread rawThread;
    std::atomic<int64_t> nonce{0};
};

World& world() {
    static World w;
    return w;
}

std::string field(const std::string& json, const std::string& key) {
    const std::string marker = "\"" + key + "\":\"";
    auto at = json.find(marker);
    if (at == std::string::npos) return {};
    at += marker.size();
    return json.substr(at, json.find('"', at) - at);
}

// One whole chunked upload; false when a step failed.
bool chunkedUpload(World& w, httplib::Client& c) {
    const std::string path = "/1.1/media/upload.json";
    const sandbox::oauth::Params init{{"command", "INIT"},
                                      {"media_type", "video/mp4"},
                                      {"media_category", "tweet_video"},
                                      {"total_bytes", std::to_string(w.video.size())}};
    std::string body;
    for (const auto& [k, v] : init) body += (body.empty() ? "" : "&") + k + "=" + sandbox::oauth::encode(v);
    auto r = c.Post(path, {{"Authorization", w.authorization("POST", path, init)}}, body, "application/x-www-form-urlencoded");
    if (!r || r->status / 100 != 2) return false;
    const std::string id = field(r->body, "media_id_string");
    // The segment's form streams from the video's own bytes between its head and tail, as a client
    // that cares sends it: the megabytes are neither regrown around each part nor copied.
    const std::string boundary = "----corvana-segment-boundary";
    std::string head;
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"command", "APPEND"}, {"media_id", id}, {"segment_index", "0"}}) {
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    head += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"media\"; filename=\"upload.mp4\"\r\nContent-Type: video/mp4\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    const std::string_view pieces[] = {head, w.video, tail};
    const size_t total = head.size() + w.video.size() + tail.size();
    r = c.Post(path, {{"Authorization", w.authorization("POST", path, {})}}, total,
               [&](size_t offset, size_t length, httplib::DataSink& sink) {
                   for (std::string_view piece : pieces) {
                       if (offset >= piece.size()) {
                           offset -= piece.size();
                           continue;
                       }
                       const size_t n = std::min(length, piece.size() - offset);
                       return sink.write(piece.data() + offset, n);
                   }
                   return false;
               },
               "multipart/form-data; boundary=" + boundary);
    if (!r || r->status / 100 != 2) return false;
    const sandbox::oauth::Params finalize{{"command", "FINALIZE"}, {"media_id", id}};
    r = c.Post(path, {{"Authorization", w.authorization("POST", path, finalize)}},
               "command=FINALIZE&media_id=" + id, "application/x-www-form-urlencoded");
    if (!r || r->status / 100 != 2) return false;
    // Processing: the service's own pace is not the client's cost, so the checks follow at once.
    for (int polls = 0; polls < 10 && r->body.find("\"succeeded\"") == std::string::npos; ++polls) {
        const sandbox::oauth::Params status{{"command", "STATUS"}, {"media_id", id}};
        r = c.Get(path + "?command=STATUS&media_id=" + id, {{"Authorization", w.authorization("GET", path, status)}});
        if (!r || r->status != 200) return false;
    }
    return r->body.find("\"succeeded\"") != std::string::npos;
}

void BM_ChunkedVideoUpload5MB(benchmark::State& state) {
    World& w = world();
    httplib::Client c("127.0.0.1", w.server->port());
    c.set_keep_alive(true);
    for (auto _ : state) {
        if (!chunkedUpload(w, c)) {
            state.SkipWithError("the chunked upload failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVideoBytes));
}
BENCHMARK(BM_ChunkedVideoUpload5MB)->Unit(benchmark::kMillisecond);

void BM_PlainPost5MB(benchmark::State& state) {
    World& w = world();
    httplib::Client c("127.0.0.1", w.rawPort);
    c.set_keep_alive(true);
    for (auto _ : state) {
        auto r = c.Post("/upload", w.video, "video/mp4");
        if (!r || r->status != 200) {
            state.SkipWithError("the plain POST failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVideoBytes));
}
BENCHMARK(BM_PlainPost5MB)->Unit(benchmark::kMillisecond);

// Screen names and names as people pick them: syllables, some capitals, a few digits.
std::vector<std::shared_ptr<QMBRUser>> knownUsers(size_t n) {
    const char* syllables[] = {"ja", "ck", "sa", "m", "al", "ex", "ri", "ta", "no", "be", "lu", "ka", "ze", "do", "mi"};
    std::mt19937 random(11);
    std::vector<std::shared_ptr<QMBRUser>> users;
    for (size_t i = 0; i < n; ++i) {
        std::string screenName;
        const int parts = 2 + int(random() % 3);
        for (int p = 0; p < parts; ++p) screenName += syllables[random() % std::size(syllables)];
        screenName += std::to_string(i % 97);
        auto u = QMBRUser::init();
        u->setScreen_name(screenName);
        std::string name = screenName;
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        u->setName(i % 10 == 0 ? "Ådne " + name : name);
        users.push_back(u);
    }
    return users;
}

// One edit of the text while the users' autocomplete is on: the search changes, the candidates
// are matched and the bar rebuilt.
void BM_AutocompleteKeystroke2000Users(benchmark::State& state) {
    auto textView = kit::TextView::make(kit::Rect(0, 50, 540, 200));
    auto toolbar = kit::View::make(kit::Rect(0, 0, 540, 44));
    auto ac = QMBRComposeAutocomplete::make(textView);
    ac->setToolbar(toolbar);
    ac->setUsers(knownUsers(2000));
    const std::vector<const char*> typing{"@", "j", "a", "c", "", "", "", "s", "a", ""};
    size_t i = 0;
    size_t shown = 0;
    for (auto _ : state) {
        ac->textViewShouldChangeTextInRangeReplacementText(typing[i++ % typing.size()]);
        shown += ac->filteredUsers().size();
    }
    state.counters["candidates"] = double(shown) / double(std::max<int64_t>(1, int64_t(state.iterations())));
}
BENCHMARK(BM_AutocompleteKeystroke2000Users)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    corvana::bench::RatioReporter reporter(
        {{"BM_ChunkedVideoUpload5MB", "BM_PlainPost5MB", "(5 MB video: INIT, APPEND, FINALIZE, STATUS)", kUploadBar}},
        [](const corvana::bench::RatioReporter& r) {
            // The bar is the client's own work (CPU of the sending thread); the wall time also holds the
            // sandbox reading and storing the segment, reported here beside it.
            const double wall = r.wallSeconds("BM_ChunkedVideoUpload5MB");
            const double plainWall = r.wallSeconds("BM_PlainPost5MB");
            if (wall > 0) {
                std::printf("chunked upload throughput: %.0f MB/s of wall time", double(kVideoBytes) / wall / 1e6);
                if (plainWall > 0) std::printf(" (%.1fx the plain POST's wall time)", wall / plainWall);
                std::printf("\n");
            }
            r.check("autocomplete keystroke over 2,000 users (ms)", r.seconds("BM_AutocompleteKeystroke2000Users") * 1e3,
                    kKeystrokeBarMs);
        });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
