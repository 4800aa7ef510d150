#pragma once
// One link token of the tweet detail: a labelled action or link the detail's menus, media and
// routing read (the conversation, the retweeted tweet, a web link, a user, a location).
#include <memory>
#include <string>

struct QMBRURLPair2 {
    std::string text;        // the label
    std::string url;         // the link it stands for; empty for none
    std::string screenName;  // the user it names; empty for none
    std::string geo;         // a coordinate or place text of a location token
    std::string hash;
    std::string list;
    bool conversation = false;
    bool retweet = false;
    bool whoRetweet = false;
    int32_t replyCount = 0;

    // A mention of a user rather than a link.
    bool isMention() const { return !screenName.empty() && url.empty(); }
};
