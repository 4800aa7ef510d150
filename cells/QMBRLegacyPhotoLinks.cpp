/*
 * Recognises links to a set of photo and video hosts by searching for substrings, and turns a page
 * link into an image URL by a chain of text replacements followed by suffixes. Host names come
 * from host(), which gives the deployment setting with the table's entry as default. isImage() and
 * convert() keep separate lists of patterns, so a new service has to be added to both. Nothing is
 * fetched here, and a link that matches no pattern comes back from convert() with only its
 * quotation marks removed.
 */
#include "cells/QMBRLegacyPhotoLinks.h"

#include <map>
#include <vector>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Text.h"

namespace QMBRLegacyPhotoLinks {

namespace {

const std::map<std::string, std::string>& defaults() {
    static const std::map<std::string, std::string> d = {
        {"twitpic.page", "twitpic.com"},          // A
        {"yfrog.page", "yfrog.com"},              // B
        {"twitrpix.page", "twitrpix.com"},        // C
        {"twitrpix.image", "img.twitrpix.com"},
        {"tweetphoto.page", "tweetphoto.com"},    // D
        {"tweetphoto.api", "tweetphotoapi.com"},
        {"pic.short", "pic.gd"},                  // E
        {"plixi.page", "plixi.com"},              // F
        {"lockerz.page", "lockerz.com"},          // G
        {"twitgoo.page", "twitgoo.com"},          // H
        {"imgly.page", "img.ly"},                 // I
        {"moby.short", "moby.to"},                // J
        {"moby.api", "api.mobypicture.com"},
        {"picplz.short", "picplz.com"},           // K
        {"picplz.image", "s.picplz.com"},
        {"instagram.short", "instagr.am"},        // L
        {"instagram.page", "instagram.com"},
        {"imgur.image", "i.imgur.com"},           // M
        {"flickr.page", "flic.kr"},               // N
        {"youtube.short", "youtu.be"},            // the video service
        {"youtube.web", "youtube.com"},
        {"twitter.photo", "pic.twitter.com"},     // the photo short links of tweets
        {"youtube.thumb", "img.youtube.com"},
    };
    return d;
}

// The search resumes after the inserted text, because several replacements contain the text they
// replace: "://twitpic.com/" becomes "://twitpic.com/show/thumb/", and searching from the same
// place again would never end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
}

// Only the searched text is lower-cased, so the needle has to be in lower case already.
bool has(const std::string& s, const std::string& needle) {
    return kit::text::lowercase(s).find(needle) != std::string::npos;
}

std::vector<std::string> markers() {
    const std::string l = host("instagram.page");
    return {std::string("://") + host("twitpic.page"),         std::string("://") + host("yfrog.page"),
            std::string("://") + host("twitrpix.page"),        std::string("://") + host("tweetphoto.page"),
            std::string("://") + host("twitgoo.page"),         std::string("://") + host("imgly.page"),
            std::string("://") + host("pic.short"),            std::string("://") + host("moby.short"),
            std::string("://") + host("picplz.short"),         std::string("://") + host("plixi.page") + "/p",
            std::string("://") + host("lockerz.page") + "/s",  std::string("://") + host("instagram.short") + "/p",
            std::string("://") + l + "/p",                     "://www." + l + "/p",
            std::string("://") + host("imgur.image") + "/",    std::string("://") + host("flickr.page") + "/",
            std::string("://") + host("youtube.short") + "/"};
}

std::string tpApi(const std::string& apiHost, const char* size, const std::string& urlPrefix) {
    return std::string("://") + apiHost + "/api/TPAPI.svc/imagefromurl?size=" + size + "&url=http" + urlPrefix;
}

std::string convert(const std::string& link, bool thumb) {
    std::string s = link;
    const char* tpSize = thumb ? "thumbnail" : "medium";
    const std::string a = std::string("://") + host("twitpic.page") + "/";
    replaceAll(s, a, a + (thumb ? "show/thumb/" : "show/full/"));
    const std::string yt = std::string("://") + host("youtube.short") + "/";
    replaceAll(s, yt, std::string("://") + host("youtube.thumb") + "/vi/");
    const std::string e = std::string("://") + host("pic.short") + "/";
    replaceAll(s, e, tpApi(host("tweetphoto.api"), tpSize, e));
    const std::string d = std::string("://") + host("tweetphoto.page") + "/";
    replaceAll(s, d, tpApi(host("tweetphoto.api"), tpSize, d));
    // Links of both plixi and lockerz go to this one API host, which follows the plixi setting.
    const std::string plixiApi = std::string("api.") + host("plixi.page");
    const std::string f = std::string("://") + host("plixi.page") + "/p/";
    replaceAll(s, f, tpApi(plixiApi, tpSize, f));
    const std::string g = std::string("://") + host("lockerz.page") + "/s/";
    replaceAll(s, g, tpApi(plixiApi, tpSize, g));
    replaceAll(s, std::string("://") + host("twitrpix.page") + "/",
               std::string("://") + host("twitrpix.image") + (thumb ? "/thumb/" : "/full/"));
    const std::string h = std::string("://") + host("twitgoo.page") + "/";
    replaceAll(s, h, h + (thumb ? "show/thumb/" : "show/img/"));
    const std::string j = std::string("://") + host("moby.short") + "/";
    // The page link has to be the last parameter, since the rest of the original link follows
    // directly after the replaced part.
    replaceAll(s, j,
               std::string("://") + host("moby.api") + std::string("?s=") + (thumb ? "thumbnail" : "medium") + "&format=plain&k=" +
                   kit::deployment::value("mobypicture.apiKey") + "&t=http" + j);
    const std::string i = std::string("://") + host("imgly.page") + "/";
    replaceAll(s, i, i + (thumb ? "show/thumb/" : "show/medium/"));
    const std::string kImage = std::string("://") + host("picplz.image") + "/pic_";
    replaceAll(s, std::string("://") + host("picplz.short") + "/", kImage);
    // Quotation marks go before the suffixes are added; a closing one left at the end of the link
    // would otherwise sit between the picture's id and its suffix.
    replaceAll(s, "\"", "");
    replaceAll(s, "\u201D", "");
    replaceAll(s, "\u201C", "");

    auto appendB = [&] {
        if (has(s, std::string("://") + host("yfrog.page"))) s += thumb ? ":small" : ":iphone";
    };
    auto appendVideo = [&] {
        if (has(s, host("youtube.thumb"))) {
            if (auto q = s.find('?'); q != std::string::npos) s.erase(q);
            s += thumb ? "/mqdefault.jpg" : "/hqdefault.jpg";
        }
    };
    auto appendN = [&] {
        if (has(s, std::string("://") + host("flickr.page") + "/")) s += ":480px";
    };
    // The size letter goes in front of the extension, so "abc.jpg" becomes "abcs.jpg" or
    // "abcl.jpg". A link without ".jpg" is left as it is.
    auto appendM = [&] {
        if (has(s, std::string("://") + host("imgur.image") + "/")) replaceAll(s, ".jpg", thumb ? "s.jpg" : "l.jpg");
    };
    auto appendL = [&] {
        const std::string l = host("instagram.page");
        if (has(s, std::string("://") + host("instagram.short") + "/p") || has(s, std::string("://") + l + "/p") ||
            has(s, "://www." + l + "/p"))
            s += thumb ? "media/?size=t" : "media/?size=m";
    };
    auto appendK = [&] {
        if (has(s, kit::text::lowercase(kImage))) s += thumb ? "_s.jpg" : "_l.jpg";
    };
    appendB();
    appendVideo();
    appendN();
    if (thumb) {
        appendL();
        appendK();
        appendM();
    } else {
        appendM();
        appendL();
        appendK();
    }
    return s;
}

}  // namespace

// A role that is not in the table has an empty default, so its value can come only from the
// deployment settings.
std::string host(const std::string& role) {
    auto it = defaults().find(role);
    return kit::deployment::value("legacyPhoto." + role, it == defaults().end() ? std::string() : it->second);
}

// Both sides are lower-cased, so a host configured with capitals still matches.
bool isImage(const std::string& link) {
    const std::string lowered = kit::text::lowercase(link);
    for (const auto& m : markers()) {
        if (lowered.find(kit::text::lowercase(m)) != std::string::npos) return true;
    }
    return false;
}

std::string convertImage(const std::string& link) { return convert(link, false); }
std::string convertImageThumb(const std::string& link) { return convert(link, true); }

}  // namespace QMBRLegacyPhotoLinks
