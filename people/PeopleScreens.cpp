/*
 * Fills the screen factory with makers for the list, people and profile screens, each of which
 * turns a loosely typed parameter value into a ready view controller. Most makers read their
 * parameters through two small helpers that treat a missing entry as absent, and return null when
 * what is left cannot identify a screen. The tweet detail's route table is then completed with
 * openers that push these same kinds, so a tap there comes back through the makers. The table is
 * shared by both registration functions, and each keeps the entries it finds and adds only the
 * empty ones.
 */
#include "people/PeopleScreens.h"

#include "people/QMBRUserViewController.h"
#include "cells/QMBRPreviewScreens.h"
#include "model/QMBRMessage.h"
#include "services/CorvanaScreenFactory.h"
#include "model/QMBRList.h"
#include "people/QMBRListCreateViewController.h"
#include "people/QMBRListInfoViewController.h"
#include "people/QMBRListMembersViewController.h"
#include "people/QMBRListMineViewController.h"
#include "people/QMBRListSubscribeUserViewController.h"
#include "people/QMBRListTimelineViewController.h"
#include "people/QMBRListViewController.h"
#include "people/QMBRRetweetsOfTweetViewController.h"
#include "people/QMBRBlocksViewController.h"
#include "people/QMBRSuggestionsViewController.h"
#include "people/QMBRUserSimilarViewController.h"
#include "people/QMBRUserLookupViewController.h"
#include "people/QMBRTweetFavoritesViewController.h"
#include "kit/ui/NavigationController.h"
#include "detail/QMBRTweetShowViewController.h"

namespace {

// Folds a missing key, a value that is not a dictionary and an empty string into nullopt, so
// callers need one test and can chain value_or. With {"slug": ""} the result is nullopt, the same
// as with no slug at all.
std::optional<std::string> text(const kit::Value& params, const char* key) {
    if (!params.isDictionary() || !params.contains(key)) return std::nullopt;
    auto s = params[key].getString();
    if (s && s->empty()) return std::nullopt;
    return s;
}

// Null both when the entry is absent and when getObject yields no list, so a caller can fall back
// to other parameters or give up.
std::shared_ptr<QMBRList> listOf(const kit::Value& params) {
    if (!params.isDictionary() || !params.contains("list")) return nullptr;
    return params["list"].getObject<QMBRList>();
}

}  // namespace

void corvanaRegisterListScreens() {
    CorvanaScreenFactory::registerMaker("lists", [](const kit::Value&) -> std::shared_ptr<kit::ViewController> {
        return QMBRListMineViewController::initWithStyle();
    });
    CorvanaScreenFactory::registerMaker("list", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        // A full record wins over the loose parameters, which are read only when there is none.
        if (auto list = listOf(params)) {
            return QMBRListTimelineViewController::initWithDetails(list->screen_name(), list->name(), list->slug(), list);
        }
        auto owner = text(params, "screen_name");
        auto slug = text(params, "slug");
        if (!owner || !slug) return nullptr;
        // A list without a display name shows its slug instead: {"screen_name": "anna", "slug":
        // "friends"} passes "friends" as both name and slug. The null record tells the screen that
        // only owner and slug are known.
        return QMBRListTimelineViewController::initWithDetails(*owner, text(params, "name").value_or(*slug), *slug,
                                                               nullptr);
    });
    // The picker always offers the signed-in account's own lists; the parameters name only the user
    // to add. "screen_name" is the account's name where an opener passes it, never the user to add.
    auto addToList = [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto name = text(params, "user_name");
        auto id = text(params, "user_id");
        // An id of "-1" counts as no id. This has to come before the check below, so that "-1"
        // without a name gives null instead of a picker for nobody.
        if (id && *id == "-1") id.reset();
        if (!name && !id) return nullptr;
        // Openers may pass the name as written in a tweet; "@anna" becomes "anna".
        if (name && name->starts_with("@")) name->erase(0, 1);
        // The picker gets one identifier, never both: the id is handed over only when there is no
        // name.
        auto picker = QMBRListSubscribeUserViewController::init(name, name ? std::nullopt : id);
        auto nav = QMBRListCreateViewController::wrapInNavigationController(picker);
        // Opened from a row (the profile's), the picker is a small popover pointing down at it.
        if (auto row = params.isDictionary() && params.contains("popover_from") ? params["popover_from"].getObject<kit::View>()
                                                                              : nullptr) {
            // The popover settings go on the navigation controller, not the picker, because it is
            // the controller that gets presented.
            nav->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
            nav->setPreferredContentSize(kit::Size(320, 300));
            nav->popoverPresentation().sourceView = row;
            // The source rectangle is in the row's own coordinates, hence its bounds and not its
            // frame. The arrow points down, so the popover sits above the row.
            nav->popoverPresentation().sourceRect = row->bounds();
            nav->popoverPresentation().permittedArrowDirections = kit::PopoverArrowDown;
        }
        return nav;
    };
    CorvanaScreenFactory::registerMaker("list.add", addToList);
    CorvanaScreenFactory::registerMaker("list_subscribe", addToList);
    CorvanaScreenFactory::registerMaker("user.lists", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto owner = text(params, "screen_name");
        if (!owner) return nullptr;
        // Without the flag the screen shows the lists the user owns.
        const bool mentions = params.isDictionary() && params.contains("mentions") && params["mentions"].toBool();
        return QMBRListViewController::init(*owner, mentions);
    });
    CorvanaScreenFactory::registerMaker("users", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        // Missing strings become empty here, so the branches below compare plain strings. A kind
        // that lacks a parameter it needs fails its condition, matches no later branch and reaches
        // the null at the end.
        const std::string kind = text(params, "kind").value_or("");
        const std::string owner = text(params, "screen_name").value_or("");
        const std::string listId = text(params, "list_id").value_or("");
        if (kind == "listMembers" && !listId.empty()) {
            return QMBRListMembersViewController::init(owner, listId, text(params, "slug").value_or(""));
        }
        if (kind == "listSubscribers" && !listId.empty()) return QMBRListSubscribersViewController::init(owner, listId);
        if (kind == "mentioned") {
            auto screen = QMBRUserLookupViewController::init();
            // The names are worked out from the tweet's text when the screen is made, so the
            // opener passes only the text. A missing text is treated as empty.
            screen->setLookupScreenNames(QMBRUserLookupViewController::mentionedScreenNames(text(params, "text").value_or("")));
            return screen;
        }
        if (kind == "blocks") return QMBRBlocksViewController::init();
        if (kind == "suggestions") return QMBRSuggestionsViewController::init();
        if (kind == "recentFollowers") return QMBRUserRecentFollowersViewController::init();
        if (kind == "recentLikes") return QMBRUserRecentFavoritesViewController::init();
        if (kind == "similar" && !owner.empty()) return QMBRUserSimilarViewController::init(owner);
        if (kind == "likers") {
            // Without a status id this falls through to the final null; the same holds for the
            // retweeters below.
            if (auto id = text(params, "status_id")) return QMBRTweetFavoritesViewController::init(*id);
        }
        if (kind == "retweeters") {
            if (auto id = text(params, "status_id")) return QMBRRetweetsOfTweetViewController::init(*id);
        }
        return nullptr;
    });
    // The tweet detail reaches the people screens of a tweet (its likers, retweeters and the people
    // it mentions) through its route table; an entry the app already set is left as it is.
    auto routes = QMBRTweetShowViewController::routes();
    // Builds the dictionary that the "users" maker above reads back: the likers of tweet 42 travel
    // as {"kind": "likers", "status_id": "42"}. The kind and key strings must therefore match that
    // maker exactly. The route closures copy this lambda, since they outlive the registration
    // call.
    auto tweetUsers = [](kit::ViewController& from, const std::string& kind, const std::string& key, const std::string& value) {
        CorvanaScreenFactory::push(from, "users", kit::Value(kit::Value::Dictionary{{"kind", kind}, {key, value}}));
    };
    if (!routes.openFavorites) {
        routes.openFavorites = [tweetUsers](kit::ViewController& from, const std::string& statusId) {
            tweetUsers(from, "likers", "status_id", statusId);
        };
    }
    if (!routes.openRetweeters) {
        routes.openRetweeters = [tweetUsers](kit::ViewController& from, const std::string& statusId) {
            tweetUsers(from, "retweeters", "status_id", statusId);
        };
    }
    if (!routes.openMentionedUsers) {
        routes.openMentionedUsers = [tweetUsers](kit::ViewController& from, const std::shared_ptr<QMBRMessage>& m) {
            // A null message opens nothing.
            if (m) tweetUsers(from, "mentioned", "text", m->text());
        };
    }
    // The table was edited as a copy, so without this call none of the new openers would take
    // effect.
    QMBRTweetShowViewController::setRoutes(std::move(routes));
    CorvanaScreenFactory::registerMaker("list.info", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        // Needs the record itself; an owner and slug are not enough here, unlike for "list".
        auto list = listOf(params);
        if (!list) return nullptr;
        return QMBRListInfoViewController::init(list);
    });
}

void corvanaRegisterProfilePreviews() {
    CorvanaScreenFactory::registerMaker("profile.preview", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto profile = QMBRUserViewController::init();
        if (auto message = params["message"].getObject<QMBRMessage>()) profile->setMessage(std::move(message));
        if (auto name = params["screen_name"].toString(); !name.empty()) profile->setPassedName(std::move(name));
        // Peek mode and the preferred height are set before the screen is returned, so whoever
        // shows it gets a controller already set up as a preview.
        profile->setPeek(true);
        profile->setPreferredContentSize({0, QMBRPreviewScreens::kProfilePreviewHeight});
        return profile;
    });
}

void corvanaRegisterProfileScreens() {
    corvanaRegisterProfilePreviews();
    CorvanaScreenFactory::registerMaker("profile", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto message = params["message"].getObject<QMBRMessage>();
        std::string name = params["screen_name"].toString();
        // Only an id known: the profile request takes it where a name goes.
        if (name.empty()) name = params["user_id"].toString();
        // A message alone is enough, as its author is the one shown; only with no name, id or
        // message is there no profile to open.
        if (name.empty() && !message) return nullptr;
        return makeProfileScreen(name, std::move(message));
    });
    // Reads the current table again and does not start from an empty one, so the list screens'
    // openers survive whichever registration runs first.
    auto routes = QMBRTweetShowViewController::routes();
    if (!routes.openUser) {
        routes.openUser = [](kit::ViewController& from, const std::string& screenName) {
            CorvanaScreenFactory::push(from, "profile", kit::Value(kit::Value::Dictionary{{"screen_name", screenName}}));
        };
    }
    QMBRTweetShowViewController::setRoutes(std::move(routes));
}
