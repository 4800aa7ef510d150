// The route table the app installs at launch: every kind the product's sources ask the screen
// factory for has a maker, and the main kinds make the real screen from their usual parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "detail/QMBRConversationViewController.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/NavigationController.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMThreadViewController.h"
#include "model/QMBRMessage.h"
#include "people/QMBRListMineViewController.h"
#include "people/QMBRListSubscribeUserViewController.h"
#include "people/QMBRListTimelineViewController.h"
#include "people/QMBRUserViewController.h"
#include "search/QMBRSearchMenuViewController.h"
#include "search/QMBRSearchViewController.h"
#include "settings/QMBRPostOptionsConfigTableViewController.h"
#include "settings/QMBRSettingViewController.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestData.h"
#include "timelines/QMBRFavoriteViewController.h"
#include "timelines/QMBRHomeTimelineViewController.h"
#include "timelines/QMBRMentionsViewController.h"
#include "timelines/QMBRReTweetViewController.h"
#include "timelines/QMBRStackedTimelineViewController.h"
#include "timelines/QMBRUserTimelineViewController.h"

namespace {

// Kinds asked for whose screens are still being built in their own folders (the direct-message
// thread's GIF picker). Every other kind without a maker fails the source check, so a new caller
// cannot ask for a screen nobody makes; a kind leaves this list when its maker is registered.
const std::set<std::string> kKindsAwaitingTheirScreens = {"gifs"};

// The folders the product is built from.
constexpr const char* kProductFolders[] = {"model",  "net",    "app",      "cells",  "timelines", "detail",
                                           "compose", "people", "messages", "search", "browser",   "settings"};

// Three steps up suit a fixture path that ends in a slash: from /src/tests/fixtures/ the first
// step just drops the slash, and the next two give /src/tests and then /src.
std::filesystem::path sourceRoot() {
    // The fixtures live in tests/fixtures of the source tree.
    return std::filesystem::path(corvana::testing::fixturePath("")).parent_path().parent_path().parent_path();
}

// The kind of each call of the factory's push, present or make that names it by a string literal
// or by a named constant, with the file and line it was found at.
struct KindCall {
    std::string kind;
    // File and line of the factory's name, which may lie above the line holding the kind when a
    // call is spread over several.
    std::string where;
};

// The string constants the sources define (`static constexpr const char* kName = "value";`), by name.
using KindConstants = std::map<std::string, std::string>;

// This is a text search and not a parse. Constants are stored under their bare names, without the
// class they belong to, so if two share a name the one read last stays in the map.
void collectConstants(const std::string& text, KindConstants& out) {
    static const std::string kDecl = "constexpr const char* ";
    for (size_t at = text.find(kDecl); at != std::string::npos; at = text.find(kDecl, at + 1)) {
        size_t p = at + kDecl.size();
        size_t nameEnd = p;
        while (nameEnd < text.size() && (std::isalnum(static_cast<unsigned char>(text[nameEnd])) || text[nameEnd] == '_'))
            ++nameEnd;
        // Skips the blanks and the equals sign up to the opening quote. In `kName = "x"` the quote
        // stands 3 characters after the name, within the limit of 4. An array such as `kNames[] =
        // {` stops at the bracket and is passed over.
        size_t q = text.find_first_not_of(" =", nameEnd);
        if (q == std::string::npos || text[q] != '"' || q - nameEnd > 4) continue;
        const size_t end = text.find('"', q + 1);
        // The value runs to the next quote mark and is taken as plain text; without a closing
        // quote nothing is stored.
        if (end != std::string::npos) out[text.substr(p, nameEnd - p)] = text.substr(q + 1, end - q - 1);
    }
}

// Finds each use of the factory, steps to the argument that holds the kind, and reads it either as
// a literal or as a name looked up in the constants. Calls whose kind is computed in some other
// way are left out of the result without a message.
void collectKindCalls(const std::string& text, const std::string& file, std::vector<KindCall>& out,
                      const KindConstants& constants = {}) {
    static const std::string kPrefix = "CorvanaScreenFactory::";
    for (size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at + 1)) {
        size_t p = at + kPrefix.size();
        // make takes the kind as its first argument, while push and present take the screen they
        // open from before it. Other members of the factory are passed over.
        bool kindFirst = false;
        if (text.compare(p, 5, "make(") == 0) {
            p += 5;
            kindFirst = true;
        } else if (text.compare(p, 5, "push(") == 0) {
            p += 5;
        } else if (text.compare(p, 8, "present(") == 0) {
            p += 8;
        } else {
            continue;
        }
        if (!kindFirst) {
            // Over the first argument (the screen opened from) to the comma that ends it.
            int depth = 0;
            // Brackets are counted so that a comma inside the first argument does not end it. In
            // `container ? *container : static_cast<kit::ViewController&>(*this), "compose"` the
            // depth goes to 1 and back to 0 around `*this`, and the comma after it is the one that
            // counts.
            for (; p < text.size(); ++p) {
                const char c = text[p];
                if (c == '(' || c == '[' || c == '{') ++depth;
                if (c == ')' || c == ']' || c == '}') {
                    // A closing bracket at depth 0 belongs to the call itself: it had a single
                    // argument and therefore names no kind.
                    if (depth == 0) break;
                    --depth;
                }
                // A semicolon or a quote before the comma also ends the walk, which keeps it from
                // running on into the following statements.
                if (c == ';' || c == '"' || (c == ',' && depth == 0)) break;
            }
            // Unless the walk stopped at a comma there is no second argument to read.
            if (p >= text.size() || text[p] != ',') continue;
            ++p;
        }
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
        // Line numbers start at 1, so the newlines before the factory's name are counted and one
        // is added.
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        const std::string where = file + ":" + std::to_string(line);
        if (p < text.size() && text[p] == '"') {
            const size_t end = text.find('"', p + 1);
            if (end != std::string::npos) out.push_back({text.substr(p + 1, end - p - 1), where});
            // Reached with or without a closing quote, so text that begins as a literal is never
            // tried as a constant's name.
            continue;
        }
        // A named constant, maybe qualified by its class: the argument is that name alone.
        size_t end = p;
        // Colons are accepted along with name characters, so a qualified constant such as
        // `QMBRTweetPostViewController::kToolbarConfigScreen` is read as one piece.
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                     text[end] == ':'))
            ++end;
        const size_t close = text.find_first_not_of(" \n", end);
        // The name has to be the whole argument, followed by a comma or the closing parenthesis,
        // with blanks or line breaks allowed between. `kinds[index]` stops at the bracket and is
        // dropped.
        if (end == p || close == std::string::npos || (text[close] != ',' && text[close] != ')')) continue;
        std::string name = text.substr(p, end - p);
        // The map holds bare names, so everything up to the last `::` is cut off before the
        // lookup.
        if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
        // A name without an entry in the map adds no call.
        if (auto it = constants.find(name); it != constants.end()) out.push_back({it->second, where});
    }
}

// Works in two passes over the same texts. The constants of all files have to be known before any
// call is read, because a call may name a constant defined in a file that is read later.
std::vector<KindCall> productKindCalls() {
    std::vector<std::pair<std::string, std::string>> files;  // path, text
    for (const char* folder : kProductFolders) {
        const auto dir = sourceRoot() / folder;
        // A folder that does not exist is passed over, so a wrong root yields an empty list and no
        // error; the test that uses the list guards against that by asking for a minimum size.
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            // A file that cannot be read is left out. Paths are stored relative to the root, the
            // form in which the failure report prints them.
            if (auto text = corvana::testing::readFile(entry.path().string()))
                files.emplace_back(std::filesystem::relative(entry.path(), sourceRoot()).string(), std::move(*text));
        }
    }
    KindConstants constants;
    for (const auto& [path, text] : files) collectConstants(text, constants);
    std::vector<KindCall> calls;
    for (const auto& [path, text] : files) collectKindCalls(text, path, calls, constants);
    return calls;
}

kit::Value params(std::initializer_list<std::pair<const std::string, kit::Value>> items) {
    return kit::Value(kit::Value::Dictionary(items));
}

// Each test starts from the table the app itself installs, with a plain screen as the window's
// root to open others from.
class RouteTable : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The table is process-wide, so it is emptied first; otherwise a maker registered by an
        // earlier test could stand in for one the app does not install.
        CorvanaScreenFactory::reset();
        corvanaInstallScreenMakers();
        root = kit::ViewController::make();
        window->setRootViewController(root);
    }
    void TearDown() override {
        // An open composer is dismissed and its pending work run while the window and the table
        // still exist; the table is emptied after that.
        QMBRTweetPostViewController::dismiss();
        clock.runUntilIdle();
        CorvanaScreenFactory::reset();
        AppTest::TearDown();
    }
    // The composer inside the screen the "compose" kind made.
    static std::shared_ptr<QMBRTweetPostViewController> composerIn(const std::shared_ptr<kit::ViewController>& made) {
        auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(made);
        return navigation ? std::dynamic_pointer_cast<QMBRTweetPostViewController>(navigation->topViewController())
                          : nullptr;
    }
    // The cast turns a screen of the wrong class into null, the same result as no screen at all,
    // so a plain truth check also verifies the type.
    template <class T>
    static std::shared_ptr<T> madeAs(const std::string& kind, const kit::Value& p = {}) {
        return std::dynamic_pointer_cast<T>(CorvanaScreenFactory::make(kind, p));
    }
    std::shared_ptr<kit::ViewController> root;
};

TEST_F(RouteTable, EveryKindTheProductAsksForHasAMaker) {
    const auto calls = productKindCalls();
    // The check reads the real sources: a tree it cannot find would pass it vacuously.
    ASSERT_GT(calls.size(), 50u) << "sources read from " << sourceRoot();
    // Places are grouped by kind, so the report names each kind once, followed by all the places
    // that ask for it.
    std::map<std::string, std::vector<std::string>> missing;
    for (const auto& call : calls) {
        // The maker is looked for first, so a kind on the waiting list that has gained one passes
        // without a notice. One still without a maker is printed and does not fail the test.
        if (CorvanaScreenFactory::hasMaker(call.kind)) continue;
        if (kKindsAwaitingTheirScreens.contains(call.kind)) {
            std::cout << "awaiting its screen: \"" << call.kind << "\" at " << call.where << "\n";
            continue;
        }
        missing[call.kind].push_back(call.where);
    }
    std::string report;
    for (const auto& [kind, places] : missing) {
        report += "\n  \"" + kind + "\" asked for at";
        for (const auto& place : places) report += " " + place;
    }
    EXPECT_TRUE(missing.empty()) << "kinds with no maker:" << report;
}

// The sample holds eight calls and six of them give a kind. kUnknown has no entry in the constants
// handed in, and kinds[index] is not a bare name, so both are dropped; the others come out in the
// order of the text.
TEST_F(RouteTable, TheSourceCheckFindsKindsInEveryFormOfCall) {
    std::vector<KindCall> calls;
    collectKindCalls(R"(
        CorvanaScreenFactory::push(*this, "profile", params({{"screen_name", name}}));
        CorvanaScreenFactory::present(
            *this, "list.add",
            params({{"screen_name", name}}));
        CorvanaScreenFactory::present(container ? *container : static_cast<kit::ViewController&>(*this), "compose");
        CorvanaScreenFactory::make("detail", request.params());
        CorvanaScreenFactory::present(*this, kPeopleScreen, params({{"composer", "x"}}));
        CorvanaScreenFactory::push(*this, QMBRTweetPostViewController::kToolbarConfigScreen);
        CorvanaScreenFactory::present(*this, kUnknown);
        CorvanaScreenFactory::make(kinds[index]);
    )", "f.cpp", calls, {{"kPeopleScreen", "compose.people"}, {"kToolbarConfigScreen", "compose.toolbar"}});
    std::vector<std::string> kinds;
    for (const auto& c : calls) kinds.push_back(c.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"profile", "list.add", "compose", "detail", "compose.people",
                                               "compose.toolbar"}));
    // Guards the access to calls[1] at the end, which would be out of range if the scan found
    // less.
    ASSERT_GE(calls.size(), 2u);
    KindConstants constants;
    collectConstants(R"(static constexpr const char* kGifScreen = "compose.gifs";)", constants);
    EXPECT_EQ(constants, (KindConstants{{"kGifScreen", "compose.gifs"}}));
    EXPECT_EQ(calls[1].where, "f.cpp:3");
}

// Each case opens the composer from the root, then compares the shared draft and the visible text
// view with the same expected text, so the two cannot drift apart unnoticed.
TEST_F(RouteTable, ComposeMakesTheComposerWithWhatTheCallerPassed) {
    auto tweet = std::make_shared<QMBRMessage>();
    tweet->setStatusId("40");
    tweet->setScreenName("bob");
    struct Case {
        const char* name;
        kit::Value params;
        std::string text;
        std::shared_ptr<QMBRMessage> reply;
    };
    // Mode "reply" without a message leaves the reply target null, and the text "@bob " keeps its
    // single blank. With a message the target is that very object, and "@bob" gains the blank it
    // lacked.
    const std::vector<Case> cases = {
        {"plain", {}, "", nullptr},
        {"new with text", params({{"text", "@bob "}}), "@bob ", nullptr},
        // A profile's public reply: its names follow what is being written, with one blank.
        {"reply to a user", params({{"text", "@bob "}, {"mode", "reply"}}), "@bob ", nullptr},
        {"reply to a tweet", params({{"text", "@bob"}, {"mode", "reply"}, {"message", kit::Value::object(tweet)}}),
         "@bob ", tweet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The draft is one shared object, so text or a reply target from the previous case would
        // carry over without this reset.
        QMBRTwitterPost::shardInstance()->reset();
        auto composer = composerIn(CorvanaScreenFactory::present(*root, "compose", c.params));
        ASSERT_TRUE(composer);
        // The composer's pending work runs before its text is read.
        clock.runUntilIdle();
        EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), c.text);
        EXPECT_EQ(QMBRTwitterPost::shardInstance()->replyMessage(), c.reply);
        EXPECT_EQ(composer->textView()->text(), c.text);
        // The composer is closed again before the next case, so that the root is free to present
        // another one.
        QMBRTweetPostViewController::dismiss();
        clock.runUntilIdle();
    }
    // Having a maker does not guarantee a screen: for a mode it does not know, the maker for
    // "compose" returns none.
    EXPECT_FALSE(CorvanaScreenFactory::make("compose", params({{"mode", "sideways"}})));
}

TEST_F(RouteTable, ComposeOpensOverTheCallerAndAsksForARecipientWhenAskedTo) {
    // Called through push, yet the composer ends up presented over the root: how it opens follows
    // from the kind here and not from the function called.
    auto shown = CorvanaScreenFactory::push(*root, "compose", params({{"mode", "dm_picker"}}));
    auto composer = composerIn(shown);
    ASSERT_TRUE(composer);
    EXPECT_EQ(root->presentedViewController(), shown);
    clock.runUntilIdle();
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    // The recipient picker is looked up as the latest entry in the factory's record, which is read
    // after the clock has run what the composer scheduled.
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "compose.people");
    EXPECT_TRUE(CorvanaScreenFactory::opened().back().params["dm"].toBool());
    // The record refers to the screen weakly, so lock() succeeds just as long as something else
    // keeps the picker alive.
    EXPECT_TRUE(CorvanaScreenFactory::opened().back().screen.lock());
}

// For the kinds that take parameters, a value is read back from the finished screen. This shows
// that the maker looks for the same key the callers write, which the class of the screen alone
// would not reveal.
TEST_F(RouteTable, TheMainKindsMakeTheirScreensFromTheirParameters) {
    auto profile = madeAs<QMBRUserViewController>("profile", params({{"screen_name", "bob"}}));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->passedName(), "bob");

    auto search = madeAs<QMBRSearchViewController>("search", params({{"query", "#tag"}}));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->keyword(), "#tag");

    auto list = madeAs<QMBRListTimelineViewController>("list", params({{"screen_name", "ann"}, {"slug", "friends"}}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->screenName(), "ann");

    // The name is passed with its at sign and arrives without it, and the numeric id is passed as
    // a number and not as text.
    auto thread = madeAs<QMBRDMThreadViewController>("conversation", params({{"screen_name", "@bob"}, {"user_id", 12}}));
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->passedUser(), "bob");
    EXPECT_EQ(thread->passedUserId(), 12);

    auto user = madeAs<QMBRUserTimelineViewController>("user.timeline", params({{"screen_name", "bob"}}));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->screenName(), "bob");

    auto replies = madeAs<QMBRRelatedTweetsViewController>("replies", params({{"status_id", "77"}}));
    ASSERT_TRUE(replies);
    EXPECT_EQ(replies->statusId(), "77");

    // The picker comes inside its own navigation controller, so it is reached through the top of
    // that stack and madeAs is not used on it directly.
    auto addToList = std::dynamic_pointer_cast<kit::NavigationController>(
        CorvanaScreenFactory::make("list.add", params({{"user_name", "bob"}})));
    ASSERT_TRUE(addToList);
    auto picker = std::dynamic_pointer_cast<QMBRListSubscribeUserViewController>(addToList->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->userName(), std::optional<std::string>("bob"));

    auto message = std::make_shared<QMBRMessage>();
    message->setStatusId("99");
    message->setScreenName("dave");
    // The parameters are produced by the request type and not written out by hand, so its key
    // names and the maker's have to match. Comparing pointers shows that the message itself is
    // handed through.
    QMBRTweetShowRequest request;
    request.message = message;
    auto detail = madeAs<QMBRTweetShowViewController>("detail", request.params());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->message(), message);

    // Screens that come in their own navigation controller.
    auto topOf = [](const std::string& kind) -> std::shared_ptr<kit::ViewController> {
        auto made = std::dynamic_pointer_cast<kit::NavigationController>(CorvanaScreenFactory::make(kind));
        return made ? made->topViewController() : nullptr;
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRSettingViewController>(topOf("settings")));
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRPostOptionsConfigTableViewController>(topOf("compose.toolbar")));

    // These kinds need no parameters, so the check is that a screen of the expected class comes
    // back.
    EXPECT_TRUE(madeAs<QMBRListMineViewController>("lists"));
    EXPECT_TRUE(madeAs<QMBRHomeTimelineViewController>("home"));
    EXPECT_TRUE(madeAs<QMBRMentionsViewController>("mentions"));
    EXPECT_TRUE(madeAs<QMBRDMCombinedViewController>("messages"));
    EXPECT_TRUE(madeAs<QMBRSearchMenuViewController>("search.tab"));
    EXPECT_TRUE(madeAs<QMBRFavoriteViewController>("likes"));
    EXPECT_TRUE(madeAs<QMBRReTweetViewController>("retweets"));
    EXPECT_TRUE(madeAs<QMBRStackedTimelineViewController>("stacked"));
}

TEST_F(RouteTable, AKindWithNoMakerShowsNothing) {
    // A plain make is not entered in the record: the two entries expected at the end come from the
    // push and the present below.
    EXPECT_FALSE(CorvanaScreenFactory::make("no.such.kind"));
    // The root is put in a navigation stack so that a push would have somewhere to go; the
    // unchanged top screen then shows that none took place.
    auto nav = kit::NavigationController::initWithRootViewController(root);
    window->setRootViewController(nav);
    EXPECT_FALSE(CorvanaScreenFactory::push(*root, "no.such.kind", params({{"a", "b"}})));
    EXPECT_FALSE(CorvanaScreenFactory::present(*root, "no.such.kind"));
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(root->presentedViewController());
    // Recorded as asked for, with no screen.
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), 2u);
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].kind, "no.such.kind");
    EXPECT_FALSE(CorvanaScreenFactory::opened()[0].screen.lock());
}

}  // namespace
