/*
 * Builds an alert panel from a list of actions and text fields, and runs one action's handler when
 * it is chosen. Add actions and fields before loadView(), which lays out those present when it
 * runs. Button taps and calls from code both go through chooseAction() to run(), which dismisses
 * first and calls the handler after; an outside tap with a Cancel action goes to run() directly.
 */
#include "kit/ui/AlertController.h"

#include <algorithm>

namespace kit {

std::shared_ptr<AlertController> AlertController::make(std::string title, std::string message,
                                                       AlertControllerStyle style) {
    auto a = std::make_shared<AlertController>();
    a->setTitle(std::move(title));
    a->m_message = std::move(message);
    a->m_style = style;
    // The presentation follows from the style here, once: a sheet is a popover, an alert a form
    // sheet.
    a->setModalPresentationStyle(style == AlertControllerStyle::ActionSheet ? ModalPresentationStyle::Popover
                                                                            : ModalPresentationStyle::FormSheet);
    return a;
}

void AlertController::addAction(AlertAction action) { m_actions.push_back(std::move(action)); }

// Changes every action with this title. Buttons share the actions' indexes but do not exist until
// loadView(), hence the size check; loadView() then reads the stored flag.
void AlertController::setActionEnabled(const std::string& title, bool enabled) {
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (m_actions[i].title == title) {
            m_actions[i].enabled = enabled;
            if (i < m_buttons.size()) m_buttons[i]->setEnabled(enabled);
        }
}

void AlertController::addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure) {
    if (m_style != AlertControllerStyle::Alert) return;  // sheets have no text fields
    auto f = TextField::make(Rect(0, 0, 240, 28));
    if (configure) configure(*f);
    m_textFields.push_back(f);
}

void AlertController::loadView() {
    double width = 270;
    auto v = View::make(Rect(0, 0, width, 0));
    v->setBackgroundColor(Color::gray(0.97));
    v->setCornerRadius(13);
    // An edge, so the panel stands apart from a light screen behind it.
    v->setBorderWidth(1);
    v->setBorderColor(Color::gray(0.72));
    setView(v);
    // The running top edge of the next item, and at the end the panel's height. A title, no
    // message and two actions give 16 + 24 + 2 * 44 = 128.
    double y = 16;
    if (!title().empty()) {
        auto t = Label::make(Rect(16, y, width - 32, 22), title());
        t->setFont(Font::boldSystemFont(17));
        t->setTextAlignment(TextAlignment::Center);
        v->addSubview(t);
        y += 24;
    }
    if (!m_message.empty()) {
        auto m = Label::make(Rect(16, y, width - 32, 0), m_message);
        m->setFont(Font::systemFont(13));
        m->setNumberOfLines(0);
        m->setTextAlignment(TextAlignment::Center);
        // The height needs the font and the line count set above, as it is measured from the
        // wrapped text at this width.
        m->setFrame(Rect(16, y, width - 32, std::max(18.0, m->sizeThatFits({width - 32, 0}).height)));
        v->addSubview(m);
        y += m->frame().height() + 8;
    }
    for (auto& f : m_textFields) {
        f->setFrame(Rect(16, y, width - 32, 28));
        v->addSubview(f);
        y += 36;
    }
    // The controller owns the buttons, so a strong pointer in their targets would form a cycle and
    // keep it alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (auto& a : m_actions) {
        auto b = Button::make(ButtonType::System, Rect(0, y, width, 44));
        b->setTitle(a.title);
        b->setEnabled(a.enabled);
        if (a.style == AlertActionStyle::Destructive) b->setTitleColor(Color::redColor());
        if (a.style == AlertActionStyle::Cancel) b->setTitleFont(Font::boldSystemFont(17));
        std::string title = a.title;
        b->addTarget(
            [weak, title](Control&) {
                if (auto self = std::static_pointer_cast<AlertController>(weak.lock())) self->chooseAction(title);
            },
            ControlEventTouchUpInside);
        v->addSubview(b);
        m_buttons.push_back(b);
        y += 44;
    }
    Rect f = v->frame();
    v->setFrame(Rect(f.origin.x, f.origin.y, width, y));
    setPreferredContentSize({width, y});
}

void AlertController::run(const AlertAction& action) {
    // Dismissal may drop the last other owner, and the action lives in m_actions, so the
    // controller must last until the handler returns.
    auto keep = shared_from_this();
    // Makes chooseAction() refuse a second choice that arrives during the dismissal.
    m_choosing = true;
    // The platform closes the alert first; the handler runs once it is gone.
    dismissViewControllerAnimated(false);
    m_choosing = false;
    if (action.handler) action.handler(action);
}

bool AlertController::chooseAction(const std::string& title) {
    if (!presentingViewController() || m_choosing) return false;
    // Looks the action up at the moment of choice, so one disabled since is refused. Among equal
    // titles the first enabled one is taken.
    auto it = std::find_if(m_actions.begin(), m_actions.end(),
                           [&](const AlertAction& a) { return a.title == title && a.enabled; });
    if (it == m_actions.end()) return false;
    run(*it);
    return true;
}

void AlertController::dismissPopoverFromOutsideTap() {
    auto it = std::find_if(m_actions.begin(), m_actions.end(),
                           [](const AlertAction& a) { return a.style == AlertActionStyle::Cancel; });
    if (it != m_actions.end()) return run(*it);
    // Without a Cancel action the base class decides what the tap does.
    ViewController::dismissPopoverFromOutsideTap();
}

void AlertController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (m_onDisappear) m_onDisappear();
}

}  // namespace kit
