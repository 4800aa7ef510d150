#pragma once
// The tweet-text extraction the readers need: which screen names a tweet mentions, by the same rules
// the service uses to link them (so a reply's mention count agrees with what the service shows).
#include <string>
#include <string_view>
#include <vector>

namespace kit::twittertext {

// The screen names mentioned in the text, without "@", in text order, duplicates kept. A mention is
// "@" (or the full-width "＠") and 1 to 20 letters, digits or underscores, not preceded by a letter,
// digit or one of "_!#$%&*@＠" (except "RT"/"RT:" right before the sign), and not followed by another
// sign, an accented Latin letter or "://". "@name/list" mentions name.
std::vector<std::string> extractMentionedScreenNames(std::string_view text);

// One mention found by those rules: the screen name without its sign, and the byte range of the
// sign and the name in the text (a list's "/slug" is outside it).
struct Mention {
    std::string screenName;
    size_t start = 0;
    size_t end = 0;
};
std::vector<Mention> extractMentionsWithIndices(std::string_view text);

}  // namespace kit::twittertext
