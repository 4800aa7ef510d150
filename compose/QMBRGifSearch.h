#pragma once
// What the GIF picker asks the chosen GIF service and how it reads the answers: the reaction index
// it opens on, the trending and search requests of the two services, and the renditions it takes
// from each result. The services' hosts and keys are deployment settings (no key is built in).
#include <optional>
#include <string>
#include <vector>

namespace QMBRGifSearch {

enum class Provider { Giphy, Tenor };
// The user default "gifProvider": 1 is Tenor, anything else Giphy.
Provider currentProvider();

struct Item {
    std::string gif;        // the rendition handed back (empty when the reply had none)
    std::string smallGif;   // shown in the grid
    std::string thumbnail;  // a still preview
    std::string video;      // an MP4 rendition
};

// The renditions below this many bytes are preferred, in each service's order.
constexpr double kMaxGifBytes = 300000;

// The 45 reaction names the picker opens on; the first one stands for the trending GIFs.
const std::vector<std::string>& reactionIndex();
// "giphy_mic_drop" -> "Mic Drop"; with capitalise off, "mic drop" (the text searched for).
std::string displayTitle(const std::string& name, bool capitalise = true);

// The full request address for the trending GIFs (empty search) or a search.
std::string requestURL(Provider provider, bool trending, const std::string& search = {});
// The items of a reply; nullopt when the reply is not a JSON object (nothing changes then).
std::optional<std::vector<Item>> parseReply(Provider provider, const std::string& body);

}  // namespace QMBRGifSearch
