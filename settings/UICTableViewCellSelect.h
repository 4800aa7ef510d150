#pragma once
// The row views of the list kinds: title on the left, the chosen title on the right in the value
// colour, a disclosure indicator. Every list row view accepts every list prototype, since the four
// kinds share one reuse identifier.
#include <memory>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "settings/UICPrototypeTableCell.h"

namespace kit {
class TableView;
class ViewController;
}

// The settings screens' colours. A light theme keeps the platform's grouped look; a dark theme
// (the built-in dark ones, or a custom theme marked dark) takes its rows, text and backgrounds
// from the palette, so the screens never show black text on a dark table.
namespace UICSettingsLook {
bool isDark();
// The colour of values: list row values, text row text and a chooser's marked row.
kit::Color valueColor();
kit::Color textColor();
kit::Color detailColor();
kit::Color cellBackgroundColor();
// Background and separators of a settings table in the palette now in use, and the bar of the
// navigation stack the screen is in.
void styleTable(kit::TableView& table);
void styleNavigationBar(kit::ViewController& screen);
// A section title in the dark palette's colour, or null where the table's own title serves (a
// light theme, or no title): the platform's black titles vanish on a dark table.
std::shared_ptr<kit::View> sectionHeaderView(const kit::TableView& table, const std::string& title);
// A row view's background and its title in the palette now in use.
void styleCell(kit::TableViewCell& cell);
// The font preference at this size, falling back to the system font.
kit::Font preferredFont(double size);
}  // namespace UICSettingsLook

class UICTableViewCellSelect : public kit::TableViewCell {
public:
    explicit UICTableViewCellSelect(const std::string& reuseId);
    // Subviews are added once the view is owned (a view needs its shared pointer to be a superview).
    template <class T = UICTableViewCellSelect>
    static std::shared_ptr<T> make(const std::string& reuseId) {
        auto v = std::make_shared<T>(reuseId);
        v->setup();
        return v;
    }
    void setup();
    // The value keeps to the row's right edge, whatever width the table has.
    void layoutSubviews() override;
    virtual void updateWithPrototype(const std::shared_ptr<UICPrototypeTableCellSelect>& prototype);
    const std::shared_ptr<UICPrototypeTableCellSelect>& prototype() const { return m_prototype; }
    const std::shared_ptr<kit::Label>& label() const { return m_label; }

protected:
    std::shared_ptr<UICPrototypeTableCellSelect> m_prototype;
    std::shared_ptr<kit::Label> m_label;
};

class UICTableViewCellSelectChange : public UICTableViewCellSelect {
public:
    using UICTableViewCellSelect::UICTableViewCellSelect;
};

class UICTableViewCellSoundSelect : public UICTableViewCellSelect {
public:
    using UICTableViewCellSelect::UICTableViewCellSelect;
};

// Shows the chosen font's name in that font.
class UICTableViewCellFontSelect : public UICTableViewCellSelect {
public:
    using UICTableViewCellSelect::UICTableViewCellSelect;
    void updateWithPrototype(const std::shared_ptr<UICPrototypeTableCellSelect>& prototype) override;
    // The system font for "System", else the font of that name (the system font when not installed).
    static kit::Font fontForTitle(const std::string& title, double size);
};
