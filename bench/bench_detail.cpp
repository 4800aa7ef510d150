// Generating the tweet detail page's document for a full tweet: a reply with a retweeter, counts,
// a quoted tweet, a long-tweet link and a translation offer, so every part of the document is
// built. Bar: at most 0.2 ms a tweet. The baseline is escaping the same text and copying a
// document-sized string, the least any generator has to do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "detail/QMBRTweetShowPage.h"
#include "kit/foundation/Locale.h"
#include "model/NSStringUtils.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"

namespace {

constexpr double kBarSeconds = 0.0002;

struct Fixture {
    std::shared_ptr<QMBRMessage> message = QMBRMessage::init();
    QMBRTweetShowPageSettings settings;
    std::string document;
    Fixture() {
        const std::string text =
            "@carl Thanks for the long read about <markup> & \"quotes\" at https://example.com/a/b?c=d, "
            "@dora @eve #reading #books\nSecond line with an emoji \xF0\x9F\x98\x80 and more words to fill it up.";
        message->setStatusId("1234567890123456789");
        message->setName("Ada Byron");
        message->setScreenName("ada");
        message->setText(text);
        message->setTextDisplay(text);
        message->setTimestamp(kit::Date(1767225600));
        message->setSourceLink("<a href=\"https://apps.example/corvana\" rel=\"nofollow\">Corvana</a>");
        message->setSource("Corvana");
        message->setIn_reply_to_status_id("99");
        message->setIn_reply_to_screen_name("carl");
        message->setRetweetCount("1234");
        message->setFavoriteCount("56789");
        message->setLang("de");
        message->setTl("http://tl.gd/abc123");
        auto quoted = QMBRMessage::init();
        quoted->setScreenName("quoted");
        quoted->setText("The quoted tweet's own text with a link https://example.org/x");
        quoted->setTextDisplay(quoted->text());
        quoted->setMedia({"https://pbs.example/photo.jpg"});
        message->setEmbeddedStatusId("555");
        message->setQt(quoted);
        settings.colors = QMBRTweetShowPage::colorsForTheme(QMBRColors::Light, QMBRColors::instance());
        document = QMBRTweetShowPage::htmlForTweet(*message, "bob", settings);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_EscapeAndCopyBaseline(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        std::string text = NSStringUtils::escapeHTML(f.message->text());
        std::string copy = f.document;
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_HtmlForTweet(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(QMBRTweetShowPage::htmlForTweet(*f.message, "bob", f.settings));
    state.counters["bytes"] = double(f.document.size());
}

BENCHMARK(BM_EscapeAndCopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HtmlForTweet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::ScopedLocale locale({.timeZone = "UTC", .locale = "en_US", .preferredLanguages = std::vector<std::string>{"en"}});
    std::printf("document: %zu bytes\n", fixture().document.size());
    bool missed = false;
    corvana::bench::RatioReporter reporter(
        {{"BM_HtmlForTweet", "BM_EscapeAndCopyBaseline", "(the whole document against escaping and copying)"}},
        [&](const corvana::bench::RatioReporter& r) {
            const double t = r.seconds("BM_HtmlForTweet");
            if (t <= 0) return;
            missed = t > kBarSeconds;
            std::printf("BM_HtmlForTweet: %.1f us per tweet (bar <= %.0f us)%s\n", t * 1e6, kBarSeconds * 1e6,
                        missed ? ": MISSED" : "");
        });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    return status != 0 ? status : missed ? 1 : 0;
}
