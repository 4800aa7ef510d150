#pragma once
// Replacing the service's shortened links in a tweet's text by what the row shows in their place.
//
// Each link entity names one place in the text, so each is replaced once, in one pass over the
// original text: a replacement is never searched again, so a short link that occurs inside another
// link's display text cannot multiply the text, and the result is never longer than the text plus
// the replacements (all of which come from the same reply).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QMBRShortLinks {

struct Edit {
    std::string url;          // the short link as it stands in the text
    std::string replacement;  // what takes its place
    // Where the entity says the link starts, in code points of this text (the service counts code
    // points). A hint that does not point at the link (indices of another form of the text, or of its
    // escaped form) is ignored and the link is looked for instead.
    std::optional<size_t> at;
};

// The text with each edit's link replaced once: at its hinted place when the link stands there, else
// at the first occurrence no other edit has taken. Edits whose link is empty or not found change
// nothing; overlapping places go to the edit that claimed them first (hinted edits before searched ones,
// then list order).
std::string apply(std::string_view text, const std::vector<Edit>& edits);

// Every occurrence of `what` replaced by `by`, in one pass (replacements are not searched again).
std::string replaceAll(std::string_view text, std::string_view what, std::string_view by);

// Where the service's own short links live: the deployment's "twitter.shortLinkBase" (a local stand-in
// of the service names itself there), "https://t.co" when unset. No "/" at its end.
std::string serviceBase();
// Whether the link is one of the service's short links: the base and "/" at its start, its scheme
// written either way and its address in any case.
bool isServiceLink(std::string_view link);

}  // namespace QMBRShortLinks
