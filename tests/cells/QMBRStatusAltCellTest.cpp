/*
 * Builds tweet rows from in-memory messages and checks how they are measured, coloured, laid out,
 * drawn and tapped. A test writes its settings, makes a message, binds it to a cell and then looks
 * at one of three results: the recorded drawing operations, the row's subviews, or the pixels of a
 * rendered image. Settings, palette, window size, screen registry and image loader are shared by
 * the whole process, so they have to be set before a cell is bound or measured, and what a test
 * installs there is taken out again at its end. Expected positions are mostly written as sums of
 * row width, text height and font spacing, so that each part of a layout can be told apart.
 * Compile-time checks at the end keep the row classes from being constructed directly.
 */
#include "cells/QMBRStatusAltCell.h"
#include "tests/cells/CellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <type_traits>

#include "services/CorvanaScreenFactory.h"
#include "browser/BrowserScreens.h"
#include "browser/QMBRAVVideoPlayerController.h"
#include "cells/HXTwitterCoreTextView.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRGapCell.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRStatusAltCellEmbeddedView.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "cells/QMBRStatusAltCellView.h"
#include "cells/QMBRStatusMuffledCell.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/graphics/TextFrame.h"
#include "kit/net/Reachability.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRExtended.h"
#include "model/QMBRFonts.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRImages.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "tests/support/TempHome.h"

namespace {

using kit::Color;
using kit::Rect;

// Plays the screen that owns a row and notes what the row reports, so a test can tell both that a
// call came and that it came no more often than expected.
class RecordingRoot : public QMBRStatusAltCellRoot {
public:
    void goToStatus(const std::shared_ptr<QMBRMessage>& m) override { statuses.push_back(m); }
    // Keeps just the link; the message and the tapped view are dropped because the tests compare
    // nothing else here.
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>&, const std::string& link, kit::View*) override {
        links.push_back(link);
    }
    void normalScreenTimeline() override { ++normalScreens; }
    // Returns null, so in the video test the player has to be presented without a screen supplied
    // by this root.
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return nullptr; }
    // Stores the index rather than the cell, which shows that the index given with setIndex is the
    // one that reaches the screen.
    void statusCellMenuShare(QMBRStatusAltCell& cell) override { shared.push_back(cell.index()); }
    std::vector<std::shared_ptr<QMBRMessage>> statuses;
    std::vector<std::string> links;
    std::vector<int32_t> shared;
    int normalScreens = 0;
};

// Gives each test the same starting point and owns what has to outlive a single cell: the
// temporary home, the virtual clock and the window.
class StatusAltCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        setWindowWidth(1024);
        // The base for the numbers below: size 4 means 16-point text and a spacing of 8, theme 7
        // is the light one, photo mode 2 is full width, and autoLink 1 puts the text in its own
        // view. A test names just the settings it changes.
        settings({{"fontSize", 4}, {"uiThemeUse", 7}, {"inlinePhotosint", 2}, {"autoLink", 1}});
    }
    void TearDown() override {
        // The window goes first, while the clock and the temporary home still exist for any view
        // it holds.
        window.reset();
        // The size source belongs to the shared configuration, so the fixed width of this test is
        // replaced and does not reach the next one.
        QMBRConfiguration::setWindowSizeSource({});
    }
    void setWindowWidth(double width) {
        // The width is captured by value because the source is called long after this function has
        // returned. The height stays 768 for every width.
        QMBRConfiguration::setWindowSizeSource([width] { return kit::Size{width, 768}; });
    }
    // Writes integer settings and reloads the cache and the palette.
    void settings(std::initializer_list<std::pair<const char*, int64_t>> values) {
        // Keys that are not passed keep their earlier value, so calls add up: a test that sets the
        // photo mode still has autoLink and the theme from SetUp. Cells bound earlier have to be
        // bound again before a test expects the new values in them.
        auto& d = kit::UserDefaults::standardUserDefaults();
        for (const auto& [key, value] : values) d.setInteger(value, key);
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
    }
    // The display name differs from the screen name, so a test can see which of the two was drawn.
    // Text and display text are equal, and both counters are "0", which a row is expected to leave
    // out.
    static std::shared_ptr<QMBRMessage> tweet(const std::string& id, const std::string& screenName,
                                              const std::string& text) {
        auto m = QMBRMessage::init();
        m->setStatusId(id);
        m->setScreenName(screenName);
        m->setName(screenName + " Name");
        m->setText(text);
        m->setTextDisplay(text);
        // Five minutes before now. Tests that compare the drawn time format this same timestamp
        // again instead of expecting fixed words.
        m->setTimestamp(kit::Date(kit::Date::now().timeIntervalSince1970() + (-300)));
        m->setRetweetCount("0");
        m->setFavoriteCount("0");
        return m;
    }
    // Makes an even row, sizes it and binds the message at once. Flags that must be in place
    // before the binding, such as setHideRT, cannot be given here, so those tests build their cell
    // by hand. The width is read at the time of the call, so the window width has to be set
    // before.
    std::shared_ptr<QMBRStatusAltCell> cellFor(const std::shared_ptr<QMBRMessage>& m, bool quickActions = false,
                                               double height = 400) {
        auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, quickActions);
        cell->setFrame(Rect(0, 0, QMBRStatusAltCell::getScreenWidth(), height));
        cell->updateCell(QMBRStatus::initWithMessage(m), true);
        return cell;
    }
    // Records a full display pass. The result stands apart from the cell, so it can still be
    // examined after the cell is gone or has been bound to another tweet.
    static kit::RecordingContext draw(QMBRStatusAltCell& cell) {
        kit::RecordingContext context;
        cell.display(context);
        return context;
    }
    // Collects the photo tiles among the direct children of the content view, in subview order, so
    // index 0 is the first photo. Views nested deeper, such as those inside the quoted box, are
    // not searched.
    static std::vector<std::shared_ptr<PreviewImageView>> tiles(QMBRStatusAltCell& cell) {
        std::vector<std::shared_ptr<PreviewImageView>> out;
        for (const auto& v : cell.statusContentView()->subviews())
            if (auto t = std::dynamic_pointer_cast<PreviewImageView>(v)) out.push_back(t);
        return out;
    }
    // Puts the row into a real window so that it can be touched. The fixture holds the window,
    // which keeps it alive until the test ends or the next call replaces it.
    std::shared_ptr<kit::Window> showInWindow(const std::shared_ptr<QMBRStatusAltCell>& cell) {
        window = kit::Window::make(Rect(0, 0, 1024, 768));
        window->makeKeyAndVisible();
        window->addSubview(cell);
        return window;
    }

    // Declared first, so it is built before SetUp writes any setting and destroyed after the clock
    // and the window.
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
};

// ---- metrics ----

TEST_F(StatusAltCellTest, FontsAndSpacingFollowTheTextSizeWithOneColumnForOddValues) {
    struct Case {
        int64_t size;
        double text, name, meta, notBold, meta2;
        int32_t spacing;
    };
    // Sizes 9 and -1 expect the same numbers as size 2: 14-point text and no spacing. Values
    // outside the known range therefore fall back to that column instead of to the nearest one; 9
    // does not give the 22 points of size 7.
    const Case cases[] = {{0, 12, 12, 9, 11, 8, 0},   {3, 15, 16, 12, 15, 11, 5}, {4, 16, 16, 13, 15, 12, 8},
                          {7, 22, 22, 20, 21, 18, 18}, {2, 14, 14, 11, 13, 10, 0}, {9, 14, 14, 11, 13, 10, 0},
                          {-1, 14, 14, 11, 13, 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The font functions are static and answer from the cached settings, so the cache is
        // reloaded for each case.
        settings({{"fontSize", c.size}});
        EXPECT_EQ(QMBRStatusAltCell::textFont().pointSize(), c.text);
        EXPECT_EQ(QMBRStatusAltCell::nameFont().pointSize(), c.name);
        EXPECT_EQ(QMBRStatusAltCell::metaFont().pointSize(), c.meta);
        EXPECT_EQ(QMBRStatusAltCell::metaFontNotBold().pointSize(), c.notBold);
        EXPECT_EQ(QMBRStatusAltCell::metaFont2().pointSize(), c.meta2);
        EXPECT_EQ(QMBRStatusAltCell::spacingForFontSize(), c.spacing);
    }
    // The last case left the size at -1, so both weights are checked on the 14-point column. Bold
    // reaches the name font and leaves the meta font regular.
    settings({{"boldUser", 1}});
    EXPECT_GE(QMBRStatusAltCell::nameFont().weight(), kit::FontWeight::Semibold);
    EXPECT_EQ(QMBRStatusAltCell::metaFont().weight(), kit::FontWeight::Regular);
}

TEST_F(StatusAltCellTest, LayoutWidthIsTheWindowLessTheSideBarExceptAtExactly320) {
    // The side bar takes 84 points: 1024 - 84 = 940 and 768 - 84 = 684. At exactly 320 nothing is
    // taken off, so a window one point wider, 321, leaves 237, which is 83 less room.
    for (auto [window, expected] : {std::pair{1024.0, 940.0}, {768.0, 684.0}, {320.0, 320.0}, {321.0, 237.0}}) {
        setWindowWidth(window);
        EXPECT_EQ(QMBRStatusAltCell::getScreenWidth(), float(expected)) << window;
    }
}

TEST_F(StatusAltCellTest, TextHeightsByWidthModeAndMedia) {
    const std::string longText =
        "A rather long tweet that keeps going so that it must wrap over several lines in a narrow column of "
        "text, and then some more words to make sure of it.";
    // The same sums have to hold with and without the side bar. The narrowest column used here is
    // 320 - 237 = 83 points, where the text wraps most.
    for (double windowWidth : {1024.0, 320.0}) {
        SCOPED_TRACE(windowWidth);
        setWindowWidth(windowWidth);
        const double W = QMBRStatusAltCell::getScreenWidth();
        settings({{"autoLink", 0}, {"inlinePhotosint", 0}});
        // The row measure is 76 narrower than the drawn text area, and adds nothing without media mode.
        EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight(longText, false, true),
                  QMBRStatusAltCell::getTextboxHeightWithWidth(longText, float(W - 152)));
        // With W = 940 this measure wraps at 864, the width the text view really gets, while the
        // one before it wraps at 788. The two can differ in line count, so they are not
        // interchangeable.
        EXPECT_EQ(QMBRStatusAltCell::getTextboxHeightWithoutImages(longText, 0, 16, false, false),
                  QMBRStatusAltCell::getTextboxHeightWithWidth(longText, float(W - 76)));
        // Small thumbnails: narrower by 85 more and 90 added.
        settings({{"inlinePhotosint", 1}});
        // For W = 940 the text wraps at 940 - 237 = 703, where 237 is 152 + 85, and the
        // thumbnail's 90 is added afterwards, outside the wrapped height.
        EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight(longText, false, true),
                  QMBRStatusAltCell::getTextboxHeightWithWidth(longText, float(W - 237)) + 90);
        // With both flags false the thumbnail mode changes nothing: the width is 788 again and no
        // height is added.
        EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight(longText, false, false),
                  QMBRStatusAltCell::getTextboxHeightWithWidth(longText, float(W - 152)));
        // Full width: 225 added and never below 100.
        settings({{"inlinePhotosint", 2}});
        EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight(longText, true, false),
                  QMBRStatusAltCell::getTextboxHeightWithWidth(longText, float(W - 152)) + 225);
        // The mode argument decides the addition of the cell measure.
        EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight("", true, false, 1, 16), 90);
        // The setting is still 2, yet the call before this one passed 1 and got 90, so the
        // argument wins. Here the empty text is raised to the minimum of 100, not to the 225 that
        // the three-argument form gives for it. With both flags false there is no minimum and the
        // result is 0.
        EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight("", false, true, 2, 16), 100);
        EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight("", false, false, 2, 16), 0);
    }
    // Narrow columns wrap into more lines.
    setWindowWidth(320);
    // The widths are passed in directly: 244 points against 864, enough of a difference that the
    // same text needs more lines in the first.
    const double narrow = QMBRStatusAltCell::getTextboxHeightWithWidth(longText, 320 - 76);
    setWindowWidth(1024);
    const double wide = QMBRStatusAltCell::getTextboxHeightWithWidth(longText, 940 - 76);
    EXPECT_GT(narrow, wide);
    EXPECT_GT(wide, 0);
}

TEST_F(StatusAltCellTest, TweetTextMeasureIsWholePointsWithPaddingAndZeroForEmptyText) {
    settings({{"autoLink", 1}, {"inlinePhotosint", 2}});
    EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight("", false, false), 0);
    // Empty text counts as 0, without padding, so the photo height stands alone: 0 + 225.
    EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight("", true, false), 225);
    const double one = HXCoreTextView::measureFrameHeightForText("Hello", "HelveticaNeue", 16, 500, 0, 0);
    const double padded = HXCoreTextView::measureFrameHeightForText("Hello", "HelveticaNeue", 16, 500, 1, 0);
    // A padding of 1 counts above and below the text, hence 2 more in all.
    EXPECT_EQ(padded, one + 2);
    EXPECT_EQ(one, std::trunc(one));
    EXPECT_GT(one, 16);
    // This call wraps at 788 rather than 500, but "Hello" takes one line at either width, so the
    // heights can be compared directly.
    EXPECT_EQ(QMBRStatusAltCell::getTextboxHeight("Hello", false, false), padded);
}

// Heights are kept between measures: each answer is still the one for its own width, font and size.
TEST_F(StatusAltCellTest, KeptTextHeightsAnswerForTheirOwnWidthFontAndSize) {
    const std::string text = "A tweet long enough to wrap onto several lines when the row is narrow, and fewer when wide.";
    // The first round may lay the text out; the second asks the same four questions once all the
    // answers have been kept, so an answer stored under too little of its key would turn up here.
    for (int round = 0; round < 2; ++round) {
        // Each case differs from the one before in a single part: the width 500 to 120, then the
        // size 16 to 24, then the regular to the bold font. A mix-up therefore points to the part
        // that was left out.
        for (const auto& [font, size, width] : {std::tuple{"HelveticaNeue", 16.0, 500.0}, {"HelveticaNeue", 16.0, 120.0},
                                                 {"HelveticaNeue", 24.0, 120.0}, {"HelveticaNeue-Bold", 24.0, 120.0}}) {
            // Falls back to the system font so that an expected height can still be worked out
            // where the named font is not installed.
            const kit::Font f = kit::Font::named(font, size).value_or(kit::Font::systemFont(size));
            const double laidOut = kit::TextFrame(kit::AttributedString(text, f), width).size().height;
            // The 3 is the padding of 2 plus one point for rounding up. A layout of 18.4 gives
            // 21.4, cut to 21; a layout of exactly 18 also gives 21, so a whole height gains the
            // extra point as well.
            EXPECT_EQ(HXCoreTextView::measureFrameHeightForText(text, font, size, width, 1, 0), std::trunc(laidOut + 3))
                << font << " " << size << " " << width << " round " << round;
        }
    }
    // Shows that the two widths really lead to different heights, without which mixed-up answers
    // could not be noticed.
    EXPECT_LT(HXCoreTextView::measureFrameHeightForText(text, "HelveticaNeue", 16, 500, 1, 0),
              HXCoreTextView::measureFrameHeightForText(text, "HelveticaNeue", 16, 120, 1, 0));
}

TEST_F(StatusAltCellTest, BadgeTestAndColoursByRowKindAndTheme) {
    // Sets just the fields that the badge and colour rules are tested on. The reply types used
    // below are 0 for a plain tweet, 1 for a direct message, 2 for a reply, 3 for a probable reply
    // and 4 for the user's own tweet.
    auto row = [](int32_t replyType, bool favorited = false, bool image = false) {
        auto m = QMBRMessage::init();
        m->setStatusId("1");
        m->setScreenName("someone");
        m->setReplyType(replyType);
        m->setFavorited(favorited);
        m->setContainsImage(image);
        return QMBRStatus::initWithMessage(m);
    };
    settings({{"inlinePhotosint", 0}});
    EXPECT_TRUE(QMBRStatusAltCell::isCutout(row(0, false, true)));
    EXPECT_TRUE(QMBRStatusAltCell::isCutout(row(0, true, false)));
    // Once photos are shown inline, an image alone no longer asks for the corner badge. A
    // favourite asks for it in either mode, which is why the last row here is true although it has
    // an image too.
    settings({{"inlinePhotosint", 2}});
    EXPECT_FALSE(QMBRStatusAltCell::isCutout(row(0, false, true)));
    EXPECT_TRUE(QMBRStatusAltCell::isCutout(row(0, true, true)));

    const Color blue = Color::rgb8(78, 171, 243);
    struct Case {
        int32_t theme, replyType;
        Color link;
    };
    // In theme 7 the link colour is the same blue for the types 0, 2 and 4. In theme 8 it follows
    // the row kind, with different colours for types 3 and 4.
    const Case cases[] = {{7, 2, blue},
                          {7, 4, blue},
                          {8, 3, Color::rgb8(133, 105, 70)},
                          {8, 4, Color::rgb8(102, 123, 166)},
                          {7, 0, blue}};
    for (const auto& c : cases) {
        // The theme goes in twice, as a setting for the palette and as an argument for the choice
        // of colour, and the two have to agree.
        settings({{"uiThemeUse", c.theme}});
        EXPECT_EQ(QMBRStatusAltCell::linkColor(row(c.replyType), false, c.theme), c.link) << c.theme << "/" << c.replyType;
    }
    settings({{"uiThemeUse", 8}});
    const auto& colors = QMBRColors::instance();
    EXPECT_EQ(QMBRStatusAltCell::linkColor(row(0), false, 8), colors.linkColor());  // dark theme: the palette's
    EXPECT_EQ(QMBRStatusAltCell::linkColor(row(2), true, 8), colors.linkColor());   // colouring off
    EXPECT_EQ(QMBRStatusAltCell::bgColor(row(4), false), colors.myPostBackground());
    EXPECT_EQ(QMBRStatusAltCell::bgColor(row(2), false), colors.replyBackground());
    EXPECT_EQ(QMBRStatusAltCell::bgColor(row(3), false), colors.probableReplyBackground());
    // The same probable reply as in the check before; the flag alone turns its tint off and leaves
    // the odd row's background. A null status gets that background as well, so the caller needs no
    // check of its own.
    EXPECT_EQ(QMBRStatusAltCell::bgColor(row(3), true), colors.oddBackground());
    EXPECT_EQ(QMBRStatusAltCell::bgColor(nullptr, false), colors.oddBackground());
    // A direct message from someone else is no row kind.
    EXPECT_EQ(QMBRStatusAltCell::bgColor(row(1), false), colors.oddBackground());
    // The user's own tweet has a special link colour in theme 8, but its text keeps the ordinary
    // foreground.
    EXPECT_EQ(QMBRStatusAltCell::foregroundColor(row(4), false, 8), colors.textForground());
}

TEST_F(StatusAltCellTest, LegacyPhotoLinksAreRecognisedAndConverted) {
    // The host is compared without regard to case, as the mixed capitals here show.
    EXPECT_TRUE(QMBRStatusAltCell::isImage("http://TwitPic.com/abc"));
    EXPECT_TRUE(QMBRStatusAltCell::isImage("https://instagram.com/p/xyz/"));
    EXPECT_TRUE(QMBRStatusAltCell::isImage("http://youtu.be/v1"));
    EXPECT_FALSE(QMBRStatusAltCell::isImage("https://pbs.twimg.com/media/x.jpg"));
    EXPECT_FALSE(QMBRStatusAltCell::isImage("http://plixi.com/x"));  // only its "/p" pages
    EXPECT_EQ(QMBRLegacyPhotoLinks::convertImage("http://twitpic.com/abc"), "http://twitpic.com/show/full/abc");
    EXPECT_EQ(QMBRLegacyPhotoLinks::convertImageThumb("http://twitpic.com/abc"), "http://twitpic.com/show/thumb/abc");
    // A quotation mark caught at the end of the link is dropped before the suffix is added.
    // Likewise the YouTube query "?t=3" is cut off, so the video id in the picture address is just
    // "v1".
    EXPECT_EQ(QMBRLegacyPhotoLinks::convertImage("http://yfrog.com/abc\""), "http://yfrog.com/abc:iphone");
    EXPECT_EQ(QMBRLegacyPhotoLinks::convertImage("http://youtu.be/v1?t=3"), "http://img.youtube.com/vi/v1/hqdefault.jpg");
    // The small imgur picture has an "s" between the name and the extension: a.jpg becomes as.jpg.
    EXPECT_EQ(QMBRLegacyPhotoLinks::convertImageThumb("http://i.imgur.com/a.jpg"), "http://i.imgur.com/as.jpg");
}

// ---- the bound and drawn row ----

TEST_F(StatusAltCellTest, PlainTweetDrawsNameTimeAndTextAtTheirPlaces) {
    auto m = tweet("10", "alice", "Hello @bob see https://x.org/a");
    auto cell = cellFor(m);
    const double W = 940;
    auto ctx = draw(*cell);
    const auto* name = ctx.findText("alice");
    ASSERT_NE(name, nullptr);
    // The name starts at 60, right of the avatar, and is 940 - 132 = 808 wide.
    EXPECT_EQ(name->userRect, Rect(60, 4, W - 132, 12));
    EXPECT_EQ(name->color, QMBRColors::instance().textForground());
    const std::string time = QMBRExtended::descriptionWithQMBRStyleShort2(*m->timestamp());
    const auto* timeOp = ctx.findText(time);
    ASSERT_NE(timeOp, nullptr);
    // The box runs from 842 to 842 + 95 = 937. With right alignment the time ends 3 points before
    // the row's edge, however long it is.
    EXPECT_EQ(timeOp->userRect, Rect(W - 18 - 80, 4, 95, 12));
    EXPECT_EQ(timeOp->alignment, kit::TextAlignment::Right);
    EXPECT_EQ(timeOp->color, QMBRColors::instance().textTimeForeground());
    // The text view shows the text with its links in the link colour, and caches the links.
    ASSERT_TRUE(cell->textView());
    // 21 points for the name line plus the spacing of 8, so the text begins at y 29.
    EXPECT_EQ(cell->textView()->frame().origin, (kit::Point{60, 21 + 8}));
    EXPECT_EQ(cell->textView()->frame().width(), W - 76);
    EXPECT_TRUE(ctx.drewString("Hello "));
    const auto linkRuns = ctx.where([](const kit::DrawOp& op) {
        return op.kind == kit::DrawOp::Kind::TextRun && op.color == Color::rgb8(78, 171, 243);
    });
    EXPECT_FALSE(linkRuns.empty());
    // The mention and the web address each count as a link. They are stored on the message itself,
    // which is why the test can read them from m after the row has been bound.
    EXPECT_EQ(m->links().size(), 2u);
    EXPECT_FALSE(ctx.drewString("in reply to"));
    EXPECT_FALSE(ctx.drewString("retweeted by"));
    EXPECT_EQ(cell->accessibilityLabel(), "@alice: Hello @bob see x.org/a " + time);
}

TEST_F(StatusAltCellTest, NameColourOfAReplyDependsOnTheTheme) {
    auto m = tweet("11", "carol", "@me hi");
    m->setReplyType(QMBRMessage::ReplyTypeReplyToMe);
    struct Case {
        int64_t theme;
        Color name;
    };
    for (const auto& [theme, expected] : {Case{7, Color::rgb8(91, 96, 100)}, Case{8, Color::rgb8(133, 105, 70)}}) {
        // The theme has to be in place before the cell is made and bound. The expected background
        // is then read from the palette of that same theme.
        settings({{"uiThemeUse", theme}});
        auto cell = cellFor(m);
        auto ctx = draw(*cell);
        ASSERT_NE(ctx.findText("carol"), nullptr);
        EXPECT_EQ(ctx.findText("carol")->color, expected) << theme;
        EXPECT_EQ(cell->statusContentView()->backgroundColor(), QMBRColors::instance().replyBackground());
    }
    // Colouring off: the plain text colour and the even background.
    settings({{"uiThemeUse", 7}});
    // Built by hand because setDisableColorize has to come before updateCell, and cellFor would
    // have bound the message already. The message is the same reply, so any tint left over could
    // come only from ignoring the flag.
    auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
    cell->setFrame(Rect(0, 0, 940, 300));
    cell->setDisableColorize();
    cell->updateCell(QMBRStatus::initWithMessage(m), true);
    auto ctx = draw(*cell);
    EXPECT_EQ(ctx.findText("carol")->color, QMBRColors::instance().textForground());
    EXPECT_EQ(cell->statusContentView()->backgroundColor(), QMBRColors::instance().evenBackground());
}

TEST_F(StatusAltCellTest, RetweetShowsTheRetweetedAuthorAndTheRetweeterLine) {
    // Time, counters and the verified mark are set differently from those of the retweet around
    // it, so each check shows which of the two tweets a value came from.
    auto original = tweet("20", "vip", "Original words");
    original->setVerified(true);
    original->setRetweetCount("1500");
    original->setFavoriteCount("0");
    original->setTimestamp(kit::Date(kit::Date::now().timeIntervalSince1970() + (-7200)));
    auto m = tweet("21", "fan", "RT @vip: Original words");
    m->setRt(original);
    m->setRtStatusId("20");
    // With displayName off the row shows screen names, so a drawn "fan Name" would be wrong twice:
    // the wrong person and the wrong form of the name.
    settings({{"displayName", 0}});
    auto cell = cellFor(m, true);
    auto ctx = draw(*cell);
    EXPECT_TRUE(ctx.drewString("vip"));
    EXPECT_FALSE(ctx.drewString("fan Name"));
    const double S = 8;
    // The height of the original's words, not of the "RT @vip:" text, because everything below
    // hangs from the text that is really shown.
    const double T = QMBRStatusAltCell::getTextboxHeightWithoutImages("Original words", 2, 16, false, false);
    const auto* line = ctx.findText("retweeted by @fan");
    ASSERT_NE(line, nullptr);
    // The line's top is T + 23 + 16 = T + 39. Its text starts at 77, 3 points after the icon,
    // which spans 60 to 74.
    EXPECT_EQ(line->userRect, Rect(77, T + 23 + 2 * S, 940 - 100, 12));
    const auto icons = ctx.where([&](const kit::DrawOp& op) {
        return op.kind == kit::DrawOp::Kind::Image && op.image == QMBRImages::sharedInstance().reTweetIcon();
    });
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].userRect, Rect(60, T + 26 + 2 * S, 14, 8));
    // The retweeted tweet's time and counters, beside the buttons below the line.
    EXPECT_TRUE(ctx.drewString(QMBRExtended::descriptionWithQMBRStyleShort2(*original->timestamp())));
    const auto* count = ctx.findText("1.5k");
    ASSERT_NE(count, nullptr);
    // The top of the button row: T + 23 + 16 + 16 + 8 = T + 63, so it begins 24 points below the
    // top of the retweeter line. The count 1500 is shortened to "1.5k" and starts at 153, 5 points
    // after the button's right edge at 148.
    const double b = T + 23 + 2 * S + 16 + S;
    EXPECT_EQ(count->userRect, Rect(153, b + 3, 45, 12));
    EXPECT_EQ(cell->smallRetweetButton()->frame(), Rect(128, b, 20, 20));
    // The likes of the original are "0", as are both counters of the retweet, and a zero counter
    // is left blank.
    EXPECT_FALSE(ctx.drewString("0"));
    ASSERT_TRUE(cell->verifiedView());
    EXPECT_EQ(cell->verifiedView()->frame(), Rect(35, 35, 20, 20));
    EXPECT_EQ(cell->textView()->text(), "Original words");
    EXPECT_NE(cell->accessibilityLabel().find("retweeted by @fan"), std::string::npos);

    // With hideRT the retweeter's name and avatar, the retweeted time and line.
    auto hidden = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
    hidden->setFrame(Rect(0, 0, 940, 300));
    hidden->setHideRT(true);
    hidden->updateCell(QMBRStatus::initWithMessage(m), true);
    auto hctx = draw(*hidden);
    EXPECT_TRUE(hctx.drewString("fan"));
    EXPECT_TRUE(hctx.drewString("retweeted by @fan"));
    // Only the original was marked as verified, so the badge still comes from it although the
    // retweeter's name is now on top.
    EXPECT_TRUE(hidden->verifiedView());
}

TEST_F(StatusAltCellTest, ReplyLineNamesTheOthersMentioned) {
    struct Case {
        int32_t count;
        const char* line;
    };
    // The count includes the person named in the line, so one is taken off: 1 leaves nobody else,
    // 2 leaves "1 other" in the singular, and 4 leaves "3 others".
    for (const auto& c : {Case{1, "in reply to @me"}, Case{2, "in reply to @me and 1 other"},
                          Case{4, "in reply to @me and 3 others"}}) {
        auto m = tweet("30", "dave", "@me @x @y hello");
        m->setIn_reply_to_status_id("29");
        m->setIn_reply_to_screen_name("me");
        m->setRepliedUserCount(c.count);
        m->setReplyType(QMBRMessage::ReplyTypeReplyToMe);
        // The cell is gone at the end of this statement; the checks need just the recorded
        // operations.
        auto ctx = draw(*cellFor(m));
        // The search matches part of a string, so it finds the line whatever its ending, and the
        // comparison below then checks the whole of it.
        const auto* line = ctx.findText("in reply to");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text, c.line);
        EXPECT_EQ(line->userRect.origin.x, 77);
    }
    // No replied screen name: no line.
    auto m = tweet("31", "dave", "hello");
    // The id alone is not enough, since the line has nobody to name.
    m->setIn_reply_to_status_id("29");
    EXPECT_FALSE(draw(*cellFor(m)).drewString("in reply to"));
}

TEST_F(StatusAltCellTest, FavouritedTweetMovesTheTimeLeftForItsBadge) {
    auto m = tweet("40", "erin", "liked one");
    m->setFavorited(true);
    // A place id is enough for the location badge; the reuse test gets the same badge from
    // coordinates.
    m->setPlaceId("abc");
    auto cell = cellFor(m);
    auto ctx = draw(*cell);
    const auto* time = ctx.findText(QMBRExtended::descriptionWithQMBRStyleShort2(*m->timestamp()));
    ASSERT_NE(time, nullptr);
    // The time starts at 830 instead of the 842 of a plain row, 12 points further left, because
    // the star takes the corner from 925 to 940.
    EXPECT_EQ(time->userRect.origin.x, 940 - 30 - 80);
    ASSERT_TRUE(cell->starView());
    EXPECT_EQ(cell->starView()->frame(), Rect(940 - 15, 0, 15, 19));
    ASSERT_TRUE(cell->geoLocationView());
    EXPECT_EQ(cell->geoLocationView()->frame(), Rect(940 - 14, 32, 12, 12));
}

// A tap on a GIF's or a video's still opens the full-screen player looping the tweet's video, in
// either inline mode; a YouTube picture opens the tweet's unshortened link outside the app.
TEST_F(StatusAltCellTest, TappedGifOrVideoTilePlaysTheVideoAndAYouTubePictureOpensOutside) {
    // The registry is shared by the whole process, so it is emptied before the browser screens are
    // registered and again at the end of the test.
    CorvanaScreenFactory::reset();
    corvanaRegisterBrowserScreens();
    struct Case {
        bool gif;
        int64_t mode;
    };
    // GIF and video are each tried at full width, then the GIF as a small thumbnail and the video
    // in the landscape layout.
    for (const Case c : {Case{true, 2}, Case{false, 2}, Case{true, 1}, Case{false, 5}}) {
        SCOPED_TRACE(std::to_string(c.gif) + " mode " + std::to_string(c.mode));
        settings({{"inlinePhotosint", c.mode}});
        auto m = tweet("60", "gus", "moving pictures");
        if (c.gif) m->setGif_thumbnail("https://pbs.twimg.com/tweet_video_thumb/g.jpg");
        else m->setVideo_thumbnail("https://pbs.twimg.com/ext_tw_video_thumb/v.jpg");
        // The address differs from that of the still, so the later check on the player can tell
        // whether it was given the video or the picture.
        m->setVideo_url(c.gif ? "https://video.twimg.com/tweet_video/g.mp4" : "https://video.twimg.com/ext_tw_video/v.mp4");
        auto cell = cellFor(m);
        auto root = std::make_shared<RecordingRoot>();
        cell->setRoot(root);
        auto screen = kit::ViewController::make();
        window = kit::Window::make(Rect(0, 0, 1024, 768));
        // The player is presented by a view controller, so the row goes into the view of a root
        // controller here. The plain window from showInWindow has none.
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view()->addSubview(cell);
        auto shown = tiles(*cell);
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(kit::testing::tap(*shown[0]));
        // The presentation is looked up only after the pending work has run on the virtual clock.
        clock.runUntilIdle();
        auto player = std::dynamic_pointer_cast<QMBRAVVideoPlayerController>(screen->presentedViewController());
        ASSERT_TRUE(player) << "the player is presented";
        EXPECT_EQ(player->url(), m->video_url());
        EXPECT_TRUE(root->links.empty()) << "not handed to the screen as a link";
        EXPECT_EQ(root->normalScreens, 1);
        // The window is a fixture member and outlasts this pass of the loop, so the screen, with
        // the player on it, is taken off before the next case.
        window->setRootViewController(nullptr);
    }

    settings({{"inlinePhotosint", 2}});
    auto yt = tweet("61", "gus", "watch https://youtu.be/abc");
    // The displayed text has the long link and the original text the short one. The app is
    // expected to open the short one, found through the original text.
    yt->setTextOriginal("watch https://t.co/yt");
    yt->setMedia({"https://youtu.be/abc"});
    auto cell = cellFor(yt);
    auto root = std::make_shared<RecordingRoot>();
    cell->setRoot(root);
    showInWindow(cell);
    auto shown = tiles(*cell);
    ASSERT_EQ(shown.size(), 1u);
    auto& app = kit::Application::sharedApplication();
    // The list of opened addresses belongs to the shared application, so the test counts from its
    // present length and does not assume that it is empty.
    const size_t before = app.openedURLs().size();
    ASSERT_TRUE(kit::testing::tap(*shown[0]));
    clock.runUntilIdle();
    ASSERT_EQ(app.openedURLs().size(), before + 1);
    EXPECT_EQ(app.openedURLs().back(), "https://t.co/yt");
    EXPECT_TRUE(root->links.empty());
    CorvanaScreenFactory::reset();
}

TEST_F(StatusAltCellTest, FullWidthPhotosSplitTheWidthAndSmallThumbnailNarrowsTheText) {
    auto m = tweet("50", "fay", "three photos");
    m->setMedia({"https://pbs.twimg.com/media/a.jpg", "https://pbs.twimg.com/media/b.jpg",
                 "https://pbs.twimg.com/media/c.jpg"});
    settings({{"inlinePhotosint", 2}});
    auto cell = cellFor(m);
    auto shown = tiles(*cell);
    ASSERT_EQ(shown.size(), 3u);
    // 940 / 3 rounds to 313, so the tiles begin at 0, 313 and 626 and the last one ends at 939, a
    // point short of the edge. The first tile is 10 points lower in height than the others, though
    // all share one top.
    const double X = std::lround(940.0 / 3);
    const double y = shown[0]->frame().origin.y;
    EXPECT_EQ(shown[0]->frame(), Rect(0, y, X, 215));
    EXPECT_EQ(shown[1]->frame(), Rect(X, y, X, 225));
    EXPECT_EQ(shown[2]->frame(), Rect(2 * X, y, X, 225));
    // The size suffix follows the layout, ":large" here and ":small" for the thumbnail. The link
    // handed over on a tap is the plain address without it.
    EXPECT_EQ(shown[0]->url(), "https://pbs.twimg.com/media/a.jpg:large");
    EXPECT_FALSE(cell->photoView());
    // Tapping a tile hands the link to the screen.
    auto root = std::make_shared<RecordingRoot>();
    cell->setRoot(root);
    showInWindow(cell);
    ASSERT_TRUE(kit::testing::tap(*shown[1]));
    ASSERT_EQ(root->links.size(), 1u);
    EXPECT_EQ(root->links[0], "https://pbs.twimg.com/media/b.jpg");
    EXPECT_EQ(root->normalScreens, 1);

    // Small thumbnails: one 75-pt tile with "+n", the text 85 narrower.
    m->setMedia({"https://pbs.twimg.com/media/a.jpg", "b", "c", "d"});
    settings({{"inlinePhotosint", 1}});
    auto small = cellFor(m);
    auto one = tiles(*small);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->frame(), Rect(940 - 80, 8 + 21, 75, 75));
    EXPECT_EQ(one[0]->url(), "https://pbs.twimg.com/media/a.jpg:small");
    // 940 - 161 = 779 points from x 60, so the text ends at 839 and leaves 21 points before the
    // thumbnail at 860.
    EXPECT_EQ(small->textView()->frame().width(), 940 - 76 - 85);
    EXPECT_TRUE(draw(*small).drewString("+3")) << "three more behind the thumbnail";

    // Landscape: inset from the text's edge, rounded, 205 high.
    m->setMedia({"https://pbs.twimg.com/media/a.jpg", "https://pbs.twimg.com/media/b.jpg"});
    settings({{"inlinePhotosint", 5}});
    // The temporary cell is destroyed here, but the returned vector shares ownership of the tiles
    // and they can still be examined.
    auto wide = tiles(*cellFor(m));
    ASSERT_EQ(wide.size(), 2u);
    // (940 - 60) / 2 = 440 for each photo, of which 10 stay empty as a gap. The second tile runs
    // from 500 to 930.
    const double X5 = std::lround((940.0 - 60) / 2);
    EXPECT_EQ(wide[1]->frame().origin.x, 60 + X5);
    EXPECT_EQ(wide[1]->frame().size, (kit::Size{X5 - 10, 205}));
    EXPECT_EQ(wide[0]->cornerRadius(), 10);

    // Media disabled: the photo badge instead.
    settings({{"inlinePhotosint", 0}});
    auto none = cellFor(m);
    EXPECT_TRUE(tiles(*none).empty());
    ASSERT_TRUE(none->photoView());
}

TEST_F(StatusAltCellTest, LegacyPhotoLinkInTheTextBecomesATileAndAnUnknownLinkDoesNot) {
    auto m = tweet("55", "gus", "look http://twitpic.com/abc now");
    // Both messages carry this flag, so it is the link's host that decides. The second link even
    // ends in ".jpg" and still gives no tile.
    m->setContainsImage(true);
    auto shown = tiles(*cellFor(m));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->url(), "http://twitpic.com/show/full/abc");
    // The tile loads the converted address but keeps the link as it stood in the tweet.
    EXPECT_EQ(shown[0]->passedString(), "http://twitpic.com/abc");

    auto other = tweet("56", "gus", "look http://example.com/abc.jpg");
    other->setContainsImage(true);
    EXPECT_TRUE(tiles(*cellFor(other)).empty());
}

TEST_F(StatusAltCellTest, QuotedTweetBoxIsPlacedDrawnAndOpensTheQuote) {
    settings({{"quotedTweets", 1}});
    auto quoted = tweet("60", "quoted", "Short quote");
    auto m = tweet("61", "hal", "Look at this");
    // The id marks the tweet as a quote and the message supplies the content; both are set for the
    // box to appear.
    m->setEmbeddedStatusId("60");
    m->setQt(quoted);
    auto cell = cellFor(m);
    ASSERT_TRUE(cell->embeddedView());
    const auto frame = cell->embeddedView()->frame();
    // Measured at 864 points with a padding of 1, as the row does, because the box is placed below
    // this height: its top is T + 44. Its width of 870 takes it from 60 to 930.
    const double T = HXCoreTextView::measureFrameHeightForText("Look at this",
                                                                          QMBRFonts::sharedInstance().fontName(), 16,
                                                                          940 - 76, 1, 0);
    EXPECT_EQ(frame.origin.x, 60);
    EXPECT_EQ(frame.origin.y, T + 8 + 26 + 10);
    EXPECT_EQ(frame.width(), 940 - 60 - 10);
    // One line of quoted text with the 4 + 4 + 4 + 12 + S frame around it.
    EXPECT_EQ(frame.height(), QMBRStatusAltCell::getTextboxHeightWithWidth("Short quote", 940 - 100 - 50) + 24 + 8);
    EXPECT_EQ(cell->embeddedView()->backgroundColor(), Color::rgb8(244, 244, 244));
    auto ctx = draw(*cell);
    const auto* name = ctx.findText("@quoted");
    ASSERT_NE(name, nullptr);
    // Uses rect, which includes the box's own position in the row: 60 + 44 = 104.
    EXPECT_EQ(name->rect.origin.x, frame.origin.x + 44);
    EXPECT_EQ(ctx.findText("Short quote")->color, Color::rgb8(157, 157, 157));
    ASSERT_TRUE(cell->embeddedView()->iconView());
    EXPECT_FALSE(cell->embeddedView()->previewView());
    // A result of 0 from this search means that the label starts with these words; the rest of the
    // label is left open.
    EXPECT_EQ(cell->accessibilityLabel().rfind("@hal quoted @quoted: Short quote. @hal added: Look at this", 0), 0u);

    auto root = std::make_shared<RecordingRoot>();
    cell->setRoot(root);
    showInWindow(cell);
    ASSERT_TRUE(kit::testing::tap(*cell->embeddedView()));
    ASSERT_EQ(root->statuses.size(), 1u);
    // Compares pointers: the row hands over the quoted message itself, not the tweet around it and
    // not a copy.
    EXPECT_EQ(root->statuses[0], quoted);

    // A quote with a photo: a picture instead of the avatar, texts at 76, at least 74 high.
    quoted->setMedia({"https://pbs.twimg.com/media/q.jpg"});
    // The quoted message was changed in place, so binding the same status again has to read it
    // afresh and swap the avatar for the picture.
    cell->updateCell(cell->status(), true);
    // The picture sets this height: 5 above, 64 for itself and 5 below make 74, more than the
    // single line of text needs.
    EXPECT_EQ(cell->embeddedView()->frame().height(), 74);
    EXPECT_FALSE(cell->embeddedView()->iconView());
    ASSERT_TRUE(cell->embeddedView()->previewView());
    EXPECT_EQ(cell->embeddedView()->previewView()->frame(), Rect(5, 5, 64, 64));
    EXPECT_EQ(draw(*cell).findText("@quoted")->rect.origin.x, frame.origin.x + 76);

    // "(null)" text, or the setting off: no box.
    quoted->setText("(null)");
    cell->updateCell(cell->status(), true);
    EXPECT_FALSE(cell->embeddedView());
    // The text is put back first, so that the missing box in the last check can be due to the
    // setting alone.
    quoted->setText("Short quote");
    settings({{"quotedTweets", 0}});
    cell->updateCell(cell->status(), true);
    EXPECT_FALSE(cell->embeddedView());
}

TEST_F(StatusAltCellTest, LongPressOfEightTenthsReachesTheScreenUnlessGesturesAreOff) {
    // At a height of 120 the touch at y 100 lies inside the row and below its single line of text,
    // which starts at 29.
    auto cell = cellFor(tweet("70", "ivy", "hold me"), false, 120);
    cell->setIndex(7);
    auto root = std::make_shared<RecordingRoot>();
    cell->setRoot(root);
    showInWindow(cell);
    const kit::Point spot{400, 100};
    // The press is delivered, which is what the returned true says, but half a second is too short
    // to count. The virtual clock moves the time on, so the test does not really wait.
    ASSERT_TRUE(kit::testing::longPress(*cell, clock, 0.5, spot));
    EXPECT_TRUE(root->shared.empty());
    ASSERT_TRUE(kit::testing::longPress(*cell, clock, 0.8, spot));
    EXPECT_EQ(root->shared, std::vector<int32_t>{7});

    cell->setNoGestures(true);
    ASSERT_TRUE(kit::testing::longPress(*cell, clock, 1.0, spot));
    // Still the one report from before: even a full second adds nothing once gestures are off.
    EXPECT_EQ(root->shared.size(), 1u);
}

TEST_F(StatusAltCellTest, ReusedRowKeepsNothingOfTheTweetBefore) {
    settings({{"quotedTweets", 1}, {"inlinePhotosint", 2}});
    // The first tweet turns on as many optional parts as it can: photos, quote, star, verified
    // mark, location, retweeter line and row tint. Each one is something the second tweet could
    // wrongly inherit.
    auto original = tweet("80", "star", "Pictures and a quote");
    original->setVerified(true);
    original->setMedia({"https://pbs.twimg.com/media/a.jpg", "https://pbs.twimg.com/media/b.jpg"});
    original->setFavorited(true);
    auto first = tweet("81", "fan", "RT");
    first->setRt(original);
    first->setRtStatusId("80");
    first->setMedia(original->media());
    first->setFavorited(true);
    first->setGeo("1,2");
    first->setEmbeddedStatusId("79");
    first->setQt(tweet("79", "quoted", "quoted text"));
    first->setReplyType(QMBRMessage::ReplyTypeMine);
    auto cell = cellFor(first, true);
    cell->setMarker(true);
    ASSERT_EQ(tiles(*cell).size(), 2u);
    // Without these parts in place first, finding them absent later would prove nothing.
    ASSERT_TRUE(cell->starView() && cell->verifiedView() && cell->geoLocationView());

    // The marker is set on the cell and not taken from the message, so it is cleared by its own
    // call before the next tweet is bound.
    cell->setMarker(false);
    auto second = tweet("90", "plain", "Just words");
    second->setReplyType(QMBRMessage::ReplyTypeDirectMessage);
    cell->updateCell(QMBRStatus::initWithMessage(second), false);
    EXPECT_TRUE(tiles(*cell).empty());
    EXPECT_FALSE(cell->embeddedView());
    EXPECT_FALSE(cell->starView());
    EXPECT_FALSE(cell->verifiedView());
    EXPECT_FALSE(cell->geoLocationView());
    EXPECT_FALSE(cell->smallReplyButton());  // a direct message has no quick buttons
    EXPECT_EQ(cell->textView()->text(), "Just words");
    // The first tweet was tinted as the user's own. The cell was made as an even row, and a direct
    // message has no tint, so the plain even background has to return.
    EXPECT_EQ(cell->statusContentView()->backgroundColor(), QMBRColors::instance().evenBackground());
    auto ctx = draw(*cell);
    // Parts of strings match too, so "star" or "quoted" would be found inside any longer drawn
    // text. The second tweet's own words contain none of these.
    for (const char* gone : {"star", "fan", "retweeted by", "quoted", "Pictures"})
        EXPECT_FALSE(ctx.drewString(gone)) << gone;
    EXPECT_TRUE(ctx.drewString("plain"));
    EXPECT_TRUE(ctx.where([](const kit::DrawOp& op) { return op.image == QMBRStatusAltCellView::markerImage(); })
                    .empty());
    EXPECT_EQ(cell->accessibilityLabel().rfind("@plain: Just words", 0), 0u);
}

TEST_F(StatusAltCellTest, TimelineLinksOffDrawsTheTextInTheContentViewAndDropsTheTextView) {
    auto cell = cellFor(tweet("95", "jo", "Drawn by the row"));
    ASSERT_TRUE(cell->textView());
    // The setting changes under a living cell, and binding the same status again is enough to
    // remove the text view.
    settings({{"autoLink", 0}});
    cell->updateCell(cell->status(), true);
    EXPECT_FALSE(cell->textView());
    auto ctx = draw(*cell);
    const auto* text = ctx.findText("Drawn by the row");
    ASSERT_NE(text, nullptr);
    // Drawn as one block by the content view, where the text view produces separate runs. The
    // origin is the same in both cases, so the text does not jump when the setting changes.
    EXPECT_EQ(text->kind, kit::DrawOp::Kind::Text);
    EXPECT_EQ(text->userRect.origin, (kit::Point{60, 8 + 21}));
}

TEST_F(StatusAltCellTest, MarkerAndUserColourBarAreDrawn) {
    settings({{"showMarker", 1}});
    auto cell = cellFor(tweet("96", "kim", "marked"));
    // The row's own flag is given together with the showMarker setting.
    cell->setMarker(true);
    cell->updateColorGroup(Color::rgb8(200, 10, 10));
    auto ctx = draw(*cell);
    const auto marker = ctx.where([](const kit::DrawOp& op) {
        return op.kind == kit::DrawOp::Kind::Image && op.image == QMBRStatusAltCellView::markerImage();
    });
    ASSERT_EQ(marker.size(), 1u);
    // The drawn ribbon from the resources, at its own size.
    ASSERT_TRUE(marker[0].image);
    // 15 by 19 pixels for a rectangle of 15 by 19 points, so the ribbon is drawn without scaling.
    EXPECT_EQ(marker[0].image->pixelWidth(), 15);
    EXPECT_EQ(marker[0].image->pixelHeight(), 19);
    EXPECT_EQ(marker[0].userRect, Rect(940 - 15, 0, 15, 19));
    // The marker moves the time to 830, just as a favourite's star does, since both sit in the
    // same corner.
    EXPECT_EQ(ctx.findText(QMBRExtended::descriptionWithQMBRStyleShort2(*cell->status()->message()->timestamp()))
                  ->userRect.origin.x,
              940 - 30 - 80);
    const auto bar = ctx.fillsOfColor(Color::rgb8(200, 10, 10));
    ASSERT_EQ(bar.size(), 1u);
    // The bar has a fixed height of 1000 instead of the row's 400, so it reaches the bottom of
    // this row without knowing its height.
    EXPECT_EQ(bar[0].userRect, Rect(0, 0, 3, 1000));
}

}  // namespace

// ---- drawn in pixels ----

namespace {

// Every preview gets a plain blue picture at once.
class BlueLoader : public PreviewImageLoader {
public:
    // Calls back before it returns, so a tile has its picture as soon as it asks. The blue is the
    // exact value that the pixel test looks for in the middle of the tiles.
    void loadImage(const std::string&, std::function<void(std::shared_ptr<kit::Image>, bool)> completion) override {
        completion(solid(0xFF2060E0), true);
    }
    void downloadImage(const std::string&, const std::string&,
                       std::function<void(std::shared_ptr<kit::Image>)> completion) override {
        completion(solid(0xFF2060E0));
    }
    // Builds an opaque square, with the alpha in the top byte of the colour, so a fully covered
    // pixel shows exactly the given value.
    static std::shared_ptr<kit::Image> solid(uint32_t argb, int side = 64) {
        auto image = kit::Image::blank(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) image->setPixel(x, y, argb);
        return image;
    }
};

// Written next to the test binary (the build folder) for people to look at; never compared.
void keepScreenshot(const kit::CairoContext& ctx, const std::string& name) {
    const char* dir = std::getenv("CORVANA_SCREENSHOTS");
    // Without the environment variable the pictures go to a folder under the current directory,
    // which depends on where the tests are started.
    const std::filesystem::path folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::error_code ec;
    // This form reports an error instead of throwing, and a folder that already exists is no
    // error. If the folder could not be made, the failed write below shows it.
    std::filesystem::create_directories(folder, ec);
    EXPECT_TRUE(ctx.writePNG((folder / name).string())) << folder;
}

}  // namespace

// A full row (fetched round avatar, two landscape tiles, a quoted tweet, a hashtag, an emoji, the
// time "10m", quick buttons) drawn into pixels in the light and the dark theme: avatars and tiles are
// cut round, the avatars carry their rings, and the quick buttons show their glyphs.
TEST_F(StatusAltCellTest, RowInPixelsHasRoundAvatarsAndTilesWithRingsAndVisibleQuickButtons) {
    // The loader is shared by all preview views, so it is installed before the first cell is made
    // and taken out at the end of the test.
    PreviewImageView::setImageLoader(std::make_shared<BlueLoader>());
    const std::string avatarUrl = "https://pbs.twimg.com/profile_images/1/green_normal.png";
    const auto green = BlueLoader::solid(0xFF20A040, 96)->pngData();
    // The avatar is placed in the icon cache under its address beforehand, so the row can take it
    // from there without fetching anything.
    QMBRIconContainer::writeAsCacheFileForURL(avatarUrl, QMBRIconContainer::Data(green.begin(), green.end()));

    struct Theme {
        int theme;
        const char* file;
    } themes[] = {{7, "row-light.png"}, {8, "row-dark.png"}};
    for (const auto& t : themes) {
        SCOPED_TRACE(t.file);
        settings({{"uiThemeUse", t.theme}, {"avatarStyles", 1}, {"inlinePhotosint", 5}, {"quotedTweets", 1},
                  {"relativeTime", 2}});
        // Drops the icons held from the light pass, so the dark pass has to prepare its avatar
        // under its own theme and ring colour.
        QMBRIconRepository::resetInstance();
        auto quoted = tweet("80", "quoted", "The quoted tweet, with its own author");
        // The escapes are the UTF-8 bytes of one emoji. The space after them also ends the last
        // escape, which would otherwise take in any hex digits that follow.
        auto m = tweet("81", "kim", "Sunset at the pier #tag \xF0\x9F\x98\x80 and 2 more photos");
        // 600 seconds, which the relative time style set above has to show as "10m".
        m->setTimestamp(kit::Date(kit::Date::now().timeIntervalSince1970() - 600));
        m->setProfile_image_url(avatarUrl);
        m->setMedia({"https://pbs.twimg.com/media/a.jpg", "https://pbs.twimg.com/media/b.jpg"});
        m->setEmbeddedStatusId("80");
        m->setQt(quoted);
        auto cell = cellFor(m, true, 520);
        ASSERT_TRUE(cell->embeddedView());
        ASSERT_EQ(tiles(*cell).size(), 2u);
        ASSERT_TRUE(cell->smallReplyButton());
        // On screen, as a row is: a preview out of the window lets its picture go.
        showInWindow(cell);
        // Lets queued work, such as the preparation of pictures, finish before the row is
        // rendered.
        kit::RunLoop::main().runUntilIdle();

        // One pixel for each point, so view frames can be used directly as pixel positions below.
        kit::CairoContext ctx(cell->frame().width(), cell->frame().height());
        cell->display(ctx);
        keepScreenshot(ctx, t.file);

        // Antialiasing may leave a pixel a step off its colour.
        auto near = [](uint32_t a, uint32_t b) {
            // Compares the four channels one at a time and allows a difference of up to 8: 0xFF
            // against 0xF7 still passes, 0xF6 does not. Opaque centres are compared exactly
            // instead.
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 8) return false;
            return true;
        };
        const auto& colors = QMBRColors::instance();
        const uint32_t ring = QMBRStatusAltCell::avatarRingColor().argb();
        EXPECT_EQ(ring, t.theme == 8 ? colors.navBarBackgroundColor()->argb() : 0xFFFFFFFFu);
        // Taken at (2, 3), outside the avatar that begins at (4, 6), so it shows the bare row in
        // whichever theme is active.
        const uint32_t background = ctx.pixelAt(2, 3);
        // Avatar (4, 6, 48, 48), round with a 2-pt ring.
        EXPECT_EQ(ctx.pixelAt(5, 7), background) << "the avatar's corner is cut";
        // x 28 is the middle of the avatar, 4 + 24, and y 7 is the second pixel row of its ring.
        // The check after it, at (28, 30), is the exact centre and has to be pure green.
        EXPECT_PRED2(near, ctx.pixelAt(28, 7), ring);
        EXPECT_EQ(ctx.pixelAt(28, 30), 0xFF20A040u);
        // Landscape tiles, corner radius 10.
        for (const auto& tile : tiles(*cell)) {
            const kit::Rect f = tile->frame();
            // One pixel in from the corner lies outside a rounding of radius 10, so the picture's
            // blue must not appear there.
            EXPECT_NE(ctx.pixelAt(int(f.minX()) + 1, int(f.minY()) + 1), 0xFF2060E0u);
            EXPECT_EQ(ctx.pixelAt(int(f.center().x), int(f.center().y)), 0xFF2060E0u);
        }
        // The quoted box: rounded, its avatar round with a 1-pt ring.
        const kit::Rect box = cell->embeddedView()->frame();
        const uint32_t boxFill = cell->embeddedView()->backgroundColor()->argb();
        EXPECT_NE(ctx.pixelAt(int(box.minX()), int(box.minY())), boxFill);
        // This point lies inside the rounded corner and to the right of the short quoted text, so
        // nothing but the box's fill should be there.
        EXPECT_EQ(ctx.pixelAt(int(box.maxX()) - 20, int(box.minY()) + 20), boxFill);
        // The quoted avatar starts 5 points in from the box's corner. Its ring is one pixel thick,
        // so the sample is taken on the very top row, 16 pixels along.
        const int ax = int(box.minX()) + 5, ay = int(box.minY()) + 5;
        EXPECT_PRED2(near, ctx.pixelAt(ax + 16, ay), ring);
        EXPECT_EQ(ctx.pixelAt(ax + 1, ay + 1), boxFill) << "the quoted avatar's corner is cut";
        // Each quick button puts ink of the theme's glyph colour on the row.
        const uint32_t ink = (t.theme == 8 ? Color::whiteColor() : Color::darkGrayColor()).argb();
        for (const auto& button : {cell->smallReplyButton(), cell->smallRetweetButton(), cell->smallLikeButton()}) {
            const kit::Rect f = button->frame();
            // Counts matching pixels over the whole button, because the exact shape of a glyph is
            // not fixed here. More than 10 are wanted, so a few stray pixels of the same colour do
            // not pass for a glyph.
            int inked = 0;
            for (int y = int(f.minY()); y < int(f.maxY()); ++y)
                for (int x = int(f.minX()); x < int(f.maxX()); ++x) inked += near(ctx.pixelAt(x, y), ink);
            EXPECT_GT(inked, 10) << button->accessibilityLabel();
        }
        // Words cannot be read back from pixels, so the row is displayed once more into a
        // recording to check the time.
        auto recording = draw(*cell);
        EXPECT_TRUE(recording.drewString("10m"));
    }
    PreviewImageView::setImageLoader(nullptr);
}

// Rows build their subviews once they have an owner, so they are made only through their factories:
// no constructor is reachable without the class's own key, and no one else can make that key.
static_assert(!std::is_constructible_v<QMBRStatusAltCell, bool, bool>);
// Without this the check on the cell would mean little: if anyone could make the key, they could
// pass it to the keyed constructor themselves.
static_assert(!std::is_default_constructible_v<kit::Passkey<QMBRStatusAltCell>>);
// These conditions are judged from outside the classes and at compile time, so a constructor that
// became reachable with these arguments would stop the build before any test ran.
static_assert(!std::is_constructible_v<QMBRStatusAltCellEmbeddedView, kit::Rect>);
static_assert(!std::is_constructible_v<QMBRGapCell, kit::TableViewCellStyle, std::string>);
static_assert(!std::is_constructible_v<QMBRStatusMuffledCell, kit::TableViewCellStyle, std::string>);
static_assert(!std::is_constructible_v<QMBRCell, kit::Rect, std::string>);
