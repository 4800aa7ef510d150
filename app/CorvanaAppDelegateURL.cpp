// URLs of the app's own "corvana:" scheme handed in from outside (the desktop launcher passes them
// on the command line). Only "/post" does anything: it opens compose with the text it carries.
// The older entry that retweeted, liked or switched the debug mode from a link is deliberately
// absent: a link from anywhere must not act on the account.
#include "app/CorvanaAppDelegate.h"
#include "kit/foundation/Url.h"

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
    }
    return true;
}
