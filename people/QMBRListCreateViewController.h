/*
 * Declares one object that is screen, text-field delegate and list-client delegate at once, so
 * input and the service's reply end in the same fields.
 */
#pragma once
// The small form that creates a Twitter list for the current account: a name, an optional
// description and a private switch. Tells the Lists tab when a list was created.
#include <memory>
#include <string>

#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRTwitterListClient.h"

namespace kit {
class NavigationController;
class Switch;
class Label;
}  // namespace kit
class QMBRListMineViewController;
class windowOverlay;

class QMBRListCreateViewController : public kit::ViewController,
                                     public kit::TextFieldDelegate,
                                     public QMBRTwitterListClientDelegate {
public:
    static constexpr const char* kEmptyNameMessage = "Please enter the name of your list first";
    static constexpr const char* kFailedMessage =
        "Twitter responded with an error, your list could not be created at this time";

    static std::shared_ptr<QMBRListCreateViewController> init(std::weak_ptr<QMBRListMineViewController> tab);
    // A navigation controller styled from the palette, as popovers and sheets are.
    static std::shared_ptr<kit::NavigationController> wrapInNavigationController(
        const std::shared_ptr<kit::ViewController>& root);

    // Null once the tab is gone, so callers have to check.
    std::shared_ptr<QMBRListMineViewController> viewController() const { return m_viewController.lock(); }
    void setViewController(std::weak_ptr<QMBRListMineViewController> tab) { m_viewController = std::move(tab); }
    // Null until viewWillAppear has first built the form, and replaced by a new field at each
    // later appearance.
    const std::shared_ptr<kit::TextField>& textTitle() const { return m_textTitle; }
    const std::shared_ptr<kit::TextField>& textDesc() const { return m_textDesc; }
    const std::shared_ptr<kit::Switch>& privateSwitch() const { return m_switch; }
    // Follows the switch through switchAction and goes back to false when the screen disappears or
    // is rebuilt.
    bool isPrivate() const { return m_isPrivate; }
    const std::shared_ptr<windowOverlay>& overlay() const { return m_overlay; }

    // Submits the form: the bar button titled Create ends here.
    void findButtonPushed();
    void cancelButtonPushed();
    void switchAction();

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool textFieldShouldReturn(kit::TextField&) override;
    void twitterListClientSucceeded(QMBRTwitterListClient&) override;
    void twitterListClientFailed(QMBRTwitterListClient&) override;

private:
    // Throws away the views of an earlier appearance and makes new ones, so text typed before is
    // lost.
    void buildForm();
    // Dismisses the enclosing navigation controller if there is one, else the form itself.
    void close();

    // Weak, because the tab may go away while the form is open or a request is running.
    std::weak_ptr<QMBRListMineViewController> m_viewController;
    std::shared_ptr<kit::TextField> m_textTitle, m_textDesc;
    std::shared_ptr<kit::Switch> m_switch;
    std::shared_ptr<kit::Label> m_privateLabel;
    std::shared_ptr<windowOverlay> m_overlay;
    bool m_isPrivate = false;
};
