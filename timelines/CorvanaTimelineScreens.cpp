/*
 * Connects kinds of screen, given as strings, to the code that makes them, and holds small helpers
 * the timeline screens share. Makers that take parameters read them from a kit::Value and pass
 * them to the new screen before handing it out. The helpers stand apart from the makers: they fill
 * in per-account names and bring a section's side-bar entry in line with a count.
 */
#include "timelines/CorvanaTimelineScreens.h"

#include <optional>

#include "services/CorvanaScreenFactory.h"
#include "services/CorvanaSectionBar.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "timelines/QMBRCollectionViewController.h"
#include "timelines/QMBRFavoriteViewController.h"
#include "timelines/QMBRMentionsViewController.h"
#include "timelines/QMBRReTweetViewController.h"
#include "timelines/QMBRStackedTimelineViewController.h"
#include "timelines/QMBRUserTimelineViewController.h"

namespace corvana::timelines {

// Replaces the first "%@" alone and returns a format without one unchanged: "favorites_%@.plist"
// with "7" gives "favorites_7.plist".
std::string withValue(std::string format, const std::string& value) {
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

std::string perAccountArchive(const char* firstAccount, const char* otherAccountFormat, const std::string& accountId) {
    return accountId == "1" ? std::string(firstAccount) : withValue(otherAccountFormat, accountId);
}

void showSectionBadge(kit::ViewController& screen, int32_t count) {
    // The section's entry hangs on its navigation stack, or on the screen when it stands alone.
    auto* nav = screen.navigationController();
    std::shared_ptr<kit::ViewController> holder = nav ? nav->shared_from_this() : screen.shared_from_this();
    auto item = CorvanaSectionBar::sideBarItem(holder);
    if (!item) return;
    // Every merge and every reading tick reports its count: the side bar is dealt out again only
    // when the entry changed, and then only what changed in it is painted.
    if (item->badgeCount() == count && item->isGlowing() == (count > 0)) return;
    item->setBadgeCount(count);
    item->setIsGlowing(count > 0);
    if (auto bar = CorvanaSectionBar::sectionBar(*holder)) {
        // Declared outside the if so that it lives until refresh has returned; it is filled just
        // when there is a side-bar view.
        std::optional<kit::View::StillOnScreen> still;
        if (bar->sideBarView()) still.emplace(*bar->sideBarView());
        bar->refresh();
    }
}

}  // namespace corvana::timelines

namespace {

// Cuts at commas and drops empty pieces, so "a,,b," gives a and b, and an empty text gives no
// names. Spaces are kept.
std::vector<std::string> splitNames(const std::string& joined) {
    std::vector<std::string> out;
    size_t start = 0;
    // Equality is allowed: after a trailing comma start equals the size, where substr still
    // returns an empty piece.
    while (start <= joined.size()) {
        const size_t comma = joined.find(',', start);
        std::string name = joined.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) out.push_back(std::move(name));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

void corvanaRegisterOtherTimelineScreens() {
    CorvanaScreenFactory::registerMaker("mentions", [](const kit::Value&) { return QMBRMentionsViewController::init(); });
    CorvanaScreenFactory::registerMaker("likes", [](const kit::Value& params) {
        const std::string name = params["screen_name"].toString();
        // An empty name stands for the account's own likes.
        return QMBRFavoriteViewController::initWithScreenName(name.empty() ? std::nullopt
                                                                           : std::optional<std::string>(name));
    });
    CorvanaScreenFactory::registerMaker("retweets", [](const kit::Value&) { return QMBRReTweetViewController::init(); });
    CorvanaScreenFactory::registerMaker("stacked",
                                        [](const kit::Value&) { return QMBRStackedTimelineViewController::init(); });
    CorvanaScreenFactory::registerMaker("user.timeline", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto names = splitNames(params["screen_names"].toString());
        const std::string name = params["screen_name"].toString();
        if (names.empty() && name.empty()) return nullptr;
        auto screen = QMBRUserTimelineViewController::init();
        // Two or more names win over screen_name; otherwise screen_name goes first and a single
        // listed name is the fallback. The null return above leaves at least one of them filled,
        // so front() has an element when it is used.
        if (names.size() > 1) {
            screen->setScreenNames(std::move(names));
        } else {
            screen->setScreenName(name.empty() ? names.front() : name);
        }
        return screen;
    });
    CorvanaScreenFactory::registerMaker("collection", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto screen = QMBRCollectionViewController::init();
        // Set before the view loads, because viewDidLoad requests the collection with this id.
        screen->setTimelineId(params["timeline_id"].toString());
        return screen;
    });
}
