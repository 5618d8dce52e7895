/*
 * Reads the report options from a JSON value, returning the generic codec's result unchanged.
 */
#include <gas_report/build/options.hpp>

#include <gas_report/build/codecs.hpp>

namespace gas_report {

gas_core::json::Read<ReportOptions> ReportOptions::from_command(const gas_core::json::Json& value) {
    return gas_core::json::from_json<ReportOptions>(value);
}

}  // namespace gas_report
