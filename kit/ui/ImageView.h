#pragma once
// Shows an image, scaled by the view's content mode; the highlighted image while highlighted.
#include <memory>

#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

namespace kit {

class ImageView : public View {
public:
    ImageView() { setUserInteractionEnabled(false); }
    explicit ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }
    static std::shared_ptr<ImageView> make(std::shared_ptr<Image> image = nullptr, Rect frame = {});

    std::shared_ptr<Image> image() const { return m_image; }
    // The image it already shows paints nothing new (cells are handed theirs each time they are dealt).
    void setImage(std::shared_ptr<Image> image) {
        if (image == m_image) return;
        m_image = std::move(image);
        setNeedsDisplay();
    }
    std::shared_ptr<Image> highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<Image> image) { m_highlightedImage = std::move(image); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) {
        if (h == m_highlighted) return;
        m_highlighted = h;
        setNeedsDisplay();
    }

    Size sizeThatFits(Size size) const override;
    void drawRect(Context& context, Rect rect) override;
    // Where the image lands in the bounds for the content mode.
    Rect imageRect() const;
    // Scales the image, away from the main thread, to the device size it is drawn at in the current
    // bounds and content mode (at the scale the view last drew at, else the main screen's): drawing
    // it then copies pixels instead of scaling a photo on the main thread. A drawing that comes
    // first scales it itself, as it would anyway.
    void prepareImageForDrawing();

private:
    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_highlightedImage;
    bool m_highlighted = false;
    double m_drawnScale = 0;  // device pixels per point when it last drew upright; 0 before
};

}  // namespace kit
