#include "net/QMBRFilterMatcher.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

// Unicode lower case as kit::text::lowercase gives it, in one pass over the text: ASCII by hand and, in
// well-formed text, other characters by their simple mapping, except the two whose lower case is not
// that (I WITH DOT ABOVE and a sigma, which may be final), which leave it to the general path.
std::string lowered(std::string_view s) {
    std::string out(s.size(), '\0');
    size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80) break;
        out[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (i == s.size()) return out;
    if (!kit::text::isValidUtf8(s)) return kit::text::lowercase(s);
    out.resize(i);  // keeps the room for the whole text, which lowering seldom makes longer
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    for (auto at = static_cast<int32_t>(i); at < length;) {
        if (bytes[at] < 0x80) {
            // A run of ASCII copied at once, then lowered in place.
            int32_t end = at + 1;
            while (end < length && bytes[end] < 0x80) ++end;
            const size_t from = out.size();
            out.append(s.substr(size_t(at), size_t(end - at)));
            for (size_t k = from; k < out.size(); ++k) {
                if (out[k] >= 'A' && out[k] <= 'Z') out[k] = char(out[k] - 'A' + 'a');
            }
            at = end;
            continue;
        }
        const int32_t begin = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || c == 0x0130 || c == 0x03A3) return kit::text::lowercase(s);
        const UChar32 lower = u_tolower(c);
        if (lower == c) {
            out.append(s.substr(size_t(begin), size_t(at - begin)));
        } else {
            char units[U8_MAX_LENGTH];
            int32_t n = 0;
            U8_APPEND_UNSAFE(units, n, lower);
            out.append(units, size_t(n));
        }
    }
    return out;
}

std::string plainScreenName(std::string_view typed) {
    const auto first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    typed.remove_prefix(first);
    typed.remove_suffix(typed.size() - typed.find_last_not_of(" \t\r\n") - 1);
    if (typed.starts_with('@')) typed.remove_prefix(1);
    return std::string(typed);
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

// The parse behind requiredLiterals: a sequence of literal characters, escaped punctuation, classes,
// groups and quantifiers; anything else (inline flags, look-arounds, \Q, back references, non-ASCII)
// gives up.
class LiteralScan {
public:
    using Alternatives = std::vector<std::string>;
    LiteralScan(std::string_view pattern, bool fold) : m_p(pattern), m_fold(fold) {}

    std::optional<QMBRFilterMatcher::Literals> run() {
        bool exact = false;
        std::optional<Alternatives> best = alternation(&exact);
        if (m_failed || m_i != m_p.size() || !best) return std::nullopt;
        return QMBRFilterMatcher::Literals{std::move(*best), exact};
    }

private:
    // The alternatives whose shortest member is longest rule out the most texts.
    static size_t shortest(const Alternatives& a) {
        size_t n = SIZE_MAX;
        for (const auto& s : a) n = std::min(n, s.size());
        return n;
    }
    static void keepBetter(std::optional<Alternatives>& best, Alternatives candidate) {
        if (!best || shortest(candidate) > shortest(*best)) best = std::move(candidate);
    }

    // Branches split by "|" up to a ")" or the end: a match holds what one of the branches holds.
    std::optional<Alternatives> alternation(bool* exact) {
        Alternatives all;
        bool known = true, allPure = true;
        for (bool first = true; first || (!m_failed && m_i < m_p.size() && m_p[m_i] == '|'); first = false) {
            if (!first) ++m_i;
            bool pure = true;
            std::optional<Alternatives> branch = sequence(&pure);
            allPure = allPure && pure;
            if (branch && known) all.insert(all.end(), branch->begin(), branch->end());
            else known = false;
        }
        if (exact) *exact = known && allPure;
        if (!known) return std::nullopt;
        return all;
    }

    // Skips a bracketed class from its "[" (nested classes and escapes included).
    void skipClass() {
        size_t i = m_i + 1;
        if (i < m_p.size() && m_p[i] == '^') ++i;
        if (i >= m_p.size() || m_p[i] == ']') return fail();
        for (int depth = 1; i < m_p.size(); ++i) {
            const char c = m_p[i];
            if (c == '\\') {
                if (i + 1 >= m_p.size() || m_p[i + 1] == 'Q' || m_p[i + 1] == 'E') return fail();
                ++i;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                m_i = i + 1;
                return;
            }
        }
        fail();
    }

    // One literal run and the best of the mandatory groups; `pure` when it is a plain run and nothing else.
    std::optional<Alternatives> sequence(bool* pure) {
        std::optional<Alternatives> best;
        std::string run;
        *pure = true;
        const auto endRun = [&] {
            if (!run.empty()) keepBetter(best, {run});
            run.clear();
        };
        while (!m_failed && m_i < m_p.size() && m_p[m_i] != '|' && m_p[m_i] != ')') {
            const char c = m_p[m_i];
            std::optional<Alternatives> group;
            std::optional<char> literal;
            if (static_cast<unsigned char>(c) >= 0x80 || c < 0x20 || c == 0x7F) {
                fail();
            } else if (c == '(') {
                if (m_p.substr(m_i, 3) == "(?:") m_i += 3;
                else if (m_p.substr(m_i, 2) == "(?") return fail(), std::nullopt;
                else ++m_i;
                group = alternation(nullptr);
                if (m_failed || m_i >= m_p.size() || m_p[m_i] != ')') return fail(), std::nullopt;
                ++m_i;
            } else if (c == '[') {
                skipClass();
            } else if (c == '\\') {
                if (m_i + 1 >= m_p.size()) return fail(), std::nullopt;
                const char e = m_p[m_i + 1];
                if (static_cast<unsigned char>(e) >= 0x80 || e < 0x20) return fail(), std::nullopt;
                if (std::isalnum(static_cast<unsigned char>(e))) {
                    // Classes and anchors of one letter; any other escape is not followed here.
                    if (std::string_view("dDwWsSbBhHvVRXAzZGntrfea").find(e) == std::string_view::npos)
                        return fail(), std::nullopt;
                } else {
                    literal = e;
                }
                m_i += 2;
            } else if (c == '.' || c == '^' || c == '$') {
                ++m_i;
            } else if (c == '*' || c == '+' || c == '?' || c == '{' || c == '}' || c == ']') {
                return fail(), std::nullopt;
            } else {
                literal = c;
                ++m_i;
            }
            if (m_failed) return std::nullopt;
            // A following quantifier: may the atom be absent, or repeat?
            bool optional = false, quantified = false;
            if (m_i < m_p.size() && (m_p[m_i] == '*' || m_p[m_i] == '?' || m_p[m_i] == '+')) {
                optional = m_p[m_i] != '+';
                quantified = true;
                ++m_i;
            } else if (m_i < m_p.size() && m_p[m_i] == '{') {
                size_t i = m_i + 1, least = 0;
                bool digits = false;
                while (i < m_p.size() && std::isdigit(static_cast<unsigned char>(m_p[i]))) {
                    least = std::min<size_t>(least * 10 + size_t(m_p[i] - '0'), 1000);
                    digits = true;
                    ++i;
                }
                const size_t close = m_p.find('}', i);
                if (!digits || close == std::string_view::npos) return fail(), std::nullopt;
                for (size_t k = i; k < close; ++k) {
                    if (m_p[k] != ',' && !std::isdigit(static_cast<unsigned char>(m_p[k]))) return fail(), std::nullopt;
                }
                optional = least == 0;
                quantified = true;
                m_i = close + 1;
            }
            // Lazy and possessive forms match the same texts.
            if (quantified && m_i < m_p.size() && (m_p[m_i] == '?' || m_p[m_i] == '+')) ++m_i;
            if (literal && !optional) {
                run.push_back(m_fold && *literal >= 'A' && *literal <= 'Z' ? char(*literal - 'A' + 'a') : *literal);
                // A repeated character is held at least once; what follows may come after more of it.
                if (quantified) endRun();
            } else {
                endRun();
                if (group && !optional) keepBetter(best, std::move(*group));
            }
            if (!literal || quantified) *pure = false;
        }
        endRun();
        if (!best) *pure = false;
        return best;
    }

    void fail() { m_failed = true; }

    std::string_view m_p;
    bool m_fold;
    size_t m_i = 0;
    bool m_failed = false;
};

// Whether some character of the (valid or not) UTF-8 text may match ASCII letters without regard to
// case while not being ASCII itself; broken bytes count as such, to be safe.
bool holdsCharacterFoldingIntoAscii(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return true;
        char32_t c = b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) return true;
            c = (c << 6) | (t & 0x3F);
        }
        if (QMBRFilterMatcher::foldsIntoAscii(c)) return true;
        i += n;
    }
    return false;
}

}  // namespace

bool QMBRFilterMatcher::foldsIntoAscii(char32_t c) {
    // Every code point beyond ASCII whose full case folding holds an ASCII character.
    static constexpr char32_t kFolding[] = {0x00DF, 0x0130, 0x0149, 0x017F, 0x01F0, 0x1E96, 0x1E97,
                                            0x1E98, 0x1E99, 0x1E9A, 0x1E9E, 0x212A, 0xFB00, 0xFB01,
                                            0xFB02, 0xFB03, 0xFB04, 0xFB05, 0xFB06};
    return std::binary_search(std::begin(kFolding), std::end(kFolding), c);
}

std::optional<QMBRFilterMatcher::Literals> QMBRFilterMatcher::requiredLiterals(std::string_view pattern,
                                                                               bool caseInsensitive) {
    return LiteralScan(pattern, caseInsensitive).run();
}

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
    // Whether the folded text has no character that folds into ASCII, so that a case-insensitive
    // expression can only match ASCII letters in it as written.
    std::optional<bool> foldsPlainly;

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
    bool literalsDecide(bool caseSensitive) {
        if (caseSensitive) return true;
        if (!foldsPlainly) foldsPlainly = !holdsCharacterFoldingIntoAscii(folded());
        return *foldsPlainly;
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
        if (r.value.find_first_not_of(" \t\r\n") == std::string::npos) {
            r.kind = Kind::None;  // an empty keyword, or one of blanks alone (nearly every text), matches nothing
        } else if (r.wholeWord) {
            // Quoted so the keyword is literal whatever it holds ("\E" included); searched, not matched
            // whole, so a keyword on any line of the text counts.
            r.usesPattern = true;
            r.pattern = compiledPattern("\\b" + kit::Regex::quoted(r.value) + "\\b", kit::RegexUnicodeWordBoundaries);
        } else if (r.position != QMBRFilter::Start && r.position != QMBRFilter::End && f.regularExpression()) {
            r.usesPattern = true;
            r.pattern = compiledPattern(*f.statusText(), r.caseSensitive ? kit::RegexNone : kit::RegexCaseInsensitive);
            if (r.pattern) r.literals = requiredLiterals(*f.statusText(), !r.caseSensitive);
        }
    } else if (f.appSource()) {
        r.kind = f.appSource()->empty() ? Kind::None : Kind::Source;
        r.value = lowered(*f.appSource());
    } else if (f.screenName()) {
        // Typed as the service shows it ("@bob") or with a stray blank, the name is still the name.
        r.value = plainScreenName(*f.screenName());
        r.kind = r.value.empty() ? Kind::None : Kind::User;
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
            if (!r.pattern) return false;
            // Most expressions need some plain text, and most texts lack it: a search for it rules
            // them out without the expression (and without the text in UTF-16).
            if (r.literals && s.literalsDecide(r.caseSensitive)) {
                const auto holds = [&](const std::string& l) { return text.find(l) != std::string::npos; };
                if (std::none_of(r.literals->anyOf.begin(), r.literals->anyOf.end(), holds)) return false;
                if (r.literals->exact) return true;
            }
            if (!r.pattern->search(s.wide(r.caseSensitive))) return false;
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
