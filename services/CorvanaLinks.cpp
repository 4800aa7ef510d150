/*
 * Picks a URL form for the browser and opens it from the main run loop. Chrome's callback scheme
 * is tried first, then its plain scheme; with neither available the URL goes out unchanged.
 */
#include "services/CorvanaLinks.h"

#include <cctype>
#include <optional>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"

namespace {

std::string lowerScheme(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// The URL to hand to the platform for `url`, or nothing when Chrome is installed but cannot take it.
std::optional<std::string> chromeTarget(const std::string& url) {
    auto& app = kit::Application::sharedApplication();
    const std::string scheme = lowerScheme(url);
    const bool web = scheme == "http" || scheme == "https";
    if (app.canOpenURL("googlechrome-x-callback://")) {
        if (!web) return std::nullopt;
        std::string target = "googlechrome-x-callback://x-callback-url/open/?x-source=";
        // Each value is escaped so its own "&" or "=" cannot split the query.
        target.append(kit::url::escapeComponent(kit::Bundle::mainBundle().displayName()))
            .append("&x-success=")
            .append(kit::url::escapeComponent("corvana://"))
            .append("&url=")
            .append(kit::url::escapeComponent(url));
        return target;
    }
    if (app.canOpenURL("googlechrome://")) {
        if (!web) return std::nullopt;
        std::string target = scheme == "http" ? "googlechrome" : "googlechromes";
        target.append(url, url.find(':'));
        return target;
    }
    return url;
}

}  // namespace

void CorvanaLinks::openInChrome(const std::string& url) {
    // Captures a copy, because the caller's string may be gone when this runs.
    kit::RunLoop::main().post([url] {
        if (auto target = chromeTarget(url)) kit::Application::sharedApplication().openURL(*target);
    });
}
