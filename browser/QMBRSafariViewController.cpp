/*
 * Wraps a single web page in a navigation controller and shows it either as an ordinary modal
 * screen or with a push-like slide. initWithURL builds the page and loads its view at once;
 * presentPushed builds on it, presents without animation and lets the animator move the view. A
 * pushed page is left through handleGesture, from Done as well as from the edge strip, which
 * slides the view out first and dismisses it only when the slide has completed.
 */
#include "browser/QMBRSafariViewController.h"

#include "browser/QMBRBrowserTheme.h"
#include "browser/QMBRReadabilityViewController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/GestureRecognizer.h"
#include "model/QMBRColors.h"

namespace {

// The address has to be set before the view loads, since viewDidLoad requests it. The done handler
// is looked up when the button is pressed, so presentPushed can still set it after the view has
// loaded.
class QMBRSafariPage final : public kit::ViewController {
public:
    std::string address;
    std::shared_ptr<kit::WebView> web;
    std::function<void()> done;  // set: Done leaves the way the page came in
    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
        web = kit::WebView::make(root->bounds());
        web->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
        // The page owns the web view and the button that keep these handlers, so they hold the
        // page weakly to avoid a cycle.
        std::weak_ptr<kit::ViewController> weak = shared_from_this();
        web->setTitleObserver([weak](const std::string& title) {
            if (auto s = weak.lock()) s->navigationItem().setTitle(title);
        });
        root->addSubview(web);
        navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(
            kit::BarButtonSystemItem::Done, [weak](kit::BarButtonItem&) {
                // If the page is gone, lock gives null and the cast passes it on, so the check
                // after it covers that case.
                auto s = std::static_pointer_cast<QMBRSafariPage>(weak.lock());
                if (!s) return;
                if (s->done)
                    s->done();
                else
                    s->dismissViewControllerAnimated(true);
            }));
        web->loadRequest(address);
    }
};

}  // namespace

std::shared_ptr<QMBRSafariViewController> QMBRSafariViewController::initWithURL(const std::string& url, bool reader) {
    auto controller = std::make_shared<QMBRSafariViewController>();
    controller->m_url = url;
    controller->m_reader = reader;
    auto page = std::make_shared<QMBRSafariPage>();
    page->address = reader ? QMBRReadabilityViewController::readerRequestURL(url, QMBRColors::instance().themeIsDark()) : url;
    controller->setViewControllers({page}, false);
    QMBRBrowserTheme::styleBars(*controller, true);
    // Asking for the view runs the page's viewDidLoad, which makes the web view; without this call
    // the next line would store null.
    page->view();
    controller->m_webView = page->web;
    return controller;
}

std::shared_ptr<QMBRSafariViewController> QMBRSafariViewController::presentPushed(kit::ViewController& from,
                                                                                const std::string& url) {
    auto controller = initWithURL(url, false);
    // Set before presenting, because viewDidAppear adds the edge strip only to a pushed page.
    controller->m_pushed = true;
    // Over a navigation stack the shadow lies on the screen on top of it.
    kit::ViewController* covered = &from;
    if (auto* nav = dynamic_cast<kit::NavigationController*>(&from); nav && nav->topViewController())
        covered = nav->topViewController().get();
    controller->m_callingView = covered->view();
    std::weak_ptr<QMBRSafariViewController> weak = controller;
    if (auto page = std::dynamic_pointer_cast<QMBRSafariPage>(controller->topViewController()))
        page->done = [weak] { if (auto c = weak.lock()) c->handleGesture(); };
    // The page is put in place at once; the animator moves it.
    if (!from.presentViewController(controller, false)) return nullptr;
    // The view has to be loaded by now, as viewDidLoad makes the animator used below, and
    // presented, as its superview is the container the shadow goes into.
    auto view = controller->view();
    controller->m_animator->setDismissing(false);
    controller->m_animator->animateTransition(view->superview(), controller->callingView(), view, {});
    return controller;
}

void QMBRSafariViewController::viewDidLoad() {
    kit::NavigationController::viewDidLoad();
    m_animator = std::make_shared<QMBRModalPushPopAnimator>();
}

void QMBRSafariViewController::viewDidAppear(bool animated) {
    kit::NavigationController::viewDidAppear(animated);
    // The view can appear more than once; an existing strip is kept rather than a second one laid
    // over it.
    if (!m_pushed || m_edgeView) return;
    auto root = view();
    m_edgeView = kit::View::make(kit::Rect(0, 0, 5, root->bounds().height()));
    m_edgeView->setBackgroundColor(kit::Color::gray(0, 0.005));
    m_edgeView->setAutoresizingMask(kit::AutoresizingFlexibleHeight);
    std::weak_ptr<QMBRSafariViewController> weak =
        std::static_pointer_cast<QMBRSafariViewController>(shared_from_this());
    m_edgeView->addGestureRecognizer(kit::PanGestureRecognizer::make([weak](kit::GestureRecognizer& pan) {
        auto s = weak.lock();
        // Only the start of the pan counts: it sets off a slide that runs by itself and does not
        // follow the finger.
        if (s && pan.state() == kit::GestureState::Began) s->handleGesture();
    }));
    root->addSubview(m_edgeView);
}

void QMBRSafariViewController::handleGesture() {
    // Ignored while a slide in either direction runs, since starting another would end that one as
    // unfinished, and once nothing presents this screen any more.
    if (!m_animator || m_animator->isRunning() || !presentingViewController()) return;
    auto view = this->view();
    std::weak_ptr<QMBRSafariViewController> weak =
        std::static_pointer_cast<QMBRSafariViewController>(shared_from_this());
    m_animator->setDismissing(true);
    // The animator puts the view back in its rest frame just before calling this, so the dismissal
    // follows at once and without animation; otherwise the page would show again. A cancelled
    // slide leaves the page open.
    m_animator->animateTransition(view->superview(), callingView(), view, [weak](bool finished) {
        if (auto s = weak.lock(); s && finished) s->dismissViewControllerAnimated(false);
    });
}
