#pragma once
// A settings row with an on/off switch; flipping it stores through the prototype at once.
#include <memory>
#include <string>

#include "kit/ui/Switch.h"
#include "kit/ui/TableViewCell.h"
#include "settings/UICPrototypeTableCell.h"

class UICTableViewCellSwitch : public kit::TableViewCell {
public:
    explicit UICTableViewCellSwitch(const std::string& reuseId);
    // Subviews are added once the view is owned (a view needs its shared pointer to be a superview).
    template <class T = UICTableViewCellSwitch>
    static std::shared_ptr<T> make(const std::string& reuseId) {
        auto v = std::make_shared<T>(reuseId);
        v->setup();
        return v;
    }
    void setup();
    // The switch keeps to the row's right edge, whatever width the table has (a settings sheet is
    // narrower than the screen).
    void layoutSubviews() override;
    void updateWithPrototype(const std::shared_ptr<UICPrototypeTableCellSwitch>& prototype);
    void switchPushed(kit::Switch& sw);
    const std::shared_ptr<kit::Switch>& sw() const { return m_sw; }
    const std::shared_ptr<UICPrototypeTableCellSwitch>& prototype() const { return m_prototype; }

private:
    std::shared_ptr<UICPrototypeTableCellSwitch> m_prototype;
    std::shared_ptr<kit::Switch> m_sw;
    bool m_targetSet = false;
};
