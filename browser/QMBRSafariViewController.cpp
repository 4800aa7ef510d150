#include "browser/QMBRSafariViewController.h"

#include "browser/QMBRBrowserTheme.h"
#include "browser/QMBRReadabilityViewController.h"
#include "kit/ui/BarButtonItem.h"
#include "model/QMBRColors.h"

namespace {

class QMBRSafariPage final : public kit::ViewController {
public:
    std::string address;
    std::shared_ptr<kit::WebView> web;
    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
        web = kit::WebView::make(root->bounds());
        web->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
        std::weak_ptr<kit::ViewController> weak = shared_from_this();
        web->setTitleObserver([weak](const std::string& title) {
            if (auto s = weak.lock()) s->navigationItem().setTitle(title);
        });
        root->addSubview(web);
        navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(
            kit::BarButtonSystemItem::Done, [weak](kit::BarButtonItem&) {
                if (auto s = weak.lock()) s->dismissViewControllerAnimated(true);
            }));
        web->loadRequest(address);
    }
};

}  // namespace

std::shared_ptr<QMBRSafariViewController> QMBRSafariViewController::initWithURL(const std::string& url, bool reader) {
    auto controller = std::make_shared<QMBRSafariViewController>();
    controller->m_url = url;
    controller->m_reader = reader;
    auto page = std::make_shared<QMBRSafariPage>();
    page->address = reader ? QMBRReadabilityViewController::readerRequestURL(url, QMBRColors::instance().themeIsDark()) : url;
    controller->setViewControllers({page}, false);
    QMBRBrowserTheme::styleBars(*controller, true);
    page->view();
    controller->m_webView = page->web;
    return controller;
}
