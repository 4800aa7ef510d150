/*
 * Declares a control that keeps one map per visual property, keyed by state, and resolves each at
 * the moment it is measured or drawn. No resolved value is cached, so a change of the enabled,
 * highlighted or selected flag needs no bookkeeping here. The current...() getters combine
 * currentState() with the per-state lookups.
 */
#pragma once
// A push button: title, image and background image per state, target-action on its events.
#include <map>
#include <memory>
#include <string>

#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Control.h"

namespace kit {

enum class ControlState { Normal, Highlighted, Selected, Disabled };
enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, ContactAdd };

class Button : public Control {
public:
    Button() = default;
    explicit Button(Rect frame) : Control(frame) {}
    static std::shared_ptr<Button> make(ButtonType type = ButtonType::Custom, Rect frame = {});

    ButtonType buttonType() const { return m_type; }

    // A state without its own value shows the normal state's.
    void setTitle(std::string title, ControlState state = ControlState::Normal);
    std::string titleForState(ControlState state) const;
    std::string currentTitle() const { return titleForState(currentState()); }
    void setTitleColor(Color color, ControlState state = ControlState::Normal);
    Color titleColorForState(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> imageForState(ControlState state) const;
    std::shared_ptr<Image> currentImage() const { return imageForState(currentState()); }
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;
    const Font& titleFont() const { return m_font; }
    // Repaints but leaves the frame alone; a caller whose button should fit the new font has to
    // measure and set the frame again, as BarButtonItem::updateButton does.
    void setTitleFont(Font font) { m_font = std::move(font); setNeedsDisplay(); }
    EdgeInsets contentEdgeInsets() const { return m_insets; }
    void setContentEdgeInsets(EdgeInsets i) { m_insets = i; }

    ControlState currentState() const;
    std::string debugDetail() const override;
    Size sizeThatFits(Size size) const override;
    void drawRect(Context& context, Rect rect) override;

private:
    template <class T>
    static T lookup(const std::map<ControlState, T>& m, ControlState s) {
        // An entry counts even when its value is empty or null: an empty title set for Highlighted
        // hides the normal title instead of falling back to it. With neither entry present the
        // result is a default-made value.
        auto it = m.find(s);
        if (it != m.end()) return it->second;
        it = m.find(ControlState::Normal);
        return it != m.end() ? it->second : T{};
    }
    ButtonType m_type = ButtonType::Custom;
    std::map<ControlState, std::string> m_titles;
    // Not read through lookup(), because the last fallback for a colour depends on the button
    // type.
    std::map<ControlState, Color> m_titleColors;
    std::map<ControlState, std::shared_ptr<Image>> m_images;
    std::map<ControlState, std::shared_ptr<Image>> m_backgrounds;
    Font m_font = Font::systemFont(15);
    EdgeInsets m_insets;
};

}  // namespace kit
