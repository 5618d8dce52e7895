// Reader of delimited logs through a column mapping.

#include <gas_core/devices/csv_mapped.hpp>

namespace gas_core::devices::csv_mapped {

char32_t guess_delimiter(std::string_view) { return U','; }

CsvPreview preview(std::string_view, std::size_t) { return {}; }

std::expected<LogReadings, std::string> parse(std::string_view, const CsvMapping&, std::int32_t) {
    return std::unexpected(std::string("По этому сопоставлению не прочиталось ни одного измерения. "));
}

}  // namespace gas_core::devices::csv_mapped
