#pragma once
// The row that stands in for a muffled user's tweet or a muffled retweet: "@name" and the tweet text
// on one line, cut at its end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cells/QMBRGapCell.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Label.h"
#include "model/QMBRCell.h"

class QMBRStatus;

class QMBRStatusMuffledCell : public QMBRCell {
public:
    // The tweet row's spacing and fonts for the current text size. They come from
    // QMBRStatusAltCell's measures unless a source is set (an empty source restores them).
    struct RowMetrics {
        double spacing = 0;
        kit::Font nameFont = kit::Font::boldSystemFont(14);
        kit::Font metaFont = kit::Font::systemFont(11);
    };
    static void setRowMetricsSource(std::function<RowMetrics()> source);
    static RowMetrics rowMetrics();
    // The selected background's text size in points for the text-size setting.
    static double selectedFontSizeForTextSize(int32_t textSize);

    QMBRStatusMuffledCell(kit::Passkey<QMBRStatusMuffledCell>, kit::TableViewCellStyle style,
                          std::string reuseIdentifier);
    static std::shared_ptr<QMBRStatusMuffledCell> initWithStyle(kit::TableViewCellStyle style,
                                                                std::string reuseIdentifier);
    std::string className() const override { return "QMBRStatusMuffledCell"; }

    void updateFull(const std::shared_ptr<QMBRStatus>& status, bool isEven);
    void updateTL() {}
    void updateBackgroundColor() {}
    // The stripe colour into bgcolor, the row filled with it, then the base cell's drawing.
    void drawRect(kit::Context& context, kit::Rect rect) override;
    // Only picks the stripe colour; the selected look is the tweet rows' selected background.
    void drawBackgroundRect(kit::Context& context, kit::Rect rect) override;
    void accessibilityElementDidBecomeFocused();

    const std::shared_ptr<QMBRStatus>& status() const { return m_status; }
    const std::shared_ptr<kit::Label>& screenNameLabel() const { return m_screenNameLabel; }
    const std::shared_ptr<kit::Label>& statusLabel() const { return m_statusLabel; }
    bool isEven() const { return m_isEven; }
    // The text size the selected background was made for.
    double selectedBackgroundFontSize() const { return m_selectedFontSize; }

    int32_t index = 0;
    std::weak_ptr<QMBRRowFocusListener> root;

private:
    // Builds the row's subviews; the factories call it once the cell has an owner.
    void createCell();
    std::shared_ptr<QMBRStatus> m_status;
    std::shared_ptr<kit::Label> m_screenNameLabel;
    std::shared_ptr<kit::Label> m_statusLabel;
    double m_selectedFontSize = 14;
    bool m_isEven = false;
};
