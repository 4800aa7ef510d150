#pragma once
// Finding the links of a tweet's text without a view: the message decoder and the tweet readers store
// them in the record, and the text views run the same functions when they detect links themselves.
// Every step is linear in the length of the text.
#include <memory>
#include <string>
#include <vector>

#include "kit/components/UriScanner.h"

namespace kit::linkdetection {

// The plain text view's links: every URI the scanner finds, in its order.
std::vector<MarkedLink> uriLinks(const std::shared_ptr<const std::string>& text);

// The tweet text view's links: the URIs first, then every mention ("@" and one or more of a-z, A-Z, 0-9
// and "_") in text order, then every hashtag ("#" and one or more letters, digits, "_" or "-") in text
// order. A mention link's URL is "@name"; a hashtag link's is "#" and the tag percent-escaped as UTF-8. A
// hashtag inside a URL (a fragment) is both a URI link and a hashtag link.
std::vector<MarkedLink> twitterLinks(const std::string& text);

}  // namespace kit::linkdetection
