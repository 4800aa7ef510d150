#pragma once
// What a screen shows on the navigation bar while it is on top: title or title view, the bar
// buttons on either side, and the back button the next screen shows for it.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/ui/BarButtonItem.h"

namespace kit {

class NavigationItem {
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string t) { m_title = std::move(t); changed(); }
    std::shared_ptr<View> titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> v) { m_titleView = std::move(v); changed(); }
    const std::string& prompt() const { return m_prompt; }
    void setPrompt(std::string p) { m_prompt = std::move(p); changed(); }

    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false) {
        (void)animated;
        m_left = std::move(items);
        changed();
    }
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return m_left.empty() ? nullptr : m_left.front(); }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false) {
        setLeftBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{}, animated);
    }
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false) {
        (void)animated;
        m_right = std::move(items);
        changed();
    }
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return m_right.empty() ? nullptr : m_right.front(); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false) {
        setRightBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{}, animated);
    }
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { m_back = std::move(item); changed(); }
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool h, bool animated = false) { (void)animated; m_hidesBack = h; changed(); }

    // The navigation bar showing this item listens here.
    void setOnChange(std::function<void()> fn) { m_onChange = std::move(fn); }

private:
    void changed() {
        if (m_onChange) m_onChange();
    }
    std::string m_title;
    std::string m_prompt;
    std::shared_ptr<View> m_titleView;
    std::vector<std::shared_ptr<BarButtonItem>> m_left, m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBack = false;
    std::function<void()> m_onChange;
};

// The short text of a tab's badge; empty shows no badge. A tab bar showing the tab hears of every
// change, so a screen that sets its count sees it on its tab at once. Copies take the text only.
class TabBadgeValue {
public:
    TabBadgeValue() = default;
    TabBadgeValue(const TabBadgeValue& other) : m_value(other.m_value) {}
    TabBadgeValue& operator=(const TabBadgeValue& other) { return *this = other.m_value; }
    TabBadgeValue& operator=(std::string value) {
        if (value == m_value) return *this;
        m_value = std::move(value);
        if (m_onChange) m_onChange();
        return *this;
    }
    TabBadgeValue& operator=(const char* value) { return *this = std::string(value); }
    operator const std::string&() const { return m_value; }
    const std::string& str() const { return m_value; }
    bool empty() const { return m_value.empty(); }
    void clear() { *this = std::string(); }
    friend bool operator==(const TabBadgeValue& a, std::string_view b) { return a.m_value == b; }
    friend std::ostream& operator<<(std::ostream& os, const TabBadgeValue& v) { return os << v.m_value; }

    // Who shows it; one at a time, empty for none.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    std::string m_value;
    std::function<void()> m_onChange;
};

// What a tab shows for a screen in a tab bar.
struct TabBarItem {
    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<Image> selectedImage;
    TabBadgeValue badgeValue;  // empty: no badge
    int64_t tag = 0;
};

}  // namespace kit
