#pragma once
// The tweet text of a row with its links coloured: the row's seam for the tweet-text view. It lays
// the text out with kit::TextFrame and measures it the way the tweet-text view measures (empty text
// 0; otherwise 2 x paddingTop + the text's height + 1, cut to whole points), so the row's layout
// and the lists' row heights agree. The shared tweet-text view replaces it once it exists.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/components/UriScanner.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/ui/View.h"

class QMBRStatusAltCellTextView : public kit::View {
public:
    using View::View;
    static std::shared_ptr<QMBRStatusAltCellTextView> make(kit::Rect frame) {
        return std::make_shared<QMBRStatusAltCellTextView>(frame);
    }
    std::string className() const override { return "QMBRStatusAltCellTextView"; }
    std::string debugDetail() const override { return "\"" + m_text + "\""; }

    static double measureFrameHeightForText(const std::string& text, const std::string& fontName, double fontSize,
                                            double width, double paddingTop, double paddingLeft);
    // The font a name and size draw with: the named face, else the system font.
    static kit::Font fontNamed(const std::string& fontName, double fontSize);

    // Shows the text and detects its links (mentions, hashtags and URIs).
    void setText(const std::string& text);
    // Shows the text with links found earlier.
    void setTextLinks(const std::string& text, std::vector<kit::MarkedLink> links);
    const std::string& text() const { return m_text; }
    const std::vector<kit::MarkedLink>& getLinks() const { return m_links; }

    void setFontName(std::string name) { m_fontName = std::move(name); setNeedsDisplay(); }
    const std::string& fontName() const { return m_fontName; }
    void setFontSize(double size) { m_fontSize = size; setNeedsDisplay(); }
    double fontSize() const { return m_fontSize; }
    void setTextColor(kit::Color c) { m_textColor = c; setNeedsDisplay(); }
    const kit::Color& textColor() const { return m_textColor; }
    void setLinkColor(kit::Color c) { m_linkColor = c; setNeedsDisplay(); }
    const kit::Color& linkColor() const { return m_linkColor; }
    void setHighlightColor(kit::Color c) { m_highlightColor = c; }
    const kit::Color& highlightColor() const { return m_highlightColor; }
    void setBackgroundHighlightColor(kit::Color c) { m_backgroundHighlightColor = c; }
    const kit::Color& backgroundHighlightColor() const { return m_backgroundHighlightColor; }
    void setPaddingTop(double p) { m_paddingTop = p; setNeedsDisplay(); }
    double paddingTop() const { return m_paddingTop; }

    void drawRect(kit::Context& context, kit::Rect rect) override;

private:
    std::string m_text;
    std::vector<kit::MarkedLink> m_links;
    std::string m_fontName = "HelveticaNeue";
    double m_fontSize = 14;
    double m_paddingTop = 0;
    kit::Color m_textColor = kit::Color::blackColor();
    kit::Color m_linkColor = kit::Color::rgb8(78, 171, 243);
    kit::Color m_highlightColor = kit::Color::rgb8(204, 204, 204);
    kit::Color m_backgroundHighlightColor = kit::Color::clearColor();
};
