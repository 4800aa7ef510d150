#pragma once
// The drawn content of a tweet row: name and screen name, time, the reply or retweet line with its
// icon, the counters beside the quick buttons, the read marker, the user's colour bar, and the tweet
// text itself when timeline links are off. The row's other views are its subviews.
#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

class QMBRStatus;
class QMBRStatusAltCell;

class QMBRStatusAltCellView : public kit::View {
public:
    using View::View;
    static std::shared_ptr<QMBRStatusAltCellView> make(kit::Rect frame) {
        return std::make_shared<QMBRStatusAltCellView>(frame);
    }
    std::string className() const override { return "QMBRStatusAltCellView"; }

    // Everything but the colour bar, from the given fields (selected is always NO from a row).
    static void drawTexts(kit::Context& context, const std::shared_ptr<QMBRStatus>& status, bool disableColorize,
                          bool selected, int32_t theme, bool marker, int32_t font, int32_t inlinePhotos,
                          const std::string& replacementTitle, const std::string& replacementStatus, bool hideRT,
                          bool quickActions);
    // Counts above 999 with one decimal and a k, m, g, t, p or e suffix; smaller ones unchanged.
    static std::string suffixNumber(const std::string& count);
    // The remote read marker's image (drawn here, as no resource carries it).
    static std::shared_ptr<kit::Image> markerImage();

    void drawRect(kit::Context& context, kit::Rect rect) override;
    void drawContentView(kit::Context& context, kit::Rect rect);
    void updateColorGroup(std::optional<kit::Color> color) { m_userColor = std::move(color); setNeedsDisplay(); }

    std::shared_ptr<QMBRStatusAltCell> cell() const { return m_cell.lock(); }
    void setCell(std::weak_ptr<QMBRStatusAltCell> cell) { m_cell = std::move(cell); }
    const std::optional<kit::Color>& userColor() const { return m_userColor; }
    void setUserColor(std::optional<kit::Color> c) { m_userColor = std::move(c); }

private:
    std::weak_ptr<QMBRStatusAltCell> m_cell;
    std::optional<kit::Color> m_userColor;
};
