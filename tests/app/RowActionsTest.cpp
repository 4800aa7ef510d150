// A tweet row's actions on every list the user reaches, with the app's own screens installed and
// the sandbox behind them: each entry of the row's menus, its buttons and their holds, and its long
// press leads to a screen, a sheet or a request the user can see.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/CorvanaScreenMakers.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellView.h"
#include "compose/QMBRTweetPostViewController.h"
#include "detail/QMBRConversationViewController.h"
#include "kit/ui/Application.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMThreadViewController.h"
#include "messages/QMBRDirectMessageViewController.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "people/QMBRUserListViewController.h"
#include "tests/people/ProfileTestSupport.h"
#include "timelines/QMBRTimelineViewController.h"

using namespace corvana::testing;

namespace {

constexpr const char* kLinkPath = "://news.example/plan";
constexpr const char* kLink = "https://news.example/plan";

// Fixture that drives one row at a time. A step runs through after(), which first returns to the
// list under test, runs the step, lets it finish and names what came up. What a step opened
// therefore stays on screen until the next after() or TearDown. Effects on the service are read
// from the sandbox store instead of the screen.
class RowActions : public ProfileSandboxTest {
protected:
    // The base sets up the sandbox that seed() writes to, so it goes first. The data is in place
    // before the window shows, so no screen can load from an unseeded store.
    void SetUp() override {
        ProfileSandboxTest::SetUp();
        corvanaInstallScreenMakers();
        QMBRToastSink::setShared(alerts);
        seed();
        showWindow();
    }
    // Runs even when an ASSERT ended the test halfway, possibly with a sheet still up and rtType
    // at 2. The setting goes back to 0 here because the shared defaults are not part of the
    // fixture.
    void TearDown() override {
        backToList();
        QMBRTweetPostViewController::dismiss();
        kit::UserDefaults::standardUserDefaults().setInteger(0, "rtType");
        ProfileSandboxTest::TearDown();
    }

    // Alice asked, bob answered her and carol with a link; alice follows bob, likes the answer and
    // lists him; carol said the same word earlier; bob wrote to alice.
    void seed() {
        // Each seeded fact puts bob's answer on one of the lists tested: the follow for Home,
        // @alice for Mentions, the like for Likes, the list membership for the list, the word
        // zebrafinch for the search, and the reply for the conversation.
        auto& st = sb->store();
        const double now = kit::Clock::current().now();
        // Inserts a tweet written `ago` seconds before the clock's present time and returns its
        // id. With 900, 600 and 60 the answer is the newest of the three.
        auto tweet = [&](const std::string& author, const std::string& text, double ago, int64_t replyTo = 0) {
            sandbox::Tweet t;
            t.id = st.nextTweetId();
            t.userId = userId(author);
            t.text = text;
            t.createdAt = now - ago;
            t.replyToId = replyTo;
            // The replied-to user is fixed as alice, so replyTo may only name one of her tweets.
            if (replyTo) t.replyToUserId = userId("alice");
            st.insertTweet(t);
            return t.id;
        };
        const int64_t question = tweet("alice", "Coffee at ten?", 900);
        const int64_t earlier = tweet("carol", "a zebrafinch sang at dawn", 600);
        answerId = tweet("bob", "@alice @carol yes, zebrafinch notes at " + std::string(kLink), 60, question);
        st.setFollow(userId("alice"), userId("bob"), true);
        st.setLike(userId("alice"), answerId, true);
        st.setLike(userId("alice"), earlier, true);
        st.exec("INSERT INTO lists(owner, slug, name, description, mode, created_at) VALUES(?, ?, ?, ?, ?, ?)",
                {userId("alice"), std::string("rowfriends"), std::string("Row friends"), std::string(""),
                 std::string("public"), now - 1000});
        // Must be read straight after the insert into lists, since the next insert would change
        // the last id.
        const int64_t list = st.lastInsertId();
        st.exec("INSERT INTO list_members(list_id, user_id) VALUES(?, ?)", {list, userId("bob")});
        st.exec("INSERT INTO dms(sender, recipient, text, created_at) VALUES(?, ?, ?, ?)",
                {userId("bob"), userId("alice"), std::string("see you at ten"), now - 30});
    }

    // ---- What the user sees ----

    std::shared_ptr<kit::ViewController> presentedTop() {
        // Follows the chain of presented controllers up from the navigation controller. Ending
        // where it began means nothing is presented, which is returned as null.
        std::shared_ptr<kit::ViewController> vc = nav;
        while (vc->presentedViewController()) vc = vc->presentedViewController();
        return vc == nav ? nullptr : vc;
    }
    // One line for what now covers or replaces the list: a sheet or alert by its title, the share
    // sheet, the composer, a pushed screen by its class, or a page handed to the desktop.
    std::string whatFollowed() {
        // What is presented is looked at first because it covers anything pushed beneath it; a
        // page handed to the desktop counts only when the list itself is still on top.
        if (auto top = presentedTop()) {
            const auto& opened = CorvanaScreenFactory::opened();
            for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
                // The share sheet is recognised by identity with the screen the factory recorded
                // as "share". The record holds it weakly, so a sheet already gone locks to null
                // and cannot match.
                if (it->kind == "share" && it->screen.lock() == top) return "share sheet";
            }
            // The explicit this-> is needed: the new variable has the same name and would
            // otherwise hide the method in its own initializer.
            if (auto alert = this->alert()) return "sheet " + alert->title();
            // A screen may be presented inside a navigation controller; unwrapping it lets the
            // composer be recognised either way.
            auto presentedNav = std::dynamic_pointer_cast<kit::NavigationController>(top);
            auto inner = presentedNav ? presentedNav->topViewController() : top;
            if (std::dynamic_pointer_cast<QMBRTweetPostViewController>(inner)) return "composer";
            return "presented " + inner->className();
        }
        // Compares the instance and not the class, so a conversation pushed from the conversation
        // list still counts as pushed.
        if (nav->topViewController() != list) return "pushed " + nav->topViewController()->className();
        const auto& urls = kit::Application::sharedApplication().openedURLs();
        // The application's URLs accumulate over the test, so only growth past the count taken in
        // backToList() belongs to this step.
        if (urls.size() > desktopBefore) return "desktop " + urls.back();
        return "nothing";
    }
    // Leaves the list as it was before the step: nothing presented, nothing pushed above it.
    void backToList() {
        // Sheets can be stacked, so each pass dismisses and settles before looking again. The
        // limit of four keeps a controller that will not go away from hanging the test.
        for (int i = 0; i < 4 && presentedTop(); ++i) {
            nav->dismissViewControllerAnimated(false);
            settle();
        }
        QMBRTweetPostViewController::dismiss();
        // The list is null before the first case opens and while the cases change over; then there
        // is nothing to pop to.
        if (list && nav->topViewController() != list) nav->popToViewController(list, false);
        settle();
        settleNetwork();
        // Taken last, after the network has settled, so that a page opened late by the previous
        // step is not credited to the next one.
        desktopBefore = kit::Application::sharedApplication().openedURLs().size();
    }
    // Runs a step and lets what it started settle: the menus' follow-ups come half a second later.
    std::string after(const std::function<void()>& step) {
        backToList();
        step();
        // The extra 0.1 carries the clock just past the delay, so the follow-up is due when
        // settle() runs.
        clock.advance(QMBRStatusAltCell::kMenuFollowUpDelay + 0.1);
        settle();
        // The result is not checked: if the app stays busy, the caller's own expectation decides.
        // The second advance below covers follow-ups that were scheduled only while this wait ran.
        waitFor([&] { return idle(); });
        clock.advance(QMBRStatusAltCell::kMenuFollowUpDelay + 0.1);
        settle();
        return whatFollowed();
    }
    // Picks an entry of the sheet a step opened.
    std::function<void()> pick(std::function<void()> open, std::string entry) {
        // The step owns its copies of the opener and the entry, since it runs after pick() has
        // returned. A failed ASSERT leaves only this lambda; after() still goes on and reports
        // what is on screen.
        return [this, open = std::move(open), entry = std::move(entry)] {
            open();
            settle();
            ASSERT_TRUE(alert()) << "no sheet to pick \"" << entry << "\" from";
            ASSERT_TRUE(choose(entry)) << "the sheet has no \"" << entry << "\"";
        };
    }

    // The row of the tweet (any tweet row when the list does not hold it), once the list shows it.
    std::shared_ptr<QMBRStatusAltCell> rowOf(const std::string& statusId) {
        std::shared_ptr<QMBRStatusAltCell> found, any;
        waitFor([&] {
            // Both are cleared on every poll, so that a cell seen in an earlier pass, which the
            // list may since have replaced, is not returned.
            found = any = nullptr;
            if (list && list->isViewLoaded()) findRows(*list->view(), statusId, found, any);
            return found != nullptr;
        }, 8);
        // Reached with nothing found only after the wait has run out. The fallback serves the
        // messages list, which does not hold the answer; the result is null when no row qualified
        // at all.
        return found ? found : any;
    }
    static void findRows(kit::View& v, const std::string& id, std::shared_ptr<QMBRStatusAltCell>& found,
                         std::shared_ptr<QMBRStatusAltCell>& any) {
        for (const auto& sub : v.subviews()) {
            // Walks the whole view tree depth first. Gap rows use the same cell class and are told
            // apart by their screen name, as they have no tweet to act on.
            if (auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(sub);
                cell && !cell->isHidden() && cell->status() && cell->status()->message() &&
                cell->status()->message()->screenName() != QMBRTimeline::kGapName) {
                if (cell->status()->message()->statusId() == id && !found) found = cell;
                // Else the topmost row wholly in the window.
                const kit::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
                // Window coordinates, checked vertically only. A row from 100 to 180 qualifies,
                // while one from 700 to 790 does not, since it ends below 768. The row with the
                // wanted id is taken wherever it lies.
                const bool inside = r.minY() >= 0 && r.maxY() <= 768;
                if (inside && (!any || r.minY() < any->convertRectToView(any->bounds(), nullptr).minY())) any = cell;
            }
            findRows(*sub, id, found, any);
        }
    }

    bool liked(int64_t id) {
        // Asks the sandbox store, so it turns true only once the like is recorded there, whatever
        // the row displays.
        return !sb->store().likedAmong(userId("alice"), {id}).empty();
    }
    bool retweeted(int64_t id) {
        return !sb->store().retweetedAmong(userId("alice"), {id}).empty();
    }
    void undoRetweets(int64_t id) {
        // A retweet is a tweet row of its own that points at the original, so undoing it means
        // deleting alice's rows and leaving the original alone. Column 0 is the retweet's id,
        // returned as text.
        for (const auto& row : sb->store().rows("SELECT id FROM tweets WHERE retweeted_id = ? AND user_id = ? AND deleted = 0",
                                                {id, userId("alice")})) {
            sb->store().deleteTweet(std::stoll(row[0]));
        }
    }

    // Every action of the row on the list now shown. `gaps`: the list can take a timeline gap.
    void exerciseRow(const std::string& where, const std::shared_ptr<QMBRStatusAltCell>& row) {
        // A missing row ends only this call; the test then goes on with the next list.
        ASSERT_TRUE(row) << where << ": no tweet row shown";
        const auto message = row->status()->message();
        const int64_t id = std::stoll(message->statusId());
        const bool dm = message->replyType() == QMBRMessage::ReplyTypeDirectMessage;
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        auto more = [row] { row->menuMore(); };

        // The long press and "Share".
        EXPECT_EQ(after([&] { ASSERT_TRUE(kit::testing::longPress(*row->statusContentView(), clock, 0.8)); }),
                  "share sheet")
            << where << ": long press";

        // The titles are read once, before rtType is set to 2 further down. Find Retweets is
        // therefore not expected here and has its own check below.
        for (const auto& entry : row->moreMenuTitles()) {
            SCOPED_TRACE(where + ": More > " + entry);
            const bool wasLiked = liked(id);
            const size_t rowsBefore = timelineCount();
            const std::string shown = after(pick(more, entry));
            if (entry == "Like" || entry == "Remove Like") {
                // Checks for a change, so it works in both directions. The answer is seeded as
                // liked: Remove Like takes it from true to false, and the Like picked next brings
                // it back to true.
                EXPECT_TRUE(waitFor([&] { return liked(id) != wasLiked; })) << "no like reached the service";
                // The row now offers the other one, which undoes it.
                after(pick(more, entry == "Like" ? "Remove Like" : "Like"));
                EXPECT_TRUE(waitFor([&] { return liked(id) == wasLiked; })) << "the like was not undone";
            } else if (entry == "Links") {
                EXPECT_TRUE(shown.starts_with("sheet http") && shown.ends_with(kLinkPath)) << shown;
            } else if (entry == "Quote Tweet") {
                EXPECT_EQ(shown, "composer");
            } else if (entry == "Share") {
                EXPECT_EQ(shown, "share sheet");
            } else if (entry == "Add Timeline Gap") {
                // timelineCount() gives 0 for a list that is not a timeline, so zero before and
                // after means there is no count to check.
                if (timelineCount() == 0 && rowsBefore == 0) continue;  // a profile's tweets take no gaps
                EXPECT_EQ(timelineCount(), rowsBefore + 1) << "no gap row";
            } else if (entry == "Translate") {
                // An ASSERT because back() on an empty vector is undefined. The translation
                // arrives through the toast sink and so does not show up in the text after()
                // returns.
                ASSERT_FALSE(alerts->shown.empty()) << "no translation shown";
                EXPECT_EQ(alerts->shown.back().first, "Microsoft Translator");
                EXPECT_NE(alerts->shown.back().second.find(message->textDisplay()), std::string::npos);
                // Emptied so that the next list cannot pass on this list's translation.
                alerts->shown.clear();
            } else if (entry == "View Conversation") {
                EXPECT_EQ(shown, "pushed QMBRConversationViewController");
            } else {
                // A new entry in the More menu fails here until it is given a branch with its
                // expected result.
                ADD_FAILURE() << "an entry this test does not know";
            }
        }

        // The link, retweet, like and composer checks are for tweets only; a direct message gets
        // just the reply check in the else branch.
        if (!dm) {
            // The link sheet's entries.
            for (const auto& entry : {"Open", "Share Link", "Post Link"}) {
                SCOPED_TRACE(where + ": Links > " + entry);
                const std::string shown = after(pick([row] { row->menuLink(); }, entry));
                // The entries are plain character pointers; wrapping one in a string makes this
                // compare the text and not the address.
                if (std::string(entry) == "Open") {
                    EXPECT_TRUE(shown.starts_with("pushed ") || shown.starts_with("desktop http")) << shown;
                } else {
                    EXPECT_EQ(shown, std::string(entry) == "Share Link" ? "share sheet" : "composer");
                }
            }
            // Find Retweets and the Retweet Type sheet, which the "ask" retweet setting offers.
            defaults.setInteger(2, "rtType");
            EXPECT_TRUE(after(pick(more, "Find Retweets")).starts_with("pushed ")) << where << ": Find Retweets";
            for (const auto& entry : {"Retweet & Comment", "Quote RT Style", "Quote Via Style"}) {
                EXPECT_EQ(after(pick([row] { row->menuRt(); }, entry)), "composer") << where << ": " << entry;
            }
            for (const auto& entry : {"Retweet", "Retweet & Like"}) {
                SCOPED_TRACE(where + ": Retweet Type > " + entry);
                const bool wasLiked = liked(id);
                after(pick([row] { row->menuRt(); }, entry));
                EXPECT_TRUE(waitFor([&] { return retweeted(id); })) << "no retweet reached the service";
                // Skipped when the tweet was liked beforehand, because the store would then say
                // liked without any request.
                if (std::string(entry) == "Retweet & Like" && !wasLiked) {
                    EXPECT_TRUE(waitFor([&] { return liked(id); })) << "the like of Retweet & Like";
                }
                // Both are put back in the store directly, so the next entry starts without a
                // retweet and its check cannot pass on this one's.
                undoRetweets(id);
                sb->store().setLike(userId("alice"), id, wasLiked);
            }
            // Back to 0 before the next step, which expects menuRt() to retweet without asking;
            // with 2 it opens the sheet used above.
            defaults.setInteger(0, "rtType");

            // The retweet button retweets at once; its hold and the like button's offer the accounts.
            after([row] { row->menuRt(); });
            EXPECT_TRUE(waitFor([&] { return retweeted(id); })) << where << ": retweet button";
            undoRetweets(id);
            after(pick([row] { row->menuRtLong(); }, "@alice"));
            EXPECT_TRUE(waitFor([&] { return retweeted(id); })) << where << ": retweet as an account";
            undoRetweets(id);
            const bool wasLiked = liked(id);
            // The like is taken away first, so that the check below can pass only through a new
            // one. The earlier state is restored afterwards for the steps and lists that follow.
            sb->store().setLike(userId("alice"), id, false);
            after(pick([row] { row->menuFavLong(); }, "@alice"));
            EXPECT_TRUE(waitFor([&] { return liked(id); })) << where << ": like as an account";
            sb->store().setLike(userId("alice"), id, wasLiked);

            // Reply, and the reply button's hold.
            EXPECT_EQ(after([row] { row->menuReply(); }), "composer") << where << ": reply";
            // The hold offers a choice only when the tweet names someone else to answer, here
            // carol; otherwise it goes straight to the composer.
            if (row->status()->message()->text().find("@carol") != std::string::npos) {
                for (const auto& entry : {"Reply", "Reply All"}) {
                    EXPECT_EQ(after(pick([row] { row->menuReplyLong(); }, entry)), "composer") << where << ": " << entry;
                }
            } else {
                EXPECT_EQ(after([row] { row->menuReplyLong(); }), "composer") << where << ": reply hold";
            }
        } else {
            // A message is answered in the thread with its writer.
            EXPECT_EQ(after([row] { row->menuReply(); }), "pushed QMBRDMThreadViewController") << where << ": reply";
        }

        // The avatar opens the writer.
        EXPECT_EQ(after([row] { row->menuUser(); }), "pushed QMBRUserViewController") << where << ": avatar";
    }

    size_t timelineCount() {
        auto t = std::dynamic_pointer_cast<QMBRTimelineViewController>(list);
        return t && t->timeline() ? size_t(t->timeline()->count()) : 0;
    }

    // The alerts the app would put up (the translation).
    struct Alerts : PeopleToasts {
        std::vector<std::pair<std::string, std::string>> shown;
        // Records the title and text and presents nothing, so a translation leaves the list
        // uncovered.
        void showAlert(const std::string& t, const std::string& d) override { shown.emplace_back(t, d); }
    };
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
    int64_t answerId = 0;
    // The screen under test, which backToList() returns to and rowOf() searches. The test sets it
    // anew for each case.
    std::shared_ptr<kit::ViewController> list;
    size_t desktopBefore = 0;
};

kit::Value routeParams(kit::Value::Dictionary d) { return kit::Value(std::move(d)); }

// The lists are visited in turn in one window with one sandbox, so exerciseRow() has to leave the
// answer's likes and retweets as it found them for the next list.
TEST_F(RowActions, EveryEntryOfARowActsOnEveryList) {
    const std::string answer = std::to_string(answerId);
    // Filled from the first list that shows the answer. The conversation case needs it to open, so
    // it must come after such a list.
    std::shared_ptr<QMBRMessage> answerMessage;
    struct Case {
        std::string where;
        std::function<std::shared_ptr<kit::ViewController>()> open;
    };
    // The openers capture by reference and run only when their turn comes, which is how the
    // conversation case sees a message that is still null when this table is built.
    const std::vector<Case> cases = {
        {"Home", [&] { return CorvanaScreenFactory::push(*root, "home"); }},
        {"Mentions", [&] { return CorvanaScreenFactory::push(*root, "mentions"); }},
        {"Likes", [&] { return CorvanaScreenFactory::push(*root, "likes"); }},
        {"a list", [&] {
             return CorvanaScreenFactory::push(*root, "list", routeParams({{"screen_name", "alice"}, {"slug", "rowfriends"}}));
         }},
        {"a profile", [&] { return CorvanaScreenFactory::push(*root, "profile", routeParams({{"screen_name", "bob"}})); }},
        {"search results", [&] { return CorvanaScreenFactory::push(*root, "search", routeParams({{"query", "zebrafinch"}})); }},
        {"the conversation", [&] {
             return answerMessage ? CorvanaScreenFactory::push(*root, "conversation.tweet",
                                                               routeParams({{"message", kit::Value::object(answerMessage)}}))
                                  : nullptr;
         }},
        {"Messages by folder", [&]() -> std::shared_ptr<kit::ViewController> {
             auto messages = std::dynamic_pointer_cast<QMBRDMCombinedViewController>(
                 CorvanaScreenFactory::push(*root, "messages"));
             // A null from any opener is reported by the check that the list opened.
             if (!messages) return nullptr;
             settle();
             return messages->viewByFolder();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Cleared before the pop so that the fixture does not hold on to the previous list or try
        // to return to it.
        list = nullptr;
        nav->popToRootViewControllerAnimated(false);
        settle();
        list = c.open();
        // This ASSERT is in the test body, so a list that does not open ends the whole test,
        // unlike the ones inside exerciseRow().
        ASSERT_TRUE(list) << c.where << " did not open";
        settle();
        auto row = rowOf(answer);
        // Every list but the messages holds bob's answer, which has a link, mentions and a reply.
        if (c.where != "Messages by folder") {
            ASSERT_TRUE(row && row->status()->message()->statusId() == answer) << c.where << " does not show the answer";
        }
        if (row && !answerMessage && row->status()->message()->statusId() == answer)
            answerMessage = row->status()->message();
        exerciseRow(c.where, row);
    }
}

}  // namespace
