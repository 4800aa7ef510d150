// Read state and counters, read-position sync, highlighting and removal by user, muffled users, user
// colours, and the pattern replacement helper.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/model/QMBRTimelineTestSupport.h"

namespace {

using namespace corvana::testing;
using Messages = QMBRTimeline::Messages;

class TimelineReadState : public TimelineTest {};

// Five unread rows with reply types 0 to 4 and ids 10 down to 6, plus one read row of type 0. A
// badge of 4 means exactly one of the five types is left out, and the read row adds nothing.
TEST_F(TimelineReadState, BadgeCountsUnreadRowsExceptOwnTweets) {
    Messages rows;
    for (int32_t type = 0; type <= 4; ++type) rows.push_back(tweet(std::to_string(10 - type), type));
    rows.push_back(tweet("4", 0, 1));
    auto t = holding(rows, "b.plist");
    EXPECT_EQ(t->badgeCount(), 4);
    // A gap marker below a page of 96 is read, so it never counts.
    t->twitterClientSucceededMessages(nullptr, page(500, 405));
    // The page fills indexes 0 to 95, so the marker sits at 96 under id 404, one below the oldest
    // tweet. Counting it would give 101 instead of 100.
    EXPECT_EQ(t->indexFromStatusId("404"), 96);
    EXPECT_EQ(t->badgeCount(), 4 + 96);
}

TEST_F(TimelineReadState, FirstUnreadIsTheOldestUnreadRow) {
    // Index 0 is the newest row and state 0 means unread, so the answer is the highest index
    // holding a 0: {1, 0, 1, 0} gives 3, not 1. With no unread row, or no rows at all, it is -1.
    const std::pair<std::vector<int32_t>, int32_t> table[] = {
        {{1, 0, 1, 0}, 3}, {{0, 1, 1, 1}, 0}, {{1, 1}, -1}, {{}, -1}, {{0, 0, 1}, 1}};
    for (const auto& [states, expected] : table) {
        Messages rows;
        for (size_t i = 0; i < states.size(); ++i) rows.push_back(tweet(std::to_string(100 - i), 0, states[i]));
        EXPECT_EQ(holding(rows)->firstUnread(), expected) << states.size();
    }
}

TEST_F(TimelineReadState, UnreadAndAllStatusesAreCopiesInRowOrder) {
    auto t = holding({tweet("5", 0, 0), tweet("4", 0, 1), tweet("3", 0, 0)});
    auto unread = t->unreadStatuses();
    ASSERT_EQ(unread.size(), 2u);
    EXPECT_EQ(unread[0]->message()->statusId(), "5");
    EXPECT_EQ(unread[1]->message()->statusId(), "3");
    auto all = t->allStatuses();
    t->clear();
    EXPECT_EQ(all.size(), 3u);
}

TEST_F(TimelineReadState, MarkAllAsReadWritesEveryRowRead) {
    for (bool background : {false, true}) {
        auto t = holding(page(10, 1), "m.plist");
        t->setUpdated(false);
        if (background) {
            t->markAllAsReadInBackground();
            EXPECT_FALSE(t->updated());
        } else {
            t->markAllAsRead();
        }
        EXPECT_TRUE(t->unreadStatuses().empty());
        EXPECT_EQ(t->badgeCount(), 0);
        settle();
        const auto stored = archivedRows("m.plist");
        ASSERT_EQ(stored.size(), 10u) << background;
        for (const auto& row : stored) EXPECT_EQ(row->message()->status(), 1) << background;
        // A file left over from the first pass would satisfy the checks of the second even if that
        // pass wrote nothing.
        std::filesystem::remove(archivePath("m.plist"));
    }
}

// In these cases syncTimeline() does nothing for service 1 and otherwise needs a position above
// the last one, where 0 stands for none; syncTimelineRemote() needs only a service other than 0.
// The position itself is included: 501 marks 501, 500 and 499 but leaves 502 unread.
TEST_F(TimelineReadState, SyncMarksRowsUpToThePosition) {
    struct Case {
        const char* name;
        int64_t syncType;
        int64_t lastSyncId;
        bool remote;
        int64_t position;
        std::vector<std::string> marked;
    };
    const Case cases[] = {
        {"test sync with service 1 does nothing", 1, 0, false, 600, {}},
        {"remote sync with service 1 marks", 1, 0, true, 501, {"501", "500", "499"}},
        {"remote sync without a service does nothing", 0, 0, true, 600, {}},
        {"remote sync ignores the last position", 2, 700, true, 500, {"500", "499"}},
        {"test sync at the last position does nothing", 3, 500, false, 500, {}},
        {"test sync above the last position marks", 3, 500, false, 501, {"501", "500", "499"}},
        {"test sync with no last position", 3, 0, false, 499, {"499"}},
    };
    for (const auto& c : cases) {
        defaults().setInteger(c.syncType, "syncType");
        auto t = holding({tweet("502"), tweet("501"), tweet("500"), tweet("499"), tweet("12", 0, 1)}, "s.plist");
        t->setUpdated(false);
        t->setLastSyncId(c.lastSyncId);
        if (c.remote) {
            t->syncTimelineRemote(c.position);
        } else {
            t->syncTimeline(c.position);
        }
        std::vector<std::string> marked;
        for (const auto& row : t->allStatuses()) {
            // Row 12 starts out read, so without this exclusion it would show up in the list of
            // each case.
            if (row->message()->status() == 1 && row->message()->statusId() != "12") {
                marked.push_back(row->message()->statusId());
            }
        }
        EXPECT_EQ(marked, c.marked) << c.name;
        EXPECT_EQ(t->lastSyncId(), c.lastSyncId) << c.name;
        settle();
        // Marked rows are written at once; nothing is written when nothing changed.
        EXPECT_EQ(QMBRCache::fileExists(archivePath("s.plist")), !c.marked.empty()) << c.name;
        // The next case checks whether this file exists, so it must start without one.
        std::filesystem::remove(archivePath("s.plist"));
    }
}

TEST_F(TimelineReadState, HighlightAndRemovalByUser) {
    auto mention = tweet("5");
    mention->setText("@anna look at this");
    auto other = tweet("4");
    other->setText("@Anna look at this");
    auto byAnna = tweet("3");
    byAnna->setScreenName("anna");
    auto alsoByAnna = tweet("2");
    alsoByAnna->setScreenName("anna");
    auto byAnnaCapital = tweet("1");
    byAnnaCapital->setScreenName("Anna");
    auto t = holding({mention, other, byAnna, alsoByAnna, byAnnaCapital});

    // The timeline keeps the message objects passed in, so the reply type it sets can be read back
    // through them. The match is case-sensitive: @anna is marked, @Anna is not.
    t->hilightByScreenName("anna");
    EXPECT_EQ(mention->replyType(), QMBRMessage::ReplyTypeMentionsMe);
    EXPECT_EQ(other->replyType(), 0);

    t->setUpdated(false);
    // Removal compares exactly too, so ANNA drops nothing. The two rows by anna are neighbours,
    // which catches a loop that steps past the row sliding into a freed index. The updated flag is
    // not raised.
    t->removeStatusesForUser("ANNA");
    EXPECT_EQ(t->count(), 5);
    t->removeStatusesForUser("anna");
    EXPECT_EQ(ids(*t), (std::vector<std::string>{"5", "4", "1"}));
    EXPECT_FALSE(t->updated());
}

TEST_F(TimelineReadState, RowAccessOutsideTheRowsIsHarmless) {
    auto t = holding(page(3, 1));
    EXPECT_EQ(t->statusAtIndex(-1), nullptr);
    EXPECT_EQ(t->statusAtIndex(3), nullptr);
    t->removeAtIndex(3);
    t->removeStatusAtIndex(-1);
    EXPECT_EQ(t->count(), 3);
    // Id 2 now occurs twice and the rows are 2, 3, 2, 1. indexFromStatusId() finds the first at 0,
    // getIndexForStatus() the last at 2, and the second latest id is the 3 at index 1. A lone row
    // serves as its own second latest; an empty timeline gives no id.
    t->insertStatusToSortedTimelineAtTop(QMBRStatus::initWithMessage(tweet("2")));
    EXPECT_EQ(t->indexFromStatusId("2"), 0);
    EXPECT_EQ(t->getIndexForStatus("2"), 2);
    EXPECT_EQ(t->indexFromStatusId("7"), -1);
    EXPECT_EQ(t->secondLatestStatusId(), "3");
    EXPECT_EQ(holding({tweet("9")})->secondLatestStatusId(), "9");
    EXPECT_EQ(make()->secondLatestStatusId(), std::nullopt);
    EXPECT_EQ(make()->latestStatusId(), std::nullopt);
}

class TimelineUsers : public TimelineTest {
protected:
    static void writeMuffles(const std::vector<std::string>& names) {
        kit::Value::Array list;
        for (const auto& n : names) list.emplace_back(n);
        ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(kit::Value(list), QMBRTimeline::mufflesFilePath()));
    }
    static void writeColors(const std::vector<std::shared_ptr<QMBRUserColors>>& colors) {
        QMBRUserColors::registerArchiveClass();
        ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(colors, QMBRTimeline::colorCategoriesFilePath()));
    }
};

TEST_F(TimelineUsers, MuffledUsersMatchInAnyCaseOnceLoaded) {
    writeMuffles({"Anna", "BOB"});
    auto t = make();
    EXPECT_FALSE(t->userMuffles());
    EXPECT_FALSE(t->isUserMuffled("anna")) << "not loaded yet";
    t->loadMuffleArchive();
    EXPECT_EQ(*t->userMuffles(), (std::vector<std::string>{"anna", "bob"}));
    EXPECT_TRUE(t->isUserMuffled("ANNA"));
    EXPECT_TRUE(t->isUserMuffled("bob"));
    EXPECT_FALSE(t->isUserMuffled("carl"));

    // A name typed with its "@" or a blank is still that name; a blank entry mutes no one.
    writeMuffles({"@Dora", " eve ", " "});
    t->loadMuffleArchive();
    // A load replaces the list instead of adding to it, so anna and bob are gone.
    EXPECT_EQ(*t->userMuffles(), (std::vector<std::string>{"dora", "eve"}));
    EXPECT_TRUE(t->isUserMuffled("dora"));
    EXPECT_TRUE(t->isUserMuffled("Eve"));
    writeMuffles({"Anna", "BOB"});
    t->loadMuffleArchive();

    writeMuffles({"carl"});
    t->resetMuffles();
    EXPECT_FALSE(t->isUserMuffled("anna"));
    EXPECT_TRUE(t->isUserMuffled("Carl"));

    std::filesystem::remove(QMBRTimeline::mufflesFilePath());
    t->resetMuffles();
    // With the file gone the list is present but empty, unlike the unset list before the first
    // load.
    ASSERT_TRUE(t->userMuffles());
    EXPECT_TRUE(t->userMuffles()->empty());
}

TEST_F(TimelineUsers, RetweetsAreMuffledWhenTheSettingSaysSo) {
    auto retweet = tweet("2");
    retweet->setRtStatusId("1");
    auto t = make();
    EXPECT_FALSE(t->isStatusMuffled(*retweet));
    // The setting takes effect on a timeline that already exists, without a reload.
    setSetting("muffleRetweets", kit::Value(true));
    EXPECT_TRUE(t->isStatusMuffled(*retweet));
    EXPECT_FALSE(t->isStatusMuffled(*tweet("3")));
}

TEST_F(TimelineUsers, UserColoursLoadOnlyWithHighlightsAndKeepTheirLastList) {
    const kit::Color red = kit::Color::rgb(1, 0, 0, 1);
    const kit::Color blue = kit::Color::rgb(0, 0, 1, 0.5);
    // The lookup treats Anna and anna as one user, so the earlier entry, red, hides blue. bob is
    // listed without a colour and gets the same answer as carl, who is not listed.
    writeColors({std::make_shared<QMBRUserColors>("Anna", red), std::make_shared<QMBRUserColors>("anna", blue),
                 std::make_shared<QMBRUserColors>("bob", std::nullopt)});
    auto t = make();
    t->loadColorArchive();
    EXPECT_FALSE(t->userColors()) << "this timeline shows no colours";
    // The flag alone is not enough: until timelineHighlights is on too, the list stays unset and a
    // lookup gives no colour.
    t->setUseColorCategories(true);
    t->loadColorArchive();
    EXPECT_FALSE(t->userColors()) << "highlights are off";
    EXPECT_EQ(t->colorForUser("anna"), std::nullopt);

    defaults().setBool(true, "timelineHighlights");
    t->resetColorCategories();
    ASSERT_TRUE(t->userColors());
    EXPECT_EQ(t->userColors()->size(), 3u);
    EXPECT_EQ(t->colorForUser("ANNA"), red);  // the first match
    EXPECT_EQ(t->colorForUser("bob"), std::nullopt);
    EXPECT_EQ(t->colorForUser("carl"), std::nullopt);

    // Turning highlights off keeps what was loaded.
    writeColors({std::make_shared<QMBRUserColors>("carl", blue)});
    defaults().setBool(false, "timelineHighlights");
    // The file now lists only carl, but with highlights off the reset keeps the old list. Once
    // they are on again, the new list replaces it whole and anna loses her colour.
    t->resetColorCategories();
    EXPECT_EQ(t->colorForUser("anna"), red);
    EXPECT_EQ(t->colorForUser("carl"), std::nullopt);
    defaults().setBool(true, "timelineHighlights");
    t->resetColorCategories();
    EXPECT_EQ(t->colorForUser("anna"), std::nullopt);
    EXPECT_EQ(t->colorForUser("carl"), blue);
}

// A match runs from the pattern to the next end character, and that whole stretch is replaced.
// Here space, comma, question mark, closing parenthesis and exclamation mark end it; the dot,
// colon and slash of a link do not.
TEST(TimelineStrings, ReplacePatternTable) {
    struct Case {
        const char* pattern;
        const char* replacement;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"http://", "link", "see http://a.b/c now", "see link now"},
        {"http://", "link", "see http://a.b/c", "see link"},
        {"http://", "link", "(http://a.b/c) and http://d!", "(link) and link!"},
        {"@", "", "hi @anna, @bob?", "hi , ?"},
        {"x", "", "no match", "no match"},
        {"ab", "b", "aab ", "b "},
        {"a", "aa", "loop a", "loop a"},  // a replacement holding the pattern would never end
        {"", "z", "text", "text"},
    };
    // The search starts over on the changed text: in "aab " the match at index 1 gives "ab ",
    // which matches again at index 0 and gives "b ". An empty pattern leaves the text alone.
    for (const auto& c : cases) {
        EXPECT_EQ(QMBRTimeline::replacePattern(c.pattern, c.replacement, c.text), c.expected) << c.text;
    }
    // With a dot as the fourth argument the match stops after #tag, so the rest, dot included, is
    // kept.
    EXPECT_EQ(QMBRTimeline::replacePattern("#", "", "#tag.more x", "."), ".more x");
}

}  // namespace
