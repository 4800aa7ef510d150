// URLs of the app's own "corvana:" scheme handed in from outside (the desktop launcher passes them
// on the command line). "/post" opens compose with the text it carries, cut to a length a tweet
// draft can have. The older entries that retweeted, liked, switched the debug mode or loaded any
// page or picture in the app's window are deliberately absent: a link from anywhere must not act on
// the account or show outside content as the app's own.
#include "app/CorvanaAppDelegate.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"

std::optional<CorvanaAppDelegate::PostEntry> CorvanaAppDelegate::postEntryForURL(const std::string& url) {
    const auto parsed = kit::url::Url::parse(url);
    if (!parsed || parsed->scheme != "corvana" || parsed->path != "/post") return std::nullopt;
    PostEntry entry;
    // A query that does not decode (a malformed escape, not UTF-8) opens compose without text.
    if (parsed->query) entry.text = kit::url::percentDecode(*parsed->query).value_or("");
    // A very long text held the composer's counting on the main thread for a minute.
    if (kit::utf16::length(entry.text) > PostEntry::kMaxLength) entry.text = kit::utf16::substringTo(entry.text, PostEntry::kMaxLength);
    return entry;
}

bool CorvanaAppDelegate::openURL(const std::string& url) {
    // Every other corvana: URL is accepted and ignored: a link from anywhere may open the composer
    // on a text the user still reads and sends, or bring a section forward, and nothing else.
    if (auto entry = postEntryForURL(url)) {
        openCompose(entry->text.empty() ? std::nullopt : std::optional<std::string>(entry->text));
    } else if (const auto parsed = kit::url::Url::parse(url);
               parsed && parsed->scheme == "corvana" && parsed->path == "/shortcut" && parsed->query) {
        performActionForShortcutItem(kShortcutPrefix + *parsed->query);
    }
    return true;
}
