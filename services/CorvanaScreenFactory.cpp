#include "services/CorvanaScreenFactory.h"

#include <map>
#include <mutex>

#include "kit/foundation/Log.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"

namespace {

struct Registry {
    std::map<std::string, CorvanaScreenFactory::Maker> makers;
    std::map<std::string, CorvanaScreenFactory::Opener> openers;
    std::vector<CorvanaScreenFactory::Opened> opened;
};

// Screens are made on the main thread only; the registry has no lock of its own.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void CorvanaScreenFactory::registerMaker(const std::string& kind, Maker maker) {
    registry().makers[kind] = std::move(maker);
}

void CorvanaScreenFactory::registerOpener(const std::string& kind, Opener opener) {
    registry().openers[kind] = std::move(opener);
}

bool CorvanaScreenFactory::hasMaker(const std::string& kind) {
    return registry().makers.contains(kind) || registry().openers.contains(kind);
}

namespace {
// A request for a kind nobody makes is kept in the record with no screen, so a test sees what was
// asked for; the screen itself is never faked.
bool recordUnmade(const std::string& kind, const kit::Value& params, bool presented) {
    if (CorvanaScreenFactory::hasMaker(kind)) return false;
    kit::log::error("screens", "no screen is made for the kind \"" + kind + "\"");
    registry().opened.push_back({kind, params, presented, {}});
    return true;
}

// Runs the kind's opener when it has one; false when it has none.
bool runOpener(kit::ViewController& from, const std::string& kind, const kit::Value& params, bool presented,
               std::shared_ptr<kit::ViewController>& shown) {
    auto it = registry().openers.find(kind);
    if (it == registry().openers.end() || !it->second) return false;
    // Recorded before it runs, so what it opens in turn comes after it.
    const size_t at = registry().opened.size();
    registry().opened.push_back({kind, params, presented, {}});
    shown = it->second(from, params);
    registry().opened[at].screen = shown;
    return true;
}
}  // namespace

void CorvanaScreenFactory::reset() {
    registry() = Registry{};
}

std::shared_ptr<kit::ViewController> CorvanaScreenFactory::make(const std::string& kind, const kit::Value& params) {
    auto& makers = registry().makers;
    if (auto it = makers.find(kind); it != makers.end() && it->second) return it->second(params);
    // Every kind the app asks for has its maker installed at launch: one without is a fault in the
    // caller, not something to show.
    kit::log::error("screens", "no screen is made for the kind \"" + kind + "\"");
    return nullptr;
}

std::shared_ptr<kit::ViewController> CorvanaScreenFactory::push(kit::ViewController& from, const std::string& kind,
                                                                const kit::Value& params) {
    if (std::shared_ptr<kit::ViewController> shown; runOpener(from, kind, params, false, shown)) return shown;
    auto nav = from.navigationController();
    if (!nav) return present(from, kind, params);
    if (recordUnmade(kind, params, false)) return nullptr;
    auto screen = make(kind, params);
    if (!screen) return nullptr;
    // A screen that brings its own navigation stack (the composer, the pickers) cannot go on another.
    if (std::dynamic_pointer_cast<kit::NavigationController>(screen)) return presentMade(from, kind, params, screen);
    registry().opened.push_back({kind, params, false, screen});
    nav->pushViewController(screen, true);
    return screen;
}

std::shared_ptr<kit::ViewController> CorvanaScreenFactory::present(kit::ViewController& from, const std::string& kind,
                                                                   const kit::Value& params) {
    if (std::shared_ptr<kit::ViewController> shown; runOpener(from, kind, params, true, shown)) return shown;
    if (recordUnmade(kind, params, true)) return nullptr;
    auto screen = make(kind, params);
    if (!screen) return nullptr;
    return presentMade(from, kind, params, screen);
}

std::shared_ptr<kit::ViewController> CorvanaScreenFactory::presentMade(kit::ViewController& from, const std::string& kind,
                                                                       const kit::Value& params,
                                                                       const std::shared_ptr<kit::ViewController>& screen) {
    registry().opened.push_back({kind, params, true, screen});
    // A screen presented on its own gets a bar to close it from.
    if (!std::dynamic_pointer_cast<kit::NavigationController>(screen)) {
        auto nav = std::make_shared<kit::NavigationController>();
        nav->setViewControllers({screen}, false);
        from.presentViewController(nav, true);
    } else {
        from.presentViewController(screen, true);
    }
    return screen;
}

const std::vector<CorvanaScreenFactory::Opened>& CorvanaScreenFactory::opened() {
    return registry().opened;
}
