/*
 * Checks how the text views find links, hit-test touches on them, report taps and holds, draw the
 * text and measure its height. Most tests share a fixture that lays a Twitter text view over a
 * touch-counting row in a key window. A test works out a point by laying the text out again and
 * drives a touch there; the view reports to a recording delegate, which posts a notification that
 * the fixture's observers collect. The remaining tests need no window: they create their own views
 * or call the static measuring method.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cells/HXCoreTextView.h"
#include "cells/HXEmailCoreTextView.h"
#include "cells/HXTwitterCoreTextView.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Pasteboard.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "tests/kit/UITestSupport.h"

namespace drive = kit::testing;

namespace {

// Turns link reports into the tweet-link notifications, as the tweet row does.
class PostingDelegate : public HXCoreTextViewDelegate {
public:
    // Goes into both notification payloads, so a test can check that the very same object arrives.
    std::shared_ptr<QMBRMessage> message;
    // Set to false to play a delegate that takes no link reports; both answers methods below
    // return it.
    bool answers = true;
    int shares = 0;
    std::vector<std::string> tapped, held;
    std::vector<kit::Rect> heldRects;

    bool answersTextViewLinkTapped() const override { return answers; }
    bool answersTextViewLinkHeld() const override { return answers; }
    // Records the address before posting, so a test can check the delegate's list and the
    // notification separately.
    void textViewLinkTapped(HXCoreTextView&, const kit::MarkedLink& link) override {
        tapped.push_back(link.url);
        kit::NotificationCenter::defaultCenter().post(HXCoreTextView::kURLNotification,
                                                      HXCoreTextView::tapNotificationObject(link.url, message));
    }
    // The payload carries the view itself through shared_from_this, which requires the view to be
    // owned by a shared_ptr, as the fixture's is.
    void textViewLinkHeldRectInView(HXCoreTextView&, const kit::MarkedLink& link, kit::Rect rect,
                                    kit::View& view) override {
        held.push_back(link.url);
        heldRects.push_back(rect);
        kit::NotificationCenter::defaultCenter().post(
            HXCoreTextView::kURLLongPressNotification,
            HXCoreTextView::holdNotificationObject(link.url, message, view.shared_from_this(), rect));
    }
    // Reached by a hold that finds no link under the finger, so a hold on a link must leave the
    // count unchanged.
    void menuShare(kit::GestureRecognizer&) override { ++shares; }
};

// Counts the touches that reach the row under the text.
class Row : public kit::View {
public:
    using kit::View::View;
    // A touch shows up here only if the text view on top did not keep it for a link.
    int began = 0, ended = 0;
    void touchesBegan(const kit::Touch&) override { ++began; }
    void touchesEnded(const kit::Touch&) override { ++ended; }
};

// Owns the view hierarchy, the delegate and the two observers, and gathers the notifications in
// the order they arrive.
class TextViewTest : public UITest {
protected:
    void SetUp() override {
        // The base set-up comes first because the window used below is inherited from it.
        UITest::SetUp();
        window->makeKeyAndVisible();
        row = std::make_shared<Row>(kit::Rect(0, 0, 320, 300));
        window->addSubview(row);
        view = HXTwitterCoreTextView::initWithFrame(kit::Rect(0, 0, 320, 300));
        row->addSubview(view);
        delegate = std::make_shared<PostingDelegate>();
        delegate->message = QMBRMessage::init();
        // Twenty digits, more than a signed 64-bit integer can hold (about 9.22e18), so the hold
        // test would notice if the id were turned into such a number on its way.
        delegate->message->setStatusId("12345678901234567890");
        view->setDelegate(delegate);
        // The callbacks capture this and append to the fixture's vectors, so they may run only
        // while the fixture is alive.
        taps = kit::NotificationCenter::defaultCenter().addObserver(
            this, HXCoreTextView::kURLNotification, [this](const kit::Notification& n) { tapObjects.push_back(n); });
        holds = kit::NotificationCenter::defaultCenter().addObserver(
            this, HXCoreTextView::kURLLongPressNotification,
            [this](const kit::Notification& n) { holdObjects.push_back(n); });
    }
    void TearDown() override {
        // Cancelled here rather than left to the destructors: members are destroyed in reverse
        // order, so the vectors would go before the tokens whose callbacks write to them.
        taps.cancel();
        holds.cancel();
        UITest::TearDown();
    }

    // The middle of a link's text as laid out at the view's width.
    kit::Point centerOf(kit::utf16::Range range) const {
        // The layout is rebuilt from the view's current text, font and width, so call this after
        // setting the text. Only the first rectangle is used: a range wrapped over two lines is
        // touched on its first one.
        auto font = kit::Font::named(view->fontName(), view->fontSize());
        kit::TextFrame frame(kit::AttributedString(view->text(), *font), view->bounds().width());
        auto rects = frame.rectsForRange(range);
        EXPECT_FALSE(rects.empty());
        // EXPECT does not stop the test, so an empty result needs a fallback instead of a call to
        // front() on an empty vector.
        return rects.empty() ? kit::Point() : rects.front().center();
    }
    // The needle must occur in the text the view holds now; where it repeats, pass a range to
    // centerOf to pick the occurrence.
    kit::Point centerOfText(const std::string& needle) const {
        return centerOf(kit::text::find(view->text(), needle, kit::text::CompareOptions{}));
    }

    std::shared_ptr<Row> row;
    std::shared_ptr<HXTwitterCoreTextView> view;
    std::shared_ptr<PostingDelegate> delegate;
    kit::Token taps, holds;
    std::vector<kit::Notification> tapObjects, holdObjects;
};

// The offsets can be counted by hand: 東 0, 京 1, the emoji 2 and 3, a space 4, so @anna starts at
// 5. The hashtag then starts at 14 and the URI at 20. Counting code points instead would shift
// each of them down by one.
TEST_F(TextViewTest, EmojiAndCJKTextHitsEachLinkByItsUTF16Range) {
    const std::string text = "東京😀 @anna では #タグ と https://example.com/a 🎉";
    view->setText(text);
    const auto& links = *view->getLinks();
    ASSERT_EQ(links.size(), 3u);
    // The URI first, then the mention, then the hashtag, each with UTF-16 offsets: the emoji
    // counts two units, every CJK character one.
    EXPECT_EQ(links[0].url, "https://example.com/a");
    EXPECT_EQ(links[0].range, (kit::utf16::Range{20, 21}));
    EXPECT_EQ(links[1].url, "@anna");
    EXPECT_EQ(links[1].range, (kit::utf16::Range{5, 5}));
    EXPECT_EQ(links[2].url, "#%E3%82%BF%E3%82%B0");
    EXPECT_EQ(links[2].range, (kit::utf16::Range{14, 3}));

    for (const auto& link : links) {
        SCOPED_TRACE(link.url);
        // Emptied for each link, so the size check below counts this tap alone.
        tapObjects.clear();
        ASSERT_TRUE(drive::tap(*view, centerOf(link.range)));
        ASSERT_EQ(tapObjects.size(), 1u);
        const auto& object = tapObjects[0].object;
        EXPECT_TRUE(tapObjects[0].userInfo.isNull());
        EXPECT_EQ(object["link"].string(), link.url);
        EXPECT_EQ(object["message"].getObject<QMBRMessage>(), delegate->message);
        // A tap carries just the link and the message; the status id, view and rectangle travel
        // with a hold.
        EXPECT_EQ(object.size(), 2u);
    }
    EXPECT_EQ(row->began, 0) << "a touch on a link stays with the text";
    EXPECT_FALSE(view->touchedLink()) << "the touched link ends with the touch";
}

// The end of the address also reads as a hashtag, so two links cover the same characters.
// linkAtPoint answers with the URL, which comes first in the list, while a tap reports the
// hashtag.
TEST_F(TextViewTest, FragmentTapTakesTheHashtagWhileLinkAtPointAnswersTheURL) {
    view->setText("@anna #tag https://example.com/page#frag");
    const auto& links = *view->getLinks();
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].url, "https://example.com/page#frag");
    EXPECT_EQ(links[1].url, "@anna");
    EXPECT_EQ(links[2].url, "#tag");
    EXPECT_EQ(links[3].url, "#frag");

    const kit::Point onFragment = centerOfText("frag");
    auto atPoint = view->linkAtPoint(onFragment);
    ASSERT_TRUE(atPoint);
    EXPECT_EQ(atPoint->url, "https://example.com/page#frag");
    ASSERT_TRUE(drive::tap(*view, onFragment));
    EXPECT_EQ(delegate->tapped, std::vector<std::string>{"#frag"});
}

TEST_F(TextViewTest, CaretJustAfterALinkStillHitsButTheEmptyLineEndDoesNot) {
    view->setText("@anna hi\nsecond line");
    auto font = *kit::Font::named(view->fontName(), view->fontSize());
    kit::TextFrame frame(kit::AttributedString(view->text(), font), 320);
    // Offset 4 is the final letter of @anna, whose range covers offsets 0 to 4.
    const auto lastChar = frame.rectsForRange({4, 1}).front();
    // Just right of the last character, nearer its end than the next character's middle.
    const kit::Point afterLink(lastChar.maxX() + 1, lastChar.center().y);
    // The nearest caret here is offset 5, one past the link's last character, so the hit test has
    // to accept the end of the range as well.
    ASSERT_TRUE(view->linkAtPoint(afterLink));
    EXPECT_EQ(view->linkAtPoint(afterLink)->url, "@anna");

    // Far right of the first line: more than 10 pt from any caret.
    const kit::Point pastLineEnd(300, lastChar.center().y);
    EXPECT_FALSE(view->linkAtPoint(pastLineEnd));
    ASSERT_TRUE(drive::tap(*view, pastLineEnd));
    EXPECT_TRUE(delegate->tapped.empty());
    // The earlier linkAtPoint calls are mere queries and send no touch, so this one comes from the
    // tap alone.
    EXPECT_EQ(row->began, 1) << "a touch beside the links reaches the row";
    EXPECT_EQ(row->ended, 1);
    // Below the last line there is still a line (the last one qualifies), but not above the first.
    EXPECT_FALSE(view->linkAtPoint(kit::Point(10, -30)));

    // A new text is hit-tested as laid out now, not as the earlier text was.
    view->setText("a much longer opening before @zed");
    auto zed = view->linkAtPoint(centerOfText("@zed"));
    ASSERT_TRUE(zed);
    EXPECT_EQ(zed->url, "@zed");
}

TEST_F(TextViewTest, HoldOfPointFourSecondsReportsTheLinkAndAShorterOneTaps) {
    view->setText("see @anna now");
    const kit::Point p = centerOfText("@anna");
    // Just under the 0.4 second limit, so it has to end as a tap and not as a hold.
    ASSERT_TRUE(drive::longPress(*view, clock, 0.39, p));
    EXPECT_TRUE(holdObjects.empty());
    EXPECT_EQ(delegate->tapped, std::vector<std::string>{"@anna"}) << "a short press is a tap";

    ASSERT_TRUE(drive::longPress(*view, clock, 0.4, p));
    ASSERT_EQ(holdObjects.size(), 1u);
    // The single entry is left from the short press above; a second one would mean the hold was
    // also reported as a tap.
    EXPECT_EQ(delegate->tapped.size(), 1u) << "the hold cancels the tap";
    const auto& object = holdObjects[0].object;
    EXPECT_EQ(object["link"].string(), "@anna");
    EXPECT_EQ(object["message"].getObject<QMBRMessage>(), delegate->message);
    EXPECT_EQ(object["statusId"].string(), "12345678901234567890");
    EXPECT_EQ(object["view"].getObject<kit::View>(), view);
    auto rect = HXCoreTextView::rectFromValue(object["rect"]);
    ASSERT_TRUE(rect);
    // The reported rectangle is one point in size and sits ten points above the finger: a hold at
    // (60, 30) gives (60, 20, 1, 1).
    EXPECT_EQ(*rect, kit::Rect(p.x, p.y - 10, 1, 1));
    EXPECT_EQ(view->heldLink()->url, "@anna");
    EXPECT_EQ(delegate->shares, 0);

    // The held link can be copied once; the edit menu going away forgets it.
    EXPECT_TRUE(view->canPerformAction("copyLink:"));
    view->copyLink();
    EXPECT_EQ(kit::Pasteboard::generalPasteboard().string(), "@anna");
    EXPECT_FALSE(view->canPerformAction("copyLink:"));
    // Copying dropped the held link, so a new hold is needed before the menu's disappearance can
    // be seen to clear it.
    ASSERT_TRUE(drive::longPress(*view, clock, 0.5, p));
    kit::NotificationCenter::defaultCenter().post(HXCoreTextView::kMenuDidHideNotification);
    EXPECT_FALSE(view->heldLink());
}

TEST_F(TextViewTest, HoldBesideTheLinksAsksForTheShareMenuAndSilentDelegatesGetNoLinks) {
    view->setText("see @anna now");
    const auto first = centerOfText("see");
    ASSERT_TRUE(drive::longPress(*view, clock, 0.5, first));
    EXPECT_EQ(delegate->shares, 1);
    EXPECT_TRUE(holdObjects.empty());
    EXPECT_TRUE(view->canPerformAction("copy:"));
    // With no link held, copying takes the whole text.
    view->copy();
    EXPECT_EQ(kit::Pasteboard::generalPasteboard().string(), "see @anna now");

    // From here the delegate declines link reports. Both gestures still land on the link, but
    // neither may reach its lists.
    delegate->answers = false;
    ASSERT_TRUE(drive::tap(*view, centerOfText("@anna")));
    ASSERT_TRUE(drive::longPress(*view, clock, 0.5, centerOfText("@anna")));
    EXPECT_TRUE(delegate->tapped.empty());
    EXPECT_TRUE(delegate->held.empty());
    EXPECT_EQ(view->heldLink()->url, "@anna") << "the link is still kept for copying";
}

// Draws into a recording context and reads the operations back, so colours, underlines and order
// are checked without comparing pixels.
TEST_F(TextViewTest, TouchedLinkIsDrawnHighlightedUntilTheTouchEnds) {
    view->setText("hi @anna and #tag");
    view->setTextColor(kit::Color::blackColor());
    view->setLinkColor(kit::Color::rgb8(0, 0, 200));
    view->setHighlightedLinkColor(kit::Color::redColor());
    view->setBackgroundHighlightColor(kit::Color::rgb8(10, 200, 10));
    view->setUnderlined(true);

    // Keeps the touch down between began and ended, so the view can be drawn while the link is
    // still touched.
    drive::TouchSession touch;
    ASSERT_TRUE(touch.began(*view, centerOfText("@anna")));
    ASSERT_TRUE(view->touchedLink());
    kit::RecordingContext during;
    view->display(during);
    auto highlights = during.fillsOfColor(kit::Color::rgb8(10, 200, 10));
    ASSERT_EQ(highlights.size(), 1u);
    // The highlight's corner radius follows its height: a box 18 points high gets a radius of 3.
    EXPECT_NEAR(highlights[0].radius, highlights[0].rect.height() / 6, 1e-9);
    const auto* mention = during.findText("@anna");
    ASSERT_TRUE(mention);
    EXPECT_EQ(mention->color, kit::Color::redColor());
    EXPECT_TRUE(mention->underline);
    // The other link keeps the normal link colour, as only the touched one changes.
    EXPECT_EQ(during.findText("tag")->color, kit::Color::rgb8(0, 0, 200));
    EXPECT_FALSE(during.findText("hi")->underline);
    EXPECT_EQ(during.findText("hi")->color, kit::Color::blackColor());
    touch.ended();

    kit::RecordingContext after;
    view->display(after);
    EXPECT_TRUE(after.fillsOfColor(kit::Color::rgb8(10, 200, 10)).empty());
    EXPECT_EQ(after.findText("@anna")->color, kit::Color::rgb8(0, 0, 200));

    // A background image goes under the text.
    auto paper = kit::Image::blank(10, 10);
    view->setBackgroundImage(paper);
    kit::RecordingContext withImage;
    view->display(withImage);
    ASSERT_EQ(withImage.images().size(), 1u);
    EXPECT_EQ(withImage.images()[0].image, paper);
    const auto& ops = withImage.operations();
    // The size of the list stands for not seen yet, so each index keeps the first operation of its
    // kind.
    size_t imageAt = ops.size(), textAt = ops.size();
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == kit::DrawOp::Kind::Image && imageAt == ops.size()) imageAt = i;
        if (ops[i].isText() && textAt == ops.size()) textAt = i;
    }
    EXPECT_LT(imageAt, textAt);
    view->setBackgroundImage(nullptr);

    // Without a link colour the text is drawn unstyled rather than failing.
    view->setLinkColor(std::nullopt);
    kit::RecordingContext plain;
    view->display(plain);
    EXPECT_EQ(plain.joinedText(), "hi @anna and #tag");
    EXPECT_FALSE(plain.findText("@anna")->underline);
}

TEST_F(TextViewTest, StoredLinksSkipDetectionAndOffScreenDetectionNeedsNoWindow) {
    auto offScreen = HXTwitterCoreTextView::initWithFrame(kit::Rect(0, 0, 320, 0));
    // Before a text is set there is no list at all; after an empty text there is a list with
    // nothing in it. Callers have to tell the two apart.
    EXPECT_FALSE(offScreen->getLinks());
    offScreen->setText("");
    EXPECT_TRUE(offScreen->getLinks()->empty());
    offScreen->setText("@a http://x.org");
    EXPECT_EQ(offScreen->getLinks()->size(), 2u);

    auto stored = kit::UriScanner::scan("http://y.org");
    // The text holds a mention, a hashtag and another address, none of which is in the stored
    // list. Getting back just the stored link proves that the text was not scanned.
    view->setTextLinks("@bob #tag http://z.org", stored);
    ASSERT_EQ(view->getLinks()->size(), 1u);
    EXPECT_EQ(view->getLinks()->front().url, "http://y.org");

    // A link without a range is neither styled nor hit.
    kit::MarkedLink lost = stored.front();
    lost.range = {kit::utf16::NotFound, 0};
    view->setTextLinks("http://y.org", {lost});
    EXPECT_FALSE(view->linkAtPoint(centerOfText("y.org")));
}

TEST(HXEmailCoreTextView, OneLetterAtAWordBecomesAMailtoLink) {
    auto view = HXEmailCoreTextView::initWithFrame(kit::Rect(0, 0, 320, 100));
    view->setText("write a@example or see http://x.org");
    const auto& links = *view->getLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, "http://x.org");
    EXPECT_EQ(links[1].url, "mailto:a@example");
    // The five letters of "write" and a space put the address at offset 6, and "a@example" is 9
    // units long.
    EXPECT_EQ(links[1].range, (kit::utf16::Range{6, 9}));
    // The base view finds only the URI.
    auto plain = HXCoreTextView::initWithFrame(kit::Rect(0, 0, 320, 100));
    // The mention and the mail address are both passed over here, since the subclasses add those
    // kinds of link.
    plain->setText("write a@example or see @anna http://x.org");
    EXPECT_EQ(plain->getLinks()->size(), 1u);
}

TEST(HXCoreTextViewMeasure, HeightsForTextsAndWidths) {
    // The height of a single line, used as the yardstick for the cases below.
    const double one = HXCoreTextView::measureFrameHeightForText("a", "HelveticaNeue", 17, 320, 0, 0);
    EXPECT_GT(one, 17);
    const std::string longText =
        "The quick brown fox jumps over the lazy dog and keeps running across the wide green field";
    struct Case {
        std::string text;
        double width;
        int lines;
    };
    const std::vector<Case> cases = {
        {"a", 320, 1},
        {"one\ntwo\nthree", 320, 3},
        {longText, 2000, 1},
        {"東京タワー 😀", 320, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.width));
        const double h = HXCoreTextView::measureFrameHeightForText(c.text, "HelveticaNeue", 17, c.width, 0, 0);
        EXPECT_EQ(h, std::trunc(h)) << "always whole points";
        if (c.lines == 1) {
            // Glyphs from other scripts may make a line taller than a plain letter does, but not
            // lower.
            EXPECT_GE(h, one);
        }
        // One point of the single-line height is counted once, not per line. If one line measured
        // 21, three lines should come to 3 * 20 + 1 = 61, give or take 5.
        EXPECT_NEAR(h, c.lines * (one - 1) + 1, c.lines + 2.0);
    }
    // Narrower widths wrap into more lines.
    double previous = 0;
    // Each step must be strictly taller than the one before; starting from 0 lets the first width
    // pass with any positive height.
    for (double width : {1000.0, 320.0, 160.0, 80.0}) {
        const double h = HXCoreTextView::measureFrameHeightForText(longText, "HelveticaNeue", 17, width, 0, 0);
        EXPECT_GT(h, previous) << width;
        previous = h;
    }
    // An empty text measures 0 even with padding of 5, so the padding is not added in that case.
    EXPECT_EQ(HXCoreTextView::measureFrameHeightForText("", "HelveticaNeue", 17, 320, 5, 0), 0);
    for (const auto& c : cases) {
        const double base = HXCoreTextView::measureFrameHeightForText(c.text, "HelveticaNeue", 17, c.width, 0, 0);
        // This padding counts above and below the text, so 1 point adds 2 to the height.
        EXPECT_EQ(HXCoreTextView::measureFrameHeightForText(c.text, "HelveticaNeue", 17, c.width, 1, 0), base + 2);
        EXPECT_EQ(HXCoreTextView::measureFrameHeightForText(c.text, "HelveticaNeue", 17, c.width, 1, 40), base + 2)
            << "the left padding does not change the height";
    }
}

TEST_F(TextViewTest, FontSizeFollowsTheTextSizeSetting) {
    // The settings 5 and 0 both give 14. Having 18 just before 5 means the size really has to
    // change to get there.
    const std::vector<std::pair<int, double>> cases = {{1, 15}, {2, 16}, {3, 18}, {5, 14}, {0, 14}};
    for (const auto& [setting, size] : cases) {
        kit::UserDefaults::standardUserDefaults().setInteger(setting, "fontSize");
        QMBRConfiguration::instance().reload();
        // The order matters: the setting is stored, the configuration reloaded, and only then are
        // the views told, so the new value is in place when they react.
        kit::NotificationCenter::defaultCenter().post("fontSizeChanged");
        EXPECT_EQ(view->fontSize(), size) << setting;
    }
}

}  // namespace

// The long-session counts read each text view's two registrations off the centre's total: the
// count of live text views follows them as they come and go.
TEST(TextViewCount, LiveTextViewsAreCountedWithTheirTwoRegistrations) {
    auto& center = kit::NotificationCenter::defaultCenter();
    // Taken as a starting point, because other views or observers may already exist; the checks
    // compare differences, not totals.
    const size_t views = HXCoreTextView::liveCount(), fonts = center.observerCount("fontSizeChanged");
    {
        auto a = HXCoreTextView::initWithFrame(kit::Rect(0, 0, 100, 20));
        auto b = HXCoreTextView::initWithFrame(kit::Rect(0, 0, 100, 20));
        EXPECT_EQ(HXCoreTextView::liveCount(), views + 2);
        EXPECT_EQ(center.observerCount("fontSizeChanged"), fonts + 2);
    }
    // Leaving the block released the only pointers to both views, so their destruction must have
    // lowered the count and removed their observers.
    EXPECT_EQ(HXCoreTextView::liveCount(), views);
    EXPECT_EQ(center.observerCount("fontSizeChanged"), fonts);
}
