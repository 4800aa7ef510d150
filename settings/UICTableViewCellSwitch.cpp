/*
 * Ties a row's switch to a settings prototype in both directions: binding copies the prototype's
 * value into the switch, and a change of the switch writes its state back. setup has to run first,
 * because binding and layout use m_sw without checking it.
 */
#include "settings/UICTableViewCellSwitch.h"

#include "kit/ui/Screen.h"
#include "settings/UICTableViewCellSelect.h"

UICTableViewCellSwitch::UICTableViewCellSwitch(const std::string& reuseId) : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseId) {}

void UICTableViewCellSwitch::setup() {
    const double width = kit::Screen::mainScreen().bounds().size.width;
    m_sw = kit::Switch::make();
    m_sw->setFrame(kit::Rect(width - 90, 9, m_sw->frame().size.width, m_sw->frame().size.height));
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    contentView()->addSubview(m_sw);
    textLabel()->setFont(UICSettingsLook::preferredFont(18));
}

void UICTableViewCellSwitch::updateWithPrototype(const std::shared_ptr<UICPrototypeTableCellSwitch>& prototype) {
    // A reused cell is bound again for another row, so the flag keeps this to one registration per
    // cell.
    if (!m_targetSet) {
        // The target needs the cell's own shared pointer, which exists only once it was made.
        m_targetSet = true;
        m_sw->addTarget(std::weak_ptr<UICTableViewCellSwitch>(
                            std::static_pointer_cast<UICTableViewCellSwitch>(shared_from_this())),
                        &UICTableViewCellSwitch::switchPushed, kit::ControlEventValueChanged);
    }
    m_prototype = prototype;
    // A null prototype shows the switch off, and switchPushed then stores nothing.
    m_sw->setOn(prototype && prototype->value(), false);
}

void UICTableViewCellSwitch::switchPushed(kit::Switch& sw) {
    if (m_prototype) m_prototype->setValue(sw.isOn());
}

void UICTableViewCellSwitch::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const kit::Size size = m_sw->frame().size;
    // With a content width of 320 and a switch 50 wide, x is 320 - 50 - 24 = 246.
    m_sw->setFrame(kit::Rect(contentView()->bounds().width() - size.width - 24, (bounds().height() - size.height) / 2,
                             size.width, size.height));
}
