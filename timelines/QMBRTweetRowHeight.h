#pragma once
// The height of a tweet row for a message at a text point size, line spacing and inline-photo mode:
// what a timeline screen gives its rows, for screens that show tweet rows outside one.
#include <cstdint>
#include <optional>
#include <string>

#include "kit/graphics/Font.h"

class QMBRMessage;

namespace QMBRTweetRowHeight {

double heightForMessage(const QMBRMessage& message, bool containsMedia, int32_t fontSize, int32_t spacing,
                        int32_t inlinePhotos);

// What a row's texts are laid out with, as plain values read from the settings on the main thread.
struct TextSettings {
    double screenWidth = 0;
    std::string fontName;
    int32_t fontSize = 14;
    int32_t inlinePhotos = 0;
    bool autoLink = false;
    bool showHiddenMetadata = false;
    bool quotedTweets = false;
    std::optional<kit::Font> quoteFont;
};
// The settings as a timeline screen measures its rows with them now. Main thread only.
TextSettings currentTextSettings();

// Lays out the texts heightForMessage lays out for this message's row, into the text-height cache,
// so that measuring the row later finds them there. Touches nothing shared but that cache, so a
// worker that has just read the message may call it: measuring a busy stream's rows then costs the
// main thread little. Rows whose texts are measured another way are left alone.
void measureTextsAhead(const QMBRMessage& message, const TextSettings& settings);

}  // namespace QMBRTweetRowHeight
