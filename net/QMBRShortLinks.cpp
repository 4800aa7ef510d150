#include "net/QMBRShortLinks.h"

#include <algorithm>
#include <cstdint>
#include <map>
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
        while (codePoint < target && byte < text.size()) {
            // Continuation bytes belong to the code point before them.
            ++byte;
            while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80) ++byte;
            ++codePoint;
        }
        if (codePoint == target && byte < text.size()) out[index] = byte;
    }
    return out;
}

class Claims {
public:
    bool free(size_t begin, size_t end) const {
        auto next = m_taken.lower_bound(begin);
        if (next != m_taken.end() && next->first < end) return false;
        if (next != m_taken.begin() && std::prev(next)->second.first > begin) return false;
        return true;
    }
    void take(size_t begin, size_t end, const std::string* replacement) { m_taken[begin] = {end, replacement}; }
    const std::map<size_t, std::pair<size_t, const std::string*>>& all() const { return m_taken; }

private:
    std::map<size_t, std::pair<size_t, const std::string*>> m_taken;  // begin -> end, replacement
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
    for (const auto& [begin, taken] : claims.all()) size = size - (taken.first - begin) + taken.second->size();
    out.reserve(size);
    size_t copied = 0;
    for (const auto& [begin, taken] : claims.all()) {
        out.append(text.substr(copied, begin - copied));
        out.append(*taken.second);
        copied = taken.first;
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
