/*
 * Draws the list rows and supplies the colours and fonts they use. Each colour helper asks the
 * shared palette at the moment of the call, so views already styled keep their old colours until
 * they are styled again. A row is built by make, which runs setup to create the value label;
 * updateWithPrototype then fills it, and layoutSubviews places it.
 */
#include "settings/UICTableViewCellSelect.h"

#include <algorithm>

#include "kit/ui/Screen.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"

namespace UICSettingsLook {

bool isDark() { return QMBRColors::instance().themeIsDark(); }

kit::Color valueColor() { return isDark() ? QMBRColors::instance().linkColor() : kit::Color::rgb8(50, 79, 133); }

kit::Color textColor() { return isDark() ? QMBRColors::instance().textForground() : kit::Color::blackColor(); }

kit::Color detailColor() {
    return isDark() ? QMBRColors::instance().textTimeForeground() : kit::Color::darkGrayColor();
}

kit::Color cellBackgroundColor() {
    return isDark() ? QMBRColors::instance().oddBackground() : kit::Color::whiteColor();
}

void styleTable(kit::TableView& table) {
    const auto& colors = QMBRColors::instance();
    if (isDark()) {
        table.setBackgroundColor(colors.scrollViewBackground());
        table.setSeparatorColor(colors.separator());
    } else {
        // A light table is set explicitly too, so one styled earlier for a dark palette loses that
        // background and its separator colour.
        table.setBackgroundColor(table.style() == kit::TableViewStyle::Plain
                                     ? kit::Color::whiteColor()
                                     : kit::Color::groupTableViewBackgroundColor());
        table.setSeparatorColor(std::nullopt);
    }
}

void styleNavigationBar(kit::ViewController& screen) {
    auto* nav = screen.navigationController();
    auto bar = nav ? nav->navigationBar() : nullptr;
    // A screen outside a navigation stack has no bar, and there is nothing to style.
    if (!bar) return;
    // Colours follow the palette; whether the bar is translucent is the presenter's choice.
    const bool translucent = bar->isTranslucent();
    QMBRColors::instance().styleNavigationBar(*bar);
    bar->setTranslucent(translucent);
}

std::shared_ptr<kit::View> sectionHeaderView(const kit::TableView& table, const std::string& title) {
    if (title.empty() || !isDark()) return nullptr;
    auto label = kit::Label::make({}, title);
    label->setFont(kit::Font::boldSystemFont(table.style() == kit::TableViewStyle::Plain ? 17 : 14));
    label->setTextColor(QMBRColors::instance().textTimeForeground());
    label->setBackgroundColor(kit::Color::clearColor());
    return label;
}

void styleCell(kit::TableViewCell& cell) {
    cell.setBackgroundColor(cellBackgroundColor());
    cell.textLabel()->setTextColor(textColor());
    // A clear label lets the row's own background show behind the title.
    cell.textLabel()->setBackgroundColor(kit::Color::clearColor());
}

kit::Font preferredFont(double size) {
    // The preference is asked for in whole points: 17.5 requests 17, while the fallback keeps
    // 17.5.
    if (auto f = QMBRFonts::sharedInstance().fontOfSize(static_cast<int32_t>(size))) return *f;
    return kit::Font::systemFont(size);
}

}  // namespace UICSettingsLook

UICTableViewCellSelect::UICTableViewCellSelect(const std::string& reuseId) : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseId) {}

void UICTableViewCellSelect::setup() {
    const double width = kit::Screen::mainScreen().bounds().size.width;
    // Only a starting frame, based on the screen's width; layoutSubviews replaces it using the
    // content view's width.
    m_label = kit::Label::make(kit::Rect(width - 160, 12, 120, 24));
    m_label->setTextAlignment(kit::TextAlignment::Right);
    m_label->setBackgroundColor(kit::Color::clearColor());
    m_label->setTextColor(UICSettingsLook::valueColor());
    m_label->setFont(UICSettingsLook::preferredFont(18));
    textLabel()->setFont(UICSettingsLook::preferredFont(18));
    setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    contentView()->addSubview(m_label);
}

void UICTableViewCellSelect::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    // Leaves a 10 point margin on the right: a content width of 300 gives x = 70 and a right edge
    // at 290. Below 230 the label stays at x = 0 and keeps its full width of 220.
    m_label->setFrame(kit::Rect(std::max(0.0, width - 230), 10, 220, 24));
}

// A null prototype clears the text, so a reused row doesn't keep showing its former choice.
void UICTableViewCellSelect::updateWithPrototype(const std::shared_ptr<UICPrototypeTableCellSelect>& prototype) {
    m_prototype = prototype;
    m_label->setText(prototype ? prototype->selectedTitle() : std::string());
}

kit::Font UICTableViewCellFontSelect::fontForTitle(const std::string& title, double size) {
    if (title == "System") return kit::Font::systemFont(size);
    if (auto f = kit::Font::named(title, size)) return *f;
    return kit::Font::systemFont(size);
}

void UICTableViewCellFontSelect::updateWithPrototype(const std::shared_ptr<UICPrototypeTableCellSelect>& prototype) {
    // Must run first, since the font is chosen from the text this call puts in the label. The font
    // is set again on each update because a reused row may still carry the last one.
    UICTableViewCellSelect::updateWithPrototype(prototype);
    m_label->setFont(fontForTitle(m_label->text(), 18));
}
