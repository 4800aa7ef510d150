#pragma once
// A view painted with an image repeated edge to edge from its top-left corner, as a patterned
// background behind other views. Without an image it shows only its background colour.
#include <memory>

#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

namespace kit {

class PatternView : public View {
public:
    static std::shared_ptr<PatternView> make(Rect frame = {});
    std::string className() const override { return "PatternView"; }

    const std::shared_ptr<Image>& patternImage() const { return m_pattern; }
    void setPatternImage(std::shared_ptr<Image> image);

    void drawRect(Context& context, Rect rect) override;

private:
    std::shared_ptr<Image> m_pattern;
};

}  // namespace kit
