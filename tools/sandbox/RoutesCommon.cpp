/*
 * Turns base64 form text into bytes and plain text into markup-safe text, keeping no state between
 * calls.
 */
#include "tools/sandbox/RoutesCommon.h"

#include <openssl/evp.h>

#include <cctype>

namespace sandbox {

std::string base64Decode(const std::string& text) {
    std::string clean;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) clean.push_back(c);
    }
    // Four characters decode to three bytes; the extra three leave room for a partial group.
    std::string out(clean.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return {};
    out.resize(static_cast<size_t>(n));
    // EVP_DecodeBlock counts padding as zero bytes, so these are cut off: "TQ==" decodes to three
    // bytes, loses two and leaves "M".
    size_t pad = 0;
    while (pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
    out.resize(out.size() - std::min(pad, out.size()));
    return out;
}

std::string escapeMarkup(const std::string& text, bool quotes) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Without quotes, the case falls through and the character is copied unchanged.
            case '"':
                if (quotes) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace sandbox
