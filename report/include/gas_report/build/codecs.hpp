#pragma once
// The JSON form of the report screen's options (see `gas_core/base/json.hpp` for how a table
// gives a type its codec).

#include <gas_report/build/options.hpp>

#include <gas_core/base/json.hpp>
#include <gas_core/store/codecs.hpp>

namespace gas_report {

// The command argument "options": an object with these keys (every key optional, unknown keys
// ignored) or an array of up to six values in field order. `number` and `place` must be
// strings, `date` null or "YYYY-MM-DD" naming a real day. The error is the JSON reader's text
// ("invalid type: string \"x\", expected struct ReportOptions", "invalid length 7, expected
// fewer elements in array", ...), which the command bridge puts into its invalid-args
// message. A key given twice never gets here: `gas_core::json::parse` refuses it.
constexpr auto json_fields(const ReportOptions*) {
    namespace j = gas_core::json;
    using O = ReportOptions;
    return j::record<O>("ReportOptions", j::optional("number", &O::number), j::optional("place", &O::place),
                        j::optional("date", &O::date), j::optional("requisites", &O::requisites),
                        j::optional("cards", &O::cards), j::optional("max_cards", &O::max_cards));
}

}  // namespace gas_report
