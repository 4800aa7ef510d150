/*
 * Builds GIF search requests for two providers and turns their JSON replies into one common list
 * of items. The provider passed to requestURL() must also be passed to parseReply(), because the
 * two reply layouts differ. For the main GIF, renditions are tried in a fixed order and the first
 * one below the size cap is taken. Hosts and keys come from deployment values, and nothing here
 * sends a request.
 */
#include "compose/QMBRGifSearch.h"

#include <cctype>
#include <cstdlib>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"

namespace QMBRGifSearch {

namespace {

std::string base(const char* key, const char* fallback) {
    // A configured host may end in slashes; they are stripped because the paths appended later
    // start with one.
    std::string b = kit::deployment::value(key, fallback);
    while (b.ends_with('/')) b.pop_back();
    return b;
}

std::string str(const kit::JsonValue& v) { return std::string(v.getStringOrDefault()); }

// A size that may be written as a number or as decimal text.
std::optional<double> sizeOf(const kit::JsonValue& v) {
    if (v.isNumber()) return v.getDoubleOrDefault();
    if (v.isString()) {
        const std::string text = str(v);
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        // If strtod consumed nothing, the text holds no number and the size is unknown. Trailing
        // text is tolerated: "2048 bytes" gives 2048.
        if (end && end != text.c_str()) return d;
    }
    return std::nullopt;
}

// The url of the first rendition present whose size is below the cap, else the fallback's url.
std::string firstSmallEnough(const kit::JsonValue& renditions, std::initializer_list<const char*> order,
                             const char* fallback) {
    for (const char* name : order) {
        const auto r = renditions[name];
        if (!r.isObject()) continue;
        const auto size = sizeOf(r["size"]);
        // The size must be known and strictly below the cap; a rendition without a readable size
        // is passed over.
        if (size && *size < kMaxGifBytes) return str(r["url"]);
    }
    // The fallback's size is not checked, so this url may belong to a GIF above the cap.
    return str(renditions[fallback]["url"]);
}

}  // namespace

Provider currentProvider() {
    // Only the stored value 1 selects Tenor; any other value selects Giphy.
    return kit::UserDefaults::standardUserDefaults().integerForKey("gifProvider") == 1 ? Provider::Tenor : Provider::Giphy;
}

const std::vector<std::string>& reactionIndex() {
    // Built once on first use, so the returned reference stays valid between calls. The names keep
    // the prefix that displayTitle() removes.
    static const std::vector<std::string> names{
        "giphy_trending", "giphy_agree", "giphy_applause", "giphy_aww", "giphy_dance", "giphy_deal_with_it",
        "giphy_do_not_want", "giphy_eww", "giphy_eye_roll", "giphy_facepalm", "giphy_fist_bump", "giphy_good_luck",
        "giphy_goodbye", "giphy_happy_dance", "giphy_hearts", "giphy_high_five", "giphy_hug", "giphy_idk",
        "giphy_kiss", "giphy_mic_drop", "giphy_no", "giphy_omg", "giphy_oh_snap", "giphy_ok", "giphy_oops",
        "giphy_please", "giphy_popcorn", "giphy_smh", "giphy_scared", "giphy_seriously", "giphy_shocked",
        "giphy_shrug", "giphy_sigh", "giphy_slow_clap", "giphy_sorry", "giphy_thank_you", "giphy_thumbs_down",
        "giphy_thumbs_up", "giphy_want", "giphy_win", "giphy_wink", "giphy_yolo", "giphy_yawn", "giphy_yes",
        "giphy_you_got_this"};
    return names;
}

std::string displayTitle(const std::string& name, bool capitalise) {
    std::string rest = name;
    std::string lower;
    // substr copes with names shorter than six characters. The cast matters because tolower is
    // undefined for negative char values.
    for (char c : name.substr(0, 6)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "giphy_") rest = name.substr(6);
    bool start = true;
    for (char& c : rest) {
        if (c == '_') c = ' ';
        if (capitalise && start && c != ' ') c = char(std::toupper(static_cast<unsigned char>(c)));
        // Read after underscores have become spaces, so each new word is seen: "giphy_high_five"
        // becomes "high five", or "High Five" with capitalise.
        start = c == ' ';
    }
    return rest;
}

std::string requestURL(Provider provider, bool trending, const std::string& search) {
    using kit::url::escapeComponent;
    if (provider == Provider::Tenor) {
        std::string url = base("tenor.apiBase", "https://api.tenor.com") + (trending ? "/v1/trending" : "/v1/search") +
                          "?key=" + escapeComponent(kit::deployment::value("tenor.apiKey")) + "&limit=50";
        // The search text is used only when not trending. Escaping keeps characters such as "&"
        // from starting another parameter.
        if (!trending) url += "&tag=" + escapeComponent(search);
        return url;
    }
    std::string url = base("giphy.apiBase", "https://api.giphy.com") + (trending ? "/v1/gifs/trending" : "/v1/gifs/search") +
                      "?api_key=" + escapeComponent(kit::deployment::value("giphy.apiKey")) + "&limit=80";
    if (!trending) url += "&q=" + escapeComponent(search);
    return url;
}

std::optional<std::vector<Item>> parseReply(Provider provider, const std::string& body) {
    auto doc = kit::Json::parse(body);
    // nullopt means the reply was not a JSON object; a valid reply without results gives an empty
    // list instead.
    if (!doc || !doc->root().isObject()) return std::nullopt;
    std::vector<Item> items;
    if (provider == Provider::Tenor) {
        for (const auto& element : doc->root()["results"].elements()) {
            const auto media = element["media"];
            // A result without media is dropped, so the list can be shorter than the reply.
            if (!media.isArray() || media.size() == 0) continue;
            kit::JsonValue m;
            for (const auto& first : media.elements()) {
                // Only the first media entry is used; it holds the renditions read below.
                m = first;
                break;
            }
            Item item;
            item.video = str(m["mp4"]["url"]);
            item.smallGif = str(m["tinygif"]["url"]);
            item.thumbnail = str(m["gif"]["preview"]);
            item.gif = firstSmallEnough(m, {"gif", "mediumgif", "tinygif", "nanogif"}, "gif");
            items.push_back(std::move(item));
        }
        return items;
    }
    for (const auto& element : doc->root()["data"].elements()) {
        const auto images = element["images"];
        Item item;
        item.video = str(images["original"]["mp4"]);
        item.smallGif = str(images["fixed_width"]["url"]);
        item.thumbnail = str(images["original_still"]["url"]);
        // The original is preferred when it is below the cap, then the others in this order. If
        // none qualifies, the original's url is used after all.
        item.gif = firstSmallEnough(images,
                                    {"original", "downsized_medium", "fixed_height", "fixed_width", "fixed_height_small",
                                     "downsized_large", "downsized"},
                                    "original");
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace QMBRGifSearch
