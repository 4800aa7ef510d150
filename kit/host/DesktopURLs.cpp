/*
 * Passes each URL to GIO's default-handler launch and returns whether that succeeded; on failure
 * GIO's message is logged and its error, owned by the caller, is freed.
 */
#include "kit/host/DesktopURLs.h"

#include <gio/gio.h>

#include "kit/foundation/Log.h"
#include "kit/ui/Application.h"

namespace kit::host {

void installDesktopURLHandler() {
    Application::sharedApplication().setURLHandler([](const std::string& url) {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return true;
        log::info("app", std::string("no application opened a link: ") + (error ? error->message : "unknown"));
        if (error) g_error_free(error);
        return false;
    });
}

}  // namespace kit::host
