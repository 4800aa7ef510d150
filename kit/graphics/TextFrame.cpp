#include "kit/graphics/TextFrame.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "kit/graphics/PangoSupport.h"

namespace kit {

namespace ps = pango_support;

// ---- AttributedString ----

AttributedString::AttributedString(std::string text, Font font, Color color)
    : m_text(std::move(text)), m_length(utf16::length(m_text)), m_font(std::move(font)), m_color(color) {}

namespace {

utf16::Range clampRange(utf16::Range r, size_t length) {
    size_t loc = std::min(r.location, length);
    size_t end = r.length > length - loc ? length : loc + r.length;
    return {loc, end - loc};
}

bool inRange(const utf16::Range& r, size_t index) { return index >= r.location && index < r.end(); }

}  // namespace

void AttributedString::setFont(utf16::Range range, const Font& font) {
    range = clampRange(range, m_length);
    if (range.length) m_spans.push_back(Span{range, font, std::nullopt, std::nullopt});
}

void AttributedString::setColor(utf16::Range range, Color color) {
    range = clampRange(range, m_length);
    if (range.length) m_spans.push_back(Span{range, std::nullopt, color, std::nullopt});
}

void AttributedString::setUnderline(utf16::Range range, bool underline) {
    range = clampRange(range, m_length);
    if (range.length) m_spans.push_back(Span{range, std::nullopt, std::nullopt, underline});
}

Font AttributedString::fontAt(size_t index) const {
    Font f = m_font;
    for (const Span& s : m_spans)
        if (s.font && inRange(s.range, index)) f = *s.font;
    return f;
}

Color AttributedString::colorAt(size_t index) const {
    Color c = m_color;
    for (const Span& s : m_spans)
        if (s.color && inRange(s.range, index)) c = *s.color;
    return c;
}

bool AttributedString::underlineAt(size_t index) const {
    bool u = false;
    for (const Span& s : m_spans)
        if (s.underline && inRange(s.range, index)) u = *s.underline;
    return u;
}

// ---- TextFrame ----

// What stays of the Pango layout once it is measured: one box a user-perceived character, so
// queries need no Pango (and no lock) afterwards.
struct TextFrame::Impl {
    struct Box {
        size_t start = 0, end = 0;  // UTF-16
        double x0 = 0, x1 = 0;
        size_t line = 0;
    };
    std::vector<Box> boxes;  // in text order within each line, lines in order
    // Where each line's boxes begin in `boxes`, and one more for the end, so a query about a line
    // looks at that line's characters only.
    std::vector<size_t> lineStarts;

    std::span<const Box> boxesOfLine(size_t line) const {
        return std::span<const Box>(boxes).subspan(lineStarts[line], lineStarts[line + 1] - lineStarts[line]);
    }
};

namespace {

// UTF-16 offset of every byte offset of (valid) UTF-8 text, plus one for the end.
std::vector<size_t> utf16Map(const std::string& text) {
    std::vector<size_t> map(text.size() + 1, 0);
    size_t u = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        len = std::min(len, text.size() - i);
        for (size_t k = 0; k < len; ++k) map[i + k] = u;
        u += len == 4 ? 2 : 1;
        i += len;
    }
    map[text.size()] = u;
    return map;
}

size_t utf8Index(const std::vector<size_t>& map, size_t u16) {
    auto it = std::lower_bound(map.begin(), map.end(), u16);
    return static_cast<size_t>(it - map.begin());
}

PangoAlignment pangoAlignment(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center: return PANGO_ALIGN_CENTER;
        case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
        default: return PANGO_ALIGN_LEFT;
    }
}

bool truncates(LineBreakMode m) {
    return m == LineBreakMode::TruncateHead || m == LineBreakMode::TruncateTail || m == LineBreakMode::TruncateMiddle;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode m) {
    switch (m) {
        case LineBreakMode::TruncateHead: return PANGO_ELLIPSIZE_START;
        case LineBreakMode::TruncateMiddle: return PANGO_ELLIPSIZE_MIDDLE;
        case LineBreakMode::TruncateTail: return PANGO_ELLIPSIZE_END;
        default: return PANGO_ELLIPSIZE_NONE;
    }
}

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Pango measures the whole rest of a shaped item again each time it breaks a line inside it, so a
// word far wider than the frame would cost time in the square of its length (a 100,000-character
// word held the main thread for many seconds). Each run of text without a space longer than the
// limit is cut into pieces of at most that many UTF-16 units, between user-perceived characters, and
// each piece given its own (neutral) attribute: Pango shapes every piece as an item of its own and a
// line break re-measures one piece only. The pieces as byte ranges, in order; none for ordinary text.
std::vector<std::pair<size_t, size_t>> unbrokenRunPieces(const std::string& text, const std::vector<size_t>& map,
                                                         size_t limit) {
    std::vector<std::pair<size_t, size_t>> pieces;
    for (size_t i = 0; i < text.size();) {
        if (isSpaceByte(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isSpaceByte(text[end])) ++end;
        if (map[end] - map[i] > limit) {
            const std::vector<size_t> bounds = utf16::graphemeBoundaries(std::string_view(text).substr(i, end - i));
            size_t pieceStart = 0;  // UTF-16, from the run's start
            size_t from = i;        // bytes
            for (size_t b = 1; b < bounds.size(); ++b) {
                // Cut before the cluster that would take the piece past the limit; a single cluster
                // longer than the limit stays whole.
                if (bounds[b] - pieceStart > limit && bounds[b - 1] > pieceStart) {
                    pieceStart = bounds[b - 1];
                    const size_t cut = utf8Index(map, map[i] + pieceStart);
                    pieces.emplace_back(from, cut);
                    from = cut;
                }
            }
            pieces.emplace_back(from, end);
        }
        i = end;
    }
    return pieces;
}

std::string familyOf(PangoFont* font) {
    if (!font) return {};
    PangoFontDescription* d = pango_font_describe(font);
    const char* fam = pango_font_description_get_family(d);
    std::string out = fam ? fam : "";
    pango_font_description_free(d);
    return out;
}

}  // namespace

TextFrame::TextFrame(const AttributedString& text, double width, TextAlignment alignment, LineBreakMode lineBreak,
                     int maxLines)
    : m_impl(std::make_unique<Impl>()),
      m_text(text),
      m_width(width > 0 ? width : (std::isinf(width) ? width : 0)),
      m_alignment(alignment),
      m_lineBreak(lineBreak),
      m_maxLines(std::max(0, maxLines)) {
    layout();
}

TextFrame::TextFrame(const std::string& text, const Font& font, double width, TextAlignment alignment,
                     LineBreakMode lineBreak, int maxLines)
    : TextFrame(AttributedString(text, font), width, alignment, lineBreak, maxLines) {}

TextFrame::~TextFrame() = default;
TextFrame::TextFrame(TextFrame&&) noexcept = default;
TextFrame& TextFrame::operator=(TextFrame&&) noexcept = default;

void TextFrame::layout() {
    // Pango wants valid UTF-8; the sanitised text has the same UTF-16 offsets as kit::utf16 counts.
    const std::string text = text::sanitize(m_text.string());
    const std::vector<size_t> map = utf16Map(text);
    auto byteOf = [&](size_t u16) { return static_cast<guint>(utf8Index(map, u16)); };

    std::lock_guard guard(ps::lock());
    PangoLayout* layout = pango_layout_new(ps::context());
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    PangoFontDescription* base = ps::describe(m_text.baseFont());
    pango_layout_set_font_description(layout, base);
    pango_font_description_free(base);

    PangoAttrList* attrs = pango_attr_list_new();
    for (const AttributedString::Span& span : m_text.spans()) {
        PangoAttribute* a = nullptr;
        if (span.font) {
            PangoFontDescription* d = ps::describe(*span.font);
            a = pango_attr_font_desc_new(d);
            pango_font_description_free(d);
        } else if (span.color) {
            // Colour is drawn from the attributed string; the attribute only makes Pango split
            // its runs where the colour changes.
            auto c16 = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
            a = pango_attr_foreground_new(c16(span.color->red()), c16(span.color->green()), c16(span.color->blue()));
        } else if (span.underline) {
            a = pango_attr_underline_new(*span.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE);
        }
        if (!a) continue;
        a->start_index = byteOf(span.range.location);
        a->end_index = byteOf(span.range.end());
        pango_attr_list_insert(attrs, a);
    }
    // A word broken because it does not fit is broken, not hyphenated: a hyphen would read as part of
    // a link or a name that has none.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    for (const auto& [from, to] : unbrokenRunPieces(text, map, kLongestUnbrokenRun)) {
        // Letter spacing of zero changes nothing drawn; the attribute only ends an item here.
        PangoAttribute* a = pango_attr_letter_spacing_new(0);
        a->start_index = static_cast<guint>(from);
        a->end_index = static_cast<guint>(to);
        pango_attr_list_insert(attrs, a);
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    const bool finite = std::isfinite(m_width);
    if (finite) pango_layout_set_width(layout, ps::toPango(m_width));
    pango_layout_set_wrap(layout, m_lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, pangoAlignment(m_alignment));
    pango_layout_set_justify(layout, m_alignment == TextAlignment::Justified);
    if (truncates(m_lineBreak) && m_maxLines > 0 && finite) {
        pango_layout_set_ellipsize(layout, ellipsizeMode(m_lineBreak));
        pango_layout_set_height(layout, -m_maxLines);
    }

    const size_t lineLimit = m_maxLines > 0 ? static_cast<size_t>(m_maxLines) : SIZE_MAX;

    // The lines as a list: asking the layout for line i walks the list from its head each time.
    GSList* nextLine = pango_layout_get_lines_readonly(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    size_t lineIndex = 0;
    do {
        if (lineIndex >= lineLimit) break;
        PangoLayoutLine* pline = pango_layout_iter_get_line_readonly(iter);
        if (nextLine) nextLine = nextLine->next;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        Line line;
        line.rect = Rect(ps::fromPango(logical.x), ps::fromPango(logical.y), ps::fromPango(logical.width),
                         ps::fromPango(logical.height));
        line.baseline = ps::fromPango(pango_layout_iter_get_baseline(iter));
        size_t startByte = static_cast<size_t>(pline->start_index);
        size_t endByte = text.size();
        if (nextLine) endByte = static_cast<size_t>(static_cast<PangoLayoutLine*>(nextLine->data)->start_index);
        line.range = {map[startByte], map[endByte] - map[startByte]};
        m_lines.push_back(line);
        ++lineIndex;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    // Runs and character boxes.
    iter = pango_layout_get_iter(layout);
    lineIndex = 0;
    do {
        if (lineIndex >= m_lines.size()) break;
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (!run) {  // end of a line
            ++lineIndex;
            continue;
        }
        const Line& line = m_lines[lineIndex];
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(iter, nullptr, &logical);
        const size_t b0 = static_cast<size_t>(run->item->offset);
        const size_t b1 = b0 + static_cast<size_t>(run->item->length);
        const size_t u0 = map[b0], u1 = map[b1];
        const bool ellipsis = (run->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) != 0;

        TextRun tr;
        tr.text = ellipsis ? std::string("\u2026") : text.substr(b0, b1 - b0);
        tr.rect = Rect(ps::fromPango(logical.x), line.rect.origin.y, ps::fromPango(logical.width), line.rect.size.height);
        tr.baseline = line.baseline;
        tr.font = m_text.fontAt(u0);
        tr.color = m_text.colorAt(u0);
        tr.underline = m_text.underlineAt(u0);
        tr.utf16Location = u0;
        tr.utf16Length = u1 - u0;
        // A character the requested family lacks came from a fallback family: say so, so the
        // run draws (and reads in a recording) in the face that really shaped it.
        std::string used = familyOf(run->item->analysis.font);
        if (!used.empty() && used != tr.font.installedFamily()) {
            if (used == kEmojiFamily) {
                if (auto emoji = Font::named("AppleColorEmoji", tr.font.pointSize())) tr.font = *emoji;
            } else {
                tr.font = Font::family(used, tr.font.pointSize(), tr.font.weight(), tr.font.isItalic());
            }
        }
        if (run->glyphs && run->item->analysis.font)
            tr.glyphs = std::make_shared<const ShapedGlyphs>(run->item->analysis.font, run->glyphs);
        m_runs.push_back(tr);

        if (ellipsis) {
            // The elided characters share the ellipsis' box.
            m_impl->boxes.push_back({u0, u1, tr.rect.minX(), tr.rect.maxX(), lineIndex});
            continue;
        }
        // Glyph clusters of the run, split evenly between the characters they hold (a ligature
        // or a multi-character cluster gives each character its share).
        PangoGlyphItem* gi = run;
        PangoGlyphItemIter cit;
        double x = ps::fromPango(logical.x);
        std::vector<Impl::Box> runBoxes;
        for (gboolean have = pango_glyph_item_iter_init_start(&cit, gi, text.c_str()); have;
             have = pango_glyph_item_iter_next_cluster(&cit)) {
            int w = 0;
            int g0 = std::min(cit.start_glyph, cit.end_glyph), g1 = std::max(cit.start_glyph, cit.end_glyph);
            if (cit.start_glyph > cit.end_glyph) ++g0, ++g1;  // right-to-left runs count down
            for (int g = g0; g < g1; ++g) w += gi->glyphs->glyphs[g].geometry.width;
            const double cw = ps::fromPango(w);
            const size_t cu0 = map[static_cast<size_t>(cit.start_index)];
            const size_t cu1 = map[static_cast<size_t>(cit.end_index)];
            const size_t clusterBytes = static_cast<size_t>(cit.end_index - cit.start_index);
            // Almost every cluster is one character: its box is the cluster's, without asking ICU
            // where the characters in it break.
            const unsigned char lead = static_cast<unsigned char>(text[static_cast<size_t>(cit.start_index)]);
            const size_t leadBytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
            if (clusterBytes > 0 && clusterBytes == leadBytes) {
                runBoxes.push_back({cu0, cu1, x, x + cw, lineIndex});
                x += cw;
                continue;
            }
            std::string clusterText = text.substr(static_cast<size_t>(cit.start_index), clusterBytes);
            std::vector<size_t> bounds = utf16::graphemeBoundaries(clusterText);
            const size_t parts = bounds.size() > 1 ? bounds.size() - 1 : 1;
            for (size_t p = 0; p < parts; ++p) {
                size_t s = bounds.size() > 1 ? cu0 + bounds[p] : cu0;
                size_t e = bounds.size() > 1 ? cu0 + bounds[p + 1] : cu1;
                double xa = x + cw * static_cast<double>(p) / static_cast<double>(parts);
                double xb = x + cw * static_cast<double>(p + 1) / static_cast<double>(parts);
                runBoxes.push_back({s, e, xa, xb, lineIndex});
            }
            x += cw;
        }
        m_impl->boxes.insert(m_impl->boxes.end(), runBoxes.begin(), runBoxes.end());
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);

    // Boxes in each line ordered by position, so hit testing can scan them left to right.
    std::stable_sort(m_impl->boxes.begin(), m_impl->boxes.end(), [](const Impl::Box& a, const Impl::Box& b) {
        return a.line != b.line ? a.line < b.line : a.x0 < b.x0;
    });
    m_impl->lineStarts.assign(m_lines.size() + 1, m_impl->boxes.size());
    for (size_t i = m_impl->boxes.size(); i-- > 0;) m_impl->lineStarts[m_impl->boxes[i].line] = i;
    for (size_t li = m_lines.size(); li-- > 0;)
        m_impl->lineStarts[li] = std::min(m_impl->lineStarts[li], m_impl->lineStarts[li + 1]);

    double w = 0, h = 0;
    for (const Line& l : m_lines) {
        w = std::max(w, l.rect.size.width);
        h = std::max(h, l.rect.maxY());
    }
    m_size = {w, h};
}

Size TextFrame::size() const { return m_size; }

Size TextFrame::fittingSize() const { return {std::ceil(m_size.width - 1e-9), std::ceil(m_size.height - 1e-9)}; }

int TextFrame::lineCount() const { return static_cast<int>(m_lines.size()); }

Size TextFrame::sizeOfText(const std::string& text, const Font& font, double maxWidth, LineBreakMode lineBreak) {
    return TextFrame(text, font, maxWidth, TextAlignment::Left, lineBreak).fittingSize();
}

size_t TextFrame::characterIndexAtPoint(Point p) const {
    for (size_t li = 0; li < m_lines.size(); ++li) {
        const Rect& r = m_lines[li].rect;
        if (p.y < r.minY() || p.y >= r.maxY()) continue;
        for (const Impl::Box& b : m_impl->boxesOfLine(li))
            if (p.x >= b.x0 && p.x < b.x1) return b.start;
        return utf16::NotFound;
    }
    return utf16::NotFound;
}

size_t TextFrame::caretIndexAtPoint(Point p) const {
    if (m_lines.empty()) return 0;
    size_t best = 0;
    double bestDist = INFINITY;
    for (size_t li = 0; li < m_lines.size(); ++li) {
        const Rect& r = m_lines[li].rect;
        double d = p.y < r.minY() ? r.minY() - p.y : p.y >= r.maxY() ? p.y - r.maxY() : 0;
        if (d < bestDist) bestDist = d, best = li;
    }
    const Line& line = m_lines[best];
    size_t lastEnd = line.range.location;
    bool any = false;
    for (const Impl::Box& b : m_impl->boxesOfLine(best)) {
        if (p.x < (b.x0 + b.x1) / 2) return b.start;
        lastEnd = std::max(lastEnd, b.end);
        any = true;
    }
    if (!any) return line.range.location;
    // Past the last character of the line.
    return lastEnd;
}

std::vector<Rect> TextFrame::rectsForRange(utf16::Range range) const {
    std::vector<Rect> out;
    if (range.length == 0 || range.location == utf16::NotFound) return out;
    const size_t end = range.location + std::min(range.length, SIZE_MAX - range.location);
    for (size_t li = 0; li < m_lines.size(); ++li) {
        double x0 = INFINITY, x1 = -INFINITY;
        for (const Impl::Box& b : m_impl->boxesOfLine(li)) {
            if (b.start >= end || b.end <= range.location) continue;
            x0 = std::min(x0, b.x0), x1 = std::max(x1, b.x1);
        }
        if (x0 <= x1) out.push_back(Rect(x0, m_lines[li].rect.origin.y, x1 - x0, m_lines[li].rect.size.height));
    }
    return out;
}

void TextFrame::draw(Context& context, Point origin) const {
    for (const TextRun& run : m_runs) {
        TextRun placed = run;
        placed.rect = run.rect.offsetBy(origin.x, origin.y);
        placed.baseline = run.baseline + origin.y;
        context.drawTextRun(placed);
    }
}

}  // namespace kit
