#pragma once
// One place where a screen of another subsystem is made by its kind and parameters. Each subsystem
// registers the makers of the screens it owns at launch (corvanaInstallScreenMakers); asking for a
// kind that has no maker is a fault in the caller: it is logged and nothing opens.
//
// Kinds in use: "detail" (message), "compose" (text, mode, message ...: compose/ComposeScreens.h),
// "profile" (screen_name or user_id), "browser" (url),
// "viewer" (url), "search" (query), "list" (list), "conversation" (screen_name), and the section
// roots "home", "mentions", "messages", "search.tab", "likes", "lists", "retweets", "stacked".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit {
class ViewController;
}

class CorvanaScreenFactory {
public:
    // Makes the screen from the request's parameters (a dictionary); null when the parameters
    // cannot make one.
    using Maker = std::function<std::shared_ptr<kit::ViewController>(const kit::Value& params)>;

    static void registerMaker(const std::string& kind, Maker maker);
    // A kind whose screens show themselves (a viewer that grows over the caller, a link that may
    // open outside): push and present hand the request to the opener, which returns what it showed
    // or null when nothing opened in the app. Recorded in opened() like any other request.
    using Opener = std::function<std::shared_ptr<kit::ViewController>(kit::ViewController& from, const kit::Value& params)>;
    static void registerOpener(const std::string& kind, Opener opener);
    static bool hasMaker(const std::string& kind);
    // Forgets every maker and the record of opened screens (tests).
    static void reset();

    // The screen of `kind`; null (and logged) when no maker is registered, null when the maker
    // declined.
    static std::shared_ptr<kit::ViewController> make(const std::string& kind, const kit::Value& params = {});

    // Makes the screen and pushes it on `from`'s navigation stack, or presents it when `from` has
    // none. Returns the screen shown, or null.
    static std::shared_ptr<kit::ViewController> push(kit::ViewController& from, const std::string& kind,
                                                     const kit::Value& params = {});
    static std::shared_ptr<kit::ViewController> present(kit::ViewController& from, const std::string& kind,
                                                        const kit::Value& params = {});

    // Every screen opened through push or present, oldest first, so tests can ask "pushed a screen
    // of kind X with Y"; a request for a kind with no maker is kept too, with no screen.
    struct Opened {
        std::string kind;
        kit::Value params;
        bool presented = false;
        std::weak_ptr<kit::ViewController> screen;
    };
    static const std::vector<Opened>& opened();

private:
    static std::shared_ptr<kit::ViewController> presentMade(kit::ViewController& from, const std::string& kind,
                                                            const kit::Value& params,
                                                            const std::shared_ptr<kit::ViewController>& screen);
};
