#include "model/QMBRXMLHTTPEncoder.h"

#include "kit/foundation/Url.h"

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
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
    replaceAll(*decoded, "%26", "&");
    replaceAll(*decoded, "%2B", "+");
    replaceAll(*decoded, "%3F", "?");
    return decoded;
}
