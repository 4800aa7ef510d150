// URLs of the app's own "corvana:" scheme handed in from outside (the desktop launcher passes them
// on the command line). "/post" opens compose with the text it carries; "/photo?URL" shows a picture
// in the full-screen viewer, "/open?URL" routes a web link as a tapped one and "/media?NAME" shows a
// user's media grid: they only show things.
// The older entry that retweeted, liked or switched the debug mode from a link is deliberately
// absent: a link from anywhere must not act on the account.
#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaScreenFactory.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

std::optional<CorvanaAppDelegate::PostEntry> CorvanaAppDelegate::postEntryForURL(const std::string& url) {
    const auto parsed = kit::url::Url::parse(url);
    if (!parsed || parsed->scheme != "corvana" || parsed->path != "/post") return std::nullopt;
    PostEntry entry;
    // A query that does not decode (a malformed escape, not UTF-8) opens compose without text.
    if (parsed->query) entry.text = kit::url::percentDecode(*parsed->query).value_or("");
    return entry;
}

bool CorvanaAppDelegate::openURL(const std::string& url) {
    if (auto entry = postEntryForURL(url)) {
        openCompose(entry->text.empty() ? std::nullopt : std::optional<std::string>(entry->text));
        return true;
    }
    const auto parsed = kit::url::Url::parse(url);
    if (parsed && parsed->scheme == "corvana" && parsed->path == "/media" && parsed->query) {
        const std::string name = kit::url::percentDecode(*parsed->query).value_or("");
        auto window = kit::Application::sharedApplication().keyWindow();
        auto top = window ? window->rootViewController() : nullptr;
        while (top && top->presentedViewController()) top = top->presentedViewController();
        if (top && !name.empty()) CorvanaScreenFactory::present(*top, "user.photos", kit::Value(kit::Value::Dictionary{{"screen_name", name}}));
        return true;
    }
    if (!parsed || parsed->scheme != "corvana" || !parsed->query || (parsed->path != "/photo" && parsed->path != "/open"))
        return true;
    const std::string target = kit::url::percentDecode(*parsed->query).value_or("");
    const auto shown = kit::url::Url::parse(target);
    if (!shown || (shown->scheme != "http" && shown->scheme != "https")) return true;
    auto window = kit::Application::sharedApplication().keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    if (top) CorvanaScreenFactory::present(*top, parsed->path == "/photo" ? "viewer" : "link", kit::Value(kit::Value::Dictionary{{"url", target}}));
    return true;
}
