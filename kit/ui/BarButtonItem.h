#pragma once
// A button on a navigation bar or toolbar: a title, an image, a system item or a custom view, and
// target-action. Bars make a Button for it (view()); a tap there sends the action.
#include <functional>
#include <memory>
#include <string>

#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"

namespace kit {

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem {
    None, Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize, Bookmarks,
    Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward, Undo, Redo
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style, Action action = {});
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                    Action action = {});
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action = {});
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    void setAction(Action action) { m_action = std::move(action); }
    template <class T>
    void setTarget(std::weak_ptr<T> target, void (T::*action)(BarButtonItem&)) {
        m_action = [target = std::move(target), action](BarButtonItem& item) {
            if (auto t = target.lock()) ((*t).*action)(item);
        };
    }
    // What a tap does: the action, when the item is enabled.
    void sendAction();

    // The text a bar shows: the title, or the system item's own word ("Done", "Edit" ...).
    std::string displayTitle() const;
    const std::string& title() const { return m_title; }
    void setTitle(std::string t);
    std::shared_ptr<Image> image() const { return m_image; }
    void setImage(std::shared_ptr<Image> i);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle s);
    BarButtonSystemItem systemItem() const { return m_systemItem; }
    std::shared_ptr<View> customView() const { return m_customView; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e);
    int64_t tag() const { return m_tag; }
    void setTag(int64_t t) { m_tag = t; }
    double width() const { return m_width; }
    void setWidth(double w);
    std::optional<Color> tintColor() const { return m_tint; }
    void setTintColor(std::optional<Color> c);
    // What a screen reader says for the item: the label set, else the shown word.
    std::string accessibilityLabel() const;
    void setAccessibilityLabel(std::string label);

    // The view a bar places: the custom view, or the item's button, made on first use. Every later
    // change to the item reaches that button, and the bar holding it lays out again.
    std::shared_ptr<View> view();

private:
    void updateButton();

    std::string m_title;
    std::shared_ptr<Image> m_image;
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    BarButtonSystemItem m_systemItem = BarButtonSystemItem::None;
    std::shared_ptr<View> m_customView;
    std::shared_ptr<Button> m_button;
    Action m_action;
    bool m_enabled = true;
    int64_t m_tag = 0;
    double m_width = 0;
    std::optional<Color> m_tint;
    std::string m_accessibilityLabel;
    std::string m_appliedLabel;  // what the button was last given
};

}  // namespace kit
