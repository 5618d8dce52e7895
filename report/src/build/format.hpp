#pragma once
// The only rules by which certificate values become text: numbers, the report time zone,
// times and dates.

#include <gas_core/base/time.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace gas_report::build {

// Fixed notation with `decimals` digits, rounded from the exact binary value with ties to
// even (2.5 -> "2"), integer digits grouped by three with U+00A0, a decimal comma, and an
// ASCII "-" for a negative value, also one that rounds to zero (-0.4 -> "-0").
std::string num(double value, unsigned decimals);

// A coordinate: fixed notation with six decimals and a decimal point ("55.750000").
std::string coordinate(double degrees);

// The time zone in which every time and date of a certificate is printed.
struct ReportZone {
    std::int64_t offset_seconds = 10'800;  // east of UTC
    std::string label = "МСК";

    // From the display offset of the preferences. An offset beyond a day falls back to
    // three hours, and the label then names the offset used ("МСК"), so a hand-edited
    // offset never prints Moscow times under another zone's name. Otherwise the label is
    // "МСК" at 180 minutes and "UTC" with the signed hours in their shortest form
    // ("UTC+4", "UTC-5", "UTC+5.75", "UTC+3.0166666666666666").
    static ReportZone from_minutes(std::int32_t minutes);

    // "%H:%M:%S" of the shifted instant.
    std::string report_time(const gas_core::Instant& utc) const;
    // "%d.%m.%Y" of the shifted instant.
    std::string report_date(const gas_core::Instant& utc) const;
    // The calendar day of the shifted instant.
    gas_core::Date date_of(const gas_core::Instant& utc) const;

    bool operator==(const ReportZone&) const = default;
};

// "%d.%m.%Y" of a stored calendar date, unshifted.
std::string report_date(const gas_core::Date& date);

// The certificate date line: «05» мая 2025 г.
std::string long_date(const gas_core::Date& date);

}  // namespace gas_report::build
