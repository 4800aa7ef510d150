/*
 * Draws a media tile's marks over the base view: a GIF or play mark at the lower left and a count
 * badge at the lower right.
 */
#include "cells/QMBRStatusAltCellPreview.h"

#include "kit/graphics/Context.h"

void QMBRStatusAltCellPreview::drawRect(kit::Context& context, kit::Rect rect) {
    View::drawRect(context, rect);
    const kit::Rect b = bounds();
    const kit::Font font = kit::Font::boldSystemFont(12);
    if (m_isGif || m_isVideo) {
        context.drawText(m_isGif ? "GIF" : "\u25B6", kit::Rect(4, b.height() - 18, b.width() - 8, 14), font,
                         kit::Color::whiteColor());
    }
    // Needs both the small flag and a count above 1: 3 draws "+3", while 1 draws no badge.
    if (m_isSmall && m_mediaCount > 1) {
        context.fillRect(kit::Rect(b.width() - 26, b.height() - 18, 24, 16), kit::Color::gray(0, 0.6));
        std::string more = "+";
        more += std::to_string(m_mediaCount);
        context.drawText(more, kit::Rect(b.width() - 26, b.height() - 17, 24, 14), font,
                         kit::Color::whiteColor(), kit::TextAlignment::Center, kit::LineBreakMode::Clip);
    }
}
