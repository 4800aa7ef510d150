#pragma once
// An alert or an action sheet: a title, a message, buttons with a style, text fields (alerts
// only). Shown by presenting it; an action sheet shows as a popover from its source, and a tap
// outside it counts as its Cancel action. Choosing an action dismisses the controller and then
// runs the action's handler.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace kit {

enum class AlertControllerStyle { ActionSheet, Alert };
enum class AlertActionStyle { Default, Cancel, Destructive };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void(const AlertAction&)> handler;
    bool enabled = true;
};

class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> make(std::string title, std::string message, AlertControllerStyle style);

    const std::string& message() const { return m_message; }
    void setMessage(std::string m) { m_message = std::move(m); }
    AlertControllerStyle preferredStyle() const { return m_style; }
    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return m_actions; }
    void setActionEnabled(const std::string& title, bool enabled);
    void addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return m_textFields; }

    // What a tap on the button with this title does; false when there is no enabled action with it
    // or the alert is not on screen.
    bool chooseAction(const std::string& title);
    // Called once whenever the controller leaves the screen, whatever took it away.
    void setOnDisappear(std::function<void()> fn) { m_onDisappear = std::move(fn); }

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    void dismissPopoverFromOutsideTap() override;

private:
    void run(const AlertAction& action);
    std::string m_message;
    AlertControllerStyle m_style = AlertControllerStyle::Alert;
    std::vector<AlertAction> m_actions;
    std::vector<std::shared_ptr<TextField>> m_textFields;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::function<void()> m_onDisappear;
    bool m_choosing = false;
};

}  // namespace kit
