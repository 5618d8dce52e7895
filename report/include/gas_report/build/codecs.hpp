#pragma once
// The JSON form of the report screen's options (see `gas_core/base/json.hpp` for how a table
// gives a type its codec).

#include <gas_report/build/options.hpp>

#include <gas_core/base/json.hpp>
#include <gas_core/store/codecs.hpp>

namespace gas_report {

// Every key optional.
constexpr auto json_fields(const ReportOptions*) {
    namespace j = gas_core::json;
    using O = ReportOptions;
    return j::record<O>("ReportOptions", j::optional("number", &O::number), j::optional("place", &O::place),
                        j::optional("date", &O::date), j::optional("requisites", &O::requisites),
                        j::optional("cards", &O::cards), j::optional("max_cards", &O::max_cards));
}

}  // namespace gas_report
