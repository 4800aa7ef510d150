/*
 * Declares the form together with the two delegate roles it plays: it hears edits of the
 * description as a text view delegate and the outcome of a save as a client delegate. A caller
 * creates it with init, hands over the user and the profile screen, and then shows it.
 */
#pragma once
// Editing the signed-in user's public profile: name, web address, location and description. Save is
// enabled only after a change and while every field is within its length; a successful save
// pops the screen and makes the profile screen reload.
#include <memory>
#include <string>

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRTwitterUserClient.h"

class QMBRUser;
class QMBRUserViewController;
class QMBRProfileOverlay;

class QMBRUserEditViewController : public kit::ViewController,
                                   public kit::TextViewDelegate,
                                   public QMBRTwitterUserClientDelegate {
public:
    // Longest texts, in UTF-16 units.
    static constexpr size_t kNameLimit = 20, kUrlLimit = 100, kLocationLimit = 30, kDescriptionLimit = 160;

    // Creates the screen under a shared_ptr, which viewDidLoad and saveButton need for
    // shared_from_this.
    static std::shared_ptr<QMBRUserEditViewController> init() { return std::make_shared<QMBRUserEditViewController>(); }

    const std::shared_ptr<QMBRUser>& userInfo() const { return m_userInfo; }
    void setUserInfo(std::shared_ptr<QMBRUser> u) { m_userInfo = std::move(u); }
    // Null once the profile screen is gone, as it is held weakly.
    std::shared_ptr<QMBRUserViewController> userViewController() const { return m_userViewController.lock(); }
    void setUserViewController(const std::shared_ptr<QMBRUserViewController>& s) { m_userViewController = s; }

    // This control and the ones returned below are null until viewDidLoad has made them.
    const std::shared_ptr<kit::TextField>& nameTextView() const { return m_name; }
    const std::shared_ptr<kit::TextField>& urlTextView() const { return m_url; }
    const std::shared_ptr<kit::TextField>& locationTextView() const { return m_location; }
    const std::shared_ptr<kit::TextView>& descriptionTextView() const { return m_description; }
    const std::shared_ptr<kit::BarButtonItem>& saveItem() const { return m_save; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Re-checks the limits after any change.
    void inputChanged();
    // Static and free of screen state, so the limits can be checked without a loaded view.
    static bool withinLimits(const std::string& name, const std::string& url, const std::string& location,
                             const std::string& description);
    void saveButton();

    void textViewDidChange(kit::TextView&) override { inputChanged(); }
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override;

private:
    std::shared_ptr<kit::TextField> makeField(double y, const std::string& label);

    std::shared_ptr<QMBRUser> m_userInfo;
    std::weak_ptr<QMBRUserViewController> m_userViewController;
    std::shared_ptr<kit::TextField> m_name, m_url, m_location;
    std::shared_ptr<kit::TextView> m_description;
    std::shared_ptr<kit::BarButtonItem> m_save;
    // Made at the first save and used again for later ones; null until then.
    std::shared_ptr<QMBRProfileOverlay> m_overlay;
};
