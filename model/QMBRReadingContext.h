#pragma once
// What reading a tweet needs to know of the signed-in account and the settings, as plain values.
//
// The account and the configuration belong to the main thread. A reader that runs elsewhere (the
// stream reads its lines on the background pool) gets these values, taken on the main thread before
// the work is handed over, and touches nothing else that is shared.
#include <string>

struct QMBRReadingContext {
    // The signed-in account's screen name: replies to it and mentions of it are classified by it.
    // Empty when nobody is signed in.
    std::string accountScreenName;
    // Links come from the full text (leading mentions and trailing media links included) rather than
    // from the part shown.
    bool showHiddenMetadata = false;
    // Links to tweets on this host are quotes.
    std::string twitterWebHost;

    // The values as they are now. Main thread only.
    static QMBRReadingContext current();
};
