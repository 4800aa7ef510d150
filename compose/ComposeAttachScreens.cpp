// The compose screen's attachment features, opened through the screen factory: the photo menu
// (or the file chooser at once), the GIF picker, location and the audio recorder.
#include "compose/ComposeAttachScreens.h"

#include "services/CorvanaScreenFactory.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeAttachments.h"
#include "compose/QMBRComposeLocation.h"
#include "compose/QMBRGifSearchViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/SpeakHereViewController.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"

namespace {

// Null when params is not a dictionary; the callbacks below take a null composer to mean that
// there is nothing to open.
std::shared_ptr<QMBRTweetPostViewController> composerOf(const kit::Value& params) {
    return params.isDictionary() ? params["composer"].getObject<QMBRTweetPostViewController>() : nullptr;
}

// A null menu means that the button acted at once or that there was no composer. Nothing is
// presented then, and the null is passed on as the result.
std::shared_ptr<kit::ViewController> showMenu(kit::ViewController& from, std::shared_ptr<kit::AlertController> menu) {
    if (menu) from.presentViewController(menu, true);
    return menu;
}

}  // namespace

// Registers three openers and one maker. An opener receives the screen it was called from and
// presents its result there itself; the maker for the GIF picker only builds the screen and
// returns it. The composer is taken from params on every call, so no registered callback holds on
// to one between calls.
void corvanaRegisterComposeAttachScreens() {
    // The photo and location buttons answer with a menu of their own, or act at once.
    CorvanaScreenFactory::registerOpener(QMBRTweetPostViewController::kMediaScreen,
                                         [](kit::ViewController& from, const kit::Value& params) {
                                             auto composer = composerOf(params);
                                             return showMenu(from, composer ? composer->attach()->cameraButtonPushed() : nullptr);
                                         });
    CorvanaScreenFactory::registerOpener(
        QMBRTweetPostViewController::kLocationScreen, [](kit::ViewController& from, const kit::Value& params) {
            auto composer = composerOf(params);
            // Location has an object of its own below attach(); apart from that the path is the
            // same as for the photo button.
            return showMenu(from, composer ? composer->attach()->location()->locationButtonPushed() : nullptr);
        });
    CorvanaScreenFactory::registerOpener(QMBRTweetPostViewController::kAudioScreen,
                                        [](kit::ViewController& from, const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
                                            auto composer = composerOf(params);
                                            if (!composer) return nullptr;
                                            // With a clip attached the button takes it off again.
                                            if (composer->attach()->attachments()->selectedAudio()) {
                                                // The same call the recorder makes when it closes,
                                                // with recorded set to false, so removing a clip and
                                                // leaving without a recording go through one path in
                                                // the composer. The null result then says that no
                                                // screen was opened.
                                                composer->attach()->audioViewControllerDidDisappear(false);
                                                return nullptr;
                                            }
                                            auto recorder = SpeakHereViewController::init();
                                            // The recorder refers to the composer weakly, so a
                                            // recorder still on screen does not keep a closed
                                            // composer alive, and an answer that arrives after the
                                            // composer has gone is dropped.
                                            std::weak_ptr<QMBRTweetPostViewController> weak = composer;
                                            recorder->setPostViewController([weak](bool recorded) {
                                                if (auto c = weak.lock()) c->attach()->audioViewControllerDidDisappear(recorded);
                                            });
                                            // The recorder becomes the root of a navigation
                                            // controller, whose bar takes the program's colours.
                                            auto navigation = kit::NavigationController::initWithRootViewController(recorder);
                                            if (auto bar = navigation->navigationBar()) {
                                                QMBRColors::instance().styleNavigationBar(*bar);
                                            }
                                            // Set on the navigation controller, since that is the
                                            // screen presented and not the recorder inside it, and
                                            // ahead of the presentation it governs.
                                            navigation->setModalPresentationStyle(kit::ModalPresentationStyle::FormSheet);
                                            from.presentViewController(navigation, true);
                                            return navigation;
                                        });
    // A maker gets no screen to present from, so unlike the openers above it returns the finished
    // picker without showing it.
    CorvanaScreenFactory::registerMaker(QMBRTweetPostViewController::kGifScreen,
                                        [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
                                            auto composer = composerOf(params);
                                            if (!composer) return nullptr;
                                            auto picker = QMBRGifSearchViewController::init();
                                            std::weak_ptr<QMBRTweetPostViewController> weak = composer;
                                            // The picker answers with a URL where the recorder
                                            // answers with a flag; the composer is held weakly
                                            // here for the same reason.
                                            picker->setPostController([weak](const std::string& url) {
                                                if (auto c = weak.lock()) c->attach()->gifViewControllerDidDisappear(url);
                                            });
                                            auto navigation = kit::NavigationController::initWithRootViewController(picker);
                                            if (auto bar = navigation->navigationBar()) {
                                                QMBRColors::instance().styleNavigationBar(*bar);
                                            }
                                            navigation->setModalPresentationStyle(kit::ModalPresentationStyle::FormSheet);
                                            // The result is the navigation controller around the
                                            // picker, already styled and set to a form sheet, so
                                            // whoever shows it needs to add nothing.
                                            return navigation;
                                        });
}
