/*
 * Lets the user pick a colour by wheel, by brightness bar, by typed red, green and blue numbers,
 * or by pasting. m_color is the single current value: each input writes it and then refreshes the
 * other displays, leaving alone the one the change came from. The delegate learns the outcome from
 * choose, cancel or clear, which only report and do not close the screen. Actions and timers hold
 * the picker weakly, so a late one finds nothing to call.
 */
#include "settings/YLColorPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "kit/foundation/Paths.h"
#include "kit/graphics/Context.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "settings/ColorSpaces.h"
#include "settings/UICTableViewCellSelect.h"

namespace {

// The sample: a rounded rectangle filled with the colour.
class YLColorView : public kit::View {
public:
    using kit::View::View;
    void setColor(std::optional<kit::Color> c) {
        m_color = c;
        setNeedsDisplay();
    }
    void drawRect(kit::Context& ctx, kit::Rect) override {
        // Without a colour nothing is drawn and the background shows through.
        if (!m_color) return;
        const kit::Rect b = bounds();
        ctx.setFillColor(*m_color);
        ctx.fillRoundedRect(b, std::min(7.0, std::min(b.width(), b.height()) / 2));
    }

private:
    std::optional<kit::Color> m_color;
};

// The pasteboard is a file in the library folder, so a copied colour outlasts the picker that
// wrote it.
std::string pasteboardPath() { return kit::paths::library() + "/" + YLColorPicker::kPasteboardName; }

}  // namespace

YLColorPicker::YLColorPicker() { setTitle("Color Picker"); }

void YLColorPicker::setColor(std::optional<kit::Color> c) {
    m_color = c;
    // Before the view exists the colour is only remembered; loadView shows it once the subviews
    // are made.
    if (isViewLoaded()) showColor();
}

// Having no colour empties the sample but leaves the wheel where it was. The number fields are
// left out on purpose of this step: it also runs while the user types, and rewriting them would
// disturb the typing.
void YLColorPicker::showColor() {
    if (auto sample = std::dynamic_pointer_cast<YLColorView>(m_sample)) sample->setColor(m_color);
    if (m_color && m_wheel) m_wheel->setColor(*m_color);
}

void YLColorPicker::loadView() {
    auto root = kit::View::make(kit::Rect(0, 0, 320, 416));
    root->setBackgroundColor(UICSettingsLook::cellBackgroundColor());
    // Laid out once, for the shape of the picker's own content (a popover or sheet of 320 by 416
    // points is portrait whatever the window's orientation).
    const auto content = root->bounds().size;
    const bool portrait = content.height >= content.width;
    // The controls belong to the view, which the picker owns, so strong captures in their actions
    // would form a cycle.
    std::weak_ptr<YLColorPicker> weak = std::static_pointer_cast<YLColorPicker>(shared_from_this());
    const char* titles[3] = {"Clear", "Copy", "Paste"};
    void (YLColorPicker::*actions[3])() = {&YLColorPicker::clear, &YLColorPicker::copyColor, &YLColorPicker::pasteColor};
    for (int i = 0; i < 3; ++i) {
        // Steps of 57 with a width of 52 give x = 10, 67 and 124, with gaps of 5. The fields below
        // use the same columns.
        auto button = kit::Button::make(kit::ButtonType::System, kit::Rect(10 + 57 * i, 10, 52, 28));
        button->setTitle(titles[i]);
        auto action = actions[i];
        button->addTarget([weak, action](kit::Control&) { if (auto s = weak.lock()) ((*s).*action)(); },
                          kit::ControlEventTouchUpInside);
        root->addSubview(button);
    }
    for (int i = 0; i < 3; ++i) {
        auto field = kit::TextField::make(kit::Rect(10 + 57 * i, 40, 52, 31));
        field->setKeyboardType(kit::KeyboardType::NumberPad);
        field->setFont(kit::Font::systemFont(16));
        field->setTextColor(UICSettingsLook::textColor());
        field->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(weak.lock()));
        field->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->fieldChanged(); },
                         kit::ControlEventEditingChanged);
        // The index fixes the meaning: 0 is red, 1 green and 2 blue, both when filling the fields
        // and when reading them.
        m_fields[i] = field;
        root->addSubview(field);
    }
    m_sample = std::make_shared<YLColorView>(portrait ? kit::Rect(186, 20, 120, 40) : kit::Rect(50, 10, 40, 250));
    m_wheel = std::make_shared<YLColorWheelView>(portrait ? kit::Rect(35, 80, 250, 250) : kit::Rect(120, 10, 250, 250));
    m_bar = std::make_shared<YLBrightnessView>(portrait ? kit::Rect(35, 360, 250, 30) : kit::Rect(400, 10, 30, 250),
                                               portrait);
    // The picker listens to the wheel only; it is not the bar's delegate, so brightness changes
    // have to reach it through the wheel.
    m_wheel->setBrightnessView(m_bar);
    m_wheel->setDelegate(this);
    for (const auto& v : {m_sample, std::static_pointer_cast<kit::View>(m_wheel), std::static_pointer_cast<kit::View>(m_bar)})
        root->addSubview(v);
    setView(root);
    showColor();
    updateRGBFields();
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withTitle(
        "Choose", kit::BarButtonItemStyle::Done, [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->choose(); }));
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(
        kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->cancel(); }));
}

void YLColorPicker::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    UICSettingsLook::styleNavigationBar(*this);
    updateRGBFields();
}

void YLColorPicker::choose() {
    // A missing colour is passed on as none. If the delegate is gone, the tap has no effect.
    if (auto d = m_delegate.lock()) d->colorPickerDidFinishWithColor(*this, m_color);
}

void YLColorPicker::cancel() {
    if (auto d = m_delegate.lock()) d->colorPickerDidFinishWithColor(*this, std::nullopt);
}

// Leaves the current colour and the displays as they are; what clearing means is up to the
// delegate.
void YLColorPicker::clear() {
    if (auto d = m_delegate.lock()) d->colorPickerViewControllerCleared(*this);
}

void YLColorPicker::copyColor() {
    if (!m_color) return;
    const auto web = ColorSpaces::yl_webColor(*m_color);
    // A colour without a web form leaves the earlier copy in place, since the file is truncated
    // only on the next line.
    if (!web) return;
    std::ofstream(pasteboardPath(), std::ios::trunc) << *web;
}

void YLColorPicker::pasteColor() {
    std::string text;
    // Reads a single word, stopping at white space; a file that cannot be opened leaves the text
    // empty.
    std::ifstream(pasteboardPath()) >> text;
    // An empty pasteboard leaves no colour: "Choose" then reports none, as Cancel does.
    m_color = ColorSpaces::yl_colorWithWebColor(text);
    showColor();
    updateRGBFields();
}

void YLColorPicker::updateRGBFields() {
    // The fields keep their text when there is no colour, when they are not yet made, or when the
    // colour does not have four components.
    if (!m_color || !m_fields[0] || m_color->numberOfComponents() != 4) return;
    const double parts[3] = {m_color->red(), m_color->green(), m_color->blue()};
    for (int i = 0; i < 3; ++i) {
        char buf[16];
        // Rounds to a whole number: a part of 0.4 gives 102, and 0.5 gives 127.5, shown as 128.
        std::snprintf(buf, sizeof buf, "%.f", parts[i] * 255);
        m_fields[i]->setText(buf);
    }
}

void YLColorPicker::updateColorPositionFromRGB() {
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::string& text = m_fields[i]->text();
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // Text that is no number reads as 0, and "300" becomes 255. The finite check comes first
        // because clamping would let a NaN through.
        parts[i] = std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0);
    }
    // All three fields are combined whichever one changed, and the result is fully opaque.
    m_color = kit::Color::rgb(parts[0] / 255, parts[1] / 255, parts[2] / 255, 1);
    showColor();
}

void YLColorPicker::fieldChanged() {
    std::weak_ptr<YLColorPicker> weak = std::static_pointer_cast<YLColorPicker>(shared_from_this());
    // One update 0.2 s after each keystroke.
    m_fieldUpdate = kit::RunLoop::main().after(0.2, [weak] { if (auto s = weak.lock()) s->updateColorPositionFromRGB(); });
}

void YLColorPicker::textFieldDidEndEditing(kit::TextField& field) {
    // Shows the 0 that an empty field counts as anyway.
    if (field.text().empty()) field.setText("0");
    // Lets go of the delayed update, as the colour is worked out right here.
    m_fieldUpdate = {};
    updateColorPositionFromRGB();
}

bool YLColorPicker::textFieldShouldReturn(kit::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void YLColorPicker::colorWheelViewDidChangeColor(YLColorWheelView&, const kit::Color& color) {
    m_color = color;
    // Only the sample is refreshed; showColor would also set the wheel, which is the source of
    // this change.
    if (auto sample = std::dynamic_pointer_cast<YLColorView>(m_sample)) sample->setColor(m_color);
    // Running reports need a living delegate, the continuous setting and a delegate that says it
    // wants them.
    if (auto d = m_delegate.lock(); d && m_continuous && d->answersDidChangeColor()) d->colorPickerDidChangeColor(*this, color);
    updateRGBFields();
}
