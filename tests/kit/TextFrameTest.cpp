#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/graphics/TextFrame.h"

using kit::AttributedString;
using kit::Font;
using kit::Point;
using kit::Rect;
using kit::TextFrame;
namespace utf16 = kit::utf16;

namespace {

// UTF-16: H0 i1 _2 😀3-4 _5 日6 本7 語8 _9 o10 k11 (12 units).
const std::string kMixed = "Hi \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ok";
const Font kSans = Font::family("DejaVu Sans", 15);

Point centre(const Rect& r) { return r.center(); }

}  // namespace

TEST(TextFrame, OneLineWithEmojiAndCJKAnswersInUtf16Offsets) {
    TextFrame frame(kMixed, kSans, TextFrame::kUnlimited);
    ASSERT_EQ(frame.lineCount(), 1);
    EXPECT_EQ(frame.lines()[0].range, (utf16::Range{0, 12}));

    auto emoji = frame.rectsForRange({3, 2});
    ASSERT_EQ(emoji.size(), 1u);
    auto cjk = frame.rectsForRange({6, 3});
    ASSERT_EQ(cjk.size(), 1u);
    // Droid Sans Fallback ideographs are one em wide.
    EXPECT_NEAR(cjk[0].width(), 45, 0.01);
    EXPECT_GT(cjk[0].minX(), emoji[0].maxX());
    // Half a surrogate pair selects the whole emoji.
    EXPECT_EQ(frame.rectsForRange({4, 1}), emoji);
    EXPECT_TRUE(frame.rectsForRange({4, 0}).empty());
    EXPECT_TRUE(frame.rectsForRange({40, 3}).empty());

    struct Case {
        double x;
        size_t index;
    } cases[] = {
        {centre(emoji[0]).x, 3},
        {cjk[0].minX() + 1, 6},
        {cjk[0].minX() + 22.5, 7},
        {cjk[0].maxX() - 1, 8},
        {0.5, 0},
        {frame.size().width + 5, utf16::NotFound},
    };
    const double y = frame.lines()[0].rect.center().y;
    for (const auto& c : cases) EXPECT_EQ(frame.characterIndexAtPoint({c.x, y}), c.index) << c.x;
    EXPECT_EQ(frame.characterIndexAtPoint({1, frame.size().height + 3}), utf16::NotFound);

    // Carets fall on the nearer character boundary, never inside the emoji's pair.
    EXPECT_EQ(frame.caretIndexAtPoint({emoji[0].minX() + 2, y}), 3u);
    EXPECT_EQ(frame.caretIndexAtPoint({emoji[0].maxX() - 2, y}), 5u);
    EXPECT_EQ(frame.caretIndexAtPoint({cjk[0].minX() + 10, y}), 7u);
    EXPECT_EQ(frame.caretIndexAtPoint({1000, 1000}), 12u);
    EXPECT_EQ(frame.caretIndexAtPoint({-5, -5}), 0u);
}

TEST(TextFrame, WrapsByWordsIntoStackedLinesThatCoverTheText) {
    const std::string text = "The quick brown fox jumps over the lazy dog \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC";
    TextFrame frame(text, kSans, 120);
    ASSERT_GT(frame.lineCount(), 2);
    size_t next = 0;
    double y = 0;
    for (const auto& line : frame.lines()) {
        EXPECT_EQ(line.range.location, next);
        EXPECT_DOUBLE_EQ(line.rect.minY(), y);
        EXPECT_LE(line.rect.width(), 120.0);
        EXPECT_GT(line.baseline, line.rect.minY());
        EXPECT_LT(line.baseline, line.rect.maxY());
        next = line.range.end();
        y = line.rect.maxY();
    }
    EXPECT_EQ(next, utf16::length(text));
    EXPECT_DOUBLE_EQ(frame.size().height, y);
    // Words are not split: the second line starts at the start of a word.
    const size_t second = frame.lines()[1].range.location;
    EXPECT_EQ(text[utf16::utf8Offset(text, second) - 1], ' ');
    // The first character of each line is under a point at its left edge.
    for (const auto& line : frame.lines())
        EXPECT_EQ(frame.characterIndexAtPoint({line.rect.minX() + 1, line.rect.center().y}), line.range.location);
    // A range across a line break gives one box per line.
    EXPECT_EQ(frame.rectsForRange({second - 2, 4}).size(), 2u);
    // A newline ends a line and belongs to it.
    TextFrame two("ab\ncd", kSans, TextFrame::kUnlimited);
    ASSERT_EQ(two.lineCount(), 2);
    EXPECT_EQ(two.lines()[0].range, (utf16::Range{0, 3}));
    EXPECT_EQ(two.lines()[1].range, (utf16::Range{3, 2}));
}

// Han draws from the CJK family even where a Korean font (which also holds Han) is installed;
// Hangul, which the CJK family lacks, falls back past it to a face that has it.
TEST(TextFrame, HanDrawsFromTheCJKFamilyAndHangulFromAFaceThatHasIt) {
    AttributedString text("\xE4\xBD\xA0\xE5\xA5\xBD \xEC\x95\x88\xEB\x85\x95", kSans, kit::Color::blackColor());
    TextFrame frame(text, TextFrame::kUnlimited);
    std::string han, hangul;
    for (const auto& run : frame.runs()) {
        if (run.utf16Location == 0) han = run.font.installedFamily();
        if (run.utf16Location <= 3 && 3 < run.utf16Location + run.utf16Length) hangul = run.font.installedFamily();
    }
    EXPECT_EQ(han, kit::kCJKFamily);
    EXPECT_NE(hangul, "");
    EXPECT_NE(hangul, kit::kCJKFamily);
    EXPECT_NE(hangul, "DejaVu Sans");
}

TEST(TextFrame, RunsCarryAttributesAndTheFaceThatDrewThem) {
    AttributedString text(kMixed, kSans, kit::Color::blackColor());
    text.setColor({6, 3}, kit::Color::redColor());
    text.setUnderline({10, 2});
    text.setFont({0, 2}, Font::family("DejaVu Sans", 15, kit::FontWeight::Bold));
    TextFrame frame(text, TextFrame::kUnlimited);

    std::string joined;
    for (const auto& run : frame.runs()) joined += run.text;
    EXPECT_EQ(joined, kMixed);
    auto runAt = [&](size_t index) -> const kit::TextRun& {
        for (const auto& run : frame.runs())
            if (index >= run.utf16Location && index < run.utf16Location + run.utf16Length) return run;
        throw std::runtime_error("no run");
    };
    EXPECT_EQ(runAt(0).font.weight(), kit::FontWeight::Bold);
    EXPECT_EQ(runAt(2).font.weight(), kit::FontWeight::Regular);
    EXPECT_EQ(runAt(3).font.fontName(), "AppleColorEmoji");
    EXPECT_EQ(runAt(3).utf16Length, 2u);
    EXPECT_EQ(runAt(7).font.installedFamily(), "Droid Sans Fallback");
    EXPECT_EQ(runAt(7).color, kit::Color::redColor());
    EXPECT_EQ(runAt(7).utf16Location, 6u);
    EXPECT_EQ(runAt(9).color, kit::Color::blackColor());
    EXPECT_TRUE(runAt(11).underline);
    EXPECT_FALSE(runAt(9).underline);

    // Drawn into a recording: one text run each, moved to the origin.
    kit::RecordingContext rec;
    frame.draw(rec, {100, 50});
    ASSERT_EQ(rec.operations().size(), frame.runs().size());
    EXPECT_EQ(rec.joinedText(), kMixed);
    const kit::DrawOp* red = rec.findText("\xE6\x97\xA5");
    ASSERT_TRUE(red);
    EXPECT_EQ(red->kind, kit::DrawOp::Kind::TextRun);
    EXPECT_EQ(red->color, kit::Color::redColor());
    EXPECT_EQ(red->rect, frame.rectsForRange({6, 3})[0].offsetBy(100, 50));
}

TEST(TextFrame, LimitedLinesEndInAnEllipsisThatStandsForTheRest) {
    const std::string text = "a long line that will certainly not fit in the width";
    TextFrame frame(text, kSans, 120, kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail, 1);
    ASSERT_EQ(frame.lineCount(), 1);
    const auto& last = frame.runs().back();
    EXPECT_EQ(last.text, "\xE2\x80\xA6");
    EXPECT_EQ(last.utf16Location + last.utf16Length, utf16::length(text));
    EXPECT_LE(frame.size().width, 120.0);
    // Without truncation a line limit just drops the lines beyond it.
    TextFrame clipped(text, kSans, 120, kit::TextAlignment::Left, kit::LineBreakMode::WordWrap, 2);
    EXPECT_EQ(clipped.lineCount(), 2);
    EXPECT_LT(clipped.lines()[1].range.end(), utf16::length(text));

    // Centred lines sit in the middle of the width.
    TextFrame centred("mid", kSans, 200, kit::TextAlignment::Center);
    const Rect& r = centred.lines()[0].rect;
    EXPECT_NEAR(r.minX() + r.width() / 2, 100, 0.5);
    // Empty text lays out to nothing to hit.
    TextFrame empty("", kSans, 100);
    EXPECT_EQ(empty.size().width, 0);
    EXPECT_EQ(empty.characterIndexAtPoint({0, 1}), utf16::NotFound);
    EXPECT_EQ(empty.caretIndexAtPoint({10, 1}), 0u);
}

// Digits, "#" and "*" exist in the colour-emoji font too (as keycap bases); they must still come
// from the text's own family, while real emoji sequences draw from the colour font, in colour.
TEST(TextFrame, DigitsAndHashDrawInTheTextFamilyAndOnlyEmojiInTheColourFont) {
    const std::string text = "10m #tag *5 \xF0\x9F\x98\x80 \xE2\x9D\xA4\xEF\xB8\x8F";  // 😀 ❤️
    for (const Font& font : {kSans, Font::family("DejaVu Serif", 15, kit::FontWeight::Bold)}) {
        SCOPED_TRACE(font.installedFamily());
        TextFrame frame(text, font, TextFrame::kUnlimited);
        for (const auto& run : frame.runs()) {
            SCOPED_TRACE(run.text);
            const bool emoji = run.text.find("\xF0\x9F\x98\x80") != std::string::npos ||
                               run.text.find("\xE2\x9D\xA4") != std::string::npos;
            if (emoji)
                EXPECT_EQ(run.font.fontName(), "AppleColorEmoji");
            else
                EXPECT_EQ(run.font.installedFamily(), font.installedFamily());
        }
    }

    // In pixels: black text stays grey, the emoji brings colour.
    auto chroma = [](const kit::CairoContext& ctx) {
        int worst = 0, inked = 0;
        for (int y = 0; y < ctx.pixelHeight(); ++y)
            for (int x = 0; x < ctx.pixelWidth(); ++x) {
                const uint32_t p = ctx.pixelAt(x, y);
                if ((p >> 24) < 128) continue;
                ++inked;
                const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                worst = std::max({worst, std::abs(r - g), std::abs(g - b), std::abs(r - b)});
            }
        return std::pair{worst, inked};
    };
    kit::CairoContext plain(200, 30);
    plain.drawText("10m #tag", Point{2, 2}, kSans, kit::Color::blackColor());
    auto [plainChroma, plainInk] = chroma(plain);
    EXPECT_GT(plainInk, 40);
    EXPECT_LE(plainChroma, 8);
    kit::CairoContext emoji(60, 30);
    emoji.drawText("\xF0\x9F\x98\x80", Point{2, 2}, kSans, kit::Color::blackColor());
    auto [emojiChroma, emojiInk] = chroma(emoji);
    EXPECT_GT(emojiInk, 40);
    EXPECT_GT(emojiChroma, 60);
}

// A frame draws its runs from the glyphs its own layout shaped; each run shaped again on its own
// (as a run without kept glyphs is drawn) must land on the same pixels: same places, same
// baselines, right-to-left, fallback faces, colour emoji and elided lines alike. A justified line
// is the exception: its widened spaces live only in the layout's glyphs, so it must reach the width.
TEST(TextFrame, RunsDrawnFromTheirKeptGlyphsMatchTheRunsShapedAgain) {
    AttributedString mixed(kMixed + " \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D end", kSans);  // Hebrew in the middle
    mixed.setColor({0, 2}, kit::Color::rgb(0.8, 0.1, 0.1));
    mixed.setFont({10, 2}, Font::family("DejaVu Serif", 19, kit::FontWeight::Bold));
    const std::vector<TextFrame> frames = [&] {
        std::vector<TextFrame> out;
        out.emplace_back(mixed, 140);
        out.emplace_back("a long line that will certainly not fit in the width", kSans, 120,
                         kit::TextAlignment::Right, kit::LineBreakMode::TruncateTail, 1);
        return out;
    }();
    for (const TextFrame& frame : frames) {
        SCOPED_TRACE(frame.text().string());
        ASSERT_FALSE(frame.runs().empty());
        kit::CairoContext kept(160, 160), shapedAgain(160, 160);
        frame.draw(kept, Point{4, 6});
        size_t withGlyphs = 0;
        for (kit::TextRun run : frame.runs()) {
            withGlyphs += run.glyphs ? 1 : 0;
            run.glyphs.reset();
            run.rect = run.rect.offsetBy(4, 6);
            run.baseline += 6;
            shapedAgain.drawTextRun(run);
        }
        EXPECT_EQ(withGlyphs, frame.runs().size());
        int differing = 0, inked = 0;
        for (int y = 0; y < kept.pixelHeight(); ++y)
            for (int x = 0; x < kept.pixelWidth(); ++x) {
                const uint32_t a = kept.pixelAt(x, y), b = shapedAgain.pixelAt(x, y);
                inked += (a >> 24) > 128;
                differing += a != b;
            }
        EXPECT_GT(inked, 100);
        EXPECT_EQ(differing, 0);
    }

    TextFrame justified("a justified paragraph of words that wraps over several lines here", kSans, 150,
                        kit::TextAlignment::Justified);
    ASSERT_GT(justified.lineCount(), 2);
    kit::CairoContext ctx(160, 160);
    justified.draw(ctx, Point{4, 6});
    const Rect first = justified.lines()[0].rect.offsetBy(4, 6);
    int rightmost = 0;
    for (int y = int(first.minY()); y < int(first.maxY()); ++y)
        for (int x = 0; x < ctx.pixelWidth(); ++x)
            if ((ctx.pixelAt(x, y) >> 24) > 128) rightmost = std::max(rightmost, x);
    EXPECT_GE(rightmost, 4 + 150 - 3);
}

// A word far wider than the frame breaks between its characters, as browsers break it, and is shaped
// in pieces of bounded length, so laying it out costs time in proportion to its length: shaped whole,
// a 100,000-character word took Pango seconds for every line it broke off. Letters with many combining
// marks sit where a piece would end, and no piece may split them.
TEST(TextFrame, AWordWiderThanTheFrameBreaksInsideItInPiecesThatKeepClustersWhole) {
    // 250 letters, then "e" with nine combining acutes: a cluster of ten units across offset 256.
    std::string unit(250, 'a');
    unit += "e";
    for (int i = 0; i < 9; ++i) unit += "\xCC\x81";
    std::string word;
    while (word.size() < 100000) word += unit;  // one byte a unit but for the marks' two
    const std::string text = "Before " + word + " after";
    const auto clusters = utf16::graphemeBoundaries(text);
    auto onClusterBoundary = [&](size_t index) { return std::binary_search(clusters.begin(), clusters.end(), index); };

    TextFrame frame(text, kSans, 300);
    ASSERT_GT(frame.lineCount(), 1000);
    size_t next = 0;
    for (const auto& line : frame.lines()) {
        ASSERT_EQ(line.range.location, next);
        ASSERT_LE(line.rect.width(), 300.0 + 1e-6) << line.range.location;
        ASSERT_TRUE(onClusterBoundary(line.range.location)) << line.range.location;
        next = line.range.end();
    }
    EXPECT_EQ(next, utf16::length(text));
    // Queries about one line look at that line: a whole-text range gives one box a line, and the
    // first character of a line deep inside the word is under its left edge.
    EXPECT_EQ(frame.rectsForRange({0, utf16::length(text)}).size(), static_cast<size_t>(frame.lineCount()));
    const auto& middle = frame.lines()[static_cast<size_t>(frame.lineCount()) / 2];
    EXPECT_EQ(frame.characterIndexAtPoint({middle.rect.minX() + 0.5, middle.rect.center().y}), middle.range.location);

    // Laid out on one line, the word is drawn as runs no longer than the shaping piece, each starting
    // and ending between clusters.
    TextFrame wide(text, kSans, TextFrame::kUnlimited);
    ASSERT_EQ(wide.lineCount(), 1);
    size_t covered = 0;
    for (const auto& run : wide.runs()) {
        EXPECT_LE(run.utf16Length, TextFrame::kLongestUnbrokenRun) << run.utf16Location;
        EXPECT_TRUE(onClusterBoundary(run.utf16Location) && onClusterBoundary(run.utf16Location + run.utf16Length))
            << run.utf16Location;
        covered += run.utf16Length;
    }
    EXPECT_EQ(covered, utf16::length(text));
    EXPECT_GT(wide.size().width, 300.0 * frame.lineCount() / 2);

    // Where the word is broken nothing is added: a line of n letters is n letters wide, with no hyphen.
    const double letter = TextFrame("W", kSans, TextFrame::kUnlimited).size().width;
    TextFrame ws(std::string(60, 'W'), kSans, 200);
    ASSERT_GT(ws.lineCount(), 3);
    for (const auto& line : ws.lines()) EXPECT_NEAR(line.rect.width(), letter * line.range.length, 0.01) << line.range.location;
}
