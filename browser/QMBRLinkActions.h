#pragma once
// The browsers' menu for the page they show: "Tweet link", "Share link", "Read later" where offered, "Copy URL",
// "Email URL" and "Cancel", as an action sheet over the browser.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class ViewController;
}

namespace QMBRLinkActions {

// The browser and its page at the moment an action runs.
struct Page {
    std::shared_ptr<kit::ViewController> screen;
    std::string url;
    std::string title;
};

// `page` is asked when an action is chosen and gives nothing once the browser is gone (the action then
// does nothing); `readLater` is left empty where the browser offers no "Read later".
void show(kit::ViewController& screen, std::function<std::optional<Page>()> page, std::function<void()> readLater);

}  // namespace QMBRLinkActions
