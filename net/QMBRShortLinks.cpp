#include "net/QMBRShortLinks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace QMBRShortLinks {
namespace {

// The byte offset of each hinted code point, in one walk over the text (npos past its end).
std::vector<size_t> byteOffsets(std::string_view text, const std::vector<Edit>& edits) {
    std::vector<std::pair<size_t, size_t>> wanted;  // code point, edit index
    for (size_t i = 0; i < edits.size(); ++i) {
        if (edits[i].at) wanted.emplace_back(*edits[i].at, i);
    }
    std::sort(wanted.begin(), wanted.end());
    std::vector<size_t> out(edits.size(), std::string_view::npos);
    size_t byte = 0, codePoint = 0;
    for (const auto& [target, index] : wanted) {
        const auto continuation = [&](size_t at) {
            return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
        };
        while (codePoint < target && byte < text.size()) {
            // Eight ASCII bytes are eight code points.
            if (uint64_t word; target - codePoint >= 8 && byte + 8 <= text.size()) {
                std::memcpy(&word, text.data() + byte, sizeof word);
                if ((word & 0x8080808080808080ull) == 0) {
                    byte += 8;
                    codePoint += 8;
                    while (continuation(byte)) ++byte;  // stray ones belong to the code point before them
                    continue;
                }
            }
            // Continuation bytes belong to the code point before them.
            ++byte;
            while (continuation(byte)) ++byte;
            ++codePoint;
        }
        if (codePoint == target && byte < text.size()) out[index] = byte;
    }
    return out;
}

// The places taken so far, in text order (a tweet has a handful; a sorted list beats a tree).
class Claims {
public:
    struct Claim {
        size_t begin, end;
        const std::string* replacement;
    };
    bool free(size_t begin, size_t end) const {
        auto next = firstAtOrAfter(begin);
        if (next != m_taken.end() && next->begin < end) return false;
        if (next != m_taken.begin() && std::prev(next)->end > begin) return false;
        return true;
    }
    void take(size_t begin, size_t end, const std::string* replacement) {
        auto at = firstAtOrAfter(begin);
        if (at != m_taken.end() && at->begin == begin) *at = {begin, end, replacement};
        else m_taken.insert(at, {begin, end, replacement});
    }
    const std::vector<Claim>& all() const { return m_taken; }

private:
    std::vector<Claim>::const_iterator firstAtOrAfter(size_t begin) const {
        return std::lower_bound(m_taken.begin(), m_taken.end(), begin,
                                [](const Claim& c, size_t b) { return c.begin < b; });
    }
    std::vector<Claim>::iterator firstAtOrAfter(size_t begin) {
        return std::lower_bound(m_taken.begin(), m_taken.end(), begin,
                                [](const Claim& c, size_t b) { return c.begin < b; });
    }
    std::vector<Claim> m_taken;
};

}  // namespace

std::string apply(std::string_view text, const std::vector<Edit>& edits) {
    Claims claims;
    std::vector<bool> placed(edits.size(), false);
    const std::vector<size_t> hinted = byteOffsets(text, edits);
    for (size_t i = 0; i < edits.size(); ++i) {
        const std::string& url = edits[i].url;
        const size_t at = hinted[i];
        if (url.empty() || at == std::string_view::npos) continue;
        if (text.substr(at, url.size()) == url && claims.free(at, at + url.size())) {
            claims.take(at, at + url.size(), &edits[i].replacement);
            placed[i] = true;
        }
    }
    // The rest are looked for. Each link text is searched onward from where its last search stopped
    // (claims only grow, so nothing before that point can become free), and all searching together is
    // bounded, so a reply with thousands of entities that name no place costs a few passes at most.
    std::unordered_map<std::string_view, size_t> resumeAt;
    const size_t budget = 8 * text.size() + 65536;
    size_t searched = 0;
    for (size_t i = 0; i < edits.size() && searched < budget; ++i) {
        const std::string& url = edits[i].url;
        if (placed[i] || url.empty()) continue;
        size_t& from = resumeAt[url];
        while (from < text.size()) {
            const size_t found = text.find(url, from);
            searched += (found == std::string_view::npos ? text.size() : found + url.size()) - from;
            if (found == std::string_view::npos) {
                from = text.size();
                break;
            }
            from = found + url.size();
            if (claims.free(found, found + url.size())) {
                claims.take(found, found + url.size(), &edits[i].replacement);
                break;
            }
        }
    }
    std::string out;
    size_t size = text.size();
    for (const auto& c : claims.all()) size = size - (c.end - c.begin) + c.replacement->size();
    out.reserve(size);
    size_t copied = 0;
    for (const auto& c : claims.all()) {
        out.append(text.substr(copied, c.begin - copied));
        out.append(*c.replacement);
        copied = c.end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view by) {
    if (what.empty()) return std::string(text);
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, copied)) {
        out.append(text.substr(copied, at - copied));
        out.append(by);
        copied = at + what.size();
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

}  // namespace QMBRShortLinks
