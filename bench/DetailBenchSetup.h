#pragma once
// What the detail benchmarks share: a full tweet (a reply with counts, a quoted tweet with a photo,
// a long-tweet link and a translation offer, so every part of the page is built), and the account,
// window size and colours a detail screen needs, with the service on a closed port (the refresh a
// detail asks for on opening finds nobody listening and ends at once).
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/foundation/Date.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"

namespace corvana::bench {

inline std::shared_ptr<QMBRMessage> detailBenchTweet() {
    auto message = QMBRMessage::init();
    const std::string text =
        "@carl Thanks for the long read about <markup> & \"quotes\" at https://example.com/a/b?c=d, "
        "@dora @eve #reading #books\nSecond line with an emoji \xF0\x9F\x98\x80 and more words to fill it up.";
    message->setStatusId("1234567890123456789");
    message->setName("Ada Byron");
    message->setScreenName("ada");
    message->setText(text);
    message->setTextDisplay(text);
    message->setTimestamp(kit::Date(1767225600));
    message->setSourceLink("<a href=\"https://apps.example/corvana\" rel=\"nofollow\">Corvana</a>");
    message->setSource("Corvana");
    message->setIn_reply_to_status_id("99");
    message->setIn_reply_to_screen_name("carl");
    message->setRetweetCount("1234");
    message->setFavoriteCount("56789");
    message->setLang("de");
    message->setTl("http://tl.gd/abc123");
    auto quoted = QMBRMessage::init();
    quoted->setScreenName("quoted");
    quoted->setText("The quoted tweet's own text with a link https://example.org/x");
    quoted->setTextDisplay(quoted->text());
    quoted->setMedia({"https://pbs.example/photo.jpg"});
    message->setEmbeddedStatusId("555");
    message->setQt(quoted);
    return message;
}

inline void setUpDetailScreens() {
    static bool done = false;
    if (done) return;
    done = true;
    kit::RunLoop::main().attachToCurrentThread();
    kit::deployment::setOverride("twitter.apiBase", "http://127.0.0.1:1");
    kit::deployment::setOverride("twitter.consumerKey", "k");
    kit::deployment::setOverride("twitter.consumerSecret", "s");
    if (!QMBRAccount::storeToken({"token", "secret"})) std::abort();
    QMBRAccount::resetSharedInstance();
    QMBRAccount::sharedInstance().setScreenName("alice");
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
}

}  // namespace corvana::bench
