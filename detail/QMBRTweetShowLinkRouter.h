#pragma once
// What a load in the tweet detail's page means: whether the page may go ahead, and which screen
// operation the tap stands for. Decided from the URL, how the load started, the shown tweet and
// its link tokens only, so every case can be tested as a table.
//
// Only a tapped link is routed: a load the page starts by itself (a script, a redirect, a refresh)
// never opens anything, and no page content can hand an application ("corvana:") link on.
#include <string>

#include "detail/QMBRTweetShowPage.h"
#include "kit/web/WebView.h"

class QMBRMessage;

struct QMBRTweetShowLinkAction {
    enum class Kind {
        None,
        ShowRetweeted,     // push a detail of the retweeted tweet
        Translate,         // the translate action
        WhoRetweeted,      // retweeters of `argument` (a status id)
        Favorites,         // likers of `argument`
        User,              // profile of `argument` (a screen name)
        Search,            // search for `argument`
        Conversation,      // the conversation of the tweet
        MentionedUsers,    // the users the tweet mentions
        StatusOnTwitter,   // the tweet's web page `argument`, opened by the browser setting
        ShowQuoted,        // push a detail of the quoted tweet
        List,              // list `argument` of owner `argument2`
        ShowStatusById,    // push a detail fetched by id `argument`
        Browser,           // the in-app browser with `argument`
        Picture,           // the picture viewer with `argument`
        OpenSystem,        // hand `argument` to the desktop
        FullTweet,         // expand long-tweet link `argument` in place
    };
    Kind kind = Kind::None;
    std::string argument;
    std::string argument2;

    bool operator==(const QMBRTweetShowLinkAction&) const = default;
};

struct QMBRTweetShowLinkDecision {
    kit::NavigationPolicy policy = kit::NavigationPolicy::Allow;
    QMBRTweetShowLinkAction action;
};

namespace QMBRTweetShowLinkRouter {

// The main page.
QMBRTweetShowLinkDecision routeMainPage(const kit::NavigationAction& navigation, const QMBRMessage& message,
                                        const QMBRTweetShowLinks& links);
// The link-preview page; `showsMoment` when it holds a moment's embed.
QMBRTweetShowLinkDecision routePreview(const kit::NavigationAction& navigation, bool showsMoment);
// The tweet's own page on the web site.
std::string statusOnTwitterUrl(const QMBRMessage& message);

}  // namespace QMBRTweetShowLinkRouter
