/*
 * Draws a tweet's text with its links in a second colour and works out the height that text needs.
 * setText finds the links itself while setTextLinks takes ready ones; both replace text and links
 * together and ask for a redraw, where drawRect styles and lays them out. Measuring and drawing
 * share fontNamed, so they fall back to the same font.
 */
#include "cells/QMBRStatusAltCellTextView.h"

#include <cmath>

#include "cells/HXLinkDetection.h"
#include "kit/graphics/TextFrame.h"

double QMBRStatusAltCellTextView::measureFrameHeightForText(const std::string& text, const std::string& fontName,
                                                           double fontSize, double width, double paddingTop,
                                                           double paddingLeft) {
    (void)paddingLeft;
    if (text.empty() || width <= 0) return 0;
    kit::TextFrame frame(text, fontNamed(fontName, fontSize), width);
    // The fraction is dropped: padding 4 and a text height of 33.6 give 8 + 33.6 + 1 = 42.6, so
    // 42.
    return std::trunc(2 * paddingTop + frame.size().height + 1);
}

kit::Font QMBRStatusAltCellTextView::fontNamed(const std::string& fontName, double fontSize) {
    if (auto f = kit::Font::named(fontName, fontSize)) return *f;
    return kit::Font::systemFont(fontSize);
}

void QMBRStatusAltCellTextView::setText(const std::string& text) {
    m_text = text;
    m_links = HXLinkDetection::twitterLinks(text);
    setNeedsDisplay();
}

void QMBRStatusAltCellTextView::setTextLinks(const std::string& text, std::vector<kit::MarkedLink> links) {
    m_text = text;
    m_links = std::move(links);
    setNeedsDisplay();
}

void QMBRStatusAltCellTextView::drawRect(kit::Context& context, kit::Rect rect) {
    View::drawRect(context, rect);
    if (m_text.empty()) return;
    kit::AttributedString string(m_text, fontNamed(m_fontName, m_fontSize), m_textColor);
    for (const auto& link : m_links) {
        // Links found in another string (a cached list gone stale) are not styled.
        if (link.parent && *link.parent != m_text) continue;
        string.setColor(link.range, m_linkColor);
    }
    // The text wraps at the view's own width, so a measured height fits when it was taken with
    // that width.
    kit::TextFrame frame(string, bounds().width());
    frame.draw(context, {0, m_paddingTop});
}
