#pragma once
// A point in wall-clock time, as seconds since 1970-01-01 UTC. Reads "now" from kit::Clock,
// so tests that install a virtual clock get stable dates.
#include <compare>

namespace kit {

class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : m_t(secondsSince1970) {}

    static Date now();
    static constexpr Date fromTimeIntervalSince1970(double t) { return Date(t); }
    // The platform's reference date, 2001-01-01 UTC, which binary property lists count from.
    static constexpr double kReferenceDateOffset = 978307200.0;
    static constexpr Date fromTimeIntervalSinceReferenceDate(double t) { return Date(t + kReferenceDateOffset); }

    constexpr double timeIntervalSince1970() const { return m_t; }
    constexpr double timeIntervalSinceReferenceDate() const { return m_t - kReferenceDateOffset; }
    constexpr double timeIntervalSinceDate(Date other) const { return m_t - other.m_t; }
    double timeIntervalSinceNow() const;
    constexpr Date dateByAddingTimeInterval(double seconds) const { return Date(m_t + seconds); }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_t = 0;
};

}  // namespace kit
