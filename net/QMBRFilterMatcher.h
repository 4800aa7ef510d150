#pragma once
// Applying mute rules to freshly read tweets: the switches that say where rules apply, and a rule set
// prepared once (keywords folded, expressions compiled) so a page of tweets is tested without compiling
// anything per tweet.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Regex.h"
#include "model/QMBRFilter.h"

class QMBRMessage;

// The global switches of the filters screen, read from the standard user defaults.
struct QMBRFilterSwitches {
    bool useFilter = false;            // rules apply to every read
    bool filterHome = false;           // ... to reads for the home timeline
    bool filterMention = false;        // ... for the mentions screen
    bool filterList = false;           // ... for list timelines
    bool filterDM = false;             // ... for the direct-message screens
    bool blockRetweets = false;        // drop every retweet, whatever the screen
    bool blockDefaultAvatars = false;  // drop every author still showing the default profile photo

    static QMBRFilterSwitches read();
    // Whether the rules apply to a read made for that kind of screen.
    bool rulesApply(QMBRFilterScope scope) const;
    // The two blocks that act whatever the scope: the message is a retweet (blockRetweets), or its author
    // has the default photo (blockDefaultAvatars; for a retweet, the retweeter).
    bool blocks(const QMBRMessage& message) const;
};

class QMBRFilterMatcher {
public:
    explicit QMBRFilterMatcher(const std::vector<std::shared_ptr<QMBRFilter>>& filters);

    bool empty() const { return m_rules.empty(); }
    size_t size() const { return m_rules.size(); }
    // True when at least one rule matches the message.
    bool matches(const QMBRMessage& message) const;

    // One rule against one message (prepares the rule on the way; for repeated tests keep a matcher).
    static bool filterMatches(const QMBRFilter& filter, const QMBRMessage& message);

    // Whether the code point's full case folding holds an ASCII character ("ß" folds to "ss", KELVIN SIGN
    // to "k"): a case-insensitive expression may match such a character with ASCII letters.
    static bool foldsIntoAscii(char32_t c);

    // What every match of an expression holds: one of `anyOf` at least (ASCII, lowered for a
    // case-insensitive expression). `exact` when the expression is nothing but those texts as
    // alternatives, so that holding one is matching. Nullopt when the expression is not simple enough
    // to tell.
    struct Literals {
        std::vector<std::string> anyOf;
        bool exact = false;
    };
    static std::optional<Literals> requiredLiterals(std::string_view pattern, bool caseInsensitive);

private:
    enum class Kind { Keyword, Source, User, None };
    struct Rule {
        Kind kind = Kind::None;
        std::string value;  // keyword (folded unless case-sensitive), lower-cased source, or screen name
        bool caseSensitive = false;
        bool wholeWord = false;
        int32_t position = QMBRFilter::Anywhere;
        // Whole-word keywords and regular expressions; empty when the pattern does not compile, in which
        // case the rule matches nothing.
        std::optional<kit::Regex> pattern;
        bool usesPattern = false;
        // For an expression: texts one of which every match holds, tried before the expression.
        std::optional<Literals> literals;
    };
    struct Subject;
    static Rule prepare(const QMBRFilter& filter);
    static bool ruleMatches(const Rule& rule, Subject& subject);

    std::vector<Rule> m_rules;
};
