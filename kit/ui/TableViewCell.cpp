/*
 * Builds a row's subviews when they are first needed and works out their frames in one place. The
 * getters create a view, attach it and request layout; the accessory and background setters swap
 * views and do the same. layoutSubviews then derives each frame from the bounds, the cell style
 * and the accessory, so a change to any of these only has to request a new pass. Selection and
 * highlight are separate flags that share one visible effect, the labels' highlighted state.
 */
#include "kit/ui/TableViewCell.h"

#include "kit/graphics/Context.h"

namespace kit {

namespace {

// The chevron, checkmark or info circle of a row's accessory type, drawn in its own small view so
// a background view cannot cover it.
class AccessoryGlyphView final : public View {
public:
    // The clear background lets the cell show through around the strokes. The 20 by 20 size
    // matches the frame layoutSubviews gives it.
    AccessoryGlyphView() : View(Rect(0, 0, 20, 20)) {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clearColor());
    }
    void setType(TableViewCellAccessoryType t) {
        m_type = t;
        setNeedsDisplay();
    }
    std::string debugDetail() const override {
        switch (m_type) {
            case TableViewCellAccessoryType::DisclosureIndicator: return "disclosure";
            case TableViewCellAccessoryType::Checkmark: return "checkmark";
            case TableViewCellAccessoryType::None: return "none";
            // Both detail types report the same word, as they are also drawn the same.
            default: return "detail";
        }
    }
    // Shapes are offsets from the centre. At 20 by 20 the centre is (10, 10), so the chevron runs
    // (7, 4), (13, 10), (7, 16).
    void drawRect(Context& ctx, Rect) override {
        const Rect b = bounds();
        const Point c = b.center();
        ctx.setLineWidth(2);
        switch (m_type) {
            case TableViewCellAccessoryType::DisclosureIndicator:
                ctx.setStrokeColor(Color::rgb8(199, 199, 204));
                ctx.beginPath();
                ctx.moveTo({c.x - 3, c.y - 6});
                ctx.lineTo({c.x + 3, c.y});
                ctx.lineTo({c.x - 3, c.y + 6});
                ctx.strokePath();
                break;
            case TableViewCellAccessoryType::Checkmark:
                ctx.setStrokeColor(tintColor());
                ctx.beginPath();
                ctx.moveTo({c.x - 6, c.y});
                ctx.lineTo({c.x - 2, c.y + 5});
                ctx.lineTo({c.x + 6, c.y - 6});
                ctx.strokePath();
                break;
            case TableViewCellAccessoryType::DetailButton:
            case TableViewCellAccessoryType::DetailDisclosureButton:
                ctx.setStrokeColor(tintColor());
                ctx.setLineWidth(1.5);
                // The inset of 1 keeps the 1.5 wide stroke, which reaches 0.75 past its path,
                // inside the bounds.
                ctx.strokeEllipse(b.insetBy(1, 1));
                // The stem and dot of the "i": with the centre at y 10 the stem covers 8 to 15 and
                // the dot 4 to 6.
                ctx.fillRect(Rect(c.x - 1, c.y - 2, 2, 7), tintColor());
                ctx.fillRect(Rect(c.x - 1, c.y - 6, 2, 2), tintColor());
                break;
            case TableViewCellAccessoryType::None: break;
        }
    }

private:
    TableViewCellAccessoryType m_type = TableViewCellAccessoryType::None;
};

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), m_style(style), m_reuseIdentifier(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::whiteColor());
}

// The labels and the image view are attached through this getter, so asking for one of them also
// creates the content view. The frame set here lasts until layoutSubviews narrows it for an
// accessory.
std::shared_ptr<View> TableViewCell::contentView() {
    if (!m_contentView) {
        m_contentView = View::make(bounds());
        m_contentView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        addSubview(m_contentView);
    }
    return m_contentView;
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!m_textLabel) {
        m_textLabel = Label::make();
        m_textLabel->setFont(Font::boldSystemFont(m_style == TableViewCellStyle::Subtitle ? 18 : 17));
        contentView()->addSubview(m_textLabel);
        // The new label has no useful frame until layoutSubviews places it.
        setNeedsLayout();
    }
    return m_textLabel;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // The style has no setter, so a cell that returns null here does so for its whole life;
    // callers must check.
    if (m_style == TableViewCellStyle::Default) return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = Label::make();
        m_detailTextLabel->setFont(Font::systemFont(m_style == TableViewCellStyle::Subtitle ? 14 : 17));
        m_detailTextLabel->setTextColor(m_style == TableViewCellStyle::Subtitle ? Color::grayColor()
                                                                                : Color::rgb8(142, 142, 147));
        contentView()->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!m_imageView) {
        m_imageView = ImageView::make();
        contentView()->addSubview(m_imageView);
        setNeedsLayout();
    }
    return m_imageView;
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    // The old view has to leave before the pointer is replaced, or it would stay on screen with
    // nothing here left to remove it. Passing null brings back the standard glyph, if the
    // accessory type has one, at the next layout.
    if (m_accessoryView) m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(v);
    if (m_accessoryView) addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(v);
    // Index 0 puts it behind the content view and the accessory, whichever was added first.
    if (m_backgroundView) insertSubviewAtIndex(m_backgroundView, 0);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
    if (selected == m_selected) return;
    m_selected = selected;
    // The labels stay highlighted while either flag is set. When a touch ends on a selected row,
    // setHighlighted(false) passes false || true, so the selected look remains.
    if (m_textLabel) m_textLabel->setHighlighted(selected || m_highlighted);
    if (m_detailTextLabel) m_detailTextLabel->setHighlighted(selected || m_highlighted);
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted == m_highlighted) return;
    m_highlighted = highlighted;
    if (m_textLabel) m_textLabel->setHighlighted(highlighted || m_selected);
    if (m_detailTextLabel) m_detailTextLabel->setHighlighted(highlighted || m_selected);
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    // Space taken from the content's right side. A custom view 40 wide takes 50; a glyph takes 33,
    // its 28 from the right edge plus a gap of 5. In a 320 wide cell with a glyph the content is
    // 287 wide and the glyph starts at 292.
    double accessoryWidth = m_accessoryView ? m_accessoryView->frame().width() + 10
                            : m_accessoryType != TableViewCellAccessoryType::None ? 33
                                                                                   : 0;
    if (m_backgroundView) m_backgroundView->setFrame(b);
    auto content = contentView();
    content->setFrame(Rect(0, 0, b.width() - accessoryWidth, b.height()));
    // A custom accessory view wins over the accessory type.
    const bool glyph = !m_accessoryView && m_accessoryType != TableViewCellAccessoryType::None;
    if (glyph && !m_accessoryGlyph) {
        m_accessoryGlyph = std::make_shared<AccessoryGlyphView>();
        addSubview(m_accessoryGlyph);
    }
    if (m_accessoryGlyph) {
        // Once made, the glyph view is kept and only hidden, so a reused cell can switch accessory
        // types without building another.
        m_accessoryGlyph->setHidden(!glyph);
        // The cast holds because m_accessoryGlyph is assigned only a few lines above, with this
        // type.
        static_cast<AccessoryGlyphView&>(*m_accessoryGlyph).setType(m_accessoryType);
        m_accessoryGlyph->setFrame(Rect(b.width() - 28, (b.height() - 20) / 2, 20, 20));
        bringSubviewToFront(*m_accessoryGlyph);
    }
    if (m_accessoryView) {
        // The accessory view keeps the size its owner gave it; only its position is set, 10 from
        // the right edge and centred vertically.
        Rect a = m_accessoryView->frame();
        m_accessoryView->setFrame(Rect(b.width() - a.width() - 10, (b.height() - a.height()) / 2, a.width(), a.height()));
    }
    double x = 15;
    // An image view without an image takes no room. With an image 30 wide, shown at its own size,
    // the text starts at 15 + 30 + 15 = 60.
    if (m_imageView && m_imageView->image()) {
        Size s = m_imageView->image()->size();
        m_imageView->setFrame(Rect(15, (b.height() - s.height) / 2, s.width, s.height));
        x += s.width + 15;
    }
    // Measured from the content view, which was narrowed above, so text cannot run under the
    // accessory. With content 287 wide and x at 60, w is 212. The lower bound of 0 prevents a
    // negative width in a narrow cell.
    double w = std::max(0.0, content->bounds().width() - x - 15);
    double h = b.height();
    switch (m_style) {
    case TableViewCellStyle::Default:
        if (m_textLabel) m_textLabel->setFrame(Rect(x, 0, w, h));
        break;
    case TableViewCellStyle::Subtitle:
        // The two labels meet at 0.55 of the height, with a tenth left free above and below. In a
        // 44 high cell the title spans 4.4 to 24.2 and the detail 24.2 to 39.6.
        if (m_textLabel) m_textLabel->setFrame(Rect(x, h * 0.1, w, h * 0.45));
        if (m_detailTextLabel) m_detailTextLabel->setFrame(Rect(x, h * 0.55, w, h * 0.35));
        break;
    case TableViewCellStyle::Value1:
        if (m_textLabel) m_textLabel->setFrame(Rect(x, 0, w / 2, h));
        if (m_detailTextLabel) {
            m_detailTextLabel->setFrame(Rect(x + w / 2, 0, w / 2, h));
            // Set again on each layout pass, so an alignment chosen by the caller does not last in
            // this style.
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
        }
        break;
    case TableViewCellStyle::Value2:
        if (m_textLabel) {
            m_textLabel->setFrame(Rect(x, 0, w * 0.3, h));
            m_textLabel->setTextAlignment(TextAlignment::Right);
        }
        // The 6 is a gap between the labels, taken from the detail's width so that its right edge
        // stays at x + w. With w at 200 the text is 60 wide and the detail starts 66 in and is 134
        // wide.
        if (m_detailTextLabel) m_detailTextLabel->setFrame(Rect(x + w * 0.3 + 6, 0, w * 0.7 - 6, h));
        break;
    }
}

std::string TableViewCell::debugDetail() const {
    std::string s = "id=\"" + m_reuseIdentifier + "\"";
    if (m_selected) s += " selected";
    return s;
}

}  // namespace kit
