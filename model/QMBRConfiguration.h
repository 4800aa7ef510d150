#pragma once
// The settings cache: the display and behaviour settings the tweet lists read for every row, held so
// drawing code never goes to the user defaults; plus screen metrics, the refresh-interval and page-size
// tables, and the copy of the account data into the application-group store.
//
// The cached values change only through reload(); refreshIntervalSeconds and fetchCount read the
// defaults at each call.
//
// Main thread only. Work on other threads gets the settings it needs as values taken beforehand
// (see QMBRReadingContext).
#include <cstdint>
#include <functional>
#include <memory>

#include "kit/graphics/Geometry.h"

class QMBRConfiguration {
public:
    static constexpr const char* kSharedSuiteName = "group.com.brenmoor.corvanaipad";

    // Created on first use; creation sets "scrollToMarker" and "showMarker" to YES when the defaults
    // hold no value for "scrollToMarker", then reloads.
    static QMBRConfiguration& instance();
    // Drops the shared object, so the next instance() is a fresh creation (tests, a new home).
    static void resetInstance();

    // Re-reads every cached setting from the standard user defaults.
    void reload();

    int32_t fontSize() const { return get(&Values::fontSize); }
    int32_t textSize() const { return get(&Values::textSize); }
    int32_t composeTextSize() const { return get(&Values::composeTextSize); }
    int32_t theme() const { return get(&Values::theme); }
    int32_t inlineImages() const { return get(&Values::inlineImages); }
    int32_t avatarStyle() const { return get(&Values::avatarStyle); }
    int32_t rotate() const { return get(&Values::rotate); }
    int32_t displayName() const { return get(&Values::displayName); }
    int32_t timeFormat() const { return get(&Values::timeFormat); }
    bool boldUser() const { return get(&Values::boldUser); }
    bool autoExpand() const { return get(&Values::autoExpand); }
    bool easterEggs() const { return get(&Values::easterEggs); }
    bool autoLink() const { return get(&Values::autoLink); }
    int32_t markReadHandler() const { return get(&Values::markReadHandler); }
    bool scrollToMarker() const { return get(&Values::scrollToMarker); }
    bool showMarker() const { return get(&Values::showMarker); }
    bool autoPlayVideos() const { return get(&Values::autoPlayVideos); }
    bool autoPlayGifs() const { return get(&Values::autoPlayGifs); }
    bool autoPlayWifiOnly() const { return get(&Values::autoPlayWifiOnly); }
    bool autoPlayMute() const { return get(&Values::autoPlayMute); }
    bool quotedTweets() const { return get(&Values::quotedTweets); }
    int32_t fontType() const { return get(&Values::fontType); }
    bool accessibilityAltText() const { return get(&Values::accessibilityAltText); }
    bool accessibilityHashtag() const { return get(&Values::accessibilityHashtag); }
    bool muffleRetweets() const { return get(&Values::muffleRetweets); }
    bool showHiddenMetadata() const { return get(&Values::showHiddenMetadata); }
    bool quickActionButtons() const { return get(&Values::quickActionButtons); }
    bool showMoreTweetMode() const { return get(&Values::showMoreTweetMode); }

    // Where the application window's size comes from; the application shell installs it with its window.
    // Without one the window reads as 0 x 0.
    static void setWindowSizeSource(std::function<kit::Size()> source);
    static double getFullScreenWidth();
    // The timeline column: the window width less the 84-point side bar; a 320-wide window keeps 320.
    static double getScreenWidth();
    static double getScreenHeight();

    // "refreshInterval" 1-8 as 60, 90, 120, 180, 300, 600, 900, 1800 seconds, as the refresh screen labels
    // them ("1.5 Minutes" is 90 s); anything else 0 (off).
    static int32_t refreshIntervalSeconds();
    // "fetchCount" 0-3 as 20, 50, 100, 200 tweets per page, as the paging screen offers them; anything else 0.
    static int32_t fetchCount();

    // Copies the signed-in account's token key, screen name and push flag into the application-group
    // store, and its token secret into the keychain under that store's name (never into the store).
    static void syncSettingsToSharedDefaults();
    // Where the application-group copy keeps the token secret: keychain service kSharedSuiteName.
    static constexpr const char* kSharedSecretKey = "oAuthSecret";

private:
    struct Values {
        int32_t fontSize = 0, textSize = 0, composeTextSize = 0, theme = 0, inlineImages = 0, avatarStyle = 0,
                rotate = 0, displayName = 0, timeFormat = 0;
        bool boldUser = false, autoExpand = false, easterEggs = false, autoLink = false;
        int32_t markReadHandler = 0;
        bool scrollToMarker = false, showMarker = false, autoPlayVideos = false, autoPlayGifs = false,
             autoPlayWifiOnly = false, autoPlayMute = false, quotedTweets = false;
        int32_t fontType = 0;
        bool accessibilityAltText = false, accessibilityHashtag = false, muffleRetweets = false,
             showHiddenMetadata = false, quickActionButtons = false, showMoreTweetMode = false;
    };
    QMBRConfiguration();
    template <class T>
    T get(T Values::*field) const {
        return m_values.*field;
    }

    Values m_values;
};
