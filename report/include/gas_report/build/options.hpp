#pragma once
// What the user fills in on the report screen for one certificate, as the preview and
// export commands receive it.

#include <gas_core/base/json.hpp>
#include <gas_core/store/prefs.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace gas_report {

// Texts are kept as they come; the builder trims them where it prints or tests them.
struct ReportOptions {
    std::string number;
    std::string place;
    std::optional<gas_core::Date> date;  // none: today in the report time zone
    gas_core::prefs::Requisites requisites;
    bool cards = true;
    std::uint64_t max_cards = 10;  // 0 counts as 1

    // Reads the command argument "options": an object with the keys above (every key
    // optional, unknown keys ignored) or an array of up to six values in field order.
    // `number` and `place` must be strings, `date` null or "YYYY-MM-DD" naming a real day.
    // The error is the JSON reader's text ("invalid type: string \"x\", expected struct
    // ReportOptions", "invalid length 7, expected fewer elements in array", ...), which the
    // command bridge puts into its invalid-args message. A key given twice never gets here:
    // `gas_core::json::parse` refuses it ("duplicate field `number`").
    static gas_core::json::Read<ReportOptions> from_command(const gas_core::json::Json& value);

    bool operator==(const ReportOptions&) const = default;
};

}  // namespace gas_report
