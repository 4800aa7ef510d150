/*
 * Runs the form that makes a list, from blank fields to the service's answer. Each appearance
 * rebuilds the views, the switch feeds m_isPrivate, and the Create button sends name, description
 * and that flag through a pooled list client with the form itself as delegate. Success tells the
 * tab and closes the form; failure shows an alert and leaves the form open. buildForm has to run
 * before the button handlers, which use the fields and the overlay it creates.
 */
#include "people/QMBRListCreateViewController.h"

#include "kit/graphics/Context.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Switch.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/windowOverlay.h"
#include "net/QMBRHttpClientPool.h"
#include "people/QMBRListMineViewController.h"

namespace {

// An on/off switch drawn as a rounded track with a knob, filled with the on-colour when on.
class DrawnSwitch final : public kit::Switch {
public:
    // The track is capped at 51 by 31 and centred vertically in the bounds. At full size the
    // corner radius is 15.5 and the knob is 27 across, at x 2 when off and 51 - 27 - 2 = 22 when
    // on; in bounds 41 high the track starts at y 5.
    void drawRect(kit::Context& c, kit::Rect) override {
        const kit::Rect b = bounds();
        const double h = std::min(b.size.height, 31.0), w = std::min(b.size.width, 51.0);
        const kit::Rect track(0, (b.size.height - h) / 2, w, h);
        c.save();
        c.setFillColor(isOn() ? kit::Color::rgb8(45, 45, 45) : kit::Color::gray(0.85));
        c.fillRoundedRect(track, h / 2);
        const double knob = h - 4;
        c.setFillColor(kit::Color::whiteColor());
        c.fillEllipse(kit::Rect(isOn() ? w - knob - 2 : 2, track.origin.y + 2, knob, knob));
        c.restore();
    }
};

kit::Font preferredFont(int32_t size) {
    return QMBRFonts::sharedInstance().fontOfSize(size).value_or(kit::Font::systemFont(size));
}

void showError(kit::ViewController& over, const std::string& message) {
    auto alert = kit::AlertController::make("Error", message, kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    over.presentViewController(alert, true);
}

}  // namespace

// The tab is held weakly, so an open form does not keep it alive.
std::shared_ptr<QMBRListCreateViewController> QMBRListCreateViewController::init(
    std::weak_ptr<QMBRListMineViewController> tab) {
    auto form = std::make_shared<QMBRListCreateViewController>();
    form->m_viewController = std::move(tab);
    return form;
}

std::shared_ptr<kit::NavigationController> QMBRListCreateViewController::wrapInNavigationController(
    const std::shared_ptr<kit::ViewController>& root) {
    auto nav = kit::NavigationController::initWithRootViewController(root);
    QMBRColors& colors = QMBRColors::instance();
    auto bar = nav->navigationBar();
    // The palette's own bar colour wins; without one a dark bar gets a near-black grey, and a
    // light bar keeps the colour it came with.
    if (colors.navBarBackgroundColor()) bar->setBackgroundColor(*colors.navBarBackgroundColor());
    else if (colors.navBarIsDark()) bar->setBackgroundColor(kit::Color::gray(0.1));
    bar->setTintColor(colors.navBarTintColor());
    // The bar makes its title when the first screen shows, in the colour of its style: a dark bar
    // takes the black style, or the title is drawn black on it.
    bar->setBarStyle(colors.navBarIsDark() || colors.themeIsDark() ? kit::BarStyle::Black : kit::BarStyle::Default);
    return nav;
}

// The form is built here and not once at load, so a second appearance starts with blank fields and
// picks up a changed theme.
void QMBRListCreateViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    buildForm();
}

void QMBRListCreateViewController::buildForm() {
    setTitle("Create a List");
    // The handlers below are kept by objects this form owns, so they capture it weakly; a strong
    // pointer would form a cycle and the form would not be freed.
    std::weak_ptr<QMBRListCreateViewController> weak =
        std::static_pointer_cast<QMBRListCreateViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle("Create", kit::BarButtonItemStyle::Bordered, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->findButtonPushed();
        }));
    navigationItem().setLeftBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->cancelButtonPushed();
        }));

    auto root = view();
    // Walks a copy, because removing a subview changes the list being walked. Without this step a
    // second appearance would stack new fields on the old ones.
    for (const auto& sub : std::vector<std::shared_ptr<kit::View>>(root->subviews())) sub->removeFromSuperview();
    // With a width of 0 the fields would come out at W - 20 = -20; 320 is used instead and makes
    // them 300 wide.
    const double W = root->bounds().size.width > 0 ? root->bounds().size.width : 320;
    auto field = [&](double y, const char* placeholder) {
        auto f = kit::TextField::make(kit::Rect(10, y, W - 20, 30));
        f->setPlaceholder(placeholder);
        f->setTextColor(kit::Color::blackColor());
        f->setFont(preferredFont(16));
        f->setReturnKeyType(kit::ReturnKeyType::Done);
        f->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        f->setBackgroundColor(kit::Color::whiteColor());
        f->setCornerRadius(5);
        f->setBorderWidth(1);
        f->setBorderColor(kit::Color::gray(0.75));
        f->setDelegate(weak);
        root->addSubview(f);
        return f;
    };
    m_textTitle = field(17, "List name");
    m_textDesc = field(55, "Description");

    QMBRColors& colors = QMBRColors::instance();
    // Placed from the right edge: the label ends at W - 185 + 120 = W - 65, just where the switch
    // begins, which is x 255 for W = 320. The flexible left margin keeps both at that distance
    // from the edge when the width changes.
    m_privateLabel = std::make_shared<kit::Label>(kit::Rect(W - 185, 85, 120, 27));
    m_privateLabel->setText("Private List");
    m_privateLabel->setTextAlignment(kit::TextAlignment::Right);
    m_privateLabel->setBackgroundColor(std::nullopt);
    m_privateLabel->setTextColor(colors.textForground());
    m_privateLabel->setFont(preferredFont(16));
    m_privateLabel->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    root->addSubview(m_privateLabel);

    // switchAction copies the switch into the flag when its value changes, not when the switch is
    // made, so the flag is reset by hand.
    m_isPrivate = false;
    m_switch = std::make_shared<DrawnSwitch>();
    // The switch keeps its own size, as the platform's does.
    m_switch->setFrame(kit::Rect(W - 65, 90, 51, 31));
    m_switch->setTintColor(kit::Color::rgb8(45, 45, 45));
    m_switch->setBackgroundColor(std::nullopt);
    m_switch->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_switch->addTarget(
        [weak](kit::Control&) {
            if (auto s = weak.lock()) s->switchAction();
        },
        kit::ControlEventValueChanged);
    root->addSubview(m_switch);

    // Theme 9 without a gradient colour falls through to the last branch, where the palette's dark
    // flag picks between dark grey and white.
    const int64_t theme = QMBRConfiguration::instance().theme();
    if (theme == 9 && colors.otherGradientTop()) root->setBackgroundColor(*colors.otherGradientTop());
    else if (theme == 10 || theme == 11) root->setBackgroundColor(colors.oddBackground());
    else root->setBackgroundColor(colors.themeIsDark() ? kit::Color::gray(42.0 / 255) : kit::Color::whiteColor());

    m_overlay = windowOverlay::initWithView(root);
}

void QMBRListCreateViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    // Once on screen, so the field can take the keyboard.
    if (m_textTitle) m_textTitle->becomeFirstResponder();
}

void QMBRListCreateViewController::viewDidDisappear(bool animated) {
    kit::ViewController::viewDidDisappear(animated);
    m_isPrivate = false;
}

void QMBRListCreateViewController::switchAction() { m_isPrivate = m_switch && m_switch->isOn(); }

bool QMBRListCreateViewController::textFieldShouldReturn(kit::TextField&) {
    // Only the name field gives up the keyboard; in the description the Done key leaves it up.
    if (m_textTitle) m_textTitle->resignFirstResponder();
    return true;
}

// Checks the name, raises the overlay, then sends one of two requests; the answer comes back
// through the two twitterListClient methods below. An empty name ends here with an alert, before
// the keyboard or the overlay is touched.
void QMBRListCreateViewController::findButtonPushed() {
    if (!m_textTitle) return;
    const std::string name = m_textTitle->text();
    if (name.empty()) {
        showError(*this, kEmptyNameMessage);
        return;
    }
    m_textTitle->resignFirstResponder();
    m_overlay->setText("Creating list...");
    m_overlay->show();
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterListClient>();
    if (!client) return;
    client->setDelegate(std::static_pointer_cast<QMBRListCreateViewController>(shared_from_this()));
    const std::string screenName = QMBRAccount::sharedInstance().screenName();
    const std::string description = m_textDesc ? m_textDesc->text() : std::string();
    if (description.empty()) client->createListWithNameAndType(name, screenName, m_isPrivate);
    else client->createListWithNameAndTypeAndDescription(name, screenName, m_isPrivate, description);
}

void QMBRListCreateViewController::cancelButtonPushed() { close(); }

// Inside a navigation controller it is that controller which was presented, so that is the one to
// dismiss. If nothing presented it, the call does nothing.
void QMBRListCreateViewController::close() {
    auto nav = navigationController();
    kit::ViewController& presented = nav ? static_cast<kit::ViewController&>(*nav) : *this;
    if (presented.presentingViewController()) presented.dismissViewControllerAnimated(true);
}

// The tab is told first, so its reload is started before the form is dismissed. A tab that is gone
// is skipped.
void QMBRListCreateViewController::twitterListClientSucceeded(QMBRTwitterListClient&) {
    if (auto tab = m_viewController.lock()) tab->listCreateViewControllerDidDisappear();
    close();
    if (m_overlay) m_overlay->hide();
}

// The overlay goes before the alert comes, so the two are not shown together. The form is not
// closed, and the user can push Create again.
void QMBRListCreateViewController::twitterListClientFailed(QMBRTwitterListClient& client) {
    if (m_overlay) m_overlay->hide();
    // The service's own reason, where it gave one, below ours: "over the limit" tells the user more
    // than "could not be created".
    std::string message = kFailedMessage;
    if (const auto& said = client.serviceError(); said && !said->message.empty()) message += "\n\n" + said->message;
    showError(*this, message);
}
