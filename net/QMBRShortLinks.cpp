#include "net/QMBRShortLinks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Text.h"

namespace QMBRShortLinks {
namespace {

// A tweet has a handful of links: their bookkeeping stays on the stack up to this many, and only a reply
// with more takes memory from the heap.
constexpr size_t kOnStack = 16;

template <class T>
class Scratch {
public:
    explicit Scratch(size_t n, T fill = T()) : m_size(n) {
        if (n > kOnStack) m_heap.assign(n, fill);
        else std::fill_n(m_local.begin(), n, fill);
    }
    T* begin() { return n() > kOnStack ? m_heap.data() : m_local.data(); }
    T* end() { return begin() + m_size; }
    T& operator[](size_t i) { return begin()[i]; }
    size_t n() const { return m_size; }

private:
    size_t m_size;
    std::array<T, kOnStack> m_local{};
    std::vector<T> m_heap;
};

// The byte offset of each hinted code point, in one walk over the text (npos past its end).
void byteOffsets(std::string_view text, const std::vector<Edit>& edits, Scratch<size_t>& out) {
    Scratch<std::pair<size_t, size_t>> wanted(edits.size());  // code point, edit index
    size_t count = 0;
    for (size_t i = 0; i < edits.size(); ++i) {
        if (edits[i].at) wanted[count++] = {*edits[i].at, i};
    }
    std::sort(wanted.begin(), wanted.begin() + count);
    size_t byte = 0, codePoint = 0;
    for (size_t w = 0; w < count; ++w) {
        const auto [target, index] = wanted[w];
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
}

// The places taken so far, in text order (a tweet has a handful; a sorted list beats a tree). At most
// one per edit.
class Claims {
public:
    struct Claim {
        size_t begin = 0, end = 0;
        const std::string* replacement = nullptr;
    };
    explicit Claims(size_t capacity) : m_taken(capacity) {}
    bool free(size_t begin, size_t end) {
        const size_t next = firstAtOrAfter(begin);
        if (next < m_count && m_taken[next].begin < end) return false;
        if (next > 0 && m_taken[next - 1].end > begin) return false;
        return true;
    }
    void take(size_t begin, size_t end, const std::string* replacement) {
        const size_t at = firstAtOrAfter(begin);
        if (at < m_count && m_taken[at].begin == begin) {
            m_taken[at] = {begin, end, replacement};
            return;
        }
        std::move_backward(m_taken.begin() + at, m_taken.begin() + m_count, m_taken.begin() + m_count + 1);
        m_taken[at] = {begin, end, replacement};
        ++m_count;
    }
    Claim* begin() { return m_taken.begin(); }
    Claim* end() { return m_taken.begin() + m_count; }

private:
    size_t firstAtOrAfter(size_t begin) {
        return size_t(std::lower_bound(m_taken.begin(), m_taken.begin() + m_count, begin,
                                       [](const Claim& c, size_t b) { return c.begin < b; }) -
                      m_taken.begin());
    }
    Scratch<Claim> m_taken;
    size_t m_count = 0;
};

}  // namespace

std::string apply(std::string_view text, const std::vector<Edit>& edits) {
    if (edits.empty()) return std::string(text);
    Claims claims(edits.size());
    Scratch<unsigned char> placed(edits.size(), 0);
    Scratch<size_t> hinted(edits.size(), std::string_view::npos);
    byteOffsets(text, edits, hinted);
    size_t unplaced = 0;
    for (size_t i = 0; i < edits.size(); ++i) {
        const std::string& url = edits[i].url;
        const size_t at = hinted[i];
        if (url.empty()) continue;
        if (at != std::string_view::npos && text.substr(at, url.size()) == url && claims.free(at, at + url.size())) {
            claims.take(at, at + url.size(), &edits[i].replacement);
            placed[i] = true;
        } else {
            ++unplaced;
        }
    }
    // The rest are looked for. Each link text is searched onward from where its last search stopped
    // (claims only grow, so nothing before that point can become free), and all searching together is
    // bounded, so a reply with thousands of entities that name no place costs a few passes at most.
    if (unplaced) {
        std::unordered_map<std::string_view, size_t> resumeAt;
        // With few edits, the first unplaced edit of the same link keeps the place for all of them.
        Scratch<size_t> resumeOf(edits.size(), 0);
        const bool few = edits.size() <= kOnStack;
        const size_t budget = 8 * text.size() + 65536;
        size_t searched = 0;
        for (size_t i = 0; i < edits.size() && searched < budget; ++i) {
            const std::string& url = edits[i].url;
            if (placed[i] || url.empty()) continue;
            size_t* resume = nullptr;
            if (few) {
                size_t first = 0;
                while (placed[first] || edits[first].url != url) ++first;
                resume = &resumeOf[first];
            } else {
                resume = &resumeAt[url];
            }
            size_t& from = *resume;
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
    }
    std::string out;
    size_t size = text.size();
    for (const auto& c : claims) size = size - (c.end - c.begin) + c.replacement->size();
    out.reserve(size);
    size_t copied = 0;
    for (const auto& c : claims) {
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

std::string serviceBase() {
    std::string base = kit::deployment::value("twitter.shortLinkBase", "https://t.co");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base.empty() ? "https://t.co" : base;
}

bool isServiceLink(std::string_view link) {
    // The base without its scheme, then "/": "t.co/", "127.0.0.1:8080/short/".
    const std::string base = kit::text::lowercase(serviceBase());
    const size_t scheme = base.find("://");
    const std::string rest = (scheme == std::string::npos ? base : base.substr(scheme + 3)) + "/";
    const std::string lowered = kit::text::lowercase(std::string(link));
    for (std::string_view prefix : {"https://", "http://"}) {
        if (lowered.starts_with(prefix) && std::string_view(lowered).substr(prefix.size()).starts_with(rest)) return true;
    }
    return false;
}

}  // namespace QMBRShortLinks
