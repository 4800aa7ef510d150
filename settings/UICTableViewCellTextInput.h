#pragma once
// A settings row with an editable text. The text is stored when editing ends, never while typing.
#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "settings/UICPrototypeTableCell.h"

class UICTableViewCellTextInput : public kit::TableViewCell, public kit::TextFieldDelegate {
public:
    explicit UICTableViewCellTextInput(const std::string& reuseId);
    // Subviews are added once the view is owned (a view needs its shared pointer to be a superview).
    template <class T = UICTableViewCellTextInput>
    static std::shared_ptr<T> make(const std::string& reuseId) {
        auto v = std::make_shared<T>(reuseId);
        v->setup();
        return v;
    }
    void setup();
    // The field starts after the row's title (never left of 110) and reaches the row's right edge.
    void layoutSubviews() override;
    void updateWithPrototype(const std::shared_ptr<UICPrototypeTableCellTextInput>& prototype);
    const std::shared_ptr<kit::TextField>& textField() const { return m_textField; }
    std::string getFieldValue() const { return m_textField->text(); }
    const std::shared_ptr<UICPrototypeTableCellTextInput>& prototype() const { return m_prototype; }

    bool textFieldShouldBeginEditing(kit::TextField&) override { return true; }
    void textFieldDidEndEditing(kit::TextField&) override;
    bool textFieldShouldReturn(kit::TextField&) override;

private:
    std::shared_ptr<UICPrototypeTableCellTextInput> m_prototype;
    std::shared_ptr<kit::TextField> m_textField;
};
