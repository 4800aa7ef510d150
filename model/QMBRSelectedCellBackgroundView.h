#pragma once
// The selected background of the tweet rows: the theme's selection artwork stretched across the
// row at its own height. The owning row sets every field; only the theme number changes the drawing.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/ui/View.h"

class QMBRStatus;

class QMBRSelectedCellBackgroundView : public kit::View {
public:
    static std::shared_ptr<QMBRSelectedCellBackgroundView> initWithFrame(kit::Rect frame) {
        return std::make_shared<QMBRSelectedCellBackgroundView>(frame);
    }
    explicit QMBRSelectedCellBackgroundView(kit::Rect frame) : kit::View(frame) {}

    // The artwork for a theme number: 7 light, 8 dark, 10 and 11 dusk; any other number follows the
    // palette's dark flag (the custom theme chooses light or dark artwork that way).
    static std::string imageNameForTheme(int32_t theme);

    std::string className() const override { return "QMBRSelectedCellBackgroundView"; }
    void drawRect(kit::Context& context, kit::Rect rect) override;

    const std::shared_ptr<QMBRStatus>& status() const { return m_status; }
    void setStatus(std::shared_ptr<QMBRStatus> s) { m_status = std::move(s); }
    int32_t fontSize() const { return m_fontSize; }
    void setFontSize(int32_t v) { m_fontSize = v; }
    int32_t theme() const { return m_theme; }
    void setTheme(int32_t v) { m_theme = v; setNeedsDisplay(); }
    int32_t inlinePhotos() const { return m_inlinePhotos; }
    void setInlinePhotos(int32_t v) { m_inlinePhotos = v; }
    bool marker() const { return m_marker; }
    void setMarker(bool v) { m_marker = v; }

private:
    std::shared_ptr<QMBRStatus> m_status;
    int32_t m_fontSize = 0;
    int32_t m_theme = 0;
    int32_t m_inlinePhotos = 0;
    bool m_marker = false;
};
