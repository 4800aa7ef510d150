#pragma once
// A modal screen for choosing one colour: a hue and saturation wheel, a brightness bar, a sample,
// red, green and blue fields, Copy and Paste through a persistent pasteboard of its own, and Clear.
// It ends only through its delegate, which dismisses it.
#include <memory>
#include <optional>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Color.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "settings/YLColorWheelView.h"

class YLColorPicker;

class YLColorPickerDelegate {
public:
    virtual ~YLColorPickerDelegate() = default;
    // "Choose" with the colour, or Cancel (and "Choose" with no colour) with nullopt.
    virtual void colorPickerDidFinishWithColor(YLColorPicker& picker, const std::optional<kit::Color>& color) = 0;
    virtual void colorPickerViewControllerCleared(YLColorPicker& picker) = 0;
    // Reported for every wheel or bar change while `continuous` is on, when answered.
    virtual bool answersDidChangeColor() const { return false; }
    virtual void colorPickerDidChangeColor(YLColorPicker&, const kit::Color&) {}
};

class YLColorPicker : public kit::ViewController, public YLColorWheelViewDelegate, public kit::TextFieldDelegate {
public:
    // The persistent pasteboard a copied colour waits in, also across launches.
    static constexpr const char* kPasteboardName = "ColorCopyier";

    YLColorPicker();
    void setDelegate(std::weak_ptr<YLColorPickerDelegate> d) { m_delegate = std::move(d); }
    const std::optional<kit::Color>& color() const { return m_color; }
    void setColor(std::optional<kit::Color> c);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool c) { m_continuous = c; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    void choose();
    void cancel();
    void clear();
    void copyColor();
    void pasteColor();
    // The fields' numbers (each limited to 0-255) as the colour.
    void updateColorPositionFromRGB();
    void updateRGBFields();

    const std::shared_ptr<YLColorWheelView>& wheel() const { return m_wheel; }
    const std::shared_ptr<YLBrightnessView>& brightnessView() const { return m_bar; }
    const std::shared_ptr<kit::TextField>& rField() const { return m_fields[0]; }
    const std::shared_ptr<kit::TextField>& gField() const { return m_fields[1]; }
    const std::shared_ptr<kit::TextField>& bField() const { return m_fields[2]; }

    void colorWheelViewDidChangeColor(YLColorWheelView&, const kit::Color& color) override;
    void textFieldDidEndEditing(kit::TextField& field) override;
    bool textFieldShouldReturn(kit::TextField& field) override;

private:
    void fieldChanged();
    void showColor();

    std::weak_ptr<YLColorPickerDelegate> m_delegate;
    std::optional<kit::Color> m_color = kit::Color::whiteColor();
    bool m_continuous = false;
    std::shared_ptr<YLColorWheelView> m_wheel;
    std::shared_ptr<YLBrightnessView> m_bar;
    std::shared_ptr<kit::View> m_sample;
    std::shared_ptr<kit::TextField> m_fields[3];
    kit::Token m_fieldUpdate;
};
