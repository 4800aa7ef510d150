#pragma once
// Entity and percent coding for the XML readers and for query strings.
#include <optional>
#include <string>
#include <string_view>

class QMBRXMLHTTPEncoder {
public:
    // "&lt;" then "&gt;" then "&amp;" replaced, in that order, so "&amp;lt;" comes out as "&lt;".
    static std::string decodeXML(std::string_view text);
    // Percent-encoded UTF-8 with every character a URL does not allow escaped, and also each of
    // !*'();:@&=+$,/?%#[]<>.
    static std::string encodeHTTP(std::string_view text);
    // Every escape decoded as UTF-8, then a remaining "%26", "%2B" or "%3F" (text that was encoded
    // twice) turned into "&", "+" or "?". nullopt when the text is not valid percent-encoded UTF-8.
    static std::optional<std::string> decodeHTTP(std::string_view text);
};
