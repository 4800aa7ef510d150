#include "timelines/HomeTimelineScreens.h"

#include "services/CorvanaScreenFactory.h"
#include "compose/QMBRComposeAutocomplete.h"
#include "kit/ui/NavigationController.h"
#include "timelines/QMBRHomeTimelineViewController.h"

void corvanaRegisterHomeTimelineScreens() {
    CorvanaScreenFactory::registerMaker("home", [](const kit::Value&) -> std::shared_ptr<kit::ViewController> {
        // One home screen while anything holds it: a rebuilt interface has new sections, and the screen
        // moves into the new stack with its rows, position and avatar instead of starting over.
        static std::weak_ptr<QMBRHomeTimelineViewController> kept;
        auto home = kept.lock();
        if (!home) {
            home = QMBRHomeTimelineViewController::init();
            kept = home;
            // The composer's autocomplete also offers the people and tags of the home timeline.
            QMBRComposeAutocomplete::setTimelineSource([weak = std::weak_ptr(home)] {
                auto h = weak.lock();
                if (!h) return QMBRComposeAutocomplete::TimelineCandidates{};
                return QMBRComposeAutocomplete::candidatesFromTimeline(h->hashTagsInTimeline(), h->timeline());
            });
        } else if (auto nav = std::dynamic_pointer_cast<kit::NavigationController>(home->parentViewController())) {
            nav->setViewControllers({}, false);
        }
        return home;
    });
}
