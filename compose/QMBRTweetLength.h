#pragma once
// The tweet-text length counter the composer shows and the send flow trusts: the service's weighted
// count (Latin and common punctuation weigh 1, everything else 2, an emoji sequence 2 whatever its
// code points), text normalised to NFC first, and every link counted at a fixed length for its scheme
// whatever its own length. Runs on every keystroke, so it is one pass with no allocation per character.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QMBRTweetLength {

// A link as the counter sees it, in UTF-8 byte offsets of the normalised text.
struct Link {
    size_t begin = 0;
    size_t end = 0;
    bool https = false;
};

// The links of a text (already normalised), in order: "http://" or "https://" and a host, or a bare
// host whose last label is a known top-level domain; host labels at most 63 characters.
std::vector<Link> links(std::string_view text);

// Weighted length of the text. httpLinkLength counts each http link and each link without a scheme,
// httpsLinkLength each https link.
int32_t length(std::string_view text, int32_t httpLinkLength, int32_t httpsLinkLength);

}  // namespace QMBRTweetLength
