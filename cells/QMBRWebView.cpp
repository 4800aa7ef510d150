/*
 * Keeps one web view for the whole program in a function-local static, builds and styles it on the
 * first request and hands out the same object until it is reset.
 */
#include "cells/QMBRWebView.h"

#include "kit/ui/Screen.h"
#include "model/QMBRColors.h"

namespace {
std::shared_ptr<QMBRWebView>& shared() {
    static std::shared_ptr<QMBRWebView> view;
    return view;
}
}  // namespace

const std::shared_ptr<QMBRWebView>& QMBRWebView::sharedInstance() {
    auto& view = shared();
    if (!view) {
        view = std::make_shared<QMBRWebView>(kit::Screen::mainScreen().bounds());
        view->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
        view->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
        view->setAutoresizesSubviews(true);
        view->setTag(kTag);
    }
    return view;
}

// A reference obtained from sharedInstance() reads null after this, while a copied pointer keeps
// the old view alive.
void QMBRWebView::resetSharedInstance() { shared().reset(); }
