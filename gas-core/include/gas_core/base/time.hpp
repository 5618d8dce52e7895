#pragma once
// UTC instants and calendar dates.
//
// `Instant` counts seconds and nanoseconds from 1970-01-01T00:00:00Z. It covers years
// -9999 to 9999: detector logs can carry odd years (a two-digit "99" is year 2099, a bare
// four-digit field can be year 0099), so a 64-bit nanosecond count (1678-2262) is not enough.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gas_core {

struct Date {
    std::int32_t year = 1970;
    std::uint32_t month = 1;  // 1..12
    std::uint32_t day = 1;    // 1..31
    auto operator<=>(const Date&) const = default;
};

struct CivilTime {
    Date date;
    std::uint32_t hour = 0, minute = 0, second = 0;
    std::uint32_t nanos = 0;
    auto operator<=>(const CivilTime&) const = default;
};

struct Instant {
    std::int64_t seconds = 0;  // since the Unix epoch, UTC
    std::uint32_t nanos = 0;   // 0..999'999'999
    auto operator<=>(const Instant&) const = default;

    std::int64_t unix_millis() const;  // floor division
    double unix_seconds_f() const { return static_cast<double>(seconds) + nanos / 1e9; }
    Instant plus_seconds(std::int64_t s) const { return {seconds + s, nanos}; }
    // Nanoseconds from `other` to this, saturating on overflow.
    std::int64_t nanos_since(const Instant& other) const;
};

constexpr std::int32_t kMinYear = -9999;
constexpr std::int32_t kMaxYear = 9999;

bool is_leap_year(std::int32_t year);
std::uint32_t days_in_month(std::int32_t year, std::uint32_t month);
bool is_valid_date(std::int32_t year, std::uint32_t month, std::uint32_t day);
bool is_valid_civil(const CivilTime& t);  // date valid, hour<24, minute<60, second<60

// Days from 1970-01-01 (negative before it).
std::int64_t days_from_civil(const Date& d);
Date civil_from_days(std::int64_t days);

// The civil time is read as UTC. Fields must be valid (see is_valid_civil).
Instant to_instant(const CivilTime& t);
CivilTime to_civil(const Instant& t);

// The current time from the system clock.
Instant now_utc();

// "2024-05-01T12:00:00Z", with ".123", ".123456" or ".123456789" only when there is a
// fraction (the shortest of the three that holds it). Years outside 0000..9999 are written
// with a sign and at least four digits ("-0044", "+10000").
std::string format_rfc3339(const Instant& t);
// Reads RFC 3339 date-time text with any offset ("Z", "z", "+03:00", "-0530" is refused)
// and returns the UTC instant. A lower-case "t" or a blank between date and time is taken.
std::optional<Instant> parse_rfc3339(std::string_view text);

// "2024-05-01"
std::string format_date(const Date& d);
std::optional<Date> parse_date(std::string_view text);

// "+03:00" style signed offset of whole minutes.
std::string format_offset(std::int32_t offset_minutes);

}  // namespace gas_core
