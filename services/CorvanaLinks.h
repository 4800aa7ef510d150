#pragma once
// Opening links outside the screen that shows them: a web link in the browser the user prefers, and
// a URL of the app's own scheme, which the shell acts on.
#include <string>

#include "services/CorvanaInstalled.h"

class CorvanaLinks : public CorvanaInstalled<CorvanaLinks> {
public:
    virtual ~CorvanaLinks() = default;
    // A URL of the app's own scheme, handed to the shell. True when accepted.
    virtual bool openURL(const std::string& url) = 0;

    // Opens the URL in Chrome when it is installed (http and https only), else with the platform.
    // Needs no installed service. The opening happens on the next turn of the main run loop.
    static void openInChrome(const std::string& url);
};
