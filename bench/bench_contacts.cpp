// Reading the contacts archive of a full loading chain (8 pages, 1,600 users) into user records,
// against simdjson reading the same users' fields from the 8 JSON pages they came from, in the same run.
#include <simdjson.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "kit/foundation/KeyedArchive.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRUser.h"
#include "net/QMBRTwitterJSONReading.h"
#include "net/QMBRTwitterUserJSONParser.h"
#include "people/QMBRContactsViewController.h"

namespace {

constexpr int kPages = 8;
constexpr int kPerPage = 200;
// The most the archive read may take, as a multiple of simdjson's time over the same 1,600 users.
constexpr double kBar = 3.0;

// Builds one user whose fields all follow from `i`, so every run reads identical data. User 7 gets
// id 100007, screen name person_7 and, as 7 % 7 == 0, verified true. The number goes into the JSON
// unescaped, which works because it holds only digits.
std::string userJson(int i) {
    const std::string n = std::to_string(i);
    return R"({"id":)" + std::to_string(100000 + i) + R"(,"id_str":")" + std::to_string(100000 + i) +
           R"(","name":"Person )" + n + R"(","screen_name":"person_)" + n +
           R"(","location":"Somewhere )" + n + R"(","description":"Writes about things, number )" + n +
           R"( of many, with a longer line of text as people do","url":"https://t.co/abc)" + n +
           R"(","entities":{"url":{"urls":[{"url":"https://t.co/abc)" + n +
           R"(","expanded_url":"https://example.com/)" + n + R"(","display_url":"example.com/)" + n +
           R"("}]}},"protected":false,"verified":)" + (i % 7 == 0 ? "true" : "false") +
           R"(,"followers_count":1234,"friends_count":321,"statuses_count":4567,"favourites_count":89,)"
           R"("created_at":"Wed Aug 27 13:08:45 +0000 2014","profile_image_url_https":"https://pbs.example/p/)" +
           n + R"(_normal.jpg","profile_banner_url":"https://pbs.example/b/)" + n + R"("})";
}

// Built once, on the first call, and kept for the whole run. Page p holds users p * 200 to p * 200
// + 199 and names p + 1 as its next cursor; page 7 holds 1400 to 1599 and ends the chain with
// cursor 0.
const std::vector<std::string>& pages() {
    static const std::vector<std::string> out = [] {
        std::vector<std::string> v;
        for (int p = 0; p < kPages; ++p) {
            std::string users;
            for (int i = p * kPerPage; i < (p + 1) * kPerPage; ++i) users += (users.empty() ? "" : ",") + userJson(i);
            const std::string next = p + 1 < kPages ? std::to_string(p + 1) : "0";
            v.push_back(R"({"users":[)" + users + R"(],"next_cursor":)" + next + R"(,"next_cursor_str":")" + next +
                        R"(","previous_cursor":0,"previous_cursor_str":"0"})");
        }
        return v;
    }();
    return out;
}

size_t pageBytes() {
    size_t n = 0;
    for (const auto& p : pages()) n += p.size();
    return n;
}

// The archive the loader writes after the last page.
bool writeArchive() {
    std::vector<std::shared_ptr<QMBRUser>> users;
    for (const auto& page : pages()) {
        auto doc = QMBRJSONReading::parseUtf8(page);
        if (!doc) return false;
        // The records are made while `doc` is still alive, and are appended in page order.
        for (kit::JsonValue u : doc->root()["users"].elements()) users.push_back(QMBRTwitterUserJSONParser::parseUser(u));
    }
    // Account "1" has to agree with the row id set in main, since the list is read back for the
    // current account.
    return kit::KeyedArchiver::archiveRootObject(users, QMBRContactsViewController::archivePathForAccount("1"));
}

// Folds field lengths into one number, so that no lookup can be dropped as unused. An id of 6
// characters followed by a screen name of 8 gives 6 * 31 + 8 = 194. simdjson's `get` returns an
// error code, zero on success, hence the negations: a field that is absent or of another type is
// skipped.
uint64_t readRawUser(simdjson::dom::element u) {
    uint64_t h = 0;
    for (const char* key : {"id_str", "screen_name", "name", "location", "description", "profile_image_url_https", "url",
                            "profile_banner_url"}) {
        std::string_view s;
        if (!u[key].get(s)) h = h * 31 + s.size();
    }
    simdjson::dom::array urls;
    // An error at any step of the chained lookup carries through to `get`, so a user without
    // entities just skips this block.
    if (!u["entities"]["url"]["urls"].get(urls)) {
        for (auto e : urls) {
            std::string_view s;
            if (!e["expanded_url"].get(s)) h += s.size();
            if (!e["display_url"].get(s)) h += s.size();
        }
    }
    bool b = false;
    if (!u["verified"].get(b)) h += b;
    if (!u["protected"].get(b)) h += b;
    return h;
}

void BM_Simdjson_ReadEightPages(benchmark::State& state) {
    std::vector<simdjson::padded_string> texts;
    // simdjson reads a little past the end of its input, so each page is copied into a padded
    // buffer, ahead of the timed loop.
    for (const auto& p : pages()) texts.emplace_back(p);
    // One parser serves all pages and reuses its buffers. Each parse invalidates the elements of
    // the one before, so a page's users are read before the next page is parsed.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        uint64_t h = 0;
        for (const auto& text : texts) {
            simdjson::dom::element root;
            if (parser.parse(text).get(root)) state.SkipWithError("parse failed");
            simdjson::dom::array users;
            if (root["users"].get(users)) state.SkipWithError("no users");
            for (auto u : users) h += readRawUser(u);
        }
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pageBytes()));
}

void BM_ContactsArchive_Read1600Users(benchmark::State& state) {
    for (auto _ : state) {
        auto users = QMBRContactsViewController::contactsOfCurrentAccount();
        if (users.size() != size_t(kPages * kPerPage)) state.SkipWithError("archive incomplete");
        benchmark::DoNotOptimize(users.data());
    }
    // Counts the JSON's bytes, not the archive's, so both benchmarks' throughput figures share one
    // scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pageBytes()));
}

BENCHMARK(BM_Simdjson_ReadEightPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContactsArchive_Read1600Users)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    QMBRRegisterArchiveClasses();
    QMBRCurrentAccount::setRowId(1);
    // Checked before any timing, so a short archive stops the run with status 1. It also builds
    // the pages here, outside the measured loops.
    if (!writeArchive() || QMBRContactsViewController::contactsOfCurrentAccount().size() != size_t(kPages * kPerPage)) {
        std::fprintf(stderr, "bench_contacts: the archive does not hold the %d users\n", kPages * kPerPage);
        return 1;
    }
    std::printf("contacts: %d pages, %d users, %zu bytes of JSON\n", kPages, kPages * kPerPage, pageBytes());
    corvana::bench::RatioReporter reporter({
        {"BM_ContactsArchive_Read1600Users", "BM_Simdjson_ReadEightPages", "", kBar},
    });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
