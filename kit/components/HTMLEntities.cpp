/*
 * Turns named, decimal and hexadecimal character references into UTF-8. decode goes from one
 * ampersand to the next, copies the plain text between them and gives each candidate body to
 * resolve, whose character appendUtf8 writes. Zero stands for no character, and then the ampersand
 * is kept as it is, so unknown or unfinished references pass through unchanged. Decoded output is
 * not read again: "&amp;lt;" becomes "&lt;".
 */
#include "kit/components/HTMLEntities.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kit::htmlentities {
namespace {

struct Named {
    std::string_view name;
    char32_t value;
};

// Sorted by name for binary search.
constexpr auto kNamed = [] {
    std::array<Named, 70> a = {{
        {"AElig", 0xC6},  {"Aacute", 0xC1}, {"Agrave", 0xC0}, {"Auml", 0xC4},   {"Ccedil", 0xC7},
        {"Eacute", 0xC9}, {"Egrave", 0xC8}, {"Ntilde", 0xD1}, {"Oacute", 0xD3}, {"Ouml", 0xD6},
        {"Uacute", 0xDA}, {"Uuml", 0xDC},   {"aacute", 0xE1}, {"acute", 0xB4},  {"aelig", 0xE6},
        {"agrave", 0xE0}, {"amp", '&'},     {"apos", '\''},   {"auml", 0xE4},   {"bdquo", 0x201E},
        {"brvbar", 0xA6}, {"bull", 0x2022}, {"ccedil", 0xE7}, {"cent", 0xA2},   {"copy", 0xA9},
        {"dagger", 0x2020}, {"deg", 0xB0},  {"divide", 0xF7}, {"eacute", 0xE9}, {"egrave", 0xE8},
        {"euml", 0xEB},   {"euro", 0x20AC}, {"gt", '>'},      {"hearts", 0x2665}, {"hellip", 0x2026},
        {"iacute", 0xED}, {"iexcl", 0xA1},  {"iquest", 0xBF}, {"laquo", 0xAB},  {"ldquo", 0x201C},
        {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", '<'},   {"mdash", 0x2014}, {"middot", 0xB7},
        {"nbsp", 0xA0},   {"ndash", 0x2013}, {"not", 0xAC},   {"ntilde", 0xF1}, {"oacute", 0xF3},
        {"ouml", 0xF6},   {"para", 0xB6},   {"plusmn", 0xB1}, {"pound", 0xA3},  {"quot", '"'},
        {"raquo", 0xBB},  {"rdquo", 0x201D}, {"reg", 0xAE},   {"rsaquo", 0x203A}, {"rsquo", 0x2019},
        {"sbquo", 0x201A}, {"sect", 0xA7},  {"szlig", 0xDF},  {"times", 0xD7},  {"trade", 0x2122},
        {"uacute", 0xFA}, {"uuml", 0xFC},   {"yen", 0xA5},    {"hArr", 0x21D4}, {"rarr", 0x2192},
    }};
    // Sorting at compile time lets a name be added anywhere in the list, as long as the array size
    // is raised with it. Case counts: "Auml" and "auml" are separate entries.
    std::sort(a.begin(), a.end(), [](const Named& x, const Named& y) { return x.name < y.name; });
    return a;
}();

// Writes one to four bytes by the size of the value; 0x20AC becomes E2 82 AC. It checks no range
// itself and relies on resolve for that.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The character a reference body (between "&" and ";") stands for; 0 when none.
char32_t resolve(std::string_view body) {
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        std::string_view digits = body.substr(hex ? 2 : 1);
        // Eight digits fit 32 bits even in hexadecimal, so the sum below cannot wrap. Leading
        // zeros count towards the limit.
        if (digits.empty() || digits.size() > 8) return 0;
        uint32_t v = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return 0;
            v = v * (hex ? 16 : 10) + uint32_t(d);
        }
        // Surrogates and values above 0x10FFFF are not characters UTF-8 may encode, and zero is
        // taken as the sign of failure.
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
        return char32_t(v);
    }
    auto it = std::lower_bound(kNamed.begin(), kNamed.end(), body,
                               [](const Named& n, std::string_view key) { return n.name < key; });
    // The search gives the first name not below the body, so an unknown "foo" lands on "gt" and
    // must be compared.
    return it != kNamed.end() && it->name == body ? it->value : 0;
}

}  // namespace

std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text, i, amp - i);
        const size_t semi = text.find(';', amp + 1);
        // Bodies longer than 11 characters are not looked up; the longest numeric form, "#x" with
        // eight digits, needs 10.
        const char32_t c = (semi != std::string_view::npos && semi - amp <= 12)
                               ? resolve(text.substr(amp + 1, semi - amp - 1))
                               : 0;
        if (c) {
            appendUtf8(out, c);
            i = semi + 1;
        } else {
            out.push_back('&');
            // Steps over the ampersand alone, so a reference right behind it is still found:
            // "&&lt;" gives "&<".
            i = amp + 1;
        }
    }
    if (i < text.size()) out.append(text, i);
    return out;
}

}  // namespace kit::htmlentities
