#pragma once
// A banner toast: an icon, a bold title and a message on a coloured strip just below the status bar
// of the key window, gone by itself after its duration. One toast at a time: a new one replaces the
// one on screen, so a burst of failures never piles strips over the content.
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Token.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

namespace kit {

// What one toast shows. With no icon image, the view draws `glyph` in a white circle in its place.
struct ToastContent {
    std::string title;
    std::string message;
    Color background = Color::rgb8(75, 107, 122);
    std::shared_ptr<Image> icon;
    std::string glyph = "i";
    double duration = 3;
};

class ToastView final : public View {
public:
    static constexpr double kHeight = 64;
    static constexpr double kIconSize = 32;
    static constexpr double kMargin = 12;

    explicit ToastView(Rect frame) : View(frame) {}
    static std::shared_ptr<ToastView> make(ToastContent content, Rect frame);

    const ToastContent& content() const { return m_content; }
    std::string className() const override { return "ToastView"; }
    std::string debugDetail() const override { return m_content.title + ": " + m_content.message; }
    void drawRect(Context& context, Rect rect) override;

private:
    ToastContent m_content;
};

class Toast {
public:
    static constexpr double kDefaultDuration = 3;
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kFadeDuration = 0.3;

    // The presenter the application uses. Main thread only.
    static Toast& shared();

    // Shows the toast in the key window (nothing without one) and schedules its removal on the main
    // run loop after content.duration seconds. Returns the view shown, or null.
    std::shared_ptr<ToastView> show(ToastContent content);
    // Removes the toast on screen at once.
    void dismiss();
    // The toast on screen, or null.
    std::shared_ptr<ToastView> current() const { return m_current; }

    // Forgets the toast and its pending removal (between tests).
    void reset();

private:
    std::shared_ptr<ToastView> m_current;
    Token m_hide;
};

}  // namespace kit
