/*
 * Turns a text into a flat list of links, each carrying its URL, its range and a shared pointer to
 * the text it was found in. The three searches run one after another over the same text and none
 * removes overlaps, so a caller picking a link by position can meet two at one place.
 */
#include "cells/HXLinkDetection.h"

#include "kit/foundation/Regex.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"

namespace HXLinkDetection {
namespace {

const kit::Regex& mentionPattern() {
    static const kit::Regex re = *kit::Regex::compile("(@[a-zA-Z0-9_]+)", kit::RegexCaseInsensitive);
    return re;
}

const kit::Regex& hashtagPattern() {
    static const kit::Regex re = *kit::Regex::compile("(#[\\p{L}\\p{N}_-]+)", kit::RegexCaseInsensitive);
    return re;
}

}  // namespace

std::vector<kit::MarkedLink> uriLinks(const std::shared_ptr<const std::string>& text) {
    return kit::UriScanner::scan(text);
}

std::vector<kit::MarkedLink> twitterLinks(const std::string& text) {
    auto parent = std::make_shared<const std::string>(text);
    std::vector<kit::MarkedLink> links = uriLinks(parent);
    if (text.empty()) return links;
    // The patterns match no white space, so the matched text needs no trimming.
    for (const auto& m : mentionPattern().allMatches(text)) {
        std::string matched = kit::utf16::substring(text, m.range());
        matched[0] = '@';  // the pattern matched an "@" there already; the URL is "@" and the name
        links.push_back({std::move(matched), m.range(), parent, kit::MarkedLink::Valid});
    }
    for (const auto& m : hashtagPattern().allMatches(text)) {
        const std::string matched = kit::utf16::substring(text, m.range());
        std::string url(1, '#');
        // Only the part after "#" is encoded, so the leading sign stays literal: "#café" becomes
        // "#caf%C3%A9", while the range still covers the tag as it is written in the text.
        url.append(kit::url::percentEncode(std::string_view(matched).substr(1), kit::url::CharacterSet::UrlLegal));
        links.push_back({std::move(url), m.range(), parent, kit::MarkedLink::Valid});
    }
    return links;
}

}  // namespace HXLinkDetection
