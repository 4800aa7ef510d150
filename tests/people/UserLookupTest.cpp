// The people a tweet names: the profile list, and the reply chooser that hands back unticked ids.
#include <gtest/gtest.h>

#include "model/QMBRUser.h"
#include "people/PeopleScreens.h"
#include "people/QMBRUserLookupViewController.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

// Answers look-ups from the names in the request and collects what the chooser hands back. Ids
// follow request order, so for "me", "bob", "carol" and "dan" they are 100, 101, 102 and 103.
class UserLookup : public PeopleScreenTest {
protected:
    void SetUp() override {
        // The reply lists the users in its own order, each with an id of 100 + its place in the request.
        signedIn.server.route("POST", "/1.1/users/lookup.json", [](const RecordedRequest& r) {
            std::string users, names;
            for (const auto& [k, v] : r.formParams())
                if (k == "screen_name") names = v;
            int i = 0;
            // Splits on commas. For "bob,carol" the first comma is at 3 and the next start is 4;
            // then none is found, the end becomes 9 and the start 10, which ends the loop. An
            // empty string still yields one user with an empty name.
            for (size_t at = 0; at <= names.size();) {
                size_t comma = names.find(',', at);
                if (comma == std::string::npos) comma = names.size();
                users += (users.empty() ? "" : ",") +
                         userJson({.screenName = names.substr(at, comma - at), .id = std::to_string(100 + i++)});
                at = comma + 1;
            }
            return Reply::json("[" + users + "]");
        }, true);
    }
    // Opens the chooser with "me" as the own account and "dan" as the author. Names and chooser
    // are set before the screen is shown, and the look-up has settled on return.
    std::shared_ptr<QMBRUserLookupViewController> chooser(std::vector<std::string> excluded) {
        auto screen = QMBRUserLookupViewController::init();
        screen->setLookupScreenNames({"me", "bob", "carol", "dan"});
        screen->setChooser(std::move(excluded), [this](const std::vector<std::string>& ids) { saved.push_back(ids); },
                           "me", "dan");
        show(screen);
        settleNetwork();
        return screen;
    }
    // Asks the screen for each cell and not the table, so the result has one mark per row whether
    // or not the row is on display.
    std::vector<kit::TableViewCellAccessoryType> marks(QMBRUserLookupViewController& s) {
        std::vector<kit::TableViewCellAccessoryType> out;
        auto& table = *s.tableView();
        for (int64_t r = 0; r < table.numberOfRowsInSection(0); ++r) {
            out.push_back(s.tableViewCellForRowAtIndexPath(table, {0, r})->accessoryType());
        }
        return out;
    }
    // Gains one entry per call of the chooser's callback, so its size also shows how often saving
    // reported back.
    std::vector<std::vector<std::string>> saved;
};

using Mark = kit::TableViewCellAccessoryType;

// A checkmark means ticked, a disclosure indicator unticked, and no mark a row that cannot be
// changed, here the own account and the author.
TEST_F(UserLookup, ChooserTicksAllButTheSavedOnesAndHandsBackTheUnticked) {
    // carol (id 102) was unticked on an earlier visit.
    auto screen = chooser({"102"});
    EXPECT_EQ(screen->title(), "Remove Users");
    ASSERT_EQ(screen->users().size(), 4u);
    EXPECT_EQ(marks(*screen), (std::vector<Mark>{Mark::None, Mark::Checkmark, Mark::DisclosureIndicator, Mark::None}));
    auto& table = *screen->tableView();
    table.userSelectRowAtIndexPath({0, 1});  // bob: unticked
    table.userSelectRowAtIndexPath({0, 0});  // the own account: nothing
    table.userSelectRowAtIndexPath({0, 3});  // the author: nothing
    EXPECT_EQ(marks(*screen), (std::vector<Mark>{Mark::None, Mark::DisclosureIndicator, Mark::DisclosureIndicator, Mark::None}));
    screen->saveButton();
    ASSERT_EQ(saved.size(), 1u);
    // Bob was unticked last, yet his 101 comes before the 102 passed in at the start. The two
    // fixed rows are not handed back, though they have no checkmark.
    EXPECT_EQ(saved[0], (std::vector<std::string>{"101", "102"}));

    // Opened again with that list: both come back unticked; ticking everyone hands back nothing.
    auto again = chooser(saved[0]);
    EXPECT_EQ(marks(*again), (std::vector<Mark>{Mark::None, Mark::DisclosureIndicator, Mark::DisclosureIndicator, Mark::None}));
    again->tableView()->userSelectRowAtIndexPath({0, 1});
    again->tableView()->userSelectRowAtIndexPath({0, 2});
    again->saveButton();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[1].empty());
}

TEST_F(UserLookup, MentionedPeopleOpenProfilesAndOfferNoSave) {
    corvanaRegisterListScreens();
    // Repeats are kept, punctuation ends a name, a lone @ gives nothing, and the part after the @
    // in "mail@x" counts as a name.
    EXPECT_EQ(QMBRUserLookupViewController::mentionedScreenNames("@ann hi @bob_2, @ann! mail@x @"),
              (std::vector<std::string>{"ann", "bob_2", "ann", "x"}));
    auto screen = std::dynamic_pointer_cast<QMBRUserLookupViewController>(CorvanaScreenFactory::make(
        "users", kit::Value(kit::Value::Dictionary{{"kind", kit::Value("mentioned")}, {"text", kit::Value("@ann and @bob")}})));
    ASSERT_NE(screen, nullptr);
    show(screen);
    settleNetwork();
    EXPECT_EQ(screen->title(), "Mentioned in this Tweet");
    // No chooser was set on this screen, so it has no save button and tapping a row opens a
    // profile.
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
    ASSERT_EQ(screen->users().size(), 2u);
    screen->tableView()->userSelectRowAtIndexPath({0, 1});
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "profile");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["screen_name"].toString(), "bob");
}

TEST_F(UserLookup, AFailedLookUpSaysSo) {
    // Takes the place of the answer registered in SetUp for this same path.
    signedIn.server.route("POST", "/1.1/users/lookup.json", Reply::text(500, "down"), true);
    auto screen = QMBRUserLookupViewController::init();
    screen->setLookupScreenNames({"bob", "carol"});
    show(screen);
    settleNetwork();
    EXPECT_TRUE(screen->users().empty());
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].second, "Could not load these people.");
}

// The stub would answer an empty name list with one user, so an empty screen here agrees with the
// request count: nothing was sent.
TEST_F(UserLookup, NobodyToLookUpAsksNothing) {
    auto screen = QMBRUserLookupViewController::init();
    show(screen);
    settleNetwork();
    EXPECT_EQ(requestsTo("/1.1/users/lookup.json"), 0u);
    EXPECT_TRUE(screen->users().empty());
}

}  // namespace
