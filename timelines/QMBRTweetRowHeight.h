#pragma once
// The height of a tweet row for a message at a text point size, line spacing and inline-photo mode:
// what a timeline screen gives its rows, for screens that show tweet rows outside one.
#include <cstdint>

class QMBRMessage;

namespace QMBRTweetRowHeight {

double heightForMessage(const QMBRMessage& message, bool containsMedia, int32_t fontSize, int32_t spacing,
                        int32_t inlinePhotos);

}  // namespace QMBRTweetRowHeight
