/*
 * Makes screens by the name of their kind and opens them, using makers registered while the
 * program runs. make() falls back to a placeholder screen when a kind has no maker, and push()
 * falls back to present() when there is no navigation controller to push on. Makers and the record
 * of opened screens share one registry, which reset() empties as a whole.
 */
#include "app/CorvanaScreenFactory.h"

#include <map>
#include <mutex>

#include "model/QMBRColors.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"

namespace {

struct Registry {
    std::map<std::string, CorvanaScreenFactory::Maker> makers;
    std::vector<CorvanaScreenFactory::Opened> opened;
};

// Screens are made on the main thread only; the registry has no lock of its own.
Registry& registry() {
    // Created at the first call, so it is ready whatever order other files' statics are
    // initialised in.
    static Registry r;
    return r;
}

// Joins the parameters as "key value" pairs, leaving out objects and empty texts. A single
// parameter "list" with the text "news" gives "list news", so a placeholder of kind "lists" is
// titled "lists: list news".
std::string describe(const kit::Value& params) {
    std::string out;
    for (const auto& [key, value] : params.dictionary()) {
        if (value.isObject()) continue;
        const std::string text = value.toString();
        if (text.empty()) continue;
        if (!out.empty()) out += ", ";
        out += key + " " + text;
    }
    return out;
}

// What opens while a kind's screen is not part of the app: its title says what would be shown.
class CorvanaPlaceholderScreen : public kit::ViewController {
public:
    CorvanaPlaceholderScreen(const std::string& kind, const kit::Value& params) {
        const std::string detail = describe(params);
        setTitle(detail.empty() ? kind : kind + ": " + detail);
    }

    void viewDidLoad() override { CorvanaScreenFactory::addPendingLabel(*this); }
};

}  // namespace

void CorvanaScreenFactory::registerMaker(const std::string& kind, Maker maker) {
    // Registering a kind again replaces its earlier maker.
    registry().makers[kind] = std::move(maker);
}

bool CorvanaScreenFactory::hasMaker(const std::string& kind) {
    return registry().makers.contains(kind);
}

void CorvanaScreenFactory::reset() {
    registry() = Registry{};
}

std::shared_ptr<kit::ViewController> CorvanaScreenFactory::make(const std::string& kind, const kit::Value& params) {
    auto& makers = registry().makers;
    // An empty function counts as a missing maker, since calling it would throw. A maker may also
    // return null; push() and present() then record and open nothing.
    if (auto it = makers.find(kind); it != makers.end() && it->second) return it->second(params);
    return std::make_shared<CorvanaPlaceholderScreen>(kind, params);
}

std::shared_ptr<kit::ViewController> CorvanaScreenFactory::push(kit::ViewController& from, const std::string& kind,
                                                                const kit::Value& params) {
    auto nav = from.navigationController();
    // Checked before make(), because present() makes and records the screen itself; the other
    // order would build it twice.
    if (!nav) return present(from, kind, params);
    auto screen = make(kind, params);
    if (!screen) return nullptr;
    registry().opened.push_back({kind, params, false, screen});
    nav->pushViewController(screen, true);
    return screen;
}

std::shared_ptr<kit::ViewController> CorvanaScreenFactory::present(kit::ViewController& from, const std::string& kind,
                                                                   const kit::Value& params) {
    auto screen = make(kind, params);
    if (!screen) return nullptr;
    registry().opened.push_back({kind, params, true, screen});
    // A screen presented on its own gets a bar to close it from.
    if (!std::dynamic_pointer_cast<kit::NavigationController>(screen)) {
        auto nav = std::make_shared<kit::NavigationController>();
        nav->setViewControllers({screen}, false);
        from.presentViewController(nav, true);
    } else {
        from.presentViewController(screen, true);
    }
    // The caller gets the screen it asked for, not the navigation controller that may have been
    // put around it.
    return screen;
}

const std::vector<CorvanaScreenFactory::Opened>& CorvanaScreenFactory::opened() {
    // This is the live list: a later push() or present() may move its elements, so references to
    // them must not be kept across one.
    return registry().opened;
}

void CorvanaScreenFactory::addPendingLabel(kit::ViewController& screen) {
    auto v = screen.view();
    QMBRColors& colors = QMBRColors::instance();
    v->setBackgroundColor(colors.scrollViewBackground());
    auto label = kit::Label::make(kit::Rect(0, 0, v->bounds().size.width, 40), screen.title() + " is not available yet.");
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTextColor(colors.textSubForeground());
    label->setFont(kit::Font::systemFont(17));
    // The centre set below fits the present bounds only; the flexible width and margins keep the
    // label in the middle when the view changes size.
    label->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleTopMargin |
                               kit::AutoresizingFlexibleBottomMargin);
    label->setCenter({v->bounds().size.width / 2, v->bounds().size.height / 2});
    v->addSubview(label);
}
