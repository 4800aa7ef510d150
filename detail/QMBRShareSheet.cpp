/*
 * Builds one table of titles and actions from the parameters and uses it in three ways: to list
 * the titles, to run an entry by its title, and to show a pop-over. Because all three go through
 * menuFor, what is offered and what is run follow the same conditions. Each action captures its
 * own copies of the values it needs, so it does not depend on the parameter dictionary once the
 * table is built.
 */
#include "detail/QMBRShareSheet.h"

#include "cells/HXCoreTextView.h"
#include "cells/QMBRMenu.h"
#include "kit/components/PopoverMenu.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/graphics/Image.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRToastSink.h"

namespace QMBRShareSheet {

namespace {

// What is being shared, taken once from the dictionary. Empty strings and a null image mean that
// part is absent, and the choice of entries rests on this.
struct Items {
    std::string text, url, subject;
    std::shared_ptr<kit::Image> image;
};

Items itemsOf(const kit::Value& params) {
    Items items;
    items.text = params["text"].toString();
    items.url = params["url"].toString();
    items.subject = params["subject"].toString();
    items.image = params["image"].getObject<kit::Image>();
    return items;
}

// Decides whether the browser entry is offered. Only a lower-case http or https prefix counts, so
// a mailto address, for example, gets no such entry.
bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

std::string mailto(const std::string& subject, const std::string& body) {
    // Each value is escaped separately, so an ampersand or question mark inside the subject or
    // body cannot be read as the start of another field.
    return "mailto:?subject=" + kit::url::escapeComponent(subject) + "&body=" + kit::url::escapeComponent(body);
}

namespace {

// The sheet's entries for the parameters, each with what choosing it does.
QMBRMenu menuFor(const kit::Value& params) {
    QMBRMenu menu;
    const Items items = itemsOf(params);
    // With nothing to share the table stays empty, which show takes as the signal not to present
    // anything. A subject alone does not count as content.
    if (items.text.empty() && items.url.empty() && !items.image) return menu;
    auto toast = [](const std::string& detail) {
        if (auto sink = QMBRToastSink::shared()) sink->showInfo("Copied", detail);
    };
    menu.add("Copy", [items, toast] {
        auto& board = kit::Pasteboard::generalPasteboard();
        if (!items.text.empty() || !items.url.empty()) {
            std::string text = items.text;
            // The line break is added only between two parts: text "Hi" with a link gives "Hi", a
            // newline and the link, while a link alone is copied bare.
            if (!items.url.empty()) text += (text.empty() ? "" : "\n") + items.url;
            board.setString(text);
        }
        // A picture goes along when there is one: the clipboard holds both kinds at once.
        if (items.image) board.setImage(items.image);
        toast(items.text.empty() && items.url.empty() ? "The picture has been copied" : "Copied to the clipboard");
    });
    // Without text, "Copy" already yields the bare link, so a separate entry would only duplicate
    // it.
    if (!items.url.empty() && !items.text.empty()) {
        menu.add("Copy Link", [url = items.url, toast] {
            kit::Pasteboard::generalPasteboard().setString(url);
            toast(url + " has been copied to the clipboard");
        });
    }
    if (!items.text.empty() || !items.url.empty()) {
        menu.add("E-mail", [items] {
            std::string body = items.text;
            if (!items.url.empty()) body += (body.empty() ? "" : "\n\n") + items.url;
            // The subject falls back to the link and then to the text; the condition around this
            // entry guarantees that one of those two is not empty.
            const std::string subject = !items.subject.empty() ? items.subject : !items.url.empty() ? items.url : items.text;
            const std::string address = mailto(subject, body);
            // Posted to the main loop, so the address is opened after the menu's action has
            // returned; the string is captured by value because this scope is gone by then.
            kit::RunLoop::main().post([address] { kit::Application::sharedApplication().openURL(address); });
        });
    }
    if (isWebAddress(items.url)) {
        menu.add("Open in Browser", [url = items.url] {
            kit::RunLoop::main().post([url] { kit::Application::sharedApplication().openURL(url); });
        });
    }
    return menu;
}

}  // namespace

std::vector<std::string> entries(const kit::Value& params) { return menuFor(params).titles(); }

void perform(const kit::Value& params, const std::string& entry) { menuFor(params).choose(entry); }

std::shared_ptr<kit::ViewController> show(kit::ViewController& from, const kit::Value& params) {
    // Shared because the selection callback runs after show has returned and still needs the
    // table.
    auto entries = std::make_shared<QMBRMenu>(menuFor(params));
    if (entries->empty()) return nullptr;
    auto menu = kit::PopoverMenu::make();
    menu->setTitle("Share");
    for (const auto& item : entries->items()) menu->addEntry(item.title);
    auto view = params["view"].getObject<kit::View>();
    // The anchor is the given rect, else the whole bounds of the view, else an empty rect when
    // there is no view either.
    const kit::Rect rect = HXCoreTextView::rectFromValue(params["rect"]).value_or(view ? view->bounds() : kit::Rect{});
    // The pop-over names the tapped entry; the table shown runs that entry's own action.
    if (!menu->showFrom(from, view.get(), rect,
                        [entries](kit::PopoverMenu&, const std::string& title) { entries->choose(title); })) {
        return nullptr;
    }
    return menu->controller();
}

}  // namespace QMBRShareSheet
