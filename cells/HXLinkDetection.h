#pragma once
// Link detection of the tweet-text views, usable without a view: the message decoder and the tweet
// reader call it off screen, and the views run the same functions from their detectLinks.
#include <memory>
#include <string>
#include <vector>

#include "kit/components/UriScanner.h"

namespace HXLinkDetection {

// The plain text view's links: every URI the scanner finds, in its order.
std::vector<kit::MarkedLink> uriLinks(const std::shared_ptr<const std::string>& text);

// The tweet text view's links: the URIs first, then every @mention in text order, then every #hashtag
// in text order. A mention link's URL is "@name"; a hashtag link's is "#" and the tag percent-escaped as
// UTF-8. A hashtag inside a URL (a fragment) is both a URI link and a hashtag link.
std::vector<kit::MarkedLink> twitterLinks(const std::string& text);

}  // namespace HXLinkDetection
