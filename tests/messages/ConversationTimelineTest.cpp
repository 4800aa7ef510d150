// The single-conversation timeline: the partner's rows as tweet rows, and a rebuild on "DMRefreshed"
// that marks only this conversation read.
#include "tests/messages/ThreadTestSupport.h"
#include "messages/QMBRDMConversationViewController.h"

namespace {

using namespace corvana::testing;

TEST_F(ThreadTest, ConversationTimelineListsThePartnersRowsAndRebuildsOnRefresh) {
    receive({dmFrom("30", "ann", "me"), dmFrom("20", "bob", "me"), dmFrom("10", "ann", "me")});
    sendRows({dmFrom("15", "me", "ann")});
    auto screen = QMBRDMConversationViewController::init("ann", inbox, sent);
    show(screen);
    std::vector<std::string> rows;
    for (const auto& r : screen->convoArray()) rows.push_back(r->message()->statusId());
    EXPECT_EQ(rows, (std::vector<std::string>{"30", "15", "10"}));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(screen->title(), "@ann");

    setSetting("uiThemeUse", 3);
    screen->invalidateHeightCache();
    for (int i = 0; i < 3; ++i) EXPECT_GE(*screen->tableViewHeightForRowAtIndexPath(*screen->tableView(), {0, i}), 66.0);

    // A new message of the conversation arrives with a load: the rows follow and only they are read.
    receive({dmFrom("40", "ann", "me"), dmFrom("35", "bob", "me")});
    kit::NotificationCenter::defaultCenter().post("DMRefreshed");
    rows.clear();
    for (const auto& r : screen->convoArray()) rows.push_back(r->message()->statusId());
    EXPECT_EQ(rows, (std::vector<std::string>{"40", "30", "15", "10"}));
    EXPECT_EQ(inbox->timeline()->badgeCount(), 2);  // bob's two messages
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 4);

}

}  // namespace
