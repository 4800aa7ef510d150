#pragma once
// A date-and-time picker drawn as three columns (day, hour, minute), each with a step up above its
// value and a step down below it; in time mode only the hour and the minute. The minute column moves in steps of minuteInterval; a step never
// goes below the minimum date. A change by the user sends ValueChanged; setDate by code does not.
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Date.h"
#include "kit/ui/Control.h"

namespace kit {

class DatePicker : public Control {
public:
    enum class Column { Day, Hour, Minute };
    enum class Mode { DateAndTime, Time };

    DatePicker();
    static std::shared_ptr<DatePicker> make() { return std::make_shared<DatePicker>(); }

    Mode datePickerMode() const { return m_mode; }
    void setDatePickerMode(Mode mode) { m_mode = mode; setNeedsDisplay(); }
    // The columns the mode shows, left to right.
    std::vector<Column> columns() const;
    Date date() const { return m_date; }
    void setDate(Date date);
    std::optional<Date> minimumDate() const { return m_minimumDate; }
    void setMinimumDate(std::optional<Date> date);
    int32_t minuteInterval() const { return m_minuteInterval; }
    // 1 to 30, dividing 60; other values are ignored.
    void setMinuteInterval(int32_t interval);
    // The zone the columns show (empty: the default zone).
    void setTimeZone(std::string zone) { m_timeZone = std::move(zone); setNeedsDisplay(); }

    // One step of a column as the user makes it (up is later); sends ValueChanged when the date moved.
    void step(Column column, bool up);

    Size sizeThatFits(Size size) const override;
    std::string debugDetail() const override;
    void drawRect(Context& context, Rect rect) override;

    // What each column shows, for tests and accessibility ("Mon 14 Dec", "09", "30").
    std::string columnText(Column column) const;

protected:
    void tapped(Point location) override;

private:
    Date m_date;
    Mode m_mode = Mode::DateAndTime;
    std::optional<Date> m_minimumDate;
    int32_t m_minuteInterval = 1;
    std::string m_timeZone;
};

}  // namespace kit
