/*
 * Replaces the whole link list with the tweet detection's result, so the base detection is not
 * called.
 */
#include "cells/HXTwitterCoreTextView.h"

#include "kit/components/LinkDetection.h"

std::shared_ptr<HXTwitterCoreTextView> HXTwitterCoreTextView::initWithFrame(kit::Rect frame) {
    auto view = std::make_shared<HXTwitterCoreTextView>(frame);
    view->setUpView();
    return view;
}

void HXTwitterCoreTextView::detectLinks() { m_links = kit::linkdetection::twitterLinks(m_text); }
