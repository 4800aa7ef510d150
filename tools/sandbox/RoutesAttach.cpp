// The GIF services the compose screen's GIF picker searches, answering in their shapes: trending
// and search for each, with a key that must be present and right. The GIFs themselves are the
// sandbox's own animated media.
#include <functional>

#include <nlohmann/json.hpp>

#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// The same constants go into the settings text from attachDeployment and into the handlers' key
// checks, so changing a value here keeps both sides in agreement.
constexpr const char* kGiphyKey = "sandbox-giphy-key";
constexpr const char* kTenorKey = "sandbox-tenor-key";

// Which of the sandbox's GIFs answer a query: a stable choice by the text.
int64_t gifNumber(const std::string& query, int i) {
    // The remainder plus one keeps the number within 1 to 997. Each step of i moves it by 7919,
    // which is 940 modulo 997: if the hash leaves remainder 0, the first three numbers are 1, 941
    // and 884. The choice rests on std::hash, which promises equal results only within one run of
    // the program.
    return int64_t((std::hash<std::string>{}(query) + size_t(i) * 7919) % 997) + 1;
}

int limitOf(const Request& r, int fallback, int most) {
    // A limit below 1 gives the fallback, not 1, while one above the maximum is cut to it: for
    // Giphy, 0 gives 25 and 500 gives 100. The comparison is done in 64 bits, so a huge value is
    // capped before it is narrowed to int.
    const int64_t n = r.integer("limit", fallback);
    return int(n < 1 ? fallback : n > most ? most : n);
}

// Each service's renditions: the large one over the picker's 300,000-byte cap, the next below it.
nlohmann::json giphyItem(const std::string& base, int64_t n) {
    const std::string gif = base + "/media/tweet_video/" + std::to_string(n) + ".gif";
    const std::string mp4 = base + "/media/tweet_video/" + std::to_string(n) + ".mp4";
    // Every rendition points at the same file; only the stated size differs, and it is written as
    // a string here, where tenorItem writes numbers.
    auto rendition = [&](int64_t size) { return nlohmann::json{{"url", gif}, {"size", std::to_string(size)}, {"width", "480"}}; };
    nlohmann::json images{{"original", rendition(2100000)},
                          {"downsized_medium", rendition(250000)},
                          {"fixed_height", rendition(180000)},
                          {"fixed_width", rendition(150000)},
                          {"original_still", {{"url", base + "/media/tweet_video/" + std::to_string(n) + ".gif"}}}};
    // Added afterwards because the shared lambda builds all four renditions alike and only the
    // original carries an mp4.
    images["original"]["mp4"] = mp4;
    return {{"type", "gif"}, {"id", "sandbox" + std::to_string(n)}, {"images", images}};
}

nlohmann::json tenorItem(const std::string& base, int64_t n) {
    const std::string gif = base + "/media/tweet_video/" + std::to_string(n) + ".gif";
    nlohmann::json media{{"gif", {{"url", gif}, {"size", 2100000}, {"preview", gif}}},
                         {"mediumgif", {{"url", gif}, {"size", 250000}}},
                         {"tinygif", {{"url", gif}, {"size", 90000}}},
                         {"nanogif", {{"url", gif}, {"size", 30000}}},
                         {"mp4", {{"url", base + "/media/tweet_video/" + std::to_string(n) + ".mp4"}, {"size", 400000}}}};
    // The explicit array call makes media a list holding one object, whatever a bare pair of
    // braces would be taken for.
    return {{"id", std::to_string(n)}, {"media", nlohmann::json::array({media})}};
}

}  // namespace

// Gives four "name = value" lines, each ended by a newline. The bases stop before the version
// part, so a client adds "/v1/..." to reach the routes registered below.
std::string attachDeployment(const std::string& base) {
    return "giphy.apiBase = " + base + "/gifs/giphy\ngiphy.apiKey = " + kGiphyKey + "\ntenor.apiBase = " + base +
           "/gifs/tenor\ntenor.apiKey = " + kTenorKey + "\n";
}

void addAttachRoutes(Sandbox& s) {
    // The routes ask for no sign-in; the handlers check the service key themselves.
    const RouteOptions open{.auth = Auth::None, .family = "gifs", .limit = 1000};
    auto giphy = [&s](Request& r, bool trending) {
        // An absent or empty key gets 401 and a wrong one 403, whereas the Tenor handler answers
        // 401 for a wrong key.
        if (!r.has("api_key") || r.param("api_key").empty()) {
            return Response::json(R"({"message":"No API key found in request."})", 401);
        }
        if (r.param("api_key") != kGiphyKey) return Response::json(R"({"message":"Invalid authentication credentials"})", 403);
        const std::string q = trending ? std::string("trending") : r.param("q");
        nlohmann::json data = nlohmann::json::array();
        const int n = limitOf(r, 25, 100);
        // An empty search text skips the loop and gives a normal 200 answer with an empty list.
        // Searching for the word "trending" gives the same items as the trending route, since that
        // route uses the word as its query.
        for (int i = 0; i < n && !q.empty(); ++i) data.push_back(giphyItem(s.base(), gifNumber(q, i)));
        nlohmann::json out{{"data", data},
                           {"pagination", {{"total_count", data.size()}, {"count", data.size()}, {"offset", 0}}},
                           {"meta", {{"status", 200}, {"msg", "OK"}}}};
        return Response::json(out.dump());
    };
    s.route("GET", "/gifs/giphy/v1/gifs/trending", [giphy](Request& r) { return giphy(r, true); }, open);
    s.route("GET", "/gifs/giphy/v1/gifs/search", [giphy](Request& r) { return giphy(r, false); }, open);

    auto tenor = [&s](Request& r, bool trending) {
        if (r.param("key") != kTenorKey) return Response::json(R"({"error":"Invalid API key"})", 401);
        const std::string q = trending ? std::string("trending") : r.param("tag");
        nlohmann::json results = nlohmann::json::array();
        const int n = limitOf(r, 20, 50);
        // As with Giphy, an empty tag leaves the results empty rather than causing an error.
        for (int i = 0; i < n && !q.empty(); ++i) results.push_back(tenorItem(s.base(), gifNumber(q, i)));
        return Response::json(nlohmann::json{{"weburl", "https://tenor.com/"}, {"results", results}, {"next", "0"}}.dump());
    };
    s.route("GET", "/gifs/tenor/v1/trending", [tenor](Request& r) { return tenor(r, true); }, open);
    s.route("GET", "/gifs/tenor/v1/search", [tenor](Request& r) { return tenor(r, false); }, open);
}

}  // namespace sandbox
