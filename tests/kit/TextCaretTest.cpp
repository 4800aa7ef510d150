#include <gtest/gtest.h>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/TextFrame.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "tests/kit/UITestSupport.h"

using namespace kit;

namespace {

class TextCaretTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        text = TextView::make(Rect(10, 10, 300, 200));
        text->setEditable(true);
        text->setFont(font);
        text->setTextContainerInset({4, 6, 4, 6});
        text->setTintColor(Color::rgb8(0, 0, 255));
        window->addSubview(text);
    }
    static double widthOf(const std::string& s, const Font& f) {
        return TextFrame(s, f, TextFrame::kUnlimited).size().width;
    }
    // The caret's colour where the view draws it, or 0 when it draws none there.
    static bool caretDrawnAt(View& view, Rect caret) {
        CairoContext ctx(view.bounds().width(), view.bounds().height());
        view.display(ctx);
        return ctx.pixelAt(int(caret.minX() + 1), int(caret.minY() + caret.height() / 2)) == 0xFF0000FFu;
    }
    Font font = Font::systemFont(16);
    std::shared_ptr<TextView> text;
};

}  // namespace

// The caret follows the selection through lines: at the end, moved back over a line break, over a
// whole emoji in one step, and to the start.
TEST_F(TextCaretTest, CaretStandsWhereTypingGoesAndTheArrowsMoveIt) {
    text->setText("hello\nwo\xF0\x9F\x98\x80");  // "wo" and one emoji, two UTF-16 units
    ASSERT_TRUE(text->becomeFirstResponder());
    const double line = font.lineHeight();
    Rect caret = text->caretRect();
    EXPECT_NEAR(caret.minX(), 6 + widthOf("wo\xF0\x9F\x98\x80", font), 1);
    EXPECT_NEAR(caret.minY(), 4 + line, 2);
    EXPECT_TRUE(caretDrawnAt(*text, caret));

    text->moveCaret(false);  // over the emoji at once
    EXPECT_EQ(text->selectedRange().location, 8u);
    EXPECT_NEAR(text->caretRect().minX(), 6 + widthOf("wo", font), 1);
    text->moveCaret(false);
    text->moveCaret(false);
    EXPECT_EQ(text->selectedRange().location, 6u);
    EXPECT_NEAR(text->caretRect().minX(), 6, 1);  // the start of the second line
    text->moveCaret(false);
    EXPECT_EQ(text->selectedRange().location, 5u);
    EXPECT_NEAR(text->caretRect().minX(), 6 + widthOf("hello", font), 1);
    EXPECT_NEAR(text->caretRect().minY(), 4, 2);
    for (int i = 0; i < 8; ++i) text->moveCaret(false);
    EXPECT_EQ(text->selectedRange().location, 0u);
    text->insertText("X");
    EXPECT_EQ(text->text(), "Xhello\nwo\xF0\x9F\x98\x80");

    // After a closing line break the caret starts the empty line below.
    text->setText("one\n");
    EXPECT_NEAR(text->caretRect().minX(), 6, 1);
    EXPECT_NEAR(text->caretRect().minY(), 4 + line, 2);
    // An arrow collapses a selection to its side.
    text->setText("abcdef");
    text->setSelectedRange({1, 3});
    text->moveCaret(true);
    EXPECT_EQ(text->selectedRange(), (utf16::Range{4, 0}));
}

// Only the view being edited shows a caret; a click in it moves the caret there.
TEST_F(TextCaretTest, OnlyTheEditedViewShowsItAndAClickPlacesIt) {
    text->setText("hello world");
    const Rect atEnd = text->caretRect();
    EXPECT_FALSE(caretDrawnAt(*text, atEnd));
    ASSERT_TRUE(kit::testing::tap(*text, Point(50, 50)));  // first click: editing starts
    ASSERT_TRUE(text->isFirstResponder());
    EXPECT_TRUE(caretDrawnAt(*text, atEnd));

    const double afterHello = 6 + widthOf("hello", font);
    ASSERT_TRUE(kit::testing::tap(*text, Point(afterHello + 1, 4 + font.lineHeight() / 2)));
    EXPECT_EQ(text->selectedRange().location, 5u);
    EXPECT_TRUE(caretDrawnAt(*text, text->caretRect()));
    EXPECT_FALSE(caretDrawnAt(*text, atEnd));

    auto field = TextField::make(Rect(10, 250, 200, 30));
    field->setFont(font);
    field->setTintColor(Color::rgb8(0, 0, 255));
    field->setText("find");
    window->addSubview(field);
    EXPECT_FALSE(caretDrawnAt(*field, field->caretRect()));
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_NEAR(field->caretRect().minX(), widthOf("find", font), 1);
    EXPECT_TRUE(caretDrawnAt(*field, field->caretRect()));
    EXPECT_FALSE(caretDrawnAt(*text, text->caretRect()));  // editing moved to the field
}
