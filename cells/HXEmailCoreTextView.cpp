/*
 * Extends the base view's detection with mailto links. The base call runs first because the
 * matches are appended to the list it leaves in m_links, so the base view's links stay ahead of
 * them.
 */
#include "cells/HXEmailCoreTextView.h"

#include "kit/foundation/Regex.h"

std::shared_ptr<HXEmailCoreTextView> HXEmailCoreTextView::initWithFrame(kit::Rect frame) {
    auto view = std::make_shared<HXEmailCoreTextView>(frame);
    view->setUpView();
    return view;
}

void HXEmailCoreTextView::detectLinks() {
    HXCoreTextView::detectLinks();
    if (m_text.empty()) return;
    static const auto pattern = kit::Regex::compile("([a-zA-Z0-9_]@[a-zA-Z0-9_]+)", kit::RegexCaseInsensitive);
    if (!pattern) return;
    // One copy of the text is shared by the new links, so their ranges still fit it after m_text
    // changes.
    auto parent = std::make_shared<const std::string>(m_text);
    for (const auto& match : pattern->allMatches(m_text)) {
        // The pattern cannot take white space, so the match is its own trimmed text.
        kit::MarkedLink link;
        link.url = "mailto:" + kit::utf16::substring(m_text, match.range());
        link.range = match.range();
        link.parent = parent;
        link.status = kit::MarkedLink::Valid;
        m_links->push_back(std::move(link));
    }
}
