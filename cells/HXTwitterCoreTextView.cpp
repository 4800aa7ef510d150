#include "cells/HXTwitterCoreTextView.h"

#include "cells/HXLinkDetection.h"

std::shared_ptr<HXTwitterCoreTextView> HXTwitterCoreTextView::initWithFrame(kit::Rect frame) {
    auto view = std::make_shared<HXTwitterCoreTextView>(frame);
    view->setUpView();
    return view;
}

void HXTwitterCoreTextView::detectLinks() { m_links = HXLinkDetection::twitterLinks(m_text); }
