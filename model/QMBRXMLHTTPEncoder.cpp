/*
 * Turns entity-coded and percent-coded text back into plain text, and percent-encodes text for
 * URLs. No state is kept between calls: the percent coding itself is left to kit::url, and both
 * decoders finish with literal passes through replaceAll.
 */
#include "model/QMBRXMLHTTPEncoder.h"

#include "kit/foundation/Url.h"

namespace {

// Builds a new string rather than replacing in place: each pass sees only the previous pass's output.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // The search resumes just past each match, so inserted text is not scanned again. An empty
    // "from" would match at the same place for ever, so callers must pass a non-empty one.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

}  // namespace

std::string QMBRXMLHTTPEncoder::decodeXML(std::string_view text) {
    std::string out(text);
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&amp;", "&");
    return out;
}

std::string QMBRXMLHTTPEncoder::encodeHTTP(std::string_view text) {
    return kit::url::percentEncode(text, kit::url::CharacterSet::UrlLegal, "!*'();:@&=+$,/?%#[]<>");
}

std::optional<std::string> QMBRXMLHTTPEncoder::decodeHTTP(std::string_view text) {
    auto decoded = kit::url::percentDecode(text);
    if (!decoded) return std::nullopt;
    // These passes catch a second layer of encoding: "%2526" leaves percentDecode as "%26" and
    // becomes "&" here.
    replaceAll(*decoded, "%26", "&");
    replaceAll(*decoded, "%2B", "+");
    replaceAll(*decoded, "%3F", "?");
    return decoded;
}
