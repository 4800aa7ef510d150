#include <gtest/gtest.h>

#include "cells/HXWebViewController.h"
#include "cells/RUTweetButton.h"
#include "cells/RUTweetLabel.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/TextFrame.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "tests/kit/UITestSupport.h"

namespace drive = kit::testing;

namespace {

std::shared_ptr<QMBRStatus> tweet(const std::string& text, int32_t replyType = 0) {
    auto m = QMBRMessage::init();
    m->setScreenName("someone");
    m->setText(text);
    m->setReplyType(replyType);
    return QMBRStatus::initWithMessage(m);
}

// The owning screen: records what the sheet's entries asked for.
class Root : public RUTweetButtonRoot {
public:
    std::shared_ptr<kit::ViewController> presenter;
    std::vector<std::string> calls;
    bool image = false;
    void normalScreenTimeline() override { calls.push_back("normal"); }
    bool isImage(const std::string&) override { return image; }
    std::shared_ptr<kit::ViewController> sheetPresenter() override { return presenter; }
    void composeWithText(const std::string& t) override { calls.push_back("compose " + t); }
    void searchPhrase(const std::string& t) override { calls.push_back("search " + t); }
    void showUserTimeline(const std::string& t) override { calls.push_back("timeline " + t); }
    void showUser(const std::string& t) override { calls.push_back("user " + t); }
    void openLink(const std::string& t) override { calls.push_back("link " + t); }
    void openPhoto(const std::string& t) override { calls.push_back("photo " + t); }
};

class TweetLabelTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        QMBRColors::resetInstance();
        QMBRColors::instance().setupColors(7);
        kit::NotificationCenter::defaultCenter().reset();
        root = std::make_shared<Root>();
        root->presenter = std::make_shared<kit::ViewController>();
        show(root->presenter);
        observer = kit::NotificationCenter::defaultCenter().addObserver(this, "", [this](const kit::Notification& n) {
            if (n.name.starts_with("RUTweetLabel")) posted.push_back(n.name + " " + n.object.toString());
        });
    }
    void TearDown() override {
        observer.cancel();
        QMBRColors::resetInstance();
        UITest::TearDown();
    }
    std::shared_ptr<RUTweetLabel> label(kit::Rect frame, const std::string& text) {
        auto l = RUTweetLabel::initWithFrame(frame);
        l->label()->setFont(kit::Font::family("DejaVu Sans", 14));
        l->setStatus(tweet(text));
        l->setLinksEnabled(true);
        l->root = root;
        root->presenter->view()->addSubview(l);
        l->layoutIfNeeded();
        return l;
    }
    static std::vector<std::shared_ptr<RUTweetButton>> buttons(const RUTweetLabel& l) {
        std::vector<std::shared_ptr<RUTweetButton>> out;
        for (const auto& v : l.subviews())
            if (auto b = std::dynamic_pointer_cast<RUTweetButton>(v)) out.push_back(b);
        return out;
    }
    static std::vector<std::string> titles(const RUTweetLabel& l) {
        std::vector<std::string> out;
        for (const auto& b : buttons(l)) out.push_back(b->titleForState(kit::ControlState::Normal));
        return out;
    }

    std::shared_ptr<Root> root;
    kit::Token observer;
    std::vector<std::string> posted;
};

TEST_F(TweetLabelTest, EveryLinkGetsAButtonOverItsText) {
    auto l = label(kit::Rect(0, 0, 900, 40), "hi @anna see #tag and http://x.org/a. ok");
    // Mentions, then hashtags, then web links; the sentence's full stop is not part of the link.
    EXPECT_EQ(titles(*l), (std::vector<std::string>{"@anna", "#tag", "http://x.org/a"}));
    const auto font = l->label()->font();
    const auto bs = buttons(*l);
    const double single = kit::TextFrame::sizeOfText("hi", font).height;
    for (const auto& b : bs) {
        const std::string t = b->titleForState(kit::ControlState::Normal);
        const auto size = kit::TextFrame::sizeOfText(t, font);
        EXPECT_EQ(b->frame().width(), size.width + 6) << t;
        EXPECT_EQ(b->frame().origin.y, std::ceil(20 - single / 2)) << "one line, centred in the label";
    }
    EXPECT_EQ(bs[0]->frame().origin.x, kit::TextFrame::sizeOfText("hi ", font).width - 3);
    EXPECT_LT(bs[0]->frame().origin.x, bs[1]->frame().origin.x);
    EXPECT_LT(bs[1]->frame().origin.x, bs[2]->frame().origin.x);

    // Layout rebuilds the buttons rather than adding more; turning links off removes them.
    l->setNeedsLayout();
    l->layoutIfNeeded();
    EXPECT_EQ(buttons(*l).size(), 3u);
    l->setLinksEnabled(false);
    l->layoutIfNeeded();
    EXPECT_TRUE(buttons(*l).empty());

    auto flat = label(kit::Rect(0, 0, 0, 40), "hi @anna");
    EXPECT_TRUE(buttons(*flat).empty()) << "a label without width gets no buttons";
}

TEST_F(TweetLabelTest, LongTextsAreCutIntoLinesAtSpacesAndNewlines) {
    auto l = label(kit::Rect(0, 0, 120, 400), "first line words @one\nthen #two and more words here @three");
    const auto lines = l->cutLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].text.find('\n'), std::string::npos);
    const auto font = l->label()->font();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text);
        EXPECT_LE(kit::TextFrame::sizeOfText(lines[i].text, font).width, 120);
        EXPECT_FALSE(lines[i].text.starts_with(" ")) << "a line starts after the run of spaces";
        if (i > 0) {
            EXPECT_GT(lines[i].top, lines[i - 1].top);
        }
    }
    std::string joined;
    for (const auto& line : lines) joined += line.text;
    EXPECT_EQ(joined.find("@three"), joined.size() - 6) << "nothing is lost but the cut spaces";
    // The buttons sit on the lines that hold their links.
    for (const auto& b : buttons(*l)) {
        const std::string t = b->titleForState(kit::ControlState::Normal);
        bool onItsLine = false;
        for (const auto& line : lines)
            if (line.text.find(t) != std::string::npos && b->frame().origin.y == line.top) onItsLine = true;
        EXPECT_TRUE(onItsLine) << t;
    }
    EXPECT_EQ(titles(*l).size(), 3u);

    // A word longer than the label is cut between characters; the loop always moves on.
    auto narrow = label(kit::Rect(0, 0, 30, 400), "abcdefghijklmnop");
    EXPECT_GT(narrow->cutLines().size(), 2u);
}

TEST_F(TweetLabelTest, TappedButtonPostsEveryMatchStartingWithItsTitle) {
    auto l = label(kit::Rect(0, 0, 900, 40), "@ann and @anna met at http://x.org");
    auto bs = buttons(*l);
    ASSERT_EQ(bs.size(), 3u);
    ASSERT_TRUE(drive::tap(*bs[0]));
    EXPECT_EQ(posted, (std::vector<std::string>{"RUTweetLabelURLNotification @ann",
                                                "RUTweetLabelURLNotification @anna"}));
    posted.clear();
    l->isLocal = true;
    ASSERT_TRUE(drive::tap(*bs[2]));
    EXPECT_EQ(posted, (std::vector<std::string>{"RUTweetLabelLocalURLNotification http://x.org"}));
}

TEST_F(TweetLabelTest, ButtonColoursFollowTheRowKind) {
    auto& colors = QMBRColors::instance();
    auto l = RUTweetLabel::initWithFrame(kit::Rect(0, 0, 300, 40));
    EXPECT_EQ(l->buttonBackgroundColor(), colors.oddBackground()) << "no status";
    EXPECT_EQ(l->buttonTextColor(), kit::Color::rgb8(46, 58, 144));
    l->setStatus(tweet("@me hi", QMBRMessage::ReplyTypeReplyToMe));
    EXPECT_EQ(l->buttonBackgroundColor(), colors.replyBackground());
    EXPECT_EQ(l->buttonTextColor(), kit::Color::rgb8(133, 105, 70));
    l->setStatus(tweet("mine", QMBRMessage::ReplyTypeMine));
    EXPECT_EQ(l->buttonBackgroundColor(), colors.myPostBackground());
    EXPECT_EQ(l->buttonTextColor(), kit::Color::rgb8(39, 74, 120));
    l->disableColorize = true;
    EXPECT_EQ(l->buttonBackgroundColor(), colors.oddBackground());
    EXPECT_EQ(l->buttonTextColor(), kit::Color::rgb8(46, 58, 144));
    kit::UserDefaults::standardUserDefaults().setInteger(1, "uiThemeUse");
    EXPECT_EQ(l->buttonTextColor(), kit::Color::rgb8(221, 188, 119));
    kit::UserDefaults::standardUserDefaults().setInteger(8, "uiThemeUse");
    colors.setupColors(8);
    EXPECT_EQ(l->buttonTextColor(), kit::Color::rgb8(147, 157, 170));

    // The label underneath stays white.
    l->setBackgroundColor(kit::Color::redColor());
    EXPECT_EQ(l->label()->backgroundColor(), kit::Color::whiteColor());

    // A retweet's buttons come from the retweeted text.
    auto rt = tweet("RT wrapper");
    rt->message()->setRt(tweet("inner @bob")->message());
    auto r = label(kit::Rect(0, 0, 900, 40), "");
    r->setStatus(rt);
    r->layoutIfNeeded();
    EXPECT_EQ(titles(*r), std::vector<std::string>{"@bob"});
}

TEST_F(TweetLabelTest, HoldOfPointSevenSecondsOffersTheSheetInsteadOfTheTap) {
    auto l = label(kit::Rect(0, 0, 900, 40), "@anna #tag http://x.org/p");
    auto bs = buttons(*l);
    ASSERT_EQ(bs.size(), 3u);

    ASSERT_TRUE(drive::longPress(*bs[0], clock, 0.6));
    EXPECT_FALSE(drive::presentedAlert(*window));
    EXPECT_EQ(posted.size(), 1u) << "a shorter hold is a tap";

    posted.clear();
    ASSERT_TRUE(drive::longPress(*bs[0], clock, 0.7));
    EXPECT_TRUE(posted.empty()) << "the lift after the hold does not tap";
    auto sheet = drive::presentedAlert(*window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "@anna");
    std::vector<std::string> entries;
    for (const auto& a : sheet->actions()) entries.push_back(a.title);
    EXPECT_EQ(entries, (std::vector<std::string>{"Go to User", "User's timeline", "User's @mentions", "Cancel"}));
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Go to User"));
    EXPECT_EQ(root->calls, (std::vector<std::string>{"normal", "user anna"}));

    struct Case {
        size_t button;
        bool image, readLater;
        std::vector<std::string> entries;
        std::string choose, call;
    };
    const std::vector<Case> cases = {
        {1, false, false, {"Search", "Cancel"}, "Search", "search #tag"},
        {2, false, false, {"Open Link", "Post Link", "Cancel"}, "Post Link", "compose http://x.org/p"},
        {2, false, true, {"Open Link", "Read Later", "Post Link", "Cancel"}, "Open Link", "link http://x.org/p"},
        {2, true, true, {"Open Photo", "Post Link", "Cancel"}, "Open Photo", "photo http://x.org/p"},
        {0, false, false, {"Go to User", "User's timeline", "User's @mentions", "Cancel"}, "User's timeline",
         "timeline anna"},
        {0, false, false, {"Go to User", "User's timeline", "User's @mentions", "Cancel"}, "User's @mentions",
         "search @anna"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choose);
        root->calls.clear();
        root->image = c.image;
        if (c.readLater) {
            kit::UserDefaults::standardUserDefaults().setObject(kit::Value("reader"), "instaPaperUser");
        } else {
            kit::UserDefaults::standardUserDefaults().removeObjectForKey("instaPaperUser");
        }
        bs[c.button]->showMenu();
        auto s = drive::presentedAlert(*window);
        ASSERT_TRUE(s);
        std::vector<std::string> got;
        for (const auto& a : s->actions()) got.push_back(a.title);
        EXPECT_EQ(got, c.entries);
        ASSERT_TRUE(drive::chooseAlertAction(*window, c.choose));
        EXPECT_EQ(root->calls, (std::vector<std::string>{"normal", c.call}));
    }
}

TEST_F(TweetLabelTest, WebScreenLoadsItsAddressAndDoneDismissesIt) {
    auto web = HXWebViewController::init();
    web->setUrl("https://example.org/a");
    auto nav = kit::NavigationController::initWithRootViewController(web);
    ASSERT_TRUE(root->presenter->presentViewController(nav, false));
    web->view();
    ASSERT_TRUE(web->webView());
    EXPECT_EQ(kit::RecordingWebEngine::of(*web->webView())->loadedUrls(), std::vector<std::string>{"https://example.org/a"});
    web->setUrl("https://example.org/b");
    EXPECT_EQ(kit::RecordingWebEngine::of(*web->webView())->loadedUrls().back(), "https://example.org/b");

    auto done = web->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(done);
    done->sendAction();
    clock.advance(1);
    EXPECT_FALSE(root->presenter->presentedViewController());
}

}  // namespace
