/*
 * Registers makers for the people menu, the chooser of reply addressees and the music picker. Each
 * takes the composer from the params and returns null when there is none. The people menu and the
 * reply chooser send their results back through weak links to the composer, so an open picker does
 * not keep it alive. The people menu needs one thing more: a static slot that owns the object
 * receiving its answer.
 */
#include "compose/ComposePickerScreens.h"

#include <memory>

#include "services/CorvanaScreenFactory.h"
#include "compose/QMBRMusicPickerViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "people/QMBRContactMenuViewController.h"
#include "people/QMBRUserLookupViewController.h"

namespace {

// The people pickers hold whom they answer weakly; this hands their answer to the composer and lives
// as long as the latest menu opened for it.
struct PeopleAnswer final : QMBRContactsViewControllerDelegate {
    std::weak_ptr<QMBRTweetPostViewController> composer;
    void contactViewControllerDidDisappearIsDM(const std::string& text, bool isDM) override {
        if (auto c = composer.lock()) c->contactViewControllerDidDisappearIsDM(text, isDM);
    }
};

// There is one slot for the whole program: opening another people menu replaces the answer object,
// and a menu opened earlier then has nobody to report to.
std::shared_ptr<PeopleAnswer>& lastPeopleAnswer() {
    static std::shared_ptr<PeopleAnswer> answer;
    return answer;
}

std::shared_ptr<QMBRTweetPostViewController> composerOf(const kit::Value& params) {
    if (!params.isDictionary() || !params.contains("composer")) return nullptr;
    return params["composer"].getObject<QMBRTweetPostViewController>();
}

std::shared_ptr<kit::NavigationController> themed(const std::shared_ptr<kit::ViewController>& root) {
    auto navigation = kit::NavigationController::initWithRootViewController(root);
    if (auto bar = navigation->navigationBar()) QMBRColors::instance().styleNavigationBar(*bar);
    return navigation;
}

}  // namespace

void corvanaRegisterComposePickerScreens() {
    CorvanaScreenFactory::registerMaker("compose.people", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto composer = composerOf(params);
        if (!composer) return nullptr;
        auto answer = std::make_shared<PeopleAnswer>();
        answer->composer = composer;
        // Must be stored before the maker returns: the local pointer is the only other owner here,
        // and the menu's weak reference would expire with it.
        lastPeopleAnswer() = answer;
        auto menu = QMBRContactMenuViewController::init();
        menu->setDmMode(params["dm"].toBool());
        menu->setPostViewController(answer);
        return themed(menu);
    });
    // The people a reply addresses, pushed on the composer's own stack; Save hands the ids of the
    // unticked ones back to it.
    CorvanaScreenFactory::registerMaker(QMBRTweetPostViewController::kReplyUsersScreen,
                                        [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto composer = composerOf(params);
        if (!composer) return nullptr;
        std::vector<std::string> names;
        for (const auto& n : params["screen_names"].array()) {
            if (!n.toString().empty()) names.push_back(n.toString());
        }
        const std::string ignoreOwn = params["ignore_own"].toString();
        const std::string ignoreReply = params["ignore_reply"].toString();
        // Checked after empty names are dropped, so a list holding nothing but empty names also
        // gives no chooser. Both ignore texts are required as well.
        if (names.empty() || ignoreOwn.empty() || ignoreReply.empty()) return nullptr;
        auto chooser = QMBRUserLookupViewController::init();
        chooser->setLookupScreenNames(std::move(names));
        std::weak_ptr<QMBRTweetPostViewController> weak = composer;
        // The chooser starts from the ids the composer excludes now, so earlier choices are still
        // there when it is opened again.
        chooser->setChooser(composer->excludeReplyUserIds(),
                            [weak](const std::vector<std::string>& ids) {
                                if (auto c = weak.lock()) c->updateExcludeUserIds(ids);
                            },
                            ignoreOwn, ignoreReply);
        // Returned without themed(), because it is pushed on a stack that already has its
        // navigation controller.
        return chooser;
    });
    CorvanaScreenFactory::registerMaker("compose.music", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto composer = composerOf(params);
        if (!composer) return nullptr;
        // The music picker is handed the composer itself, with no callback or answer object in
        // between.
        return themed(QMBRMusicPickerViewController::init(composer));
    });
}
