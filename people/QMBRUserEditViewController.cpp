/*
 * Runs the profile form from building its fields to handling the server's answer. viewDidLoad
 * makes the controls, viewDidAppear fills them from the user, and edits reach inputChanged, which
 * switches the Save item on or off. saveButton sends the texts through a pooled client with this
 * screen as delegate and shows an overlay, which both the success and the failure callback take
 * down.
 */
#include "people/QMBRUserEditViewController.h"

#include "kit/foundation/Text.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "people/QMBRPeopleRows.h"
#include "people/QMBRUserViewController.h"

// Adds a caption and a bordered field below it, and returns the field for the caller to keep. For
// y = 20 the caption covers 20 to 40 and the field 42 to 76, which is why the callers step y by
// 60. The label also serves as placeholder and accessibility label.
std::shared_ptr<kit::TextField> QMBRUserEditViewController::makeField(double y, const std::string& label) {
    const double W = view()->bounds().size.width;
    auto caption = std::make_shared<kit::Label>(kit::Rect(20, y, W - 40, 20));
    caption->setText(label);
    caption->setFont(people::boldFont(13));
    caption->setTextColor(kit::Color::gray(0.35));
    caption->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    view()->addSubview(caption);
    auto field = kit::TextField::make(kit::Rect(20, y + 22, W - 40, 34));
    field->setAccessibilityLabel(label);
    field->setPlaceholder(label);
    field->setBorderWidth(1);
    field->setBorderColor(kit::Color::gray(0.8));
    field->setCornerRadius(5);
    field->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    // The screen owns the field and the field holds this handler, so a strong pointer here would
    // keep both alive for good. shared_from_this also requires that the screen is already owned by
    // a shared_ptr.
    std::weak_ptr<QMBRUserEditViewController> weak =
        std::static_pointer_cast<QMBRUserEditViewController>(shared_from_this());
    field->addTarget(
        [weak](kit::Control&) {
            if (auto s = weak.lock()) s->inputChanged();
        },
        kit::ControlEventEditingChanged);
    view()->addSubview(field);
    return field;
}

void QMBRUserEditViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::whiteColor());
    std::weak_ptr<QMBRUserEditViewController> weak =
        std::static_pointer_cast<QMBRUserEditViewController>(shared_from_this());
    m_save = kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Save, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->saveButton();
    });
    // Stays disabled until an edit brings inputChanged to accept the texts.
    m_save->setEnabled(false);
    navigationItem().setRightBarButtonItem(m_save);
    m_name = makeField(20, "Name");
    m_url = makeField(80, "Web");
    m_location = makeField(140, "Location");
    const double W = view()->bounds().size.width;
    auto caption = std::make_shared<kit::Label>(kit::Rect(20, 200, W - 40, 20));
    caption->setText("Description");
    caption->setFont(people::boldFont(13));
    caption->setTextColor(kit::Color::gray(0.35));
    view()->addSubview(caption);
    m_description = std::make_shared<kit::TextView>(kit::Rect(20, 222, W - 40, 120));
    m_description->setAccessibilityLabel("Description");
    m_description->setBorderWidth(1);
    m_description->setBorderColor(kit::Color::gray(0.8));
    m_description->setCornerRadius(5);
    m_description->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    // The text view reports edits through its delegate, not through a control event as the fields
    // do. The pointer is first cast down to this class because the delegate interface is a
    // separate base, which the view controller base cannot be cast to statically.
    m_description->setDelegate(std::static_pointer_cast<kit::TextViewDelegate>(
        std::static_pointer_cast<QMBRUserEditViewController>(shared_from_this())));
    view()->addSubview(m_description);
}

void QMBRUserEditViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    setTitle("Edit profile");
}

void QMBRUserEditViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    // The user has to be set before the screen appears; without one the controls keep what they
    // hold.
    if (!m_userInfo) return;
    m_name->setText(m_userInfo->name());
    m_url->setText(m_userInfo->expanded_url());
    m_location->setText(m_userInfo->location());
    m_description->setText(m_userInfo->description());
}

bool QMBRUserEditViewController::withinLimits(const std::string& name, const std::string& url,
                                              const std::string& location, const std::string& description) {
    // The limits are inclusive and empty texts pass. An emoji outside the basic plane counts as
    // two units, so ten of them fill the 20 of a name.
    return kit::utf16::length(name) <= kNameLimit && kit::utf16::length(url) <= kUrlLimit &&
           kit::utf16::length(location) <= kLocationLimit && kit::utf16::length(description) <= kDescriptionLimit;
}

void QMBRUserEditViewController::inputChanged() {
    // Before viewDidLoad there is no Save item and nothing to check.
    if (!m_save) return;
    m_save->setEnabled(withinLimits(m_name->text(), m_url->text(), m_location->text(), m_description->text()));
}

void QMBRUserEditViewController::saveButton() {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    // With no idle client nothing is sent and no overlay appears; the typed texts stay, so Save
    // can be pressed again.
    if (!client) return;
    client->setDelegate(std::static_pointer_cast<QMBRTwitterUserClientDelegate>(
        std::static_pointer_cast<QMBRUserEditViewController>(shared_from_this())));
    // The four texts are sent together, whether or not they were edited.
    client->updateProfile(m_name->text(), m_url->text(), m_location->text(), m_description->text());
    if (!m_overlay) m_overlay = std::make_shared<QMBRProfileOverlay>();
    m_overlay->setText("Updating profile...");
    m_overlay->showInView(*view());
}

void QMBRUserEditViewController::twitterUserClientSucceeded(QMBRTwitterUserClient&) {
    if (m_overlay) m_overlay->dismiss();
    if (auto toasts = QMBRToastSink::shared())
        toasts->showSuccess("Updated", std::string("Your profile has been updated successfully."));
    // Pops only while this screen is on top; if another one covers it, the pop would take that one
    // away instead.
    if (auto* nav = navigationController(); nav && nav->topViewController().get() == this) nav->popViewControllerAnimated(true);
    // The profile reloads even when it is no longer shown.
    if (auto profile = m_userViewController.lock()) profile->reloadProfile();
}

// The screen stays open with the typed texts, so the user can correct them and save again.
void QMBRUserEditViewController::twitterUserClientFailed(QMBRTwitterUserClient& client) {
    if (m_overlay) m_overlay->dismiss();
    if (auto toasts = QMBRToastSink::shared())
        toasts->showError("Error", client.failureText("There was a problem updating your profile."));
}
