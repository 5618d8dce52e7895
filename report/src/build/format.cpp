/*
 * Formats numbers, coordinates, times and dates for the certificate without consulting the locale.
 * The number functions write with std::to_chars and adjust the text where needed. The ReportZone
 * methods first add a fixed offset to the UTC instant and then split it into calendar fields, so
 * the day changes at midnight of the zone; no daylight saving rule is applied.
 */
#include "build/format.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace gas_report::build {

namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";
// One second short of a day. Offsets come in whole minutes, so 1439 (86,340 s) is the largest
// accepted and 1440 falls back.
constexpr std::int64_t kMaxOffsetSeconds = 86'399;
constexpr std::int64_t kFallbackOffsetSeconds = 10'800;

}  // namespace

std::string num(double value, unsigned decimals) {
    // The largest double has 309 integer digits; to_chars rounds correctly from the exact
    // binary value (ties to even) and, unlike printf, never looks at the locale.
    std::string text(330 + decimals, '\0');
    auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed,
                                 static_cast<int>(decimals));
    text.resize(written.ec == std::errc{} ? static_cast<std::size_t>(written.ptr - text.data()) : 0);

    // With zero decimals to_chars writes no point; `point` is then npos, the whole text is the
    // integer part and no comma is added.
    const auto point = text.find('.');
    std::string_view integer = std::string_view(text).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view{} : std::string_view(text).substr(point + 1);
    const bool negative = integer.starts_with('-');
    while (integer.starts_with('-')) integer.remove_prefix(1);

    std::string out;
    out.reserve(text.size() + integer.size());
    if (negative) out += '-';
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // A separator goes before a digit when the digits left are a multiple of three, but never
        // before the first: 12345 breaks at index 2 into "12 345", 123 not at all.
        if (i > 0 && (integer.size() - i) % 3 == 0) out += kNoBreakSpace;
        out += integer[i];
    }
    if (point != std::string::npos) {
        out += ',';
        out += fraction;
    }
    return out;
}

std::string coordinate(double degrees) {
    // Sign, 309 digits, point and six decimals make 317 characters, so even the largest double
    // fits.
    std::array<char, 330> text{};
    auto written = std::to_chars(text.data(), text.data() + text.size(), degrees, std::chars_format::fixed, 6);
    return std::string(text.data(), written.ec == std::errc{} ? written.ptr : text.data());
}

ReportZone ReportZone::from_minutes(std::int32_t minutes) {
    // 64 bits: minutes from a hand-edited file can be anything a 32-bit number holds.
    const std::int64_t seconds = static_cast<std::int64_t>(minutes) * 60;
    ReportZone zone;
    if (seconds < -kMaxOffsetSeconds || seconds > kMaxOffsetSeconds) {
        zone.offset_seconds = kFallbackOffsetSeconds;
        zone.label = "МСК";
        return zone;
    }
    zone.offset_seconds = seconds;
    if (minutes == 180) {
        zone.label = "МСК";
        return zone;
    }
    std::array<char, 64> hours{};
    auto written = std::to_chars(hours.data(), hours.data() + hours.size(), static_cast<double>(minutes) / 60.0);
    std::string_view text(hours.data(), static_cast<std::size_t>(written.ptr - hours.data()));
    zone.label = "UTC";
    // to_chars writes a minus but never a plus, so the plus is added here and 0 minutes gives
    // "UTC+0".
    if (!text.starts_with('-')) zone.label += '+';
    zone.label += text;
    return zone;
}

gas_core::Date ReportZone::date_of(const gas_core::Instant& utc) const {
    return gas_core::to_civil(utc.plus_seconds(offset_seconds)).date;
}

std::string ReportZone::report_time(const gas_core::Instant& utc) const {
    const auto t = gas_core::to_civil(utc.plus_seconds(offset_seconds));
    return fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
}

std::string ReportZone::report_date(const gas_core::Instant& utc) const { return build::report_date(date_of(utc)); }

std::string report_date(const gas_core::Date& date) {
    // The sign is kept out of the padded width: year -5 prints "-0005", where {:04} alone would
    // give "-005".
    const std::string year =
        date.year < 0 ? fmt::format("-{:04}", -static_cast<std::int64_t>(date.year)) : fmt::format("{:04}", date.year);
    return fmt::format("{:02}.{:02}.{}", date.day, date.month, year);
}

std::string long_date(const gas_core::Date& date) {
    static constexpr std::array<std::string_view, 12> kMonths = {"января",   "февраля", "марта",  "апреля",
                                                                 "мая",      "июня",    "июля",   "августа",
                                                                 "сентября", "октября", "ноября", "декабря"};
    // A month outside 1 to 12 gives an empty name instead of an index past the array.
    const std::string_view month = date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1] : "";
    return fmt::format("«{:02}» {} {} г.", date.day, month, date.year);
}

}  // namespace gas_report::build
