/*
 * Draws a date as columns and changes it by taps. A completed tap reaches tapped, which finds the
 * column and the third that were hit and calls step; step works out the new date, checks it,
 * stores it and sends ValueChanged. columnRect serves both drawing and hit testing, so what is
 * seen and what is touched stay aligned. The setters redraw without sending an event.
 */
#include "kit/ui/DatePicker.h"

#include <algorithm>

#include "kit/foundation/DateFormat.h"
#include "kit/graphics/Context.h"

namespace kit {

namespace {

constexpr double kHeight = 216;
constexpr double kWidth = 320;

// The column widths as parts of the whole: the day is the widest; without it the hour and the
// minute share the width.
Rect columnRect(Rect b, DatePicker::Column column, bool withDay) {
    // At the default width of 320 the day takes 160 and the others 80 each; without the day they
    // get 160 each.
    const double dayWidth = withDay ? b.width() * 0.5 : 0;
    const double other = (b.width() - dayWidth) / 2;
    switch (column) {
    case DatePicker::Column::Day: return Rect(b.origin.x, b.origin.y, dayWidth, b.height());
    case DatePicker::Column::Hour: return Rect(b.origin.x + dayWidth, b.origin.y, other, b.height());
    case DatePicker::Column::Minute: break;
    }
    return Rect(b.origin.x + dayWidth + other, b.origin.y, other, b.height());
}

}  // namespace

DatePicker::DatePicker() : Control(Rect(0, 0, kWidth, kHeight)), m_date(Date::now()) {}

std::vector<DatePicker::Column> DatePicker::columns() const {
    if (m_mode == Mode::Time) return {Column::Hour, Column::Minute};
    return {Column::Day, Column::Hour, Column::Minute};
}

void DatePicker::setDate(Date date) {
    m_date = date;
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<Date> date) {
    // An m_date already earlier than the new limit stays as it is; only step compares against it.
    m_minimumDate = date;
    setNeedsDisplay();
}

void DatePicker::setMinuteInterval(int32_t interval) {
    // Keeps m_minuteInterval from being zero, since step takes a remainder by it, and makes the
    // grid meet every full hour: 15 gives 0, 15, 30 and 45, while 25 is refused.
    if (interval < 1 || interval > 30 || 60 % interval != 0) return;
    m_minuteInterval = interval;
    setNeedsDisplay();
}

void DatePicker::step(Column column, bool up) {
    calendar::Components fields = calendar::components(m_date, m_timeZone);
    const int32_t sign = up ? 1 : -1;
    switch (column) {
    case Column::Day: fields.day += sign; break;
    case Column::Hour: fields.hour += sign; break;
    case Column::Minute: {
        // The first step lands on the interval's grid; later ones move a whole interval.
        const int32_t below = fields.minute % m_minuteInterval;
        // With an interval of 15, minute 37 has 7 below: up adds 8 to reach 45, down takes 7 to
        // reach 30, and down again takes 15. Up from 45 gives 60 and down from 0 gives -15, so
        // dateFromComponents is handed minutes outside 0 to 59.
        if (up) fields.minute += m_minuteInterval - below;
        else fields.minute -= below ? below : m_minuteInterval;
        break;
    }
    }
    fields.second = 0;
    Date next = calendar::dateFromComponents(fields, m_timeZone);
    if (m_minimumDate && next < *m_minimumDate) return;
    if (next == m_date) return;
    // Stored before the event goes out, so an action that reads date() gets the new value.
    m_date = next;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

std::string DatePicker::columnText(Column column) const {
    switch (column) {
    case Column::Day: return dateformat::format(m_date, "EEE d MMM", m_timeZone);
    case Column::Hour: return dateformat::format(m_date, "HH", m_timeZone);
    case Column::Minute: break;
    }
    return dateformat::format(m_date, "mm", m_timeZone);
}

Size DatePicker::sizeThatFits(Size) const { return Size(kWidth, kHeight); }

std::string DatePicker::debugDetail() const {
    const std::string time = columnText(Column::Hour) + ":" + columnText(Column::Minute);
    return m_mode == Mode::Time ? time : columnText(Column::Day) + " " + time;
}

void DatePicker::tapped(Point location) {
    // Control sends TouchUpInside before calling this, and an action may have disabled the picker
    // meanwhile.
    if (!isEnabled()) return;
    const Rect b = bounds();
    for (Column column : columns()) {
        const Rect r = columnRect(b, column, m_mode != Mode::Time);
        // The right edge is excluded, so a point on the border of two columns belongs to the right
        // one alone.
        if (location.x < r.minX() || location.x >= r.maxX()) continue;
        // The top third steps up, the bottom third down; the value itself does nothing.
        if (location.y < r.minY() + r.height() / 3) step(column, true);
        else if (location.y >= r.maxY() - r.height() / 3) step(column, false);
        return;
    }
}

void DatePicker::drawRect(Context& ctx, Rect) {
    const Rect b = bounds();
    const Color tint = tintColor();
    const Color text = Color::blackColor();
    // The band behind the chosen values, as a wheel's selection.
    const Rect band(b.origin.x + 8, b.center().y - 18, b.width() - 16, 36);
    ctx.save();
    ctx.setFillColor(Color::rgb8(0, 0, 0, 20));
    ctx.fillRoundedRect(band, 8);
    ctx.restore();
    for (Column column : columns()) {
        const Rect r = columnRect(b, column, m_mode != Mode::Time);
        const double third = r.height() / 3;
        auto chevron = [&](double y, bool up) {
            const double cx = r.center().x;
            ctx.save();
            ctx.setStrokeColor(tint);
            ctx.setLineWidth(2);
            ctx.beginPath();
            ctx.moveTo({cx - 8, y + (up ? 4 : -4)});
            ctx.lineTo({cx, y + (up ? -4 : 4)});
            ctx.lineTo({cx + 8, y + (up ? 4 : -4)});
            ctx.strokePath();
            ctx.restore();
        };
        // In a height of 216 a third is 72, so the chevrons sit 36 and 180 below the top, in the
        // middle of the zones that tapped tests.
        chevron(r.minY() + third / 2, true);
        chevron(r.maxY() - third / 2, false);
        ctx.drawText(columnText(column), Rect(r.origin.x, b.center().y - 12, r.width(), 24), Font::systemFont(20), text,
                     TextAlignment::Center, LineBreakMode::TruncateTail);
    }
}

}  // namespace kit
