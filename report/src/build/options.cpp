#include <gas_report/build/options.hpp>

namespace gas_report {

gas_core::json::Read<ReportOptions> ReportOptions::from_command(const gas_core::json::Json& value) {
    auto fields = gas_core::json::RecordReader::open(
        value, "ReportOptions", {"number", "place", "date", "requisites", "cards", "max_cards"});
    if (!fields) return std::unexpected(std::move(fields).error());
    ReportOptions out;
    GAS_TRY(fields->optional("number", out.number));
    GAS_TRY(fields->optional("place", out.place));
    GAS_TRY(fields->optional("date", out.date));
    GAS_TRY(fields->optional("requisites", out.requisites));
    GAS_TRY(fields->optional("cards", out.cards));
    GAS_TRY(fields->optional("max_cards", out.max_cards));
    return out;
}

}  // namespace gas_report
