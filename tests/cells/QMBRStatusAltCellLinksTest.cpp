// Links leaving a tweet row as notifications: touched in a row of a real table, and the mapping
// of a link back to the tweet's unexpanded text or media.
#include <gtest/gtest.h>

#include "cells/HXTwitterCoreTextView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/TextFrame.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRImages.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "tests/cells/CellTestSupport.h"
#include "tests/kit/UITestSupport.h"

namespace drive = kit::testing;

namespace {

// The owning screen, counting the share menus the row asks for.
class ShareCountingRoot : public QMBRStatusAltCellRoot {
public:
    void goToStatus(const std::shared_ptr<QMBRMessage>&) override {}
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>&, const std::string&, kit::View*) override {}
    void normalScreenTimeline() override {}
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return nullptr; }
    void statusCellMenuShare(QMBRStatusAltCell&) override { ++shares; }
    // Lets a test tell a hold on the avatar, which must leave this at zero, from a hold that opens
    // the row's share menu.
    int shares = 0;
};

struct Posted {
    std::string name;
    kit::Notification notification;
};

// Records the tap and the hold notifications a row posts. Tests either touch a row shown in a real
// table through showRow, or bind a row alone and call its link methods directly, and then examine
// the single notification with only().
class RowLinksTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setInteger(1, "autoLink");
        d.setInteger(0, "inlinePhotosint");
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        auto& center = kit::NotificationCenter::defaultCenter();
        for (const char* name : {HXCoreTextView::kURLNotification, HXCoreTextView::kURLLongPressNotification}) {
            // Both kinds go into one list with their name, so a tap that wrongly posts a hold is
            // noticed too.
            tokens.push_back(center.addObserver(this, name, [this, name](const kit::Notification& n) {
                posted.push_back({name, n});
            }));
        }
    }
    void TearDown() override {
        // The observers stop first, so nothing can be recorded while the table and its row are
        // taken down.
        tokens.clear();
        table.reset();
        QMBRConfiguration::setWindowSizeSource({});
        UITest::TearDown();
    }
    // The original is the tweet's text before its links were expanded. Left empty, it gives the
    // row nothing to map a link back to.
    static std::shared_ptr<QMBRMessage> tweet(const std::string& id, const std::string& screenName,
                                              const std::string& text, const std::string& original = {}) {
        auto m = QMBRMessage::init();
        m->setStatusId(id);
        m->setScreenName(screenName);
        m->setName(screenName);
        m->setText(text);
        m->setTextDisplay(text);
        m->setTextOriginal(original);
        return m;
    }
    // The row bound to the message, shown in a table in the window.
    std::shared_ptr<QMBRStatusAltCell> showRow(const std::shared_ptr<QMBRMessage>& m) {
        // One object serves as data source and delegate and stays in a member, so the test can
        // later read which rows were selected.
        list = std::make_shared<corvana::testing::OneRowList>();
        list->cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
        list->cell->setFrame(kit::Rect(0, 0, 940, 200));
        list->cell->updateCell(QMBRStatus::initWithMessage(m), true);
        table = kit::TableView::make(kit::Rect(0, 0, 940, 700));
        table->setDataSource(list);
        table->setDelegate(list);
        window->makeKeyAndVisible();
        window->addSubview(table);
        // Without this layout the row would not yet be placed in the table, and a touch aimed at
        // its text would miss.
        table->layoutIfNeeded();
        return list->cell;
    }
    // The middle of the first occurrence of the needle in the row's text view.
    static kit::Point centerOfText(HXCoreTextView& view, const std::string& needle) {
        // Lays the text out again with the view's own font and width, so the rectangle found here
        // matches what the view drew. A different width would wrap the lines elsewhere and move
        // the touch point.
        const auto font = kit::Font::named(view.fontName(), view.fontSize());
        kit::TextFrame frame(kit::AttributedString(view.text(), font ? *font : kit::Font::systemFont(view.fontSize())),
                             view.bounds().width());
        const auto rects = frame.rectsForRange(kit::text::find(view.text(), needle, kit::text::CompareOptions{}));
        EXPECT_FALSE(rects.empty()) << needle;
        // A needle that wraps over two lines has several rectangles; the first is used because the
        // middle of them all could lie outside the link.
        return rects.empty() ? kit::Point() : rects.front().center();
    }
    // What a fired link posted; fails the test unless exactly one notification went out.
    const kit::Notification* only(const std::string& name) {
        // The returned pointer leads into posted, so it must not be used after posted is cleared
        // or grows. Clear the list before the next gesture, or the earlier notification makes the
        // count wrong.
        EXPECT_EQ(posted.size(), 1u);
        if (posted.size() != 1 || posted[0].name != name) {
            ADD_FAILURE() << "expected one " << name;
            return nullptr;
        }
        return &posted[0].notification;
    }
    static std::string linkOf(const kit::Notification& n) { return n.object["link"].string(); }

    std::vector<kit::Token> tokens;
    std::vector<Posted> posted;
    std::shared_ptr<corvana::testing::OneRowList> list;
    std::shared_ptr<kit::TableView> table;
};

TEST_F(RowLinksTest, TapAndHoldOnLinksOfARowInATableReachTheObserverWithTheirDictionary) {
    auto m = tweet("77", "ola", "see https://example.com/a and @anna");
    auto cell = showRow(m);
    auto text = cell->textView();
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->isUserInteractionEnabled());

    // Text outside the links still selects the row and sends nothing.
    ASSERT_TRUE(drive::tap(*text, centerOfText(*text, "see")));
    EXPECT_TRUE(posted.empty());
    // The tap reached the table as a selection of row 0, which shows that the text view lets
    // touches outside its links through.
    EXPECT_EQ(list->selected, std::vector<int64_t>{0});

    ASSERT_TRUE(drive::tap(*text, centerOfText(*text, "example.com")));
    const auto* tapped = only(HXCoreTextView::kURLNotification);
    ASSERT_TRUE(tapped);
    EXPECT_EQ(linkOf(*tapped), "https://example.com/a");
    // Compared as pointers: the observer must get the very message the row shows.
    EXPECT_EQ(tapped->object["message"].getObject<QMBRMessage>(), m);
    EXPECT_FALSE(tapped->object.contains("statusId")) << "a tap carries only link and message";
    EXPECT_TRUE(tapped->userInfo.isNull());

    // Empties the list so that only() sees the hold alone.
    posted.clear();
    // Kept in a variable because the rectangle in the notification is checked against this same
    // point.
    const kit::Point p = centerOfText(*text, "@anna");
    ASSERT_TRUE(drive::longPress(*text, clock, 0.5, p));
    const auto* held = only(HXCoreTextView::kURLLongPressNotification);
    ASSERT_TRUE(held);
    EXPECT_EQ(linkOf(*held), "@anna");
    EXPECT_EQ(held->object["message"].getObject<QMBRMessage>(), m);
    EXPECT_EQ(held->object["statusId"].string(), "77");
    EXPECT_EQ(held->object["view"].getObject<kit::View>(), std::static_pointer_cast<kit::View>(text));
    const auto rect = HXCoreTextView::rectFromValue(held->object["rect"]);
    ASSERT_TRUE(rect);
    // The rectangle is 1 by 1 and lies 10 above the touch in the text view's coordinates: a hold
    // at (120, 30) would give (120, 20, 1, 1).
    EXPECT_EQ(*rect, kit::Rect(p.x, p.y - 10, 1, 1)) << "a point just above the finger";
}

// A link the service shortened shows its display address, cut with an ellipsis; the host here is a
// machine named by its address. The tap reaches the short link the tweet carries, not the cut address.
TEST_F(RowLinksTest, TapOnACutDisplayAddressOfAnAddressHostPostsTheTweetsShortLink) {
    // The shown address ends in an ellipsis and would lead nowhere if opened. The unexpanded text
    // has one link in the same place, and that is the one expected.
    auto m = tweet("78", "ola", "read http://127.0.0.1:46729/web/artic\u2026 now",
                   "read http://127.0.0.1:46729/short/L5 now");
    auto cell = showRow(m);
    auto text = cell->textView();
    ASSERT_TRUE(text);
    ASSERT_TRUE(drive::tap(*text, centerOfText(*text, "127.0.0.1")));
    const auto* tapped = only(HXCoreTextView::kURLNotification);
    ASSERT_TRUE(tapped);
    EXPECT_EQ(linkOf(*tapped), "http://127.0.0.1:46729/short/L5");
}

TEST_F(RowLinksTest, HoldOnTheAvatarOfARetweetNamesTheRetweetedAuthor) {
    auto original = tweet("70", "source", "first said");
    auto m = tweet("71", "relay", "RT @source: first said");
    // With the retweeted message attached, the avatar belongs to its author, so a hold must name
    // "source" and not "relay".
    m->setRt(original);
    m->setRtStatusId("70");
    auto cell = showRow(m);
    auto root = std::make_shared<ShareCountingRoot>();
    cell->setRoot(root);
    // Just short of the 0.8 limit, so nothing may be posted yet; the second hold reaches it
    // exactly.
    ASSERT_TRUE(drive::longPress(*cell->iconView(), clock, 0.79));
    EXPECT_TRUE(posted.empty()) << "the avatar is held for 0.8 s";
    ASSERT_TRUE(drive::longPress(*cell->iconView(), clock, 0.8));
    const auto* held = only(HXCoreTextView::kURLLongPressNotification);
    ASSERT_TRUE(held);
    EXPECT_EQ(linkOf(*held), "@source");
    // The message is the retweeted one as well, so the name and the tweet handed to the observer
    // belong together.
    EXPECT_EQ(held->object["message"].getObject<QMBRMessage>(), original);
    EXPECT_FALSE(held->object.contains("view")) << "observers tell an avatar hold by its missing keys";
    EXPECT_EQ(root->shares, 0) << "the avatar's hold, not the row's";
}

// What a tap sends for a link of the shown tweet; the row is bound but never touched.
TEST_F(RowLinksTest, TappedLinksAreUnescapedUnquotedAndMappedBackToTheUnexpandedText) {
    // text is what the row shows, original the unexpanded text, link what the text view reports as
    // touched, and expected the link that must be posted.
    struct Case {
        const char* what;
        std::string text, original, link, expected;
    };
    const Case cases[] = {
        {"mention unchanged", "hi @anna", "hi @anna x", "@anna", "@anna"},
        {"hashtag unescaped", "#日本", "#日本", "#%E6%97%A5%E6%9C%AC", "#日本"},
        {"expanded link back to its short link", "a https://example.com/one b https://example.com/two",
         "a https://t.co/1 b https://t.co/2", "https://example.com/two", "https://t.co/2"},
        {"fewer short links keep the expanded one", "a https://example.com/one b https://example.com/two",
         "a https://t.co/1", "https://example.com/two", "https://example.com/two"},
        {"a link cut short or ending a sentence still finds its short link",
         "a https://example.com/long-artic\u2026 b https://example.com/two.", "a https://t.co/1 b https://t.co/2.",
         "https://example.com/two", "https://t.co/2"},
        {"no unexpanded text, no lookup", "a https://example.com/one", "", "https://example.com/one",
         "https://example.com/one"},
        {"closing curly quote dropped", "\u201Chttps://example.com/q\u201D", "",
         "https://example.com/q%E2%80%9D", "https://example.com/q"},
        {"capital scheme skips the lookups", "a HTTPS://EXAMPLE.COM/ONE", "a https://t.co/1",
         "HTTPS://EXAMPLE.COM/ONE", "HTTPS://EXAMPLE.COM/ONE"},
        {"photo link becomes its medium", "look https://pic.twitter.com/x1 https://pic.twitter.com/x2",
         "look https://t.co/p1 https://t.co/p2", "https://PIC.twitter.com/x2", "https://pbs.example/m2.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = tweet("80", "pat", c.text, c.original);
        // Set for each case, so the cases without a photo link also show that media alone do not
        // change the result.
        m->setMedia({"https://pbs.example/m1.jpg", "https://pbs.example/m2.jpg"});
        auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
        cell->setFrame(kit::Rect(0, 0, 940, 200));
        cell->updateCell(QMBRStatus::initWithMessage(m), true);
        // The cases share one list, and only() accepts exactly one notification.
        posted.clear();
        // Called directly in place of a touch, so no table, window or layout is needed.
        cell->fireVisitLink(c.link);
        const auto* tapped = only(HXCoreTextView::kURLNotification);
        // The pointer is null when only() has already reported a failure; skipping the comparison
        // lets the remaining cases still run.
        if (tapped) {
            EXPECT_EQ(linkOf(*tapped), c.expected);
        }
    }
}

TEST_F(RowLinksTest, VideoShortLinkTappedOpensItsShortLinkInTheSystemButHeldIsPosted) {
    auto m = tweet("90", "vic", "watch https://youtu.be/abc", "watch https://t.co/yt");
    auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
    cell->setFrame(kit::Rect(0, 0, 940, 200));
    cell->updateCell(QMBRStatus::initWithMessage(m), true);
    auto& app = kit::Application::sharedApplication();

    cell->fireVisitLink("https://youtu.be/abc");
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(app.openedURLs().empty()) << "opened on the next turn of the main queue";
    // Runs the queued turn in which the link is handed to the system.
    clock.runUntilIdle();
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"https://t.co/yt"});

    // The same link when held is not opened but posted, and it is still mapped to its short form,
    // so a menu built from it offers the link the tweet carries.
    cell->fireLinkRectInView("https://youtu.be/abc", kit::Rect(5, 5, 1, 1), *cell->textView());
    const auto* held = only(HXCoreTextView::kURLLongPressNotification);
    ASSERT_TRUE(held);
    EXPECT_EQ(linkOf(*held), "https://t.co/yt");
    EXPECT_EQ(held->object["statusId"].string(), "90");

    // Without a counterpart in the unexpanded text the tap posts the link as it is.
    posted.clear();
    // The unexpanded text has no link at all, so there is no short link to open and the tap falls
    // back to the ordinary notification.
    auto alone = tweet("91", "vic", "watch https://youtu.be/abc", "watch this");
    // Binds the same row to another tweet, so the mapping must come from the new message and not
    // from the one before.
    cell->updateCell(QMBRStatus::initWithMessage(alone), true);
    cell->fireVisitLink("https://youtu.be/abc");
    const auto* tapped = only(HXCoreTextView::kURLNotification);
    ASSERT_TRUE(tapped);
    EXPECT_EQ(linkOf(*tapped), "https://youtu.be/abc");
    EXPECT_EQ(app.openedURLs().size(), 1u);
}

}  // namespace
