#pragma once
// A blocking progress overlay: a dimmed layer over a view that takes every touch, with a spinner and
// a line of text in a rounded box. Shown over a view, hidden again (animated or not); while shown the
// covered view gets no touches.
#include <memory>
#include <string>

#include "kit/ui/View.h"

namespace kit {

class ActivityIndicatorView;
class Label;

class ProgressOverlay : public View {
public:
    // Style 1: the spinner and the text in a dark box.
    static std::shared_ptr<ProgressOverlay> make(int style = 1);
    ProgressOverlay();

    void setText(std::string text);
    const std::string& text() const;
    // Whether the box's spinner shows and turns (the default); off for a message that waits on nothing.
    void setShowsSpinner(bool shows);
    bool showsSpinner() const;
    // Covers the view's bounds and stays above its subviews.
    void showInView(View& view);
    void hide(bool animated);
    bool isShown() const { return superview() != nullptr; }
    void layoutSubviews() override;

private:
    std::shared_ptr<View> m_box;
    std::shared_ptr<ActivityIndicatorView> m_spinner;
    std::shared_ptr<Label> m_label;
};

}  // namespace kit
