// The maker's theme server: three gallery pages whose entries are theme links ("/d/<id>"), the
// link itself (the theme's name as text), the theme's keyed archive at "/i/<id>", and the upload
// the theme editor sends. Two themes are there from the start; uploads join them.
#include <bit>
#include <map>
#include <cstring>
#include <mutex>
#include <variant>

#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// Largest decoded archive the upload handler accepts, 1 MiB. An archive of exactly this size still
// passes, because the check is for greater than. The upload route's body limit is twice this,
// since the multipart body carries headers and text parts besides the archive.
constexpr size_t kMostArchiveBytes = 1024 * 1024;

// ---- A small binary property list writer: the shapes a theme archive holds ----

struct PlistNode;
using PlistDict = std::vector<std::pair<std::string, PlistNode>>;
// The type is recursive: a dictionary holds nodes that may be dictionaries again. This works
// because PlistDict is a vector, which may be named while its element type is still incomplete. A
// vector also keeps the entries in the order they were listed, and that order is the one written.
struct PlistNode {
    std::variant<bool, int64_t, double, std::string, PlistDict> value;
};

// Writes in two passes. add() first gives each node an index, then encode() turns each object into
// bytes that refer to others by index. The reference width depends on the total count, so nothing
// can be encoded until numbering is finished.
class BinaryPlist {
public:
    // Use a fresh writer for each archive: m_objects is not cleared, and the trailer names object
    // 0 as the root, which holds only if root is the first node added.
    std::string write(const PlistNode& root) {
        add(root);
        const size_t count = m_objects.size();
        // One-byte references reach indexes 0 to 255. Two bytes reach 65535, so a tree must stay
        // within 65536 objects.
        const int refSize = count < 256 ? 1 : 2;
        std::string out = "bplist00";
        std::vector<uint64_t> offsets;
        for (const auto& object : m_objects) {
            // The offset is taken before the object is appended, so it counts from the start of
            // the file with the 8-byte header included; the first object is at 8.
            offsets.push_back(out.size());
            out += encode(object, refSize);
        }
        const uint64_t tableAt = out.size();
        // The table begins after the last object, so its own position is larger than every offset
        // in it and a width that holds tableAt holds them all. A table at 300 needs 2 bytes per
        // offset.
        const int offsetSize = tableAt < 256 ? 1 : tableAt < 65536 ? 2 : 4;
        for (uint64_t offset : offsets) out += bigEndian(offset, offsetSize);
        // The trailer is always 32 bytes, as readers find it by counting back from the end of the
        // file: 6 zero bytes, the two widths, then object count, root index and table position at
        // 8 bytes each.
        out += std::string(6, '\0');
        out += char(offsetSize);
        out += char(refSize);
        out += bigEndian(count, 8) + bigEndian(0, 8) + bigEndian(tableAt, 8);
        return out;
    }

private:
    // Objects in the order they are written; a dictionary lists the indexes of its keys and values.
    struct Object {
        PlistNode node;
        std::vector<size_t> keys, values;
    };

    // Takes the lowest `bytes` bytes of v, highest first; anything above them is dropped, so the
    // caller must pick a wide enough size. bigEndian(300, 2) gives 0x01 0x2c.
    static std::string bigEndian(uint64_t v, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xff);
        return out;
    }

    // The kind sits in the high four bits and the length in the low four. The low value 15 means
    // that an integer object with the real length follows, here always an 8-byte one (0x13). A
    // 5-character string starts with 0x55; one of 22 characters starts with 0x5f 0x13 and then 22
    // in eight bytes.
    static std::string marker(int kind, size_t length) {
        if (length < 15) return std::string(1, char((kind << 4) | int(length)));
        return std::string(1, char((kind << 4) | 0xf)) + char(0x13) + bigEndian(length, 8);
    }

    // Numbers a node before its children, so a parent's index is lower than theirs. Equal strings
    // are not merged: each use of "UIRed" becomes its own object.
    size_t add(const PlistNode& node) {
        const size_t index = m_objects.size();
        m_objects.push_back({node, {}, {}});
        if (const auto* dict = std::get_if<PlistDict>(&node.value)) {
            // The child indexes are gathered in locals and stored through m_objects[index]
            // afterwards, because the recursive add() calls grow m_objects and would invalidate a
            // reference held across them.
            std::vector<size_t> keys, values;
            for (const auto& [key, value] : *dict) keys.push_back(add(PlistNode{key}));
            for (const auto& [key, value] : *dict) values.push_back(add(value));
            m_objects[index].keys = std::move(keys);
            m_objects[index].values = std::move(values);
        }
        return index;
    }

    // The order of the tests doesn't matter, as a variant holds one alternative; what remains
    // after the four is a dictionary. Its entries are written as all key references, then all
    // value references, so both lists must have the same length and order.
    static std::string encode(const Object& object, int refSize) {
        const auto& v = object.node.value;
        if (const auto* b = std::get_if<bool>(&v)) return std::string(1, char(*b ? 0x09 : 0x08));
        if (const auto* i = std::get_if<int64_t>(&v)) return std::string(1, char(0x13)) + bigEndian(uint64_t(*i), 8);
        if (const auto* d = std::get_if<double>(&v)) return std::string(1, char(0x23)) + bigEndian(std::bit_cast<uint64_t>(*d), 8);
        if (const auto* s = std::get_if<std::string>(&v)) return marker(0x5, s->size()) + *s;  // ASCII only
        std::string out = marker(0xD, object.keys.size());
        for (size_t k : object.keys) out += bigEndian(k, refSize);
        for (size_t k : object.values) out += bigEndian(k, refSize);
        return out;
    }

    std::vector<Object> m_objects;
};

struct Rgb {
    int r, g, b;
};

PlistNode color(Rgb c) {
    // Channels go from 0..255 to the 0..1 range: a green of 169 becomes about 0.663. Dividing by
    // 255.0 rather than 255 keeps the fraction. Alpha is fixed at 1.0, so the colours are opaque.
    return PlistNode{PlistDict{{"UIColorComponentCount", PlistNode{int64_t(4)}},
                               {"UIRed", PlistNode{c.r / 255.0}},
                               {"UIGreen", PlistNode{c.g / 255.0}},
                               {"UIBlue", PlistNode{c.b / 255.0}},
                               {"UIAlpha", PlistNode{1.0}},
                               {"$class", PlistNode{std::string("UIColor")}}}};
}

// A theme's keyed archive as the app writes it: every colour field, the two flags, title, creator.
std::string themeArchive(const std::string& title, const std::string& creator, bool dark, Rgb back, Rgb row, Rgb text,
                         Rgb accent) {
    PlistDict theme{{"title", PlistNode{title}},
                    {"creator", PlistNode{creator}},
                    {"isDark", PlistNode{dark}},
                    {"isDarkNavBar", PlistNode{dark}}};
    // Four colours are spread over 27 fields; only highlightTextColor is fixed, at white. The key
    // spellings, "timelineSeperatorColor" among them, are data in the archive, so correcting one
    // changes what is written.
    const std::pair<const char*, Rgb> colours[] = {
        {"homeColorTop", row},        {"homeColorBottom", row},     {"mentionColorTop", row},
        {"mentionColorBottom", row},  {"dmColorTop", row},          {"dmColorBottom", row},
        {"timelineSeperatorColor", back}, {"textColor", text},      {"highlightTextColor", {255, 255, 255}},
        {"timeColor", accent},        {"composeColorTop", row},     {"composeColorBottom", row},
        {"composeTextColor", text},   {"navBarColor", accent},      {"linkColor", accent},
        {"mentionTextColor", accent}, {"dmTextColor", accent},      {"timelineBackground", back},
        {"annotationColor", accent},  {"homeNameColor", text},      {"mentionNameColor", text},
        {"dmNameColor", text},        {"textMention", text},        {"textDm", text},
        {"timeMention", accent},      {"timeDm", accent},           {"navBarBackground", back},
    };
    for (const auto& [key, rgb] : colours) theme.emplace_back(key, color(rgb));
    theme.emplace_back("$class", PlistNode{std::string("QMBRTheme")});
    PlistNode top{PlistDict{{"$archiver", PlistNode{std::string("CorvanaKeyedArchive")}},
                            {"$version", PlistNode{int64_t(1)}},
                            {"$root", PlistNode{std::move(theme)}}}};
    // The tree comes to 395 objects: 7 for the outer dictionary with its keys and values, 64 for
    // the theme's 32 entries, and 12 inside each of the 27 colours. References are therefore two
    // bytes wide.
    return BinaryPlist().write(top);
}

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned: with a signed char a byte such as 0xd5 would be negative
    // and index before the digits. Here it gives "d5".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reverses toHex and expects its output. A lone last digit is ignored, and std::stoi throws on a
// pair that doesn't start with a hex digit.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string themesBase(Sandbox& s) { return s.base() + "/services/themes"; }

// The archive is kept as hex because its column is TEXT and the bytes include zeros; themeRow
// hands back that hex form, and the reader has to pass it through fromHex.
int64_t addTheme(Sandbox& s, const std::string& title, const std::string& creator, const std::string& archive) {
    s.store().exec("INSERT INTO sandbox_themes(title, creator, archive, created_at) VALUES(?, ?, ?, ?)",
                   {title, creator, toHex(archive), s.now()});
    return s.store().scalar("SELECT MAX(id) FROM sandbox_themes");
}

// The query must select id, title and creator in that order, because the rows are read by
// position.
Response page(Sandbox& s, const std::string& heading, const std::string& sql, const std::vector<Bind>& binds) {
    const std::string base = themesBase(s);
    std::string items;
    for (const auto& row : s.store().rows(sql, binds)) {
        items += "<li><a href=\"" + base + "/d/" + row[0] + "\">" + escapeMarkup(row[1], true) + "</a> by " +
                 escapeMarkup(row[2], true) + "</li>\n";
    }
    // Reached when an author filter matches nobody; the unfiltered galleries have at least the two
    // starting themes.
    if (items.empty()) items = "<li>No themes yet.</li>\n";
    const std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + heading +
        "</title><style>body{font:16px sans-serif;margin:16px}li{margin:10px 0}</style></head><body><h1>" + heading +
        "</h1><p><a href=\"" + base + "/top/\">Top</a> | <a href=\"" + base + "/recent/\">Recent</a> | <a href=\"" +
        base + "/user/\">By author</a></p><ul>\n" + items + "</ul></body></html>";
    return Response::text(200, html, "text/html;charset=utf-8");
}

std::optional<std::vector<std::string>> themeRow(Sandbox& s, const std::string& id) {
    // atoll reads leading digits and gives 0 when there are none. Ids start at 1, so "abc" finds
    // no row and the caller answers 404.
    auto rows = s.store().rows("SELECT title, archive FROM sandbox_themes WHERE id = ?", {int64_t(std::atoll(id.c_str()))});
    if (rows.empty()) return std::nullopt;
    return rows[0];
}

// The upload's parts. The app writes them with single line feeds between headers and data (as
// the theme server always took them), which a strict CRLF reader would miss; both are read here.
std::map<std::string, std::string> uploadParts(const Request& r) {
    std::map<std::string, std::string> parts;
    const size_t at = r.contentType.find("boundary=");
    if (at == std::string::npos) return parts;
    std::string boundary = r.contentType.substr(at + 9);
    // Later parameters are cut off before the quotes are removed, since the closing quote must be
    // the last character by then: "abc"; charset=x becomes "abc" and then abc.
    if (auto end = boundary.find_first_of("; "); end != std::string::npos) boundary.erase(end);
    if (boundary.size() > 1 && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    const std::string& body = r.body;
    size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the end of the whole body.
        if (body.compare(pos, 2, "--") == 0) break;
        if (body.compare(pos, 2, "\r\n") == 0) pos += 2;
        else if (body.compare(pos, 1, "\n") == 0) pos += 1;
        size_t headerEnd = body.find("\n\n", pos);
        size_t crlfEnd = body.find("\r\n\r\n", pos);
        size_t dataAt;
        // The earlier of the two blank lines ends the headers. The archive is binary and may
        // contain either sequence itself, so a later match could lie inside the data.
        if (crlfEnd != std::string::npos && (headerEnd == std::string::npos || crlfEnd < headerEnd)) {
            headerEnd = crlfEnd;
            dataAt = crlfEnd + 4;
        } else if (headerEnd != std::string::npos) {
            dataAt = headerEnd + 2;
        } else {
            break;
        }
        // The delimiter is looked for together with the line feed before it, which keeps that line
        // feed out of the data. A part with no delimiter after it is dropped as incomplete.
        const size_t next = body.find("\n" + delimiter, dataAt);
        if (next == std::string::npos) break;
        size_t dataEnd = next;
        if (dataEnd > dataAt && body[dataEnd - 1] == '\r') --dataEnd;
        const std::string headers = body.substr(pos, headerEnd - pos);
        const size_t nameAt = headers.find("name=\"");
        if (nameAt != std::string::npos) {
            const size_t nameEnd = headers.find('"', nameAt + 6);
            // In a header such as name="theme"; filename="x" the first match is the field name,
            // although "filename" contains the same text. If two parts share a name, the later one
            // wins.
            if (nameEnd != std::string::npos) parts[headers.substr(nameAt + 6, nameEnd - nameAt - 6)] = body.substr(dataAt, dataEnd - dataAt);
        }
        // Skips only the line feed, so pos is on the delimiter again, as the top of the loop
        // expects.
        pos = next + 1;
    }
    return parts;
}

// The store opens when the sandbox starts, after the routes are added: the theme tables and the two
// first themes are made on the first request that needs them.
void ensureThemes(Sandbox& s) {
    // Without the lock, two first requests at once could both count zero themes and both add the
    // starting pair.
    static std::mutex lock;
    std::lock_guard guard(lock);
    s.store().exec(
        "CREATE TABLE IF NOT EXISTS sandbox_themes(id INTEGER PRIMARY KEY, title TEXT, creator TEXT, archive TEXT, "
        "created_at REAL)");
    s.store().exec("CREATE TABLE IF NOT EXISTS sandbox_theme_fetches(theme_id INTEGER)");
    // Tells a new store from a used one, so the starting themes are added once; in a new table
    // they get ids 1 and 2.
    if (s.store().scalar("SELECT COUNT(*) FROM sandbox_themes") > 0) return;
    addTheme(s, "Midnight Harbour", "alice",
             themeArchive("Midnight Harbour", "alice", true, {18, 24, 38}, {28, 36, 56}, {226, 232, 240}, {94, 169, 255}));
    addTheme(s, "Meadow", "bob",
             themeArchive("Meadow", "bob", false, {232, 240, 226}, {250, 253, 246}, {30, 40, 30}, {58, 128, 60}));
}

}  // namespace

void addThemeRoutes(Sandbox& s) {
    // The gallery's addresses end in "/"; the bare forms answer too. The top page lists the most
    // downloaded first: the sandbox counts archive fetches.
    const Handler top = [&s](Request&) {
        ensureThemes(s);
        // A theme that was never fetched counts 0 and still appears. Equal counts fall back to the
        // lower id, which keeps the order stable.
        return page(s, "Top Themes",
                    "SELECT t.id, t.title, t.creator FROM sandbox_themes t ORDER BY (SELECT COUNT(*) FROM "
                    "sandbox_theme_fetches f WHERE f.theme_id = t.id) DESC, t.id",
                    {});
    };
    const Handler recent = [&s](Request&) {
        ensureThemes(s);
        // Themes created at the same clock value are ordered by the higher id, the later insert.
        return page(s, "Recent Themes", "SELECT id, title, creator FROM sandbox_themes ORDER BY created_at DESC, id DESC", {});
    };
    const Handler byAuthor = [&s](Request& r) {
        ensureThemes(s);
        if (r.has("name")) {
            return page(s, "Themes by " + r.param("name"),
                        "SELECT id, title, creator FROM sandbox_themes WHERE creator = ? COLLATE NOCASE ORDER BY id",
                        {r.param("name")});
        }
        return page(s, "Themes by Author", "SELECT id, title, creator FROM sandbox_themes ORDER BY creator COLLATE NOCASE, id", {});
    };
    // Registers six routes, each name with and without the final slash.
    for (const auto& [name, handler] : {std::pair{"top", top}, std::pair{"recent", recent}, std::pair{"user", byAuthor}}) {
        for (const char* end : {"/", ""})
            s.route("GET", std::string("/services/themes/") + name + end, handler, {.auth = Auth::None});
    }
    s.route("GET", "/services/themes/d/:id", [&s](Request& r) {
        ensureThemes(s);
        auto row = themeRow(s, r.capture("id"));
        if (!row) return Response::text(404, "Not found");
        return Response::text(200, (*row)[0]);
    }, {.auth = Auth::None});
    s.route("GET", "/services/themes/i/:id", [&s](Request& r) {
        ensureThemes(s);
        auto row = themeRow(s, r.capture("id"));
        if (!row) return Response::text(404, "Not found");
        // Only the archive address adds a fetch row; opening "/d/<id>" leaves the top order as it
        // was. The id is parsed as in themeRow, so the row counts for the theme just found.
        s.store().exec("INSERT INTO sandbox_theme_fetches(theme_id) VALUES(?)", {int64_t(std::atoll(r.capture("id").c_str()))});
        return Response::text(200, fromHex((*row)[1]), "application/x-plist");
    }, {.auth = Auth::None});
    // The editor's upload: title and screen name as text parts, the archive as the file part
    // "theme", behind an OAuth Echo of the uploader's account. The reply is the theme's address.
    s.route("POST", "/services/themes/uploadTheme.php", [&s](Request& r) {
        ensureThemes(s);
        // Recorded before the checks, so uploads refused below are in the record too.
        s.store().record("themes", r.method, "/uploadTheme.php", r.body);
        auto parts = uploadParts(r);
        // operator[] adds an empty string for an absent part, so missing and empty parts both get
        // the 400. The references stay valid when parts["screenName"] inserts later, because a
        // std::map doesn't move its elements.
        const std::string& archive = parts["theme"];
        const std::string& title = parts["title"];
        if (archive.empty() || title.empty()) return Response::text(400, "Missing theme or title");
        if (archive.size() > kMostArchiveBytes || !archive.starts_with("bplist00"))
            return Response::text(415, "Not a theme archive");
        const int64_t id = addTheme(s, title, parts["screenName"], archive);
        return Response::text(200, themesBase(s) + "/d/" + std::to_string(id));
    }, {.auth = Auth::Echo, .bodyLimit = 2 * kMostArchiveBytes});
}

}  // namespace sandbox
