// A timeline archive of 251 rows: decoding (links detected again for every record) and encoding with
// the keyed archiver, against an independent library (libplist) reading the same file into its own tree
// and writing that tree back. kit's own property-list layer is measured against the same baselines.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include "bench/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/PropertyList.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

// The benchmark names below spell out 251 and the reporter in main looks them up as strings, so
// changing this count does not rename them. Decoding is checked against it, both in main and in
// the timed loop.
constexpr int kRows = 251;
// Bars, as multiples of libplist's time on the same bytes. Encoding measures 0.4-0.6 here on a loaded
// machine; the bar leaves room for slower memory.
constexpr double kDecodeBar = 4;
// Holds the whole step from message objects to bytes against libplist writing a tree it already
// has, so the two sides do not start from equal work.
constexpr double kEncodeBar = 1.5;
constexpr double kPlistReadBar = 2;
constexpr double kPlistWriteBar = 2;

// Builds one message purely from its index, so each run archives the same content. Row 0 gets id
// 1900000000000000000, and each later index lowers it by 1000. The tag goes only into the display
// name.
std::shared_ptr<QMBRMessage> tweet(int i, const std::string& tag) {
    auto m = QMBRMessage::init();
    const std::string id = std::to_string(1900000000000000000LL - int64_t(i) * 1000);
    m->setStatusId(id);
    m->setName("User " + std::to_string(i % 40) + " " + tag);
    m->setScreenName("user_" + std::to_string(i % 40));
    // Gives link detection a mention, a hashtag and two links to find in each record. The emoji is
    // outside ASCII, so the string cannot use the binary format's one-byte ASCII form.
    m->setText("@friend_" + std::to_string(i % 7) + " Reading about #topic" + std::to_string(i % 11) +
               " today, with notes at https://t.co/abc" + std::to_string(i) + " and a photo https://t.co/p" +
               std::to_string(i) + " 😀");
    m->setTextOriginal(m->text());
    m->setTextDisplay("Reading about #topic" + std::to_string(i % 11) + " today, with notes at example.com/notes/" +
                      std::to_string(i) + " cc @friend_" + std::to_string(i % 5));
    m->setTextOriginalDisplay(m->textDisplay());
    m->setSource("Corvana for iPad");
    m->setSourceLink("https://example.com/app");
    m->setRetweetCount(std::to_string(i * 3));
    m->setFavoriteCount(std::to_string(i * 7));
    m->setReplyCount(std::to_string(i % 9));
    m->setUserId(1000000 + i % 40);
    // Every third index is a reply, and both reply fields test the same condition so that they
    // agree: index 6 answers id 1800000000000000006 by friend_6, while index 7 leaves both empty.
    m->setIn_reply_to_status_id(i % 3 == 0 ? std::to_string(1800000000000000000LL + i) : "");
    m->setIn_reply_to_screen_name(i % 3 == 0 ? "friend_" + std::to_string(i % 7) : "");
    // Each index is 300 seconds older than the one before, so row 250 lies 75,000 seconds behind
    // row 0.
    m->setTimestamp(kit::Date(1767225600.0 - i * 300));
    m->setReplyType(i % 5);
    m->setStatus(i % 2);
    m->setProfile_image_url("https://pbs.example.com/profile_images/" + std::to_string(i % 40) + "/a_normal.jpg");
    m->setLang("en");
    // Every fourth message carries one image with one description, which keeps the two lists the
    // same length.
    if (i % 4 == 0) {
        m->setMedia({"https://pbs.example.com/media/" + id + ".jpg"});
        m->setMediaDescriptions({"a photo"});
        m->setContainsImage(true);
    }
    return m;
}

// Built on the first call and shared afterwards, so the encoding loop times archiving and not the
// making of messages.
const std::vector<std::shared_ptr<QMBRStatus>>& rows() {
    static const auto r = [] {
        std::vector<std::shared_ptr<QMBRStatus>> out;
        for (int i = 0; i < kRows; ++i) {
            auto m = tweet(i, "row");
            // Matches 1, 6, 11 and so on up to 246, which is 50 rows. This test and the quote test
            // are independent: 16, 51 and every 35th row after that pass both and carry two inner
            // messages.
            if (i % 5 == 1) {  // a retweet
                // The offset keeps inner ids apart from those of the rows: row 1 wraps index
                // 10001, whose id is 1899999999989999000. As 10000 is a multiple of 40, the inner
                // message has the same screen name and user id as its row.
                auto inner = tweet(i + 10000, "retweeted");
                m->setRtStatusId(inner->statusId());
                m->setRtScreenName(inner->screenName());
                m->setRt(inner);
                // 10000 is also a multiple of 4, so the row and its inner message either both have
                // an image or both have none. The image flag and descriptions already set on the
                // row therefore still fit the replaced list.
                m->setMedia(inner->media());
            }
            if (i % 7 == 2) {  // a quote
                auto quoted = tweet(i + 20000, "quoted");
                m->setEmbeddedStatusId(quoted->statusId());
                m->setQt(quoted);
            }
            out.push_back(QMBRStatus::initWithMessage(m));
        }
        return out;
    }();
    return r;
}

// The one input behind all six benchmarks and the byte count their throughput is based on. The
// first call does the encoding, so it has to come after main has registered the archive classes.
const std::vector<uint8_t>& archiveBytes() {
    static const auto b = *kit::KeyedArchiver::archivedDataWithRootObject(rows());
    return b;
}

// The archive as generic values, without turning them back into messages. It is the input for
// timing kit's writer alone and the reference for main's node count.
const kit::Value& plainPlist() {
    static const kit::Value v = *kit::PropertyList::fromBinary(archiveBytes());
    return v;
}

// libplist's tree of the same file, owned for the run.
plist_t libplistTree() {
    static const plist_t tree = [] {
        // Stays null if libplist rejects the bytes, which main tests before any benchmark runs.
        plist_t t = nullptr;
        const auto& bytes = archiveBytes();
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &t);
        return t;
    }();
    return tree;
}

// Values in a tree, containers included: the two readers must see the same number.
size_t countNodes(const kit::Value& v) {
    // A container counts itself plus its contents, and dictionary keys are left out: a dictionary
    // holding one array of two strings gives 1 + 1 + 2 = 4. The libplist overload has to count the
    // same way for main's comparison to hold.
    size_t n = 1;
    if (v.isArray())
        for (const auto& e : v.array()) n += countNodes(e);
    if (v.isDictionary())
        for (const auto& [key, e] : v.dictionary()) n += countNodes(e);
    return n;
}

size_t countNodes(plist_t node) {
    size_t n = 1;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) n += countNodes(plist_array_get_item(node, i));
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null value marks the end of the dictionary; the iterator gives no other sign here.
            if (!value) break;
            // libplist hands out a copy of the key that the caller must free, whereas the value
            // still belongs to the tree and must not be freed.
            std::free(key);
            n += countNodes(value);
        }
        std::free(it);
    }
    return n;
}

void BM_Archive_Decode251Rows(benchmark::State& state) {
    for (auto _ : state) {
        // The result lives inside the loop body, so destroying the decoded rows is part of the
        // measured time, just as the libplist baseline includes freeing its tree.
        auto decoded = kit::KeyedUnarchiver::unarchiveArrayWithData<QMBRStatus>(archiveBytes());
        if (decoded.size() != size_t(kRows)) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(archiveBytes().size()));
}
BENCHMARK(BM_Archive_Decode251Rows)->Unit(benchmark::kMillisecond);

void BM_Archive_Encode251Rows(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(rows());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(archiveBytes().size()));
}
BENCHMARK(BM_Archive_Encode251Rows)->Unit(benchmark::kMillisecond);

void BM_Libplist_Read(benchmark::State& state) {
    const auto& bytes = archiveBytes();
    for (auto _ : state) {
        plist_t tree = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &tree);
        if (!tree) state.SkipWithError("libplist cannot read the archive");
        benchmark::DoNotOptimize(tree);
        // Freed in every iteration, which keeps memory flat and matches the kit readers, whose
        // results are also destroyed inside the loop.
        plist_free(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Libplist_Read)->Unit(benchmark::kMillisecond);

void BM_Libplist_Write(benchmark::State& state) {
    for (auto _ : state) {
        char* out = nullptr;
        uint32_t length = 0;
        // The tree is already built by main's checks, so only serialising is timed. libplist
        // allocates the output buffer, which must go back through its own free function.
        plist_to_bin(libplistTree(), &out, &length);
        benchmark::DoNotOptimize(out);
        plist_to_bin_free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(archiveBytes().size()));
}
BENCHMARK(BM_Libplist_Write)->Unit(benchmark::kMillisecond);

void BM_PropertyList_Read(benchmark::State& state) {
    for (auto _ : state) {
        auto v = kit::PropertyList::fromBinary(archiveBytes());
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(archiveBytes().size()));
}
BENCHMARK(BM_PropertyList_Read)->Unit(benchmark::kMillisecond);

void BM_PropertyList_Write(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = kit::PropertyList::toBinary(plainPlist());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(archiveBytes().size()));
}
BENCHMARK(BM_PropertyList_Write)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Decoding reads the settings cache; keep the benchmark out of the user's own home.
    corvana::bench::BenchHome home;
    // Has to precede the first use of archiveBytes(), which both encodes and decodes the message
    // classes.
    QMBRRegisterArchiveClasses();
    // Besides checking the round trip, this first call fills the shared rows and archive, keeping
    // that one-time cost out of whichever benchmark runs first.
    if (kit::KeyedUnarchiver::unarchiveArrayWithData<QMBRStatus>(archiveBytes()).size() != size_t(kRows)) {
        std::fprintf(stderr, "bench_archive: the archive does not decode to its rows\n");
        return 1;
    }
    // The baseline must read all of what the archiver wrote, or it would measure a shorter walk.
    if (!libplistTree() || countNodes(libplistTree()) != countNodes(plainPlist())) {
        std::fprintf(stderr, "bench_archive: libplist reads %zu values of the archive's %zu\n",
                     libplistTree() ? countNodes(libplistTree()) : 0, countNodes(plainPlist()));
        return 1;
    }
    std::printf("archive: %d rows, %zu bytes\n", kRows, archiveBytes().size());
    // Each entry sets the first benchmark's time against the second's and holds the ratio to the
    // bar at its end. The names must match the registered functions exactly.
    corvana::bench::RatioReporter reporter({
        {"BM_Archive_Decode251Rows", "BM_Libplist_Read", "", kDecodeBar},
        {"BM_Archive_Encode251Rows", "BM_Libplist_Write", "", kEncodeBar},
        {"BM_PropertyList_Read", "BM_Libplist_Read", "(kit's reader alone)", kPlistReadBar},
        {"BM_PropertyList_Write", "BM_Libplist_Write", "(kit's writer alone)", kPlistWriteBar},
    });
    int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    // Must stay after the last use of the tree: libplistTree() keeps its static pointer, so a
    // later call would return freed memory.
    plist_free(libplistTree());
    return status;
}
