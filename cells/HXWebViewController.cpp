/*
 * Shows one page in a web view that exists only between loadView and releaseView. The address is
 * kept apart from the view, so it can be set at either time: before loading it is only stored and
 * viewDidLoad opens it, afterwards setUrl loads it directly.
 */
#include "cells/HXWebViewController.h"

#include "kit/ui/BarButtonItem.h"

std::shared_ptr<HXWebViewController> HXWebViewController::init() { return std::make_shared<HXWebViewController>(); }

void HXWebViewController::loadView() {
    m_webView = std::make_shared<HXWebView>(kit::Rect(0, 0, 768, 1024));
    m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    setView(m_webView);
}

void HXWebViewController::viewDidLoad() {
    // The button's handler holds the controller weakly, so the button does not keep its own screen
    // alive.
    std::weak_ptr<HXWebViewController> weak = std::static_pointer_cast<HXWebViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Done, [weak](kit::BarButtonItem&) {
            auto self = weak.lock();
            if (!self) return;
            // The screen sits in a presented navigation controller: dismissing that takes both away.
            if (auto parent = self->parentViewController()) {
                parent->dismissViewControllerAnimated(true);
            } else {
                self->dismissViewControllerAnimated(true);
            }
        }));
    if (!m_url.empty()) m_webView->loadRequest(m_url);
}

void HXWebViewController::setUrl(const std::string& url) {
    m_url = url;
    if (m_webView) m_webView->loadRequest(url);
}

// m_url stays, so the next view load opens the same page.
void HXWebViewController::releaseView() { m_webView.reset(); }
