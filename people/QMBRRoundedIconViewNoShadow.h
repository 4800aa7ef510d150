#pragma once
// A plain view that draws an image clipped to a rounded rectangle (theme previews, the recent-likes
// row).
#include <memory>
#include <string>

#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

class QMBRRoundedIconViewNoShadow : public kit::View {
public:
    explicit QMBRRoundedIconViewNoShadow(kit::Rect frame) : kit::View(frame) {}
    static std::shared_ptr<QMBRRoundedIconViewNoShadow> initWithFrame(kit::Rect frame, std::shared_ptr<kit::Image> image,
                                                                      double round);

    std::string className() const override { return "QMBRRoundedIconViewNoShadow"; }
    void drawRect(kit::Context& context, kit::Rect rect) override;

    const std::shared_ptr<kit::Image>& imageRef() const { return m_imageRef; }
    // Gives up the previous bitmap; null keeps none.
    void setImage(std::shared_ptr<kit::Image> image);
    double roundSize() const { return m_roundSize; }
    void setRoundSize(double r) { m_roundSize = r; setNeedsDisplay(); }
    const std::string& passedString() const { return m_passedString; }
    void setPassedString(std::string s) { m_passedString = std::move(s); }

private:
    std::shared_ptr<kit::Image> m_imageRef;
    double m_roundSize = 0;
    std::string m_passedString;
};
