// Read positions, as the maker's sync server and the outside position service keep them: one
// position per user and timeline ("timeline", "mentions", "messages" or any other name), however
// the client sent them. A client that stores the three at once and reads one back, or stores them
// one at a time and reads the three back, sees the same positions. A position never stored reads
// as "0"; the position service answers 404 when it holds none of the timelines asked for.
#include "tools/sandbox/OAuth.h"
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

int64_t userNamed(Store& st, const std::string& name) {
    auto u = st.userByName(name);
    return u ? u->id : 0;
}

std::optional<std::string> position(Store& st, int64_t user, const std::string& timeline) {
    auto rows = st.rows("SELECT value FROM service_state WHERE service = 'positions' AND user_id = ? AND key = ?",
                        {user, timeline});
    if (rows.empty()) return std::nullopt;
    return rows[0][0];
}

void setPositions(Store& st, int64_t user, const std::string& timelines, const std::string& ids) {
    const auto names = splitList(timelines);
    const auto values = splitList(ids);
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i].empty()) continue;
        st.exec("INSERT OR REPLACE INTO service_state(service, user_id, key, value) VALUES('positions', ?, ?, ?)",
                {user, names[i], values[i]});
    }
}

// The positions of the named timelines joined by ","; `any` tells whether one of them was ever stored.
std::string positions(Store& st, int64_t user, const std::string& timelines, bool* any = nullptr) {
    std::string out;
    const auto names = splitList(timelines);
    for (size_t i = 0; i < names.size(); ++i) {
        auto value = position(st, user, names[i]);
        if (any && value) *any = true;
        if (i > 0) out += ",";
        out += value.value_or("0");
    }
    return out;
}

void record(Sandbox& s, const std::string& service, const Request& r) {
    s.store().record(service, r.method, r.target.substr(r.target.find("/services/" + service) + 10 + service.size()),
                     r.body);
}

constexpr const char* kMainTimelines = "timeline,mentions,messages";

}  // namespace

void addSyncRoutes(Sandbox& s) {
    // The maker's server: setSync.php stores (h, n, d for the three timelines, or tl and tlv for one),
    // getSync.php answers the positions of tl (the three timelines when absent).
    s.route("GET", "/services/sync/setSync.php", [&s](Request& r) {
        record(s, "sync", r);
        Store& st = s.store();
        const int64_t user = userNamed(st, r.param("u"));
        if (r.has("tl")) {
            setPositions(st, user, r.param("tl"), r.param("tlv"));
        } else {
            setPositions(st, user, kMainTimelines, r.param("h") + "," + r.param("n") + "," + r.param("d"));
        }
        return Response::text(200, "OK");
    },
            {.auth = Auth::None});
    s.route("GET", "/services/sync/getSync.php", [&s](Request& r) {
        record(s, "sync", r);
        Store& st = s.store();
        const std::string timelines = r.has("tl") ? r.param("tl") : kMainTimelines;
        return Response::text(200, positions(st, userNamed(st, r.param("u")), timelines));
    },
            {.auth = Auth::None});

    // The outside position service: POST stores the body's ids for the collection's timelines, GET
    // answers them; 404 when none was stored.
    Handler lastRead = [&s](Request& r) {
        if (auto refused = s.checkEcho(r, false)) return *refused;
        record(s, "tweetmarker", r);
        Store& st = s.store();
        const int64_t user = userNamed(st, r.param("username"));
        if (r.method == "POST") {
            setPositions(st, user, r.param("collection"), oauth::decode(r.body, true));
            return Response::text(200, "OK");
        }
        bool any = false;
        const std::string value = positions(st, user, r.param("collection"), &any);
        if (!any) return Response::text(404, "");
        return Response::text(200, value);
    };
    s.route("GET", "/services/tweetmarker/v1/lastread", lastRead, {.auth = Auth::None});
    s.route("POST", "/services/tweetmarker/v1/lastread", lastRead, {.auth = Auth::None});
}

}  // namespace sandbox
