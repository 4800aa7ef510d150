#pragma once
// The reference several benchmarks measure against: laying out the texts of a page of 200 rows at
// the home list's width and text size 2, as the rows of a new page are measured.
#include <benchmark/benchmark.h>

#include <string>

#include "cells/HXCoreTextView.h"
#include "cells/TextHeightCache.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTimeline.h"

namespace corvana::bench {

// One round: every text of the page measured at the home list's width (text size 2 must be set).
inline void measurePageTextsOnce(const QMBRTimeline::Messages& page, const std::string& font) {
    double sum = 0;
    for (const auto& m : page) {
        sum += HXCoreTextView::measureFrameHeightForText(m->textDisplay(), font, 14, 1024 - 84 - 76, 1, 0);
    }
    benchmark::DoNotOptimize(sum);
}

inline void measurePageTexts(benchmark::State& state, const QMBRTimeline::Messages& page) {
    kit::UserDefaults::standardUserDefaults().setInteger(2, "fontSize");
    QMBRConfiguration::instance().reload();
    const std::string font = QMBRFonts::sharedInstance().fontName();
    for (auto _ : state) {
        // Laid out for real each round, as a new page's texts are: the heights of texts measured
        // before would come from a cache.
        state.PauseTiming();
        text_height_cache::clear();
        state.ResumeTiming();
        measurePageTextsOnce(page, font);
    }
}

}  // namespace corvana::bench
