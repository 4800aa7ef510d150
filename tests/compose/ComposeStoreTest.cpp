// Recent hashtags and drafts in a real database file, per account.
#include <gtest/gtest.h>

#include "compose/QMBRDraftsViewController.h"
#include "compose/QMBRHashtagViewController.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "model/QMBRDatabase.h"
#include "tests/support/TempHome.h"

namespace {

// Runs the recent-hashtag and draft controllers against a database file under a temporary home and
// reads back what they stored. The launch checks run before a test body, then account 1 is
// selected through the accountId default. The helpers make a new controller per call, so a second
// one sees an entry only if the first one stored it. The virtual clock starts at midnight on Jan
// 01, 2026, which fixes the creation times that drafts show.
class ComposeStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        useAccount(1);
    }
    static void useAccount(int64_t id) { kit::UserDefaults::standardUserDefaults().setInteger(id, "accountId"); }
    static std::shared_ptr<QMBRHashtagViewController> tags() {
        return QMBRHashtagViewController::initWithStyle(kit::TableViewStyle::Plain);
    }
    static std::shared_ptr<QMBRDraftsViewController> drafts() {
        return QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
    }

    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock{1767225600.0};
};

TEST_F(ComposeStoreTest, HashtagsAreStoredOncePerAccountWithoutSignsAndKeepTheirPlace) {
    auto store = tags();
    for (const char* t : {"#one", "#two", "#one", "##three", "Two", "###", "#end!"}) store->addHashTag(t);
    // Seven calls leave six distinct entries: "Two" differs from "two" by case, and "###" shrinks
    // to an empty tag. With five returned, the oldest, "one", drops off.
    EXPECT_EQ(store->getRecentHashTags(), (std::vector<std::string>{"end!", "", "Two", "three", "two"}))
        << "newest first, five at most; a repeat does not move to the front";
    useAccount(2);
    EXPECT_TRUE(tags()->getRecentHashTags().empty());
    tags()->addHashTag("#one");
    EXPECT_EQ(tags()->getRecentHashTags(), (std::vector<std::string>{"one"}));
}

TEST_F(ComposeStoreTest, KeywordListsMatchesAnyCaseUnderAKeywordRowThatIsNotDeletable) {
    auto store = tags();
    for (const char* t : {"football", "FOOD", "tea", "Info"}) store->addHashTag(t);
    store->getHashTags();
    EXPECT_EQ(store->tagTitle().size(), 4u);
    store->setKeyword("fo");
    // "fo" is found inside Info as well as at the start of the others, while tea drops out. The
    // order stays newest first.
    EXPECT_EQ(store->tagTitle(), (std::vector<std::string>{"Info", "FOOD", "football"}));

    std::string picked;
    store->setPickHandler([&](const std::string& tag) { picked = tag; });
    // Row 0 holds the keyword while one is set, so row 1 is the first match, index 0 of tagTitle.
    store->chooseRow(1);
    EXPECT_EQ(picked, "#Info");

    EXPECT_FALSE(store->deleteEntryAtRow(0)) << "the keyword row is no entry";
    EXPECT_TRUE(store->deleteEntryAtRow(1));  // the first entry under the keyword row
    store->setKeyword("");
    EXPECT_EQ(store->tagTitle(), (std::vector<std::string>{"tea", "FOOD", "football"}));

    store->setKeyword("newtag");
    store->chooseRow(0);  // the keyword itself is stored and picked
    EXPECT_EQ(picked, "#newtag");
    EXPECT_EQ(tags()->getRecentHashTags().front(), "newtag");
}

TEST_F(ComposeStoreTest, AFailedDeleteKeepsTheRow) {
    auto store = tags();
    store->addHashTag("keep");
    store->getHashTags();
    {
        // A second connection plants a trigger that aborts deletes on the table. The inner scope
        // closes it before the controller tries its own delete.
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db && db->exec("CREATE TRIGGER nodelete BEFORE DELETE ON hashtags BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    EXPECT_FALSE(store->deleteEntryAtRow(0));
    EXPECT_EQ(store->tagTitle(), (std::vector<std::string>{"keep"}));
}

TEST_F(ComposeStoreTest, DraftsAreKeptOncePerAccountNewestFirstWithTheirQuoteLink) {
    auto store = drafts();
    store->saveDraft("first");
    clock.advance(90);
    store->saveDraft("quoting", std::string("https://twitter.com/ann/status/4"));
    // The repeat adds no second row and leaves the old one as it was: "first" still shows 00:00
    // and stays below "quoting", saved 90 seconds later and shown as 00:01.
    store->saveDraft("first");
    store->getDrafts();
    EXPECT_EQ(store->draftTitle(), (std::vector<std::string>{"quoting", "first"}));
    EXPECT_EQ(store->draftCreated(), (std::vector<std::string>{"Jan 01, 2026 00:01", "Jan 01, 2026 00:00"}));
    EXPECT_EQ(store->draftHiddenLink(), (std::vector<std::string>{"https://twitter.com/ann/status/4", ""}));
    EXPECT_EQ(store->detailTextAtRow(0), "Retweet with Comment:\nquoting");
    EXPECT_EQ(store->detailTextAtRow(1), "first");

    useAccount(2);
    drafts()->saveDraft("first");
    auto other = drafts();
    other->getDrafts();
    EXPECT_EQ(other->draftTitle(), (std::vector<std::string>{"first"}));
}

TEST_F(ComposeStoreTest, ChoosingADraftHandsItOverAndRemovesIt) {
    drafts()->saveDraft("pick me", std::string("https://x.co/q"));
    drafts()->saveDraft("stay");
    auto store = drafts();
    store->getDrafts();
    std::string body, link;
    int64_t id = 0;
    store->setChoiceHandler([&](const std::string& b, int64_t i, const std::string& l) {
        body = b;
        id = i;
        link = l;
    });
    // The newer "stay" is at row 0, so row 1 is the older draft, whose id is 1 as the first one
    // stored.
    store->chooseRow(1);
    EXPECT_EQ(body, "pick me");
    EXPECT_EQ(id, 1);
    EXPECT_EQ(link, "https://x.co/q");
    // A fresh controller shows that choosing removed the draft from the database and not just from
    // the first controller's list.
    auto again = drafts();
    again->getDrafts();
    EXPECT_EQ(again->draftTitle(), (std::vector<std::string>{"stay"}));
    EXPECT_TRUE(again->deleteDraftAtRow(0));
    EXPECT_TRUE(again->isEmpty());
}

}  // namespace
