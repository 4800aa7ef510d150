#include "detail/QMBRShareSheet.h"

#include "cells/HXCoreTextView.h"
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

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

std::string mailto(const std::string& subject, const std::string& body) {
    return "mailto:?subject=" + kit::url::escapeComponent(subject) + "&body=" + kit::url::escapeComponent(body);
}

std::vector<std::string> entries(const kit::Value& params) {
    const Items items = itemsOf(params);
    std::vector<std::string> out;
    if (items.text.empty() && items.url.empty() && !items.image) return out;
    out.push_back("Copy");
    if (!items.url.empty() && !items.text.empty()) out.push_back("Copy Link");
    if (!items.text.empty() || !items.url.empty()) out.push_back("E-mail");
    if (isWebAddress(items.url)) out.push_back("Open in Browser");
    return out;
}

void perform(const kit::Value& params, const std::string& entry) {
    const Items items = itemsOf(params);
    auto& board = kit::Pasteboard::generalPasteboard();
    auto toast = [](const std::string& detail) {
        if (auto sink = QMBRToastSink::shared()) sink->showInfo("Copied", detail);
    };
    if (entry == "Copy") {
        if (!items.text.empty() || !items.url.empty()) {
            std::string text = items.text;
            if (!items.url.empty()) text += (text.empty() ? "" : "\n") + items.url;
            board.setString(text);
        }
        // A picture goes along when there is one: the clipboard holds both kinds at once.
        if (items.image) board.setImage(items.image);
        toast(items.text.empty() && items.url.empty() ? "The picture has been copied" : "Copied to the clipboard");
    } else if (entry == "Copy Link") {
        board.setString(items.url);
        toast(items.url + " has been copied to the clipboard");
    } else if (entry == "E-mail") {
        std::string body = items.text;
        if (!items.url.empty()) body += (body.empty() ? "" : "\n\n") + items.url;
        const std::string subject = !items.subject.empty() ? items.subject : !items.url.empty() ? items.url : items.text;
        const std::string address = mailto(subject, body);
        kit::RunLoop::main().post([address] { kit::Application::sharedApplication().openURL(address); });
    } else if (entry == "Open in Browser") {
        if (!isWebAddress(items.url)) return;
        const std::string url = items.url;
        kit::RunLoop::main().post([url] { kit::Application::sharedApplication().openURL(url); });
    }
}

std::shared_ptr<kit::ViewController> show(kit::ViewController& from, const kit::Value& params) {
    const auto choices = entries(params);
    if (choices.empty()) return nullptr;
    auto menu = kit::PopoverMenu::make();
    menu->setTitle("Share");
    for (const auto& e : choices) menu->addEntry(e);
    auto view = params["view"].getObject<kit::View>();
    const kit::Rect rect = HXCoreTextView::rectFromValue(params["rect"]).value_or(view ? view->bounds() : kit::Rect{});
    const kit::Value kept = params;
    if (!menu->showFrom(from, view.get(), rect, [kept](kit::PopoverMenu&, const std::string& title) { perform(kept, title); })) {
        return nullptr;
    }
    return menu->controller();
}

}  // namespace QMBRShareSheet
