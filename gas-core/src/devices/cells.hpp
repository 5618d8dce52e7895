#pragma once
// Cell-level helpers shared by the two log readers (private to the devices module).

#include <gas_core/time.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gas_core::devices::detail {

// Unicode White_Space trimming that works on any bytes: readers may be handed text that was
// never validated, and a malformed sequence at an edge is simply not white space.
std::string_view trim_unicode(std::string_view s);
inline bool is_blank(std::string_view s) { return trim_unicode(s).empty(); }

// Trims the ASCII blanks of delimited records: space, tab, line feed, form feed, return.
std::string_view trim_ascii(std::string_view s);

// Reads a cell with a strftime-style pattern; the whole cell must be used up. Supported:
// %Y (1-4 digits), %y (1-2 digits; up to 69 is 20yy, from 70 on 19yy), %m, %d, %e, %H, %M,
// %S (1-2 digits), %F (%Y-%m-%d), %T (%H:%M:%S), %R (%H:%M), %D (%m/%d/%y), %n, %t and a
// blank (one or more blanks), %% (a percent sign); other characters match themselves. The
// pattern must name a year, month, day, hour and minute; seconds default to 0. Anything
// else, or an impossible date or time, gives none.
std::optional<CivilTime> parse_time(std::string_view cell, std::string_view pattern);

// The detector's local time less its offset, or none outside the years Instant covers.
std::optional<Instant> local_to_utc(const CivilTime& local, std::int32_t offset_seconds);

// Plain decimal, the shortest text that reads back to the same value, no exponent and no
// trailing ".0": 95.5, -181, 90.25.
std::string plain_decimal(double value);

// Saturating conversions of a cell's number: fraction dropped, negatives to 0, too large to
// the type's maximum.
std::uint64_t saturate_u64(double value);
std::uint32_t saturate_u32(double value);

// Cell text for a message: malformed UTF-8 replaced so the message stays valid text.
std::string message_text(std::string_view cell);

}  // namespace gas_core::devices::detail
