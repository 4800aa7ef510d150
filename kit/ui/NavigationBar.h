#pragma once
// The bar over a navigation stack: a back button for the screen below, the top screen's left and
// right bar buttons and its title. It is rebuilt from the navigation items whenever they change.
#include <functional>
#include <memory>

#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"

namespace kit {

enum class BarStyle { Default, Black };

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    // The line a prompt takes above the title, while the top item has one.
    static constexpr double kPromptHeight = 30;
    NavigationBar() : View(Rect(0, 0, 320, kHeight)) {}
    static std::shared_ptr<NavigationBar> make() { return std::make_shared<NavigationBar>(); }

    // The black style draws the title in white (over a dark bar tint); the default in black.
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    // The bar's fill; none leaves the default white.
    std::optional<Color> barTintColor() const { return m_barTint; }
    void setBarTintColor(std::optional<Color> color);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent) { m_translucent = translucent; }

    // top: the item shown; previous: the one below it (null at the root).
    void showItems(NavigationItem* top, NavigationItem* previous, std::function<void()> back);
    std::shared_ptr<Button> backButton() const { return m_back; }
    std::shared_ptr<Label> titleLabel() const { return m_title; }
    // The prompt's line; null while the top item has none.
    std::shared_ptr<Label> promptLabel() const { return m_prompt; }
    // The height the bar wants: taller by the prompt's line while one shows.
    double preferredHeight() const { return kHeight + (m_prompt ? kPromptHeight : 0); }
    void layoutSubviews() override;

private:
    void styleTitle();

    BarStyle m_barStyle = BarStyle::Default;
    std::optional<Color> m_barTint;
    bool m_translucent = true;
    std::shared_ptr<Button> m_back;
    std::shared_ptr<Label> m_title;
    std::shared_ptr<Label> m_prompt;
    std::shared_ptr<View> m_titleView;
    std::vector<std::shared_ptr<View>> m_left, m_right;
};

// A row of bar buttons; flexible spaces share what is left of the width.
class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    Toolbar() : View(Rect(0, 0, 320, kHeight)) {}
    static std::shared_ptr<Toolbar> make() { return std::make_shared<Toolbar>(); }
    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
};

}  // namespace kit
