/*
 * Shows a prototype's text in an editable field and writes the field back to the prototype when
 * editing ends. setup creates the field that binding and layout rely on, and binding makes the
 * cell the field's delegate, without which nothing would be stored.
 */
#include "settings/UICTableViewCellTextInput.h"

#include <algorithm>

#include "settings/UICTableViewCellSelect.h"

UICTableViewCellTextInput::UICTableViewCellTextInput(const std::string& reuseId) : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseId) {}

void UICTableViewCellTextInput::setup() {
    m_textField = kit::TextField::make(kit::Rect(110, 12, 160, 24));
    m_textField->setKeyboardType(kit::KeyboardType::ASCIICapable);
    m_textField->setReturnKeyType(kit::ReturnKeyType::Done);
    m_textField->setTextColor(UICSettingsLook::valueColor());
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    contentView()->addSubview(m_textField);
    textLabel()->setFont(UICSettingsLook::preferredFont(18));
}

void UICTableViewCellTextInput::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const auto label = textLabel();
    // Measured with huge limits to get the title's natural width, as the label's own frame may be
    // wider than its text.
    const double titleRight = label->frame().minX() + label->sizeThatFits({1e6, 1e6}).width;
    const double x = std::max(110.0, titleRight + 20);
    const double width = contentView()->bounds().width();
    // A title ending at 135 puts x at 155, so a content width of 320 leaves 320 - 155 - 15 = 150
    // for the field.
    m_textField->setFrame(kit::Rect(x, 12, std::max(60.0, width - x - 15), 24));
}

void UICTableViewCellTextInput::updateWithPrototype(const std::shared_ptr<UICPrototypeTableCellTextInput>& prototype) {
    m_textField->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(
        std::static_pointer_cast<UICTableViewCellTextInput>(shared_from_this())));
    m_prototype = prototype;
    if (!prototype) return;
    m_textField->setText(prototype->value().value_or(""));
    m_textField->setPlaceholder(prototype->placeholder());
    m_textField->setSecureTextEntry(prototype->secure());
}

void UICTableViewCellTextInput::textFieldDidEndEditing(kit::TextField& field) {
    if (m_prototype) m_prototype->setValue(field.text());
}

bool UICTableViewCellTextInput::textFieldShouldReturn(kit::TextField& field) {
    // Giving up the keyboard ends editing, and that is what stores the text.
    field.resignFirstResponder();
    return true;
}
