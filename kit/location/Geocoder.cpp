/*
 * Turns a position into placemarks, either from a script held in process-wide state or from a web
 * service. A web request becomes a job: if no worker is running it starts one, otherwise it is
 * parked in a single waiting slot that the running worker empties before it stops. The worker
 * spaces out the lookups, parses each JSON reply and posts the result to the main thread. Failures
 * along the way collapse to an empty list, so callers see no separate error. One mutex guards the
 * maker and the scripted state, another the web queue, and completions run with neither held.
 */
#include "kit/location/Geocoder.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/UrlSession.h"

namespace kit {

namespace {

// Guards both the installed maker and the scripted state below. It is not recursive, so no maker
// or completion may be called while it is held.
std::mutex& geocoderLock() {
    static std::mutex m;
    return m;
}
Geocoder::Maker& geocoderMaker() {
    static Geocoder::Maker m;
    return m;
}

struct ScriptedGeocoderState {
    ScriptedGeocoder::Script script;
    std::vector<LocationFix> requests;
    std::deque<GeocodeCompletion> pending;
};
ScriptedGeocoderState& scripted() {
    static ScriptedGeocoderState s;
    return s;
}

}  // namespace

std::string Placemark::address(const std::string& key) const {
    auto it = addressDictionary.find(key);
    return it == addressDictionary.end() ? std::string() : it->second;
}

// The maker is copied under the lock and called outside it, so a maker may itself use setMaker or
// the scripted geocoder without deadlock. A maker that returns null falls through to the scripted
// geocoder.
std::shared_ptr<Geocoder> Geocoder::make() {
    Maker m;
    {
        std::lock_guard g(geocoderLock());
        m = geocoderMaker();
    }
    if (m) {
        if (auto out = m()) return out;
    }
    return std::make_shared<ScriptedGeocoder>();
}

void Geocoder::setMaker(Maker m) {
    std::lock_guard g(geocoderLock());
    geocoderMaker() = std::move(m);
}

void ScriptedGeocoder::setScript(Script s) {
    std::lock_guard g(geocoderLock());
    scripted().script = std::move(s);
}

std::vector<LocationFix> ScriptedGeocoder::requests() {
    std::lock_guard g(geocoderLock());
    return scripted().requests;
}

size_t ScriptedGeocoder::pendingCount() {
    std::lock_guard g(geocoderLock());
    return scripted().pending.size();
}

// Takes the oldest completion out of the queue first and runs it after the lock is released, on
// the calling thread. The completion may therefore start another request, which takes the same
// lock.
bool ScriptedGeocoder::answerNext(std::vector<Placemark> placemarks) {
    GeocodeCompletion done;
    {
        std::lock_guard g(geocoderLock());
        if (scripted().pending.empty()) return false;
        done = std::move(scripted().pending.front());
        scripted().pending.pop_front();
    }
    if (done) done(std::move(placemarks));
    return true;
}

void ScriptedGeocoder::reset() {
    std::lock_guard g(geocoderLock());
    scripted() = {};
}

// The request is recorded whether or not it can be answered. The script is read now, so a later
// setScript changes neither an answer already posted nor a request already parked in `pending`. An
// answer holding an empty list still counts as an answer and is posted.
void ScriptedGeocoder::reverseGeocodeLocation(const LocationFix& location, GeocodeCompletion done) {
    std::optional<std::vector<Placemark>> answer;
    {
        std::lock_guard g(geocoderLock());
        scripted().requests.push_back(location);
        answer = scripted().script.answer;
        if (!answer) {
            scripted().pending.push_back(std::move(done));
            return;
        }
    }
    // A real service never answers inside the request.
    RunLoop::main().post([done = std::move(done), answer = std::move(*answer)]() mutable {
        if (done) done(std::move(answer));
    });
}

// --- The web service ---

namespace {

std::string trimmedBase(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// Accepts a JSON number or a string holding one. The whole string must be consumed: "52.5" gives
// 52.5, while "52.5N" leaves `end` at the N and gives nothing, as do an empty string and "inf".
std::optional<double> coordinate(JsonValue v) {
    if (auto d = v.getDouble()) return *d;
    auto text = v.getString();
    if (!text || text->empty()) return std::nullopt;
    const std::string s(*text);
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Builds a placemark from one place object, or nothing when it carries an "error", has no
// "address" object, or yields no usable entry. Missing and empty names are left out of the
// dictionary, which keeps absence the one sign of "not known".
std::optional<Placemark> placemarkFrom(JsonValue place) {
    if (!place.isObject() || place["error"].type() != JsonType::Absent) return std::nullopt;
    const JsonValue address = place["address"];
    if (!address.isObject()) return std::nullopt;
    Placemark out;
    // Stores the first non-empty value in the order the names are listed: an address with both
    // "town" and "village" gets the town as its city.
    auto first = [&](const char* key, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            auto v = address[name].getString();
            if (v && !v->empty()) {
                out.addressDictionary[key] = std::string(*v);
                return;
            }
        }
    };
    // The service names a settlement by its size; all of them are the place's city here.
    first(Placemark::kCity, {"city", "town", "village", "municipality"});
    first(Placemark::kSubAdministrativeArea, {"county", "state_district"});
    first(Placemark::kState, {"state"});
    first(Placemark::kCountry, {"country"});
    if (auto code = address["country_code"].getString(); code && !code->empty()) {
        std::string upper(*code);
        // The cast matters because toupper is undefined for negative values other than EOF, which
        // a plain char above 127 can be. "de" becomes "DE".
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.addressDictionary[Placemark::kCountryCode] = upper;
    }
    if (auto name = place["display_name"].getString(); name && !name->empty())
        out.addressDictionary[Placemark::kName] = std::string(*name);
    if (out.addressDictionary.empty()) return std::nullopt;
    auto lat = coordinate(place["lat"]), lon = coordinate(place["lon"]);
    // Both halves are needed; with either one unreadable the location stays at its default of 0, 0
    // and the placemark is still returned for its names.
    if (lat && lon) out.location = {*lat, *lon};
    return out;
}

// Blocks the calling thread until the reply or the timeout, so it belongs on a worker. No reply, a
// status outside 200 to 299 and an unreadable body all come back as an empty list.
std::vector<Placemark> lookUp(const std::string& url, const std::string& userAgent, const std::string& languages) {
    if (url.empty()) return {};
    UrlRequest request;
    request.url = url;
    request.timeoutSeconds = WebGeocoder::kTimeoutSeconds;
    request.redirectPolicy = RedirectPolicy::Follow;
    request.headers.set("User-Agent", userAgent);
    request.headers.set("Accept", "application/json");
    // Places are named in the user's languages, as a system geocoder names them.
    if (!languages.empty()) request.headers.set("Accept-Language", languages);
    auto reply = UrlSession::fetchSync(request, WebGeocoder::kTimeoutSeconds);
    if (!reply) {
        log::debug("geocoder", "reverse lookup failed: " + reply.error().forLog());
        return {};
    }
    if (reply->response.statusCode / 100 != 2) {
        log::debug("geocoder", "reverse lookup answered " + std::to_string(reply->response.statusCode));
        return {};
    }
    return WebGeocoder::placemarksFromReply(reply->body);
}

// One lookup at a time for the whole process, spaced out: the public service counts requests per
// application. A request that finds one running waits for its turn; only the newest waiting one is
// kept, since whoever asked again no longer wants the older answer.
struct WebQueue {
    // Everything a lookup needs is copied in here, so the job does not depend on the geocoder that
    // made it staying alive.
    struct Job {
        std::string url;
        std::string userAgent;
        std::string languages;
        double minimumInterval = 0;
        GeocodeCompletion done;
    };
    std::mutex lock;
    bool running = false;
    std::optional<Job> waiting;
    std::chrono::steady_clock::time_point lastStart{};
};
WebQueue& webQueue() {
    static WebQueue q;
    return q;
}

void answerOnMain(GeocodeCompletion done, std::vector<Placemark> placemarks) {
    dispatch::toMain([done = std::move(done), placemarks = std::move(placemarks)]() mutable {
        if (done) done(std::move(placemarks));
    });
}

// The caller must already have set `running`. One worker task stays in this loop, taking over
// whatever job is waiting after each lookup, and clears `running` when there is none.
void runJobs(WebQueue::Job job) {
    dispatch::async([job = std::move(job)]() mutable {
        auto& q = webQueue();
        for (;;) {
            std::chrono::steady_clock::time_point earliest;
            {
                std::lock_guard g(q.lock);
                // The interval counts from the start of the previous lookup, not its end. With an
                // interval of 1 second, a lookup started at 10.0 and finished at 10.3 holds the
                // next one until 11.0. The sleep happens without the lock, so new requests can
                // still be parked meanwhile.
                earliest = q.lastStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(job.minimumInterval));
            }
            if (std::chrono::steady_clock::now() < earliest) std::this_thread::sleep_until(earliest);
            {
                std::lock_guard g(q.lock);
                q.lastStart = std::chrono::steady_clock::now();
            }
            answerOnMain(std::move(job.done), lookUp(job.url, job.userAgent, job.languages));
            // Checking the slot and clearing `running` must happen under one lock. Otherwise a
            // request could see `running` still true, park itself just after the check, and be
            // left with no worker to pick it up.
            std::lock_guard g(q.lock);
            if (!q.waiting) {
                q.running = false;
                return;
            }
            job = std::move(*q.waiting);
            // Moving the job out leaves the optional engaged, so it is reset; without that the
            // loop would run an emptied job next.
            q.waiting.reset();
        }
    });
}

}  // namespace

std::shared_ptr<WebGeocoder> WebGeocoder::make(std::string base, std::string userAgent, double minimumInterval) {
    return std::make_shared<WebGeocoder>(std::move(base), std::move(userAgent), minimumInterval);
}

WebGeocoder::WebGeocoder(std::string base, std::string userAgent, double minimumInterval)
    : m_base(trimmedBase(std::move(base))), m_userAgent(std::move(userAgent)), m_minimumInterval(minimumInterval) {}

std::string WebGeocoder::reverseURL(const std::string& base, const LocationFix& location) {
    const std::string b = trimmedBase(base);
    if (b.empty()) return {};
    char query[160];
    // Zoom 10 asks for the city around the position rather than the nearest house.
    std::snprintf(query, sizeof query, "/reverse?format=jsonv2&lat=%.6f&lon=%.6f&zoom=10&addressdetails=1",
                  location.latitude, location.longitude);
    return b + query;
}

// Takes either a single place object or an array of them. Unusable array elements are skipped
// without discarding the rest.
std::vector<Placemark> WebGeocoder::placemarksFromReply(const std::string& body) {
    auto doc = Json::parse(body);
    if (!doc) return {};
    std::vector<Placemark> out;
    const JsonValue root = doc->root();
    if (root.isArray()) {
        for (auto place : root.elements())
            if (auto p = placemarkFrom(place)) out.push_back(std::move(*p));
    } else if (auto p = placemarkFrom(root)) {
        out.push_back(std::move(*p));
    }
    return out;
}

// An empty address is answered at once through the main thread and never occupies the queue.
void WebGeocoder::reverseGeocodeLocation(const LocationFix& location, GeocodeCompletion done) {
    std::string languages;
    for (const auto& language : preferredLanguages()) languages += (languages.empty() ? "" : ", ") + language;
    WebQueue::Job job{reverseURL(m_base, location), m_userAgent, languages, m_minimumInterval, std::move(done)};
    if (job.url.empty()) {
        answerOnMain(std::move(job.done), {});
        return;
    }
    auto& q = webQueue();
    std::optional<WebQueue::Job> superseded;
    bool queued = false;
    {
        std::lock_guard g(q.lock);
        if (q.running) {
            // Takes out the older waiting job, if there is one, so that its completion is still
            // answered, with an empty list, once the lock is released.
            superseded = std::move(q.waiting);
            q.waiting = std::move(job);
            queued = true;
        } else {
            // Set before the worker starts and under the lock, so a second request arriving now
            // parks itself instead of starting a parallel worker.
            q.running = true;
        }
    }
    if (superseded) answerOnMain(std::move(superseded->done), {});
    if (!queued) runJobs(std::move(job));
}

}  // namespace kit
