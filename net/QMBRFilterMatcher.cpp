#include "net/QMBRFilterMatcher.h"

#include <map>
#include <mutex>

#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRMessage.h"

QMBRFilterSwitches QMBRFilterSwitches::read() {
    const auto& d = kit::UserDefaults::standardUserDefaults();
    QMBRFilterSwitches s;
    s.useFilter = d.boolForKey("useFilter");
    s.filterHome = d.boolForKey("filterHome");
    s.filterMention = d.boolForKey("filterMention");
    s.filterList = d.boolForKey("filterList");
    s.filterDM = d.boolForKey("filterDM");
    s.blockRetweets = d.boolForKey("blockRetweets");
    s.blockDefaultAvatars = d.boolForKey("blockDefaultAvatars");
    return s;
}

bool QMBRFilterSwitches::rulesApply(QMBRFilterScope scope) const {
    if (useFilter) return true;
    switch (scope) {
    case QMBRFilterScope::HomeTimeline: return filterHome;
    case QMBRFilterScope::Mentions: return filterMention;
    case QMBRFilterScope::ListTimeline: return filterList;
    case QMBRFilterScope::DirectMessages: return filterDM;
    case QMBRFilterScope::None:
    case QMBRFilterScope::Other: return false;
    }
    return false;
}

bool QMBRFilterSwitches::blocks(const QMBRMessage& message) const {
    if (blockRetweets && !message.rtStatusId().empty()) return true;
    return blockDefaultAvatars &&
           message.profile_image_url().find("default_profile_images/default_profile") != std::string::npos;
}

namespace {

bool isAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Unicode lower case; plain ASCII (nearly every screen name and source, most tweets) without ICU.
std::string lowered(std::string_view s) {
    // Lowered while checked, in one pass over the text.
    std::string out(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80) return kit::text::lowercase(s);
        out[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return out;
}

bool sameScreenName(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }
    return kit::text::equals(a, b, kit::text::CaseInsensitive | kit::text::DiacriticInsensitive);
}

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The word-boundary rules never break between two ASCII letters or digits, so a keyword that begins (or
// ends) with one cannot match as a whole word where the text has one right before (or after) it. True
// when some occurrence is not hemmed in that way: only then is the expression worth asking.
bool mayStandAsWord(std::string_view text, std::string_view word) {
    const bool joinsBefore = isAsciiLetterOrDigit(word.front()), joinsAfter = isAsciiLetterOrDigit(word.back());
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        const bool hemmedBefore = joinsBefore && at > 0 && isAsciiLetterOrDigit(text[at - 1]);
        const bool hemmedAfter = joinsAfter && end < text.size() && isAsciiLetterOrDigit(text[end]);
        if (!hemmedBefore && !hemmedAfter) return true;
    }
    return false;
}

// The rules are read afresh for every page, but seldom change: their expressions are compiled once
// and shared (a compiled expression is safe to use from several threads).
std::optional<kit::Regex> compiledPattern(const std::string& pattern, kit::RegexOptions options) {
    static std::mutex lock;
    static std::map<std::pair<std::string, uint32_t>, std::optional<kit::Regex>> compiled;
    constexpr size_t kKept = 256;
    std::lock_guard guard(lock);
    auto key = std::pair{pattern, uint32_t(options)};
    if (auto it = compiled.find(key); it != compiled.end()) return it->second;
    std::optional<kit::Regex> re;
    if (auto made = kit::Regex::compile(pattern, options)) re = std::move(*made);
    if (compiled.size() >= kKept) compiled.clear();
    compiled.emplace(std::move(key), re);
    return re;
}

}  // namespace

// What the rules look at in one message, worked out once per message and only when a rule needs it.
struct QMBRFilterMatcher::Subject {
    const QMBRMessage& message;
    // The nested records live as long as the message, so plain pointers to them are enough.
    const QMBRMessage* inner = nullptr;  // the retweeted message for a retweet, else null (the message)
    const QMBRMessage* quoted = nullptr;
    std::optional<std::string> text, foldedText, foldedSource;
    // The tested text (folded or not) in UTF-16, for the expressions: converted once, not once per rule.
    // Broken bytes become U+FFFD a maximal subpart at a time, as in the expressions' own conversion.
    std::optional<std::u16string> wideText, wideFolded;

    explicit Subject(const QMBRMessage& m) : message(m) {
        if (!m.rtStatusId().empty()) inner = m.rt().get();
        const auto embedded = m.embeddedStatusId();
        if (embedded && !embedded->empty()) quoted = m.qt().get();
    }
    const QMBRMessage& innerMessage() const { return inner ? *inner : message; }
    // The retweeted (or own) text, then the quoted tweet's text after a blank.
    const std::string& testedText() {
        if (!text) {
            text = innerMessage().text();
            if (quoted) {
                const std::string q = quoted->text();
                if (!q.empty()) *text += " " + q;
            }
        }
        return *text;
    }
    const std::string& folded() {
        if (!foldedText) foldedText = lowered(testedText());
        return *foldedText;
    }
    const std::u16string& wide(bool caseSensitive) {
        std::optional<std::u16string>& w = caseSensitive ? wideText : wideFolded;
        if (!w) w = kit::utf16::fromUtf8(caseSensitive ? testedText() : folded());
        return *w;
    }
    const std::string& source() {
        if (!foldedSource) foldedSource = lowered(innerMessage().sourceLink());
        return *foldedSource;
    }
};

QMBRFilterMatcher::Rule QMBRFilterMatcher::prepare(const QMBRFilter& f) {
    Rule r;
    if (f.statusText()) {
        r.kind = Kind::Keyword;
        r.caseSensitive = f.caseSensitive();
        r.wholeWord = f.wholeWord();
        r.position = f.position();
        r.value = r.caseSensitive ? *f.statusText() : lowered(*f.statusText());
        if (r.value.empty()) {
            r.kind = Kind::None;  // an empty keyword matches nothing
        } else if (r.wholeWord) {
            // Quoted so the keyword is literal whatever it holds ("\E" included); searched, not matched
            // whole, so a keyword on any line of the text counts.
            r.usesPattern = true;
            r.pattern = compiledPattern("\\b" + kit::Regex::quoted(r.value) + "\\b", kit::RegexUnicodeWordBoundaries);
        } else if (r.position != QMBRFilter::Start && r.position != QMBRFilter::End && f.regularExpression()) {
            r.usesPattern = true;
            r.pattern = compiledPattern(*f.statusText(), r.caseSensitive ? kit::RegexNone : kit::RegexCaseInsensitive);
        }
    } else if (f.appSource()) {
        r.kind = f.appSource()->empty() ? Kind::None : Kind::Source;
        r.value = lowered(*f.appSource());
    } else if (f.screenName()) {
        r.kind = f.screenName()->empty() ? Kind::None : Kind::User;
        r.value = *f.screenName();
    }
    return r;
}

bool QMBRFilterMatcher::ruleMatches(const Rule& r, Subject& s) {
    switch (r.kind) {
    case Kind::Keyword: {
        const std::string& text = r.caseSensitive ? s.testedText() : s.folded();
        if (r.usesPattern) {
            // A whole-word match is first of all an occurrence that no letter or digit joins: most texts
            // are ruled out without the expression (whose word-boundary search is costly).
            if (r.wholeWord && !mayStandAsWord(text, r.value)) return false;
            if (!r.pattern || !r.pattern->search(s.wide(r.caseSensitive))) return false;
            if (!r.wholeWord) return true;
        }
        switch (r.position) {
        case QMBRFilter::Start: return text.starts_with(r.value);
        case QMBRFilter::End: return text.ends_with(r.value);
        default: return r.wholeWord || text.find(r.value) != std::string::npos;
        }
    }
    case Kind::Source: {
        const std::string& source = s.source();
        return !source.empty() && source.find(r.value) != std::string::npos;
    }
    case Kind::User: {
        // The whole name, so a rule for "bob" leaves "bobby" alone.
        const auto same = [&](const std::string& name) {
            return !name.empty() && sameScreenName(name, r.value);
        };
        if (same(s.message.screenName())) return true;
        // A retweet is muted by its own author or the retweeted one; the author of a tweet the retweeted
        // tweet quotes counts only for a quote that is not a retweet.
        if (!s.message.rtStatusId().empty()) return s.inner && same(s.inner->screenName());
        return s.quoted && same(s.quoted->screenName());
    }
    case Kind::None: return false;
    }
    return false;
}

QMBRFilterMatcher::QMBRFilterMatcher(const std::vector<std::shared_ptr<QMBRFilter>>& filters) {
    m_rules.reserve(filters.size());
    for (const auto& f : filters) {
        if (!f) continue;
        Rule r = prepare(*f);
        if (r.kind != Kind::None) m_rules.push_back(std::move(r));
    }
}

bool QMBRFilterMatcher::matches(const QMBRMessage& message) const {
    if (m_rules.empty()) return false;
    Subject subject(message);
    for (const Rule& r : m_rules) {
        if (ruleMatches(r, subject)) return true;
    }
    return false;
}

bool QMBRFilterMatcher::filterMatches(const QMBRFilter& filter, const QMBRMessage& message) {
    const Rule r = prepare(filter);
    Subject subject(message);
    return ruleMatches(r, subject);
}
